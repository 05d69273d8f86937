/*
 * Checks the vault against the lint rules and, with the fix flag, repairs what the linter marks
 * fixable. One payload type carries a rule list, a plain report or a repair run, and it is shown
 * either as JSON or as text. A run deals with interrupted changes first, then gathers findings,
 * and stops there unless repairs are wanted and possible. Repairs need approval and then the vault
 * lock before the move engine is attached to the linter. The order matters: the approval preview
 * is built from the same payload that the final report copies.
 */
#include <map>

#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/lint/lint.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::cli {

namespace {

// Filled by flag parsing and read when the command runs; `listRules` wins over `fix`, as it is
// tested first.
struct lintOptions {
  mutationFlags mutation;
  bool fix = false;
  bool listRules = false;
};

struct LintRule {
  std::string ID, Severity;
  bool Fixable = false;
  std::string Description;
};

// Shared by the found, repaired and skipped lists, so one finding looks the same in each. An empty
// list gives an empty array, not null.
void writeFindings(json::Writer& w, const std::vector<lint::Finding>& fs) {
  w.BeginArray();
  w.Elements(fs.size(), [&fs](json::Writer& e, size_t i) { lint::WriteJSON(e, fs[i]); });
  w.EndArray();
}

struct LintPayload final : Payload {
  std::vector<lint::Finding> Findings;   // findings
  bool FindingsNull = false;             // --list-rules: findings is null
  // Keyed by severity; the map's byte order puts "error" before "info" before "warning" in both
  // outputs.
  std::map<std::string, int64_t> Counts;  // counts
  int64_t Fixable = 0;                   // fixable
  std::vector<lint::Finding> Fixed;      // fixed: left out when empty
  std::vector<lint::Finding> SkippedFixes;  // skipped_fixes: left out when empty
  std::string Manifest;                  // manifest: left out when empty
  std::vector<LintRule> Rules;           // rules: left out when empty
  // Changes a killed tavro left unfinished, each what it is: the vault is
  // not clean while one is. Left out when empty.
  std::vector<std::string> Pending;      // pending
  // The same, one record each, for programs: "interrupted", left out when empty.
  std::vector<PendingNotice> Interrupted;
  // What a repair run finished of such changes first: "finished", left out
  // when empty.
  std::vector<FinishedBatch> Finished;

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("findings");
    // Null tells a program that no check was run, where an empty array says that one ran and found
    // nothing.
    if (FindingsNull) {
      w.Null();
    } else {
      writeFindings(w, Findings);
    }
    w.Key("counts").BeginObject();
    for (const auto& [k, n] : Counts) w.Key(k).Int(n);
    w.EndObject();
    w.Key("fixable").Int(Fixable);
    if (!Fixed.empty()) {
      w.Key("fixed");
      writeFindings(w, Fixed);
    }
    if (!SkippedFixes.empty()) {
      w.Key("skipped_fixes");
      writeFindings(w, SkippedFixes);
    }
    if (!Manifest.empty()) w.Key("manifest").String(Manifest);
    if (!Rules.empty()) {
      w.Key("rules").BeginArray();
      for (const auto& r : Rules) {
        w.BeginObject();
        w.Key("id").String(r.ID);
        w.Key("severity").String(r.Severity);
        w.Key("fixable").Bool(r.Fixable);
        w.Key("description").String(r.Description);
        w.EndObject();
      }
      w.EndArray();
    }
    if (!Pending.empty()) w.Key("pending").Strings(Pending);
    if (!Interrupted.empty()) {
      w.Key("interrupted").BeginArray();
      for (const auto& i : Interrupted) i.WriteJSON(w);
      w.EndArray();
    }
    if (!Finished.empty()) {
      w.Key("finished").BeginArray();
      for (const auto& f : Finished) f.WriteJSON(w);
      w.EndArray();
    }
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.LintPayload"; }
};

// Builds the whole text in memory. A rule list returns at once, and an empty findings list returns
// before the totals, so the repair and manifest lines appear only below findings.
std::string lintText(const LintPayload& p) {
  std::string text;
  if (!p.Rules.empty()) {
    for (const auto& r : p.Rules) {
      text += fmt::format("{:<24} {:<8}{}\n    {}\n", r.ID, r.Severity, r.Fixable ? " [fixable]" : "",
                          r.Description);
    }
    return text;
  }
  for (const auto& what : p.Pending) text += fmt::format("pending: {}\n", str::OneLine(what));
  if (p.Findings.empty()) {
    if (p.Pending.empty()) return "clean: no findings\n";
    return text + fmt::format("no findings, but {} interrupted change(s) pending, named above\n", p.Pending.size());
  }
  for (const auto& f : p.Findings) {
    text += fmt::format("{}: {} [{}]\n    {}\n", f.Severity, str::OneLine(f.Path), f.Rule, str::OneLine(f.Message));
  }
  // With one error, two warnings and two repairable findings this reads "3 finding(s): error=1
  // info=0 warning=2 (2 fixable)".
  text += fmt::format("\n{} finding(s):", p.Findings.size());
  for (const auto& [k, n] : p.Counts) text += fmt::format(" {}={}", k, n);
  text += fmt::format(" ({} fixable)\n", p.Fixable);
  if (!p.Fixed.empty()) text += fmt::format("repaired {} finding(s)\n", p.Fixed.size());
  if (!p.Manifest.empty()) {
    text += RollbackHint(p.Manifest, p.Manifest) + "\n";
  }
  return text;
}

const Renderer humanLint =
    HumanFor<LintPayload>("lint", [](Writer& w, const LintPayload& p) { return w.Write(lintText(p)); });

// Shown when approval is asked for: the ordinary report, then one line for each repairable finding
// with the change it would get.
const Renderer previewLintFixes = HumanFor<LintPayload>("lint", [](Writer& w, const LintPayload& p) {
  std::string text = lintText(p);
  text += fmt::format("\n{} finding(s) can be repaired automatically:\n", p.Fixable);
  for (const auto& f : p.Findings) {
    if (!f.Fixable) continue;
    // A move target takes precedence over tags, and a tag removal is shown only beside an
    // addition: adding "a" and removing "b" gives "+tag a -tag b". Anything else keeps this
    // default.
    std::string repair = "(no repair)";
    if (f.Repair && !f.Repair->MoveTo.empty()) {
      repair = "-> " + str::OneLine(f.Repair->MoveTo);
    } else if (f.Repair && !f.Repair->AddTag.empty()) {
      repair = "+tag " + f.Repair->AddTag;
      if (!f.Repair->RemoveTag.empty()) repair += " -tag " + f.Repair->RemoveTag;
    }
    text += fmt::format("  {}  {}\n", str::OneLine(f.Path), repair);
  }
  return w.Write(text);
});

// Runs before the configuration is loaded, so the rules can be listed even where loading it would
// fail.
Status listRules(Runtime& rt) {
  auto payload = std::make_shared<LintPayload>();
  payload->FindingsNull = true;
  for (const auto& r : lint::Rules()) payload->Rules.push_back({r.ID, r.Severity, r.Fixable, r.Description});
  return rt.Emit(Response{"lint", "ok", std::move(payload), {}, humanLint, 0});
}

Status runLint(Runtime& rt, const lintOptions& o) {
  if (o.listRules) return listRules(rt);

  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  // A batch killed part-way is finished before a repair is looked for, and
  // named first in a report that changes nothing.
  std::vector<std::string> pending;
  std::vector<PendingNotice> interrupted;
  std::vector<FinishedBatch> finished;
  // A proposal must change nothing, so with `proposeOnly` set even a fix run only reports the
  // interrupted changes.
  if (o.fix && !o.mutation.proposeOnly) {
    if (auto s = finishPending(rt, **cfg, {}, &finished); !s) return s;
  } else {
    for (auto& notice : pendingNotices(**cfg, Moves::seen)) {
      rt.Carry(notice.Text());
      pending.push_back(notice.What);
      // Moved last, because the two lines above still read the notice.
      interrupted.push_back(std::move(notice));
    }
  }
  if (auto held = heldLogNotice(rt)) rt.Carry(held->Text());
  auto linter = lint::New(**cfg);
  if (!linter) return Fail(linter.error());
  auto findings = linter->Run(rt.Ctx);
  if (!findings) return Fail(findings.error());
  // Told to stop while the findings were weighed: nothing was changed, and
  // there is no report to write out.
  if (auto s = rt.Ctx.Err(); !s) return s;

  auto payload = std::make_shared<LintPayload>();
  // Seeded so that a severity without findings is still reported as 0; one outside these three
  // would add its own key.
  payload->Counts = {{"error", 0}, {"warning", 0}, {"info", 0}};
  std::vector<lint::Finding> fixable;
  for (const auto& f : *findings) {
    payload->Counts[f.Severity]++;
    // Copied, since the findings themselves are moved into the payload below while the repair step
    // still needs this list.
    if (f.Fixable) fixable.push_back(f);
  }
  payload->Fixable = static_cast<int64_t>(fixable.size());
  payload->Findings = std::move(*findings);
  payload->Pending = std::move(pending);
  payload->Interrupted = std::move(interrupted);
  payload->Finished = std::move(finished);
  // Only errors change the exit code: warnings alone give the status "findings" with exit 0, one
  // error gives exit 4. Both values are taken before the payload pointer is moved away.
  const int exit = payload->Counts["error"] > 0 ? 4 : 0;
  const std::string status = payload->Findings.empty() ? "ok" : "findings";

  if (!o.fix || fixable.empty()) {
    return rt.Emit(Response{"lint", status, std::move(payload), {}, humanLint, exit});
  }
  // The payload is passed without being moved because the final report copies it. A response here
  // ends the run before the lock is taken or anything is repaired.
  auto a = o.mutation.approve(rt, "lint", payload, previewLintFixes);
  if (a.response) return rt.Emit(*a.response);

  // Repairs append no audit line: their manifest is their record.
  auto lock = lockVault(rt, **cfg, {}, Logs::nothing);
  if (!lock) return Fail(lock.error());
  linter->Engine = move::New(**cfg);
  // The engine borrows the lock held here, so it may be used only while `lock` is in scope.
  linter->Engine->Held = &*lock;
  auto out = linter->Fix(fixable, rt.Ctx);
  // Read on failure too: the result comes back beside the error and names the repairs already
  // made.
  const lint::FixResult& res = out.Result;
  std::string manifest = res.Manifest ? res.Manifest->Path : "";
  if (out.Err) {
    // Files moved before the failure stay moved: say which, and how to undo them.
    Response r = ErrorResponse("lint", out.Err->Message(), 1);
    r.Warnings = res.Warnings;
    for (const auto& f : res.Fixed) {
      r.Warnings.push_back(fmt::format("{}: repaired [{}] before the failure", f.Path, f.Rule));
    }
    if (!manifest.empty()) {
      r.Warnings.push_back(RollbackHint(manifest, manifest));
    }
    return rt.Emit(r);
  }

  // A copy with the repair results added. Findings and counts stay as they were before the
  // repairs, so the text can say "3 finding(s)" and then "repaired 2 finding(s)".
  auto done = std::make_shared<LintPayload>(*payload);
  done->Fixed = res.Fixed;
  done->SkippedFixes = res.Skipped;
  done->Manifest = std::move(manifest);
  return rt.Emit(Response{"lint", "ok", std::move(done), res.Warnings, humanLint, 0});
}

}  // namespace

// The flags write through pointers into the shared options, and the run closure's copy of the
// pointer keeps them alive after this function returns. `rt` is held by reference and must outlive
// the command.
std::unique_ptr<Command> newLintCommand(Runtime& rt) {
  auto o = std::make_shared<lintOptions>();
  auto cmd = std::make_unique<Command>(
      "lint", "Check the vault against its own conventions",
      "lint reports filename, folder, tag, lifecycle and sidecar violations. A finding\n"
      "is a report, not a failure. --fix applies only the provably safe repairs, each\n"
      "through the move engine with its own manifest.");
  cmd->args = ArgRule::None();
  cmd->Flags().Bool(&o->fix, "fix", false, "apply the provably safe repairs");
  cmd->Flags().Bool(&o->listRules, "list-rules", false, "list every rule and exit");
  o->mutation.Register(*cmd);
  cmd->run = [&rt, o](Command&, const std::vector<std::string>&) { return runLint(rt, *o); };
  return cmd;
}

}  // namespace tavro::cli
