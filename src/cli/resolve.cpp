#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::cli {

namespace {

// How many matches an ambiguous reference lists.
constexpr size_t kListedMatches = 8;

constexpr std::string_view kConfigUnreadable = "the vault configuration could not be read";

struct resolveOptions {
  bool forSend = false;
  bool confirm = false;
  std::string person, company, area, doctype, period;
  std::vector<std::string> tags;
  bool active = false;
};

struct ResolvePayload final : Payload {
  std::string Path;               // path: vault-relative
  std::string ResolvedPath;       // resolved_path: left out when empty
  std::string DocType;            // doctype: left out when empty
  std::vector<std::string> Tags;  // tags: left out when empty
  bool ForSend = false;           // for_send
  bool Gated = false;             // gated
  bool Confirmed = false;         // confirmed
  bool Materialized = false;      // materialized
  std::string Reason;             // reason: left out when empty
  std::string Message;            // message: left out when empty

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("path").String(Path);
    if (!ResolvedPath.empty()) w.Key("resolved_path").String(ResolvedPath);
    if (!DocType.empty()) w.Key("doctype").String(DocType);
    if (!Tags.empty()) w.Key("tags").Strings(Tags);
    w.Key("for_send").Bool(ForSend);
    w.Key("gated").Bool(Gated);
    w.Key("confirmed").Bool(Confirmed);
    w.Key("materialized").Bool(Materialized);
    if (!Reason.empty()) w.Key("reason").String(Reason);
    if (!Message.empty()) w.Key("message").String(Message);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.ResolvePayload"; }
};

const Renderer humanResolve = HumanFor<ResolvePayload>("resolve", [](Writer& w, const ResolvePayload& p) -> Status {
  if (!p.ResolvedPath.empty()) return w.Write(str::OneLine(p.ResolvedPath) + "\n");
  std::string text = fmt::format("{}: confirmation required ({})\n", str::OneLine(p.Path), p.Reason);
  if (!p.Message.empty()) text += p.Message + "\n";
  return w.Write(text);
});

// The reference made absolute from the working directory, and whether a
// file (not a folder) or its iCloud placeholder is there.
std::pair<std::string, bool> existingFile(const std::string& ref) {
  auto abs = path::Abs(ref);
  if (!abs) return {ref, false};
  const fs::Kind k = fs::StatKind(*abs);
  const bool file = k != fs::Kind::missing && k != fs::Kind::directory;
  return {*abs, file || fs::Exists(search::PlaceholderPath(*abs))};
}

// The one document that `ref` names: the very file when it exists, else
// the only document its text and the filters match. Every document the
// search meets is shown to `gate`, when given.
Result<search::Document> resolveOne(Runtime& rt, const std::string& ref, search::Query q,
                                    std::optional<search::Gate>* gate) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  auto searcher = search::New(**cfg);
  if (!searcher) return Fail(searcher.error());
  searcher->ReadTags = [store = rt.Tags](const std::string& p) { return store.Read(p); };
  if (gate) gate->emplace(**cfg, searcher->ReadTags);

  if (!ref.empty()) {
    if (auto [abs, exists] = existingFile(ref); exists) {
      if (auto tree = searcher->Scan(rt.Ctx)) {
        if (gate) {
          for (const auto& d : tree->Documents) (*gate)->Observe(d);
          (*gate)->ObserveTree(*tree);
        }
        for (auto& d : tree->Documents) {
          if (d.Path == abs) return std::move(d);
        }
      }
      return Failf("{} is not a document in this vault ({})", abs, (*cfg)->VaultRoot);
    }
  }

  searcher->Spotlight = search::NewMDFind();
  q.Text = ref;
  std::mutex mu;
  std::vector<search::Document> matches;
  auto tree = searcher->Find(
      rt.Ctx, q,
      [&](const search::Document& d) {
        std::lock_guard lock(mu);
        matches.push_back(d);
      },
      [&](const search::Document& d) {
        if (gate) (*gate)->Observe(d);
      });
  if (!tree) return Fail(tree.error());
  if (gate) (*gate)->ObserveTree(*tree);
  std::sort(matches.begin(), matches.end(), [](const search::Document& a, const search::Document& b) {
    return a.RelPath != b.RelPath ? a.RelPath < b.RelPath : a.Path < b.Path;
  });
  if (matches.empty()) return Failf("no document matched that reference");
  if (matches.size() > 1) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::min(matches.size(), kListedMatches); ++i) lines.push_back(matches[i].RelPath);
    if (matches.size() > kListedMatches) {
      lines.push_back(fmt::format("\u2026 and {} more", matches.size() - kListedMatches));
    }
    return Failf("that reference matches {} documents; narrow it:\n  {}", matches.size(), str::Join(lines, "\n  "));
  }
  return std::move(matches.front());
}

// Whether the confidential gate holds `d` back, and why.
search::Gate::Verdict gatedForSend(const std::optional<search::Gate>& gate, const search::Document& d) {
  if (!gate) return {true, std::string(kConfigUnreadable)};
  return gate->Decide(d);
}

// A document that is a link is judged, recorded and handed out as the file
// it leads to: the link's own (absent) tags must not open the gate, and its
// path is not what is sent.
Status followLink(Runtime& rt, search::Document& d) {
  if (fs::LstatKind(d.Path) != fs::Kind::symlink) return {};
  std::unique_ptr<char, decltype(&::free)> real(::realpath(d.Path.c_str(), nullptr), &::free);
  if (!real) return Fail(Wrapf(Error::FromErrno(errno, "resolve", d.Path), "{} is a link", d.Path));
  d.Path = real.get();
  d.FileTags.clear();
  d.TagsUnsupported = false;
  auto t = rt.Tags.Read(d.Path);
  if (t) {
    d.FileTags = tags::Normalize(*t);
  } else if (t.error().Is(tags::ErrXattrUnsupported)) {
    d.TagsUnsupported = true;
  } else {
    return Fail(t.error());
  }
  d.Tags = d.HeldTags().Tags;
  return {};
}

// Makes the document's bytes present, downloading an evicted placeholder.
Status materialize(const Context& ctx, const std::string& p) {
  auto st = search::Materialize(ctx, p);
  if (st) return {};
  if (st.error().Is(search::ErrBrctlNotFound)) {
    return Fail(Wrapf(st.error(), "{} is an iCloud placeholder and brctl is not available to download it", p));
  }
  return Fail(Wrapf(st.error(), "{} could not be made available on this machine", p));
}

Status runResolve(Runtime& rt, const resolveOptions& o, const std::vector<std::string>& args) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  const std::string ref(str::TrimSpace(str::Join(args, " ")));
  search::Query q{.Person = o.person,
                  .Company = o.company,
                  .Area = o.area,
                  .DocType = o.doctype,
                  .Tags = o.tags,
                  .Active = o.active,
                  .Period = o.period};
  std::optional<search::Gate> gate;
  auto doc = resolveOne(rt, ref, std::move(q), o.forSend ? &gate : nullptr);
  if (!doc) return Fail(doc.error());
  // Judged as found: a link by what it leads to, which is then handed out.
  const search::Gate::Verdict verdict = o.forSend ? gatedForSend(gate, *doc) : search::Gate::Verdict{};
  if (auto followed = followLink(rt, *doc); !followed) return followed;

  auto payload = std::make_shared<ResolvePayload>();
  payload->Path = doc->RelPath;
  payload->DocType = doc->DocType();
  payload->Tags = doc->Tags;
  payload->ForSend = o.forSend;
  if (!o.forSend) {
    if (auto st = materialize(rt.Ctx, doc->Path); !st) return st;
    payload->ResolvedPath = doc->Path;
    payload->Materialized = true;
    return rt.Emit(Response{"resolve", "ok", std::move(payload), {}, humanResolve, 0});
  }

  const bool gated = verdict.Gated;
  const std::string& reason = verdict.Reason;
  payload->Gated = gated;
  payload->Reason = reason;
  bool allowed = !gated || o.confirm;
  if (!allowed && !rt.JSON && rt.Interactive()) {
    auto shown = Fprintf(rt.Out, "{} is {}.\nResolving it for external send will be recorded in the audit log.\n",
                         str::OneLine(payload->Path), reason);
    if (!shown) return shown;
    auto answer = rt.Confirm("Resolve it for send?");
    if (!answer) return Fail(answer.error());
    allowed = *answer;
  }

  // The line goes into the vault's log: a batch killed part-way is finished
  // before it, as before any change.
  if (auto s = finishPending(rt, **cfg); !s) return s;
  // The record comes first: no path is handed out that the log does not show.
  audit::Entry entry;
  entry.Op = "resolve-for-send";
  entry.Paths = {doc->Path};
  entry.Confirmed = allowed;
  entry.Detail = {{"gated", gated ? "true" : "false"}, {"reason", reason}};
  if (!allowed) entry.Detail["outcome"] = "not confirmed";
  auto log = rt.Audit();
  Status appended = log ? log->Append(entry) : Status(Fail(log.error()));
  if (!appended) {
    return Fail(Wrapf(appended.error(), "refusing to resolve for send: the audit line could not be written"));
  }

  if (!allowed) {
    payload->Message = "re-run with --confirm to resolve this document for external send";
    return rt.Emit(Response{"resolve", "confirmation_required", std::move(payload), {}, humanResolve, 3});
  }
  if (auto st = materialize(rt.Ctx, doc->Path); !st) return st;
  payload->Confirmed = true;
  payload->Materialized = true;
  payload->ResolvedPath = doc->Path;
  return rt.Emit(Response{"resolve", "ok", std::move(payload), {}, humanResolve, 0});
}

}  // namespace

std::unique_ptr<Command> newResolveCommand(Runtime& rt) {
  auto o = std::make_shared<resolveOptions>();
  auto cmd = std::make_unique<Command>(
      "resolve [reference]", "Resolve a document reference to its path on this machine",
      "resolve turns a path or a filter expression into the document's current path on\n"
      "disk, downloading an evicted placeholder first; it fails rather than return a\n"
      "path whose bytes are not here.\n"
      "\n"
      "--for-send is the confidential gate: it needs explicit confirmation and always\n"
      "writes an audit line, confirmed or refused. With --json it never prompts but\n"
      "returns a confirmation_required response and a non-zero exit code; --confirm\n"
      "supplies the consent a prompt would have gathered.");
  cmd->args = ArgRule::Any();
  auto& f = cmd->Flags();
  f.Bool(&o->forSend, "for-send", false, "resolve for handoff outside the vault (confidential gate)");
  f.Bool(&o->confirm, "confirm", false, "supply the explicit confirmation --for-send requires");
  f.String(&o->person, "person", "", "person display name or tag");
  f.String(&o->company, "company", "", "company tag");
  f.String(&o->area, "area", "", "area tag");
  f.String(&o->doctype, "doctype", "", "catalog doctype name");
  f.StringList(&o->tags, "tag", "Finder tag that must be present (repeatable)");
  f.Bool(&o->active, "active", false, "only documents tagged active");
  f.String(&o->period, "period", "", "calendar or fiscal period");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runResolve(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
