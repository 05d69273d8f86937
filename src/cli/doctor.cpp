/*
 * Examines the vault and the tools around it and reports each finding as one row with a status, a
 * detail and, where useful, an impact and a fix. runDoctor is the centre: it loads the config,
 * calls the check functions in display order, then counts the statuses. Checks that need a config
 * are left out when it does not load, and that failure becomes a row itself. The payload is
 * rendered either as JSON by the WriteJSON methods or as text by humanDoctor. Only a "fail" row
 * turns the overall result bad; warnings and unavailable rows do not.
 */
#include "cli/doctor.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/storage.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/classify/classify.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/ocr/ocr.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::cli {

namespace {

// The impact shown when the probe's tag cannot be written for a reason other than missing support,
// or does not come back when read.
constexpr std::string_view kTagImpact =
    "documents get no Finder tags, and tags are stored nowhere else: tavro find --tag never matches and lint "
    "cannot check the tag vocabulary, and mdfind and Finder smart folders will not find documents by tag; "
    "filenames, folders and sidecar text still work";
// Where the file system refuses the attribute outright, the sidecars hold
// the tags tavro sets.
constexpr std::string_view kSidecarTagImpact =
    "tags are recorded in each document's sidecar instead: tavro tag, find --tag, lint and resolve use them there; "
    "file managers and desktop search do not see them";

// Fills the parts shared by the checks; callers add the reason code, path and other details to the
// returned row. An impact or fix left empty is omitted from both JSON and text.
Check row(std::string name, std::string status, std::string detail, std::string impact = {}, std::string fix = {}) {
  Check c;
  c.Name = std::move(name);
  c.Status = std::move(status);
  c.Detail = std::move(detail);
  c.Impact = std::move(impact);
  c.Fix = std::move(fix);
  return c;
}

// The doctor reports a vault that does not load as one of its checks, so it
// does not select the vault up front.
Status runDoctorCommand(Runtime& rt) {
  // The result is shared because the response carries the payload on to the renderer.
  auto payload = std::make_shared<DoctorPayload>(runDoctor(rt));
  const bool ok = payload->OK;
  // A failed check is not an error of the command: the full report is emitted either way, and only
  // the last value changes, 1 when a row failed and 0 when there are at most warnings.
  return rt.Emit(Response{"doctor", ok ? "ok" : "error", payload, {}, humanDoctor, ok ? 0 : 1});
}

}  // namespace

// Name, status and detail are written for each row; the other keys appear only when they hold
// something, so a reader has to take a missing key as "does not apply". `Documents` is tested for
// being set, not for its value, so a set 0 would still be written.
void Check::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("name").String(Name);
  w.Key("status").String(Status);
  w.Key("detail").String(Detail);
  if (!Impact.empty()) w.Key("impact").String(Impact);
  if (!Fix.empty()) w.Key("fix").String(Fix);
  if (!Reason.empty()) w.Key("reason").String(Reason);
  if (!Model.empty()) w.Key("model").String(Model);
  if (Timeouts) {
    w.Key("timeouts");
    Timeouts->WriteJSON(w);
  }
  if (!Path.empty()) w.Key("path").String(Path);
  if (Problem) {
    w.Key("problem");
    WriteProblem(w, *Problem);
  }
  if (Chain) {
    w.Key("plan");
    Chain->WriteJSON(w);
  }
  if (Documents) w.Key("documents").Int(*Documents);
  if (!Host.empty()) w.Key("host").String(Host);
  if (!Computer.empty()) w.Key("computer").String(Computer);
  w.EndObject();
}

void DoctorPayload::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("ok").Bool(OK);
  w.Key("checks").BeginArray();
  for (const auto& c : Checks) c.WriteJSON(w);
  w.EndArray();
  w.Key("counts").BeginObject().Key("fail").Int(Fail).Key("ok").Int(OKCount);
  // Written only when above zero, unlike the other three counts, which are present even at 0.
  if (Unavailable > 0) w.Key(kUnavailable).Int(Unavailable);
  w.Key("warn").Int(Warn).EndObject();
  w.Key("platform").String(Platform);
  w.Key("version").String(Version);
  // Both are set only when the vault loaded, so their absence goes along with a failed "vault"
  // row.
  if (VaultName) w.Key("vault_name").String(*VaultName);
  if (AuditLog) w.Key("audit_log").String(*AuditLog);
  w.EndObject();
}

Check checkVaultRoot(const config::Config& cfg) {
  const std::string& root = cfg.VaultRoot;
  struct stat st {};
  // stat follows links, so a vault root that is a link to a folder is accepted.
  if (::stat(root.c_str(), &st) != 0) {
    Check c = row("vault-root", "fail", Error::FromErrno(errno, "stat", root).Message(),
                  "there is nothing to search, lint or file into",
                  fmt::format("create {}, or correct vault_root in vault.yaml", root));
    c.Reason = errno == ENOENT ? "missing" : "unreadable";
    return c;
  }
  // Something exists at the path, so creating a folder there is no remedy and the row gives no
  // fix.
  if (!S_ISDIR(st.st_mode)) {
    Check c = row("vault-root", "fail", root + " is not a directory", "there is nothing to search, lint or file into");
    c.Reason = "not_a_folder";
    return c;
  }
  return row("vault-root", "ok", root);
}

// Tries the real thing: makes a temporary file in the vault root, tags it through the store and
// reads the tag back. Each way this can go wrong is a warning, because the vault works without
// Finder tags.
Check checkXattr(const config::Config& cfg, const tags::Store& store) {
  // Removes itself on every way out of this function.
  auto probe = fs::TempFile::Create(cfg.VaultRoot, ".tavro-doctor-");
  if (!probe) {
    return row("xattr", "warn", "could not write a probe file: " + probe.error().Message(),
               "Finder tags could not be tested");
  }
  // The store is given the path, not this handle, so the handle is closed first while the file
  // stays for the test.
  probe->file().Close();
  if (auto s = store.Write(probe->Path(), {"tavro-doctor"}); !s) {
    // The two causes need different impacts. Where attributes are unsupported, the sidecars hold
    // the tags and tavro's own commands keep working; any other write error gets the wider warning
    // and no reason code.
    Check c = row("xattr", "warn", s.error().Message(),
                  std::string(s.error().Is(tags::ErrXattrUnsupported) ? kSidecarTagImpact : kTagImpact));
    if (s.error().Is(tags::ErrXattrUnsupported)) c.Reason = "sidecar_only";
    return c;
  }
  auto got = store.Read(probe->Path());
  if (!got) {
    return row("xattr", "warn", "a tag was written but could not be read back: " + got.error().Message(),
               std::string(kTagImpact));
  }
  // A new file given one tag has to read back exactly one, so an empty list reveals a file system
  // that accepts the write and drops it. Only the number is compared.
  if (got->size() != 1)
    return row("xattr", "warn", "a tag was written but did not read back", std::string(kTagImpact));
  return row("xattr", "ok", "extended attributes work on this filesystem");
}

// Takes the row checkXattr made and returns either that row or a replacement of the same name, so
// the report keeps a single "xattr" line. Anything but "ok" passes straight through: without
// working attributes, a scan for lost tags would have nothing to compare.
Check checkLostTags(const Context& ctx, const config::Config& cfg, const tags::Store& store, Check probed) {
  if (probed.Status != "ok") return probed;
  auto searcher = search::New(cfg);
  if (!searcher) return probed;
  // Makes the scan read tags through the caller's store, so a replaced store is used here as well.
  // The captured reference stays valid because the searcher does not outlive this call.
  searcher->ReadTags = [&store](const std::string& p) { return store.Read(p); };
  // Atomic, so the count stays right even if the scan calls back from several threads.
  std::atomic<int64_t> lost{0};
  auto tree = searcher->Scan(ctx, [&lost](const search::Document& d) {
    // Counts documents, not tags: one that lost three tags adds 1.
    if (!d.HeldTags().Lost().empty()) ++lost;
  });
  // A scan that failed proves nothing about lost tags, so the probe's own result stands.
  if (!tree || lost == 0) return probed;
  Check c = row("xattr", "warn",
                fmt::format("extended attributes work on this filesystem, but {} document(s) lack Finder tags their "
                            "sidecars record",
                            lost.load()),
                "a copy or a sync tool that drops extended attributes lost them; tavro goes by the sidecars (find, "
                "lint and the confidential gate still see the tags), other programs reading Finder tags do not",
                "`tavro lint` names them, and `tavro lint --fix` restores them");
  c.Reason = "tags_lost";
  c.Documents = lost.load();
  return c;
}

Check checkStorage(const config::Config& cfg, const storage::Capabilities& caps) {
  const std::string kind = caps.Kind.empty() ? std::string("this file system") : caps.Kind;
  // Comes before the list of gaps, because a file system that could not be tried must not be
  // reported as keeping everything.
  if (!caps.Untried.empty()) {
    Check c = row("storage", "warn",
                  fmt::format("{}: what it can do could not be tried: {}", kind, caps.Untried),
                  "tavro assumes it keeps what a local disk keeps");
    c.Reason = "untried";
    c.Path = cfg.VaultRoot;
    return c;
  }
  const auto lacking = caps.Lacking();
  if (lacking.empty()) {
    Check c = row("storage", "ok", fmt::format("{}: keeps everything tavro relies on", kind));
    c.Path = cfg.VaultRoot;
    return c;
  }
  std::vector<std::string> what;
  // Keeps what stands before the first colon, so an entry "A: why it matters" becomes "A". An
  // entry without a colon stays whole, since substr with npos takes the rest. The short names go
  // into the detail and the full entries into the impact.
  for (const auto& l : lacking) what.push_back(l.substr(0, l.find(':')));
  Check c = row("storage", "warn", fmt::format("{} lacks {}", kind, str::Join(what, "; ")), str::Join(lacking, "; "));
  c.Reason = "lacking";
  c.Path = cfg.VaultRoot;
  return c;
}

// A broken catalog is a failure and not a warning, because nothing can be classified or filed
// without it.
Check checkCatalog(const Result<doctypes::Catalog>& catalog) {
  if (!catalog) {
    Check c = row("doctypes", "fail", catalog.error().Message(), "classification and filing cannot run",
                  "correct the doctypes: block in vault.yaml");
    // Present only when the error carries a structured problem; the message alone is enough for
    // the row.
    if (const auto* p = catalog.error().As<tavro::Problem>()) c.Problem = *p;
    return c;
  }
  return row("doctypes", "ok", fmt::format("{} doctypes resolved", catalog->All().size()));
}

// Gives one warning per copy, and an empty list when there is none. The main config still loads,
// so nothing else would tell the user that settings are waiting in a copy.
std::vector<Check> checkConfigCopies(const config::Config& cfg) {
  std::vector<Check> out;
  for (const auto& copy : conventions::ConflictCopiesOf(cfg.Path)) {
    // The sync tool is recognised from the file name alone; when it cannot be told, the text shows
    // "?".
    const auto what = conventions::ConflictOf(path::Base(copy));
    Check c = row("vault-copy", "warn",
                  fmt::format("{} is a conflict copy of {} made by a sync tool ({})", copy, path::Base(cfg.Path),
                              what ? what->Tool : "?"),
                  fmt::format("what another computer changed in {} is in that copy and not in effect here: a "
                              "doctype, person or setting it adds is unknown to every command",
                              path::Base(cfg.Path)),
                  fmt::format("merge what it adds into {}, then delete the copy", cfg.Path));
    c.Reason = "conflict_copy";
    c.Path = copy;
    out.push_back(std::move(c));
  }
  return out;
}

// How the vault knows this computer: the tag its records carry, and whether
// an identity of its own is kept for it (else a clone of it shares its
// machine identity, and with it its records).
Check checkComputer(const config::Config& cfg) {
  const move::Computer me = move::ThisComputer(cfg.VaultRoot);
  Check c = row("computer", "ok", fmt::format("records this computer leaves in the vault name it as {}", me.Name()));
  if (!me.Fault.empty()) {
    // Replaces the whole row, so anything set on the first one would be lost. That is why the tag
    // and host are filled in after this block, where both outcomes get them.
    c = row("computer", "warn",
            fmt::format("no identity of its own can be kept for this computer: {}", str::OneLine(me.Fault)),
            fmt::format("its records name it as {}, by the machine's identity (/etc/machine-id, or the host name), "
                        "which a clone of this machine, a container of the same image or a machine of the same "
                        "host name shares: one of them could finish or cut short another's filing",
                        me.Name()),
            "let tavro keep its state folder outside the vault, then run `tavro doctor` again");
    c.Reason = "identity_not_kept";
  }
  c.Computer = me.Tag;
  c.Host = me.Host;
  return c;
}

// The folder marker of Syncthing in the vault's folder or one above it: the
// vault is synced, and a folder that keeps its changes to itself (receive
// only, whose "Revert Local Changes" deletes them) loses what was filed here,
// originals included, as they are kept only in the vault until verified.
std::optional<Check> checkSyncFolder(const config::Config& cfg) {
  // Climbs from the vault towards the root: for /a/b/vault it looks in /a/b/vault, /a/b, /a and
  // then /. The marker is tested before the end condition, so one in / itself is still found.
  // Anything other than a missing entry counts as the marker.
  std::string at = path::Clean(cfg.VaultRoot);
  for (;;) {
    if (fs::LstatKind(path::Join(at, ".stfolder")) != fs::Kind::missing) break;
    if (at == "/" || at.empty()) return std::nullopt;
    at = path::Dir(at);
  }
  Check c = row("sync-folder", "warn",
                fmt::format("the vault lies in a folder Syncthing keeps ({}): the originals of what tavro files are "
                            "kept only in the vault, in {}, until you verify them",
                            at, cfg.StagingDir()),
                "a folder that does not send this computer's changes (\"Receive Only\") leaves its filings here "
                "alone, and its \"Revert Local Changes\" deletes them, the filed copies and the originals both",
                "make the folder \"Send & Receive\" on every computer that files into the vault (docs/two-computers.md "
                "says which folder types keep filings)");
  c.Reason = "syncthing";
  // The folder that holds the marker, which may lie above the vault.
  c.Path = at;
  return c;
}

// For optional programs the user can install: a missing one is a warning with a fix. When found,
// its full path is both the detail and the `path` key.
Check checkTool(std::string_view name, std::string_view program, std::string_view impact, std::string_view fix) {
  const std::string found = proc::LookPath(program);
  if (!found.empty()) {
    Check c = row(std::string(name), "ok", found);
    c.Path = found;
    return c;
  }
  Check c = row(std::string(name), "warn", fmt::format("{} not found on PATH", program), std::string(impact),
                std::string(fix));
  c.Reason = "not_installed";
  return c;
}

// For programs that belong to one platform: their absence is marked unavailable and has no fix, as
// there is nothing to install. Such rows are counted apart from the warnings.
Check checkPlatformTool(std::string_view name, std::string_view program, std::string_view impact,
                        std::string_view absent) {
  const std::string found = proc::LookPath(program);
  if (!found.empty()) {
    Check c = row(std::string(name), "ok", found);
    c.Path = found;
    return c;
  }
  Check c = row(std::string(name), std::string(kUnavailable), std::string(absent), std::string(impact));
  c.Reason = "mac_only";
  return c;
}

// Builds text for the "not found" message only; the search itself is done by ocr::HelperPath. The
// program's own folder is left out when its path cannot be determined.
std::string helperHint() {
  std::vector<std::string> places = {"$TAVRO_NATIVA"};
  if (const std::string exe = proc::ExecutablePath(); !exe.empty()) places.push_back(path::Dir(exe));
  places.push_back("$PATH");
  for (const auto& dir : ocr::Env::DefaultHelperDirs()) places.push_back(dir);
  return str::Join(places, ", ");
}

Check checkHelper(const classify::Apple& apple) {
  if (auto found = ocr::HelperPath()) {
    // The helper does two jobs; the classifier's probe tells whether the
    // second one (Apple's model) is there too.
    const bool model = apple.Available();
    // The helper alone is enough for "ok". A missing model shows in the detail and as reason
    // "ocr_only", not as a warning.
    Check c = row("tavro-nativa", "ok",
                  fmt::format("{} ({})", *found, model ? "OCR and Apple's on-device model available"
                                                       : "OCR available; Apple's on-device model is not"));
    c.Path = *found;
    if (!model) c.Reason = "ocr_only";
    return c;
  }
  std::string detail = fmt::format("tavro-nativa not found (looked in {})", helperHint());
  std::string reason = "not_found";
  // An explicit choice is the only place looked at, so a wrong one is the
  // whole story.
  if (auto chosen = ocr::Env{}.Get("TAVRO_NATIVA"); chosen && !chosen->empty()) {
    // Tells a wrong path from a wrong file: if anything at all stands at the chosen path, the
    // message says it is not executable instead of not there.
    const bool missing = fs::LstatKind(*chosen) == fs::Kind::missing;
    detail = fmt::format("tavro-nativa not found: TAVRO_NATIVA is set to {}, {}", *chosen,
                         missing ? "and there is no file there" : "which is not an executable file");
    reason = missing ? "chosen_missing" : "chosen_not_executable";
  }
  Check c = row("tavro-nativa", "warn", std::move(detail), std::string(platform::kHelperMissingImpact),
                std::string(platform::kHelperFix));
  c.Reason = std::move(reason);
  return c;
}

// What makes a demanded classifier tier usable, as the end of "fail until ...".
std::string unavailableRemedy(const classify::Status& tier) {
  // The result completes a sentence in checkClassifiers. With a model named "m" that was not
  // pulled, it reads "ingest and watch fail (exit 1) until `ollama pull m` is run, or another
  // classify.engine is chosen". A changed wording here has to fit that frame.
  if (tier.Name == "ollama") {
    if (tier.Reason == classify::kReasonModelNotPulled) return "`ollama pull " + tier.Model + "` is run";
    if (tier.Reason == classify::kReasonModelNotConfigured) return "classify.model names a model";
    return "a local Ollama server answers with the model pulled";
  }
  if (tier.Name == "mlx") return "the MLX helper tavro-nativa-mlx is installed";
  return "the " + tier.Name + " tier is installed";
}

// Why a tier that is not available here never can be, unless a helper was
// pointed at on purpose (then its own answer is the story, and a warning).
static std::optional<std::string_view> absentByDesign(const std::string& tier) {
  const ocr::Env env;
  // A variable that is set but empty counts as not chosen, the same rule checkHelper applies to
  // TAVRO_NATIVA.
  auto chosen = [&](std::string_view var) {
    auto v = env.Get(var);
    return v && !v->empty();
  };
  if (tier == "apple" && !chosen("TAVRO_NATIVA")) return platform::kAppleAbsent;
  if (tier == "mlx" && !chosen("TAVRO_NATIVA_MLX")) return platform::kMLXAbsent;
  return std::nullopt;
}

// Returns one row for the plan as a whole, then one per tier. The plan's row alone can be a
// "fail"; a tier that is down is at most a warning, so one missing engine is not counted as two
// failures.
std::vector<Check> checkClassifiers(const classify::Chain& chain) {
  std::vector<Check> out;
  const classify::Plan plan = chain.Plan();
  if (!plan.Error.empty()) {
    out.push_back(row("classify:chain", "fail", plan.Error,
                      "every classification fails until this engine is installed or classify.engine is changed",
                      "install the engine named above, or set classify.engine: apple in vault.yaml (apple, then "
                      "rules)"));
  } else {
    // With engine "apple" and the order apple, rules, the detail reads "apple: apple -> rules",
    // followed by the skipped tiers if there are any.
    std::string detail = plan.Engine + ": " + str::Join(plan.Order, " -> ");
    if (!plan.Skipped.empty()) detail += " (skipped, unavailable: " + str::Join(plan.Skipped, ", ") + ")";
    out.push_back(row("classify:chain", "ok", std::move(detail)));
  }
  // Has to stay ahead of the tier loop: the plan's row is the only one in the list here, so back()
  // is that row whichever branch made it.
  out.back().Chain = plan;

  // An engine left unset is treated as "apple", so the comparison with tier names below works for
  // a config that does not mention it.
  const std::string engine = chain.Engine.empty() ? "apple" : chain.Engine;
  for (const classify::Status& tier : chain.Describe()) {
    Check c = row("classify:" + tier.Name, "ok", tier.Detail);
    c.Reason = tier.Reason;
    c.Model = tier.Model;
    c.Timeouts = tier.Timeouts;
    if (!tier.Available) {
      c.Status = "warn";
      if (c.Detail.empty()) c.Detail = "unavailable";
      // Turns the warning into "unavailable" when the platform can never offer this tier, and
      // replaces the tier's own message with that explanation.
      if (const auto absent = absentByDesign(tier.Name)) {
        c.Status = std::string(kUnavailable);
        c.Detail = std::string(*absent);
      }
      // Three cases, by how much the missing tier matters: it is not the chosen engine, so nothing
      // changes; it is chosen and the plan still stands, so the rules tier reads instead; or the
      // plan itself failed, and classification stops until the remedy is applied.
      if (engine != tier.Name) {
        c.Impact = fmt::format("this tier is not usable; classify.engine is {}, so it is only used if you set "
                               "classify.engine: {}",
                               engine, tier.Name);
      } else if (plan.Error.empty()) {
        c.Impact = "documents are read by the rules tier instead of " + tier.Name;
      } else {
        // A demanded engine has no fallback: the chain refuses to run.
        c.Impact = fmt::format("ingest and watch fail (exit 1) until {}, or another classify.engine is chosen; "
                               "documents do not fall back to the rules tier",
                               unavailableRemedy(tier));
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The OCR row, once the helper is found: a warning when it would read
// without some of the languages asked for, or could not read at all.
Check checkVision(const Context& ctx, const ocr::Vision& vision, const std::string& detail) {
  // Three answers are possible: an error, an empty list when all the languages are there, or the
  // ones that are missing.
  auto missing = vision.MissingLanguages(ctx);
  if (!missing) {
    // Only tavro's own helper knows the question; any other answer says
    // nothing of its languages, and its OCR is as good as before.
    const ocr::HelperFailure* f = missing.error().As<ocr::HelperFailure>();
    // A failure of another kind, or one with another code, leaves the row at "ok".
    if (!f || f->Code != "language_unavailable") return row("ocr:vision", "ok", detail);
    // Here OCR yields nothing at all, which is worse than the case further down, where some
    // languages are missing and the others are still read.
    Check c = row("ocr:vision", "warn", fmt::format("{}; {}", detail, f->Message),
                  "scanned PDFs and images yield no text (no OCR)",
                  "install the package the message names, or correct ocr.vision_languages in vault.yaml");
    c.Reason = "no_language_data";
    return c;
  }
  if (missing->empty()) return row("ocr:vision", "ok", detail);
  // The impact and the fix depend on which of the requested languages are missing, so both lists
  // go in and the texts come back ready.
  const ocr::LanguageGap gap = ocr::languageGap(vision.Languages, *missing);
  Check c = row("ocr:vision", "warn", fmt::format("{}; {}", detail, gap.What), gap.Impact, gap.Fix);
  c.Reason = "languages_missing";
  return c;
}

// Why an extraction tier is not available, as a code.
std::string unavailableTier(const ocr::Extractor& extractor, const ocr::Status& tier) {
  // Compares with the names the extractor's own tiers report, so a renamed tier needs no change
  // here. The first has several possible causes and supplies its own code; the others have one
  // fixed code each.
  if (tier.Name == extractor.Ollama.Name()) return std::string(extractor.Ollama.reason());
  if (tier.Name == extractor.Vision.Name()) return "helper_missing";
  if (tier.Name == extractor.PDF.Name()) return "not_installed";
  return "unavailable";
}

std::vector<Check> checkExtractors(const Context& ctx, const config::Config& cfg) {
  std::vector<Check> out;
  const ocr::Extractor extractor = ocr::NewExtractor(cfg);
  for (const ocr::Status& tier : extractor.Describe()) {
    // The language question goes to the helper, so it is asked only when that tier is available;
    // otherwise the tier gets the plain warning below.
    if (tier.Available && tier.Name == extractor.Vision.Name()) {
      out.push_back(checkVision(ctx, extractor.Vision, tier.Detail));
    } else if (tier.Available) {
      out.push_back(row("ocr:" + tier.Name, "ok", tier.Detail));
    } else {
      Check c = row("ocr:" + tier.Name, "warn", tier.Detail.empty() ? "unavailable" : tier.Detail,
                    "this extraction tier is skipped");
      c.Reason = unavailableTier(extractor, tier);
      out.push_back(std::move(c));
    }
  }
  return out;
}

// Looks for the program on PATH and makes no connection, so "ok" does not say that a server
// answers. `cfg` may be null, because this check also runs when no vault loaded.
Check checkOllama(const config::Config* cfg) {
  const std::string found = proc::LookPath("ollama");
  if (found.empty()) {
    Check c = row("ollama", "warn", "ollama not found on PATH", "the Ollama classifier and OCR tiers are unavailable",
                  std::string(platform::kInstallOllama));
    c.Reason = "not_installed";
    return c;
  }
  std::string endpoint = cfg ? cfg->Classify.Endpoint : "";
  // Covers both a missing config and a config that leaves the endpoint empty.
  if (endpoint.empty()) endpoint = config::kDefaultOllamaEndpoint;
  Check c = row("ollama", "ok", "installed; configured endpoint " + endpoint);
  c.Path = found;
  return c;
}

DoctorPayload runDoctor(Runtime& rt, const DoctorEnv& env) {
  DoctorPayload p;
  p.Platform = std::string(platform::kPlatform);
  p.Version = rt.Version;

  // A load error is kept and not returned, since it is a finding to report. From here on a null
  // `cfg` means "no vault", and the checks that need one are guarded by it.
  auto loaded = rt.Config();
  const config::Config* cfg = loaded ? *loaded : nullptr;
  // Resolved once and probed once for every check that asks: compiling the
  // doctypes' patterns and starting the helper are the costly part of a doctor.
  std::shared_ptr<const doctypes::Catalog> catalog;
  if (!cfg) {
    // A vault.yaml that is there but does not load is mended where it is
    // wrong; `init` would leave it as it is.
    std::string fix = "run `tavro init`, or pass --vault <path to vault.yaml>";
    // The advice follows the kind of error: no vault found keeps the hint to run init, an
    // unreachable one asks for the share or disk, and anything else points at the file's contents.
    if (loaded.error().Is(config::ErrVaultUnreachable)) {
      fix = "connect the network share or disk that holds the vault, then run `tavro doctor` again";
    } else if (!loaded.error().Is(config::ErrNoVaultFound)) {
      fix = "correct vault.yaml where the message above points (every key is described in "
            "docs/configuration.md), then run `tavro doctor` again";
    }
    Check c = row("vault", "fail", loaded.error().Message(), "every command that touches a vault will fail",
                  std::move(fix));
    if (const auto* problem = loaded.error().As<tavro::Problem>()) c.Problem = *problem;
    if (loaded.error().Is(config::ErrNoVaultFound)) c.Reason = "not_found";
    if (loaded.error().Is(config::ErrVaultUnreachable)) c.Reason = "unreachable";
    p.Checks.push_back(std::move(c));
  } else {
    p.Checks.push_back(row("vault", "ok", cfg->Path));
    // Notices come from a config that did load, so they are warnings. One row is made per notice,
    // and the wording depends on whether the person has no tag at all or one derived in the older
    // way.
    for (const auto& n : cfg->Notices) {
      const bool none = n.Detail.Code == "no_tag";
      Check c = row("people", "warn", n.Message,
                    none ? "the person's documents get no person tag, so `tavro find --person` finds them by "
                           "their names only"
                         : "the person's documents are tagged with the tag tavro made of the name before it wrote "
                           "letters outside ASCII as ASCII",
                    fmt::format("give the person a tag in vault.yaml ({})", n.Detail.Key));
      c.Problem = n.Detail;
      // The copied problem gets the path of the config that was loaded, so a reader of the JSON
      // knows which file to edit.
      c.Problem->File = cfg->Path;
      c.Reason = n.Detail.Code;
      p.Checks.push_back(std::move(c));
    }
    p.Checks.push_back(checkVaultRoot(*cfg));
    p.Checks.push_back(checkLostTags(rt.Ctx, *cfg, env.Tags, checkXattr(*cfg, env.Tags)));
    // The xattr row was pushed just before, so the second row from the end is the vault root's.
    // Storage is tried only when that folder is usable. A check inserted between these lines would
    // shift the index and test the wrong row.
    if (p.Checks.end()[-2].Status == "ok") p.Checks.push_back(checkStorage(*cfg, rt.Storage(cfg->VaultRoot)));
    auto resolved = doctypes::Resolve(*cfg);
    // The row is made before the next line moves the catalog out of `resolved`. When resolving
    // failed, `catalog` stays null and is handed on like that.
    p.Checks.push_back(checkCatalog(resolved));
    if (resolved) catalog = std::make_shared<const doctypes::Catalog>(*std::move(resolved));
    for (auto& c : checkConfigCopies(*cfg)) p.Checks.push_back(std::move(c));
    p.Checks.push_back(checkComputer(*cfg));
    if (auto synced = checkSyncFolder(*cfg)) p.Checks.push_back(std::move(*synced));
    // Each pending notice becomes a row of its own, with the host and computer it names, so that
    // work left by another machine can be told from this one's.
    for (const auto& pending : pendingNotices(*cfg)) {
      p.Checks.push_back(row(pending.Check, "warn", pending.What, pending.Impact, pending.Fix));
      p.Checks.back().Reason = pending.Code;
      p.Checks.back().Host = pending.Host;
      p.Checks.back().Computer = pending.Computer;
    }
    if (auto held = heldLogNotice(rt)) {
      p.Checks.push_back(row("audit-log", "warn", held->What, held->Impact, held->Fix));
      p.Checks.back().Reason = held->Code;
    }
    // Set inside this branch only; both writers leave the name out when there is no value.
    p.VaultName = cfg->DisplayName();
    p.AuditLog = cfg->AuditLogPath();
  }

  // The checks from here to the helper and brctl rows look at the machine, not the vault, so they
  // run even when no vault loaded.
  p.Checks.push_back(checkPlatformTool("spotlight", "mdfind",
                                       "full-text queries fall back to a filesystem walk, which is slower but "
                                       "complete",
                                       platform::kSpotlightAbsent));
  p.Checks.push_back(checkTool("pdftotext", "pdftotext",
                               "PDFs with a text layer need OCR instead of a millisecond text read",
                               platform::kInstallPoppler));
  // Built without regard to whether a vault loaded, because the helper row needs its Apple tier;
  // `cfg` and `catalog` may both be null here. The same chain serves the classifier rows below, so
  // it is not set up twice.
  const classify::Chain chain = classify::New(cfg, catalog);
  p.Checks.push_back(checkHelper(*chain.Apple));
  p.Checks.push_back(checkPlatformTool("brctl", "brctl",
                                       "an iCloud-evicted document cannot be downloaded, and `tavro resolve` "
                                       "will fail loudly on one",
                                       platform::kBrctlAbsent));

  // Which tiers are used, and in what order, is a matter of the config, so without one these rows
  // would describe nothing.
  if (cfg) {
    for (auto& c : checkClassifiers(chain)) p.Checks.push_back(std::move(c));
    for (auto& c : checkExtractors(rt.Ctx, *cfg)) p.Checks.push_back(std::move(c));
  }
  p.Checks.push_back(checkOllama(cfg));

  // Counts at the end, when the list is complete. A status that matches none of the three tests is
  // counted as ok, while humanDoctor labels an unknown one FAIL, so a new status has to be added
  // in both places.
  for (const auto& c : p.Checks) {
    if (c.Status == "fail") ++p.Fail;
    else if (c.Status == "warn") ++p.Warn;
    else if (c.Status == kUnavailable) ++p.Unavailable;
    else ++p.OKCount;
  }
  // Five warnings and no failure still give true, and with it exit code 0.
  p.OK = p.Fail == 0;
  return p;
}

const Renderer humanDoctor = HumanFor<DoctorPayload>("doctor", [](Writer& w, const DoctorPayload& p) -> Status {
  std::string text = fmt::format("tavro {} on {}\n", p.Version, p.Platform);
  if (p.VaultName) text += fmt::format("vault: {}\n", *p.VaultName);
  text += "\n";
  for (const auto& c : p.Checks) {
    // The labels are padded to four characters to keep the columns aligned. With the two spaces
    // after them, the names start at column six, which is why the impact and fix lines are
    // indented by six.
    const std::string_view label = c.Status == "ok"           ? "ok  "
                                   : c.Status == "warn"         ? "warn"
                                   : c.Status == kUnavailable ? "n/a "
                                                                : "FAIL";
    // Names are padded to 22 characters; a longer one is not cut but pushes its detail to the
    // right.
    text += fmt::format("{}  {:<22} {}\n", label, c.Name, c.Detail);
    if (!c.Impact.empty()) text += fmt::format("      {}\n", c.Impact);
    if (!c.Fix.empty()) text += fmt::format("      fix: {}\n", c.Fix);
  }
  text += fmt::format("\n{} ok, {} warning(s), {} failure(s)", p.OKCount, p.Warn, p.Fail);
  // Added only when there is something to count, as in the JSON.
  if (p.Unavailable > 0) text += fmt::format("; {} not available on {}", p.Unavailable, platform::kName);
  text += "\n";
  if (p.OK) {
    text += "core function is available\n";
  } else {
    text += fmt::format("core function is NOT available: fix the {} FAIL row(s) above\n", p.Fail);
  }
  // The report is put together first and written in one call, so there is a single write status to
  // return.
  return w.Write(text);
});

std::unique_ptr<Command> newDoctorCommand(Runtime& rt) {
  auto cmd = std::make_unique<Command>(
      "doctor", "Check the vault and the environment around it",
      "doctor reports what Tavro can and cannot do on this machine. A missing\n"
      "optional tool is a warning and degrades one feature; only problems that break\n"
      "core function set a non-zero exit.");
  cmd->args = ArgRule::None();
  // The runtime is captured by reference, so it has to outlive the command tree.
  cmd->run = [&rt](Command&, const std::vector<std::string>&) { return runDoctorCommand(rt); };
  return cmd;
}

}  // namespace tavro::cli
