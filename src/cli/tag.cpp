#include <algorithm>
#include <optional>
#include <set>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/move.hpp"
#include "cli/mutate.hpp"

namespace tavro::cli {

namespace {

constexpr std::string_view kActive = "active";
constexpr std::string_view kSuperseded = "superseded";

struct tagOptions {
  mutationFlags mutation;
  std::vector<std::string> add, remove;
  bool force = false;
};

// The change of one document's tags.
struct TagChange {
  std::string Path;                                // path
  std::optional<std::vector<std::string>> Before;  // before: null when absent
  std::vector<std::string> After;                  // after: never null
  std::vector<std::string> Added;                  // added: left out when empty
  std::vector<std::string> Removed;                // removed: left out when empty
  bool Unsettled = false;  // not in the JSON: the file or its sidecar does not hold After yet

  void WriteJSON(json::Writer& w) const {
    w.BeginObject();
    w.Key("path").String(Path);
    w.Key("before");
    if (Before) {
      w.Strings(*Before);
    } else {
      w.Null();
    }
    w.Key("after").Strings(After);
    if (!Added.empty()) w.Key("added").Strings(Added);
    if (!Removed.empty()) w.Key("removed").Strings(Removed);
    w.EndObject();
  }
};

struct TagPayload final : Payload {
  std::vector<TagChange> Changes;        // changes: argument order, never null
  std::vector<std::string> Unvalidated;  // unvalidated: left out when empty
  bool Forced = false;                   // forced

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("changes").BeginArray();
    for (const auto& c : Changes) c.WriteJSON(w);
    w.EndArray();
    if (!Unvalidated.empty()) w.Key("unvalidated").Strings(Unvalidated);
    w.Key("forced").Bool(Forced);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.TagPayload"; }
};

struct SupersedePayload final : Payload {
  TagChange Superseded;  // superseded
  TagChange Current;     // current

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("superseded");
    Superseded.WriteJSON(w);
    w.Key("current");
    Current.WriteJSON(w);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.SupersedePayload"; }
};

std::string tagList(const std::vector<std::string>& tags) {
  return tags.empty() ? std::string("(no tags)") : str::Join(tags, ", ");
}

std::string beforeAfter(const TagChange& c) {
  return fmt::format("  {} -> {}\n", tagList(c.Before.value_or(std::vector<std::string>{})), tagList(c.After));
}

const Renderer previewTag = HumanFor<TagPayload>("tag", [](Writer& w, const TagPayload& p) -> Status {
  std::string text;
  for (const auto& c : p.Changes) text += str::OneLine(c.Path) + "\n" + beforeAfter(c);
  if (!p.Unvalidated.empty()) {
    text += fmt::format("\n--force: {} are outside the vocabulary and will be lint findings\n",
                        str::Join(p.Unvalidated, ", "));
  }
  return w.Write(text);
});

const Renderer humanTag = HumanFor<TagPayload>("tag", [](Writer& w, const TagPayload& p) -> Status {
  std::string text;
  for (const auto& c : p.Changes) text += fmt::format("{}: {}\n", str::OneLine(path::Base(c.Path)), tagList(c.After));
  return w.Write(text);
});

const Renderer previewSupersede =
    HumanFor<SupersedePayload>("supersede", [](Writer& w, const SupersedePayload& p) -> Status {
      return w.Write("superseded: " + str::OneLine(p.Superseded.Path) + "\n" + beforeAfter(p.Superseded) +
                     "current:    " + str::OneLine(p.Current.Path) + "\n" + beforeAfter(p.Current));
    });

const Renderer humanSupersede =
    HumanFor<SupersedePayload>("supersede", [](Writer& w, const SupersedePayload& p) -> Status {
      return w.Write(fmt::format("{} is now superseded\n{} is now active\n", str::OneLine(path::Base(p.Superseded.Path)),
                                 str::OneLine(path::Base(p.Current.Path))));
    });

// The current tags with `remove` deleted and `add` inserted, sorted bytewise:
// a tag in both lists ends up present.
std::vector<std::string> applyTagSet(const std::vector<std::string>& current, const std::vector<std::string>& add,
                                     const std::vector<std::string>& remove) {
  std::set<std::string> set(current.begin(), current.end());
  for (const auto& t : remove) set.erase(t);
  set.insert(add.begin(), add.end());
  return {set.begin(), set.end()};
}

// What adding `add` and removing `remove` does to a document whose tags are
// `held` (its sidecar's record when there is one, else its file's).
TagChange changeOf(std::string p, const tags::Held& held, const std::vector<std::string>& add,
                   const std::vector<std::string>& remove) {
  const std::vector<std::string>& current = held.Tags;
  TagChange c;
  c.Path = std::move(p);
  c.Before = current;
  c.After = applyTagSet(current, add, remove);
  auto has = [&](const std::string& t) { return std::find(current.begin(), current.end(), t) != current.end(); };
  for (const auto& t : add)
    if (!has(t)) c.Added.push_back(t);
  for (const auto& t : remove)
    if (has(t)) c.Removed.push_back(t);
  // Each place changes only by what was asked, so a tag asked for that one
  // place lacks (one a copy lost from the file) is written there. A missing
  // record alone is not: a change that asks for what the file holds leaves
  // no trace, and the next change that sets tags records them.
  const tags::Held::Change next = held.Apply(add, remove);
  c.Unsettled = (!held.Unsupported && held.OnFile != next.OnFile) || (held.Recorded && held.Recorded != next.Recorded);
  return c;
}

// Whether applying `c` writes anything.
bool changes(const TagChange& c) { return !c.Added.empty() || !c.Removed.empty() || c.Unsettled; }

// Sets the document's tags to what `add` and `remove` make of them now, on
// its file and in its sidecar's record. A record that cannot be written is a
// warning: the tags are set on this disk.
// Where the file system keeps no extended attributes the record is all
// there is: said once per command, as `sidecarOnly` tells.
Status applyTags(Runtime& rt, const config::Config& cfg, const std::string& doc, const std::vector<std::string>& add,
                 const std::vector<std::string>& remove, std::vector<std::string>& warnings, bool& sidecarOnly) {
  std::optional<Error> unrecorded;
  bool only = false;
  if (auto st = rt.Tags.Beneath(cfg.VaultRoot).ApplyDocument(doc, add, remove, unrecorded, &only); !st) return st;
  if (unrecorded) warnings.push_back(fmt::format("{}: {}", path::Base(doc), tags::NotRecorded(*unrecorded)));
  if (only && !sidecarOnly) warnings.push_back(std::string(tags::kSidecarOnly));
  sidecarOnly = sidecarOnly || only;
  return {};
}

// The answer of an approved tag or supersede that would change nothing: no
// lock, no write, no audit line, so the vault stays exactly as it was.
constexpr std::string_view kNothingChanged = "nothing was changed: the tags are already as asked";

// Appends `entry`; a failure becomes a warning.
void appendAudit(Runtime& rt, const audit::Entry& entry, std::vector<std::string>& warnings) {
  auto log = rt.Audit();
  Status appended = log ? log->Append(entry) : Status(Fail(log.error()));
  if (!appended) warnings.push_back(fmt::format("audit line not written: {}", appended.error()));
}

// Ends a command whose tag write failed after the documents in `entry.Paths`
// were changed: those, and only those, are audited and named, and the
// command fails.
Status failPartway(Runtime& rt, std::string_view command, const Error& err, const audit::Entry& entry) {
  if (entry.Paths.empty()) return Fail(err);
  Response r = ErrorResponse(command, err.Message(), 1);
  for (const auto& p : entry.Paths) r.Warnings.push_back(fmt::format("{}: tags applied before the failure", p));
  appendAudit(rt, entry, r.Warnings);
  return rt.Emit(r);
}

Status runTag(Runtime& rt, const tagOptions& o, const std::vector<std::string>& args) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  // Blank values normalise to nothing: they count as not given.
  const std::vector<std::string> add = tags::Normalize(o.add);
  const std::vector<std::string> remove = tags::Normalize(o.remove);
  if (add.empty() && remove.empty()) return Failf("nothing to do: pass --add and/or --remove");
  if (!o.mutation.proposeOnly) {
    if (auto s = finishPending(rt, **cfg); !s) return s;
  }

  auto payload = std::make_shared<TagPayload>();
  payload->Forced = o.force;
  if (auto unknown = tags::NewVocabulary(**cfg).Unknown(add); !unknown.empty()) {
    if (!o.force) {
      return Failf("tag(s) {} are not in this vault's vocabulary; add them to tags: in vault.yaml, or pass --force",
                   str::Join(unknown, ", "));
    }
    payload->Unvalidated = std::move(unknown);
  }

  for (const auto& arg : args) {
    auto doc = documentPath(**cfg, arg);
    if (!doc) return Fail(doc.error());
    auto held = rt.Tags.ReadDocument(*doc);
    if (!held) return Fail(held.error());
    TagChange c = changeOf(*doc, *held, add, remove);
    if (held->Tags.empty()) c.Before.reset();
    payload->Changes.push_back(std::move(c));
  }

  auto a = o.mutation.approve(rt, "tag", payload, previewTag);
  if (a.response) return rt.Emit(*a.response);
  if (std::none_of(payload->Changes.begin(), payload->Changes.end(), changes)) {
    return rt.Emit(Response{"tag", "ok", std::move(payload), {std::string(kNothingChanged)}, humanTag, 0});
  }
  auto lock = lockVault(rt, **cfg);
  if (!lock) return Fail(lock.error());

  audit::Entry entry;
  entry.Op = "tag";
  entry.Detail = {{"added", str::Join(add, ",")}, {"removed", str::Join(remove, ",")}};
  std::vector<std::string> warnings;
  bool sidecarOnly = false;
  for (const auto& c : payload->Changes) {
    if (auto st = applyTags(rt, **cfg, c.Path, add, remove, warnings, sidecarOnly); !st) {
      return failPartway(rt, "tag", st.error(), entry);
    }
    entry.Paths.push_back(c.Path);
  }
  appendAudit(rt, entry, warnings);
  return rt.Emit(Response{"tag", "ok", std::move(payload), std::move(warnings), humanTag, 0});
}

Status runSupersede(Runtime& rt, const mutationFlags& mf, const std::vector<std::string>& args) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  auto oldDoc = documentPath(**cfg, args[0]);
  if (!oldDoc) return Fail(oldDoc.error());
  auto newDoc = documentPath(**cfg, args[1]);
  if (!newDoc) return Fail(newDoc.error());
  if (*oldDoc == *newDoc) return Failf("a document cannot supersede itself");
  if (!mf.proposeOnly) {
    if (auto s = finishPending(rt, **cfg); !s) return s;
  }

  auto oldTags = rt.Tags.ReadDocument(*oldDoc);
  if (!oldTags) return Fail(oldTags.error());
  auto newTags = rt.Tags.ReadDocument(*newDoc);
  if (!newTags) return Fail(newTags.error());

  const std::vector<std::string> active{std::string(kActive)}, superseded{std::string(kSuperseded)};
  auto payload = std::make_shared<SupersedePayload>();
  payload->Superseded = changeOf(*oldDoc, *oldTags, superseded, active);
  payload->Current = changeOf(*newDoc, *newTags, active, superseded);

  auto a = mf.approve(rt, "supersede", payload, previewSupersede);
  if (a.response) return rt.Emit(*a.response);
  if (!changes(payload->Superseded) && !changes(payload->Current)) {
    return rt.Emit(
        Response{"supersede", "ok", std::move(payload), {std::string(kNothingChanged)}, humanSupersede, 0});
  }
  auto lock = lockVault(rt, **cfg);
  if (!lock) return Fail(lock.error());

  // The old document first, and the new one only once that worked: stopping
  // in between never leaves two documents active.
  audit::Entry entry;
  entry.Op = "supersede";
  std::vector<std::string> warnings;
  bool sidecarOnly = false;
  if (auto st = applyTags(rt, **cfg, *oldDoc, superseded, active, warnings, sidecarOnly); !st) {
    return failPartway(rt, "supersede", Wrapf(st.error(), "{}: tags not applied", path::Base(*oldDoc)), entry);
  }
  entry.Paths.push_back(*oldDoc);
  entry.Detail["superseded"] = *oldDoc;
  if (auto st = applyTags(rt, **cfg, *newDoc, active, superseded, warnings, sidecarOnly); !st) {
    return failPartway(rt, "supersede", Wrapf(st.error(), "{}: tags not applied", path::Base(*newDoc)), entry);
  }
  entry.Paths.push_back(*newDoc);
  entry.Detail["current"] = *newDoc;
  appendAudit(rt, entry, warnings);
  return rt.Emit(Response{"supersede", "ok", std::move(payload), std::move(warnings), humanSupersede, 0});
}

}  // namespace

std::unique_ptr<Command> newTagCommand(Runtime& rt) {
  auto o = std::make_shared<tagOptions>();
  auto cmd = std::make_unique<Command>(
      "tag <path>...", "Add or remove Finder tags on a document",
      "tag adds and removes Finder tags. Tags are validated against the vault's\n"
      "controlled vocabulary; --force applies a tag outside it anyway, which is a\n"
      "`tavro lint` finding from the moment it lands.");
  cmd->args = ArgRule::AtLeast(1);
  auto& f = cmd->Flags();
  f.CommaList(&o->add, "add", "tag to add (repeatable)");
  f.CommaList(&o->remove, "remove", "tag to remove (repeatable)");
  f.Bool(&o->force, "force", false, "apply tags outside the controlled vocabulary");
  o->mutation.Register(*cmd);
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runTag(rt, *o, args); };
  return cmd;
}

std::unique_ptr<Command> newSupersedeCommand(Runtime& rt) {
  auto o = std::make_shared<mutationFlags>();
  auto cmd = std::make_unique<Command>(
      "supersede <old> <new>", "Mark a document as replaced by a newer one",
      "supersede moves the lifecycle tag from active to superseded on the old document\n"
      "and applies active to the new one in one operation, so the\n"
      "single_active_per_doctype_per_person rule is never transiently violated by the\n"
      "command meant to satisfy it.");
  cmd->args = ArgRule::Exactly(2);
  o->Register(*cmd);
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runSupersede(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
