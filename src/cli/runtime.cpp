/*
 * Carries a command from finding its vault to its exit status. Config selects and loads the vault
 * on first use and keeps it, and Audit takes the log's path and root from it. Confirm asks through
 * Prompt, which writes the question only after Interactive agrees that somebody can answer. Emit
 * ends the command: it puts carried warnings first, prints the envelope or the human text, and
 * turns the response's exit code into the returned Status through exitFor.
 */
#include "cli/runtime.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/problem.hpp"
#include "base/strings.hpp"
#include "userconfig/userconfig.hpp"

namespace tavro::cli {

namespace {

// Bounds what Prompt holds in memory when the input never sends a newline; the rest of a longer
// line stays unread in In.
constexpr size_t kMaxAnswer = 65536;

}  // namespace

tavro::Error NewExitError(int code, bool silent, std::optional<tavro::Error> wrapped) {
  auto detail = std::make_shared<ExitError>();
  detail->Code = code;
  detail->Silent = silent;
  detail->Err = wrapped;
  std::string message = wrapped ? wrapped->Message() : fmt::format("exit status {}", code);
  return tavro::Error::WithDetail(std::move(message), std::move(detail), wrapped ? &*wrapped : nullptr);
}

Status exitFor(int code) {
  if (code == 0) return {};
  return Fail(NewExitError(code, true));
}

// The escaping writers are built before JSON gets its default value, as members initialise in
// declaration order: their constructor may bind to JSON but must not read it.
Runtime::Runtime(std::string version, Writer& out, Writer& err, Reader& in, Context ctx)
    : safeOut_(out, JSON),
      safeErr_(err, JSON),
      Version(std::move(version)),
      Out(safeOut_),
      Err(safeErr_),
      RawOut(out),
      In(in),
      Ctx(std::move(ctx)) {}

Result<const config::Config*> Runtime::Config() {
  // A configuration put in by SetConfig also ends the search here, so Vault and TAVRO_VAULT are
  // then not consulted.
  if (cfg_) return cfg_.get();
  std::string requested = Vault;
  if (requested.empty()) {
    if (const char* v = std::getenv("TAVRO_VAULT")) requested = v;
  }
  // A named vault that cannot be found must not give way to the saved one, or the command would
  // work on a vault nobody asked for. An empty TAVRO_VAULT counts as not given.
  const bool explicitRequest = !requested.empty();

  std::string saved;
  auto found = config::Find(requested);
  if (!found && found.error().Is(config::ErrNoVaultFound) && !explicitRequest) {
    // The saved vault is the last resort: a broken settings file counts as none.
    if (auto s = userconfig::Load(); s && !s->empty()) {
      saved = *s;
      auto again = config::Find(saved);
      // An unreachable saved vault replaces the first error, so the report below is about it. Any
      // other failure keeps "none found", and the non-empty `saved` then selects the "no longer
      // there" hint.
      if (again || again.error().Is(config::ErrVaultUnreachable)) found = std::move(again);
    }
  }
  if (!found) {
    if (found.error().Is(config::ErrVaultUnreachable)) {
      // The vault is likely where it was: nothing offers to make another.
      const auto* reason = found.error().As<Reason>();
      return Fail(WithReason(fmt::format("{}{}; if it lies on a network share or a removable disk, connect it and "
                                         "try again",
                                         saved.empty() ? "" : "the saved vault: ", found.error().Message()),
                             reason ? *reason : Reason("vault_unreachable", Reason::Refused::yes), &found.error()));
    }
    if (!found.error().Is(config::ErrNoVaultFound)) return Fail(found.error());
    std::string where = explicitRequest ? requested : "the current directory or any parent";
    std::string hint = "run `tavro init` to create a vault, or pass --vault <path to vault.yaml>";
    if (!explicitRequest && !saved.empty()) {
      hint = fmt::format(
          "the saved vault {} is no longer there; run `tavro use <path to vault.yaml>` to point at another, "
          "or `tavro init` to create one",
          saved);
    }
    // Keeps the identity, so a command that can go on without a vault can
    // tell "none" from one that is broken.
    return Fail(Error::Wrap(fmt::format("no {} found at {}; {}", "vault.yaml", where, hint), config::ErrNoVaultFound));
  }
  auto cfg = config::LoadFile(*found);
  if (!cfg) return Fail(cfg.error());
  cfg_ = std::make_unique<config::Config>(std::move(*cfg));
  return cfg_.get();
}

const storage::Capabilities& Runtime::Storage(const std::string& dir) {
  auto it = storage_.find(dir);
  // The key is the spelling of `dir`, so two spellings of one directory are learnt separately.
  // References handed out earlier stay valid, as a std::map does not move its entries on
  // insertion.
  if (it == storage_.end()) it = storage_.emplace(dir, storage::Learn(dir)).first;
  return it->second;
}

// Destroys the configuration held before: a pointer obtained from Config() earlier must not be
// used after this call.
void Runtime::SetConfig(config::Config cfg) { cfg_ = std::make_unique<config::Config>(std::move(cfg)); }

Result<audit::Log> Runtime::Audit() {
  auto cfg = Config();
  if (!cfg) return Fail(cfg.error());
  // Each call opens a log of its own, so AuditWait and Via apply as they stand at that moment.
  audit::Log log = audit::Open((*cfg)->AuditLogPath());
  log.Within((*cfg)->VaultRoot);
  log.Wait(AuditWait);
  if (!Via.empty()) log.Stamp("via", Via);
  return log;
}

bool Runtime::Interactive() const {
  if (interactive) return interactive();
  int fd = In.Fd();
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // Character devices that are never a person.
  for (const char* dev : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"}) {
    struct stat d {};
    // Device and inode are compared rather than names, so a redirected stdin is recognised however
    // it was opened. A device this system lacks fails stat and is passed over.
    if (::stat(dev, &d) == 0 && d.st_dev == st.st_dev && d.st_ino == st.st_ino) return false;
  }
  return true;
}

Result<std::string> Runtime::Prompt(std::string_view prompt) {
  if (!Interactive())
    return Failf("cannot prompt: stdin is not a terminal (re-run with --yes to confirm, or --propose-only to preview)");
  if (auto s = Out.Write(prompt); !s) return Fail(s.error());
  // One byte at a time: whatever follows the line stays unread for the next
  // question instead of vanishing into a buffer.
  std::string line;
  while (line.size() < kMaxAnswer) {
    char c;
    auto got = In.Read(&c, 1);
    if (!got) {
      if (line.empty()) return Fail(got.error());
      break;
    }
    // Input that ends without a newline still counts: "yes" and then the end returns "yes". A bare
    // newline is an answer too, and returns an empty string rather than ErrEOF.
    if (*got == 0) {
      if (line.empty()) return Fail(tavro::Error(ErrEOF));
      break;
    }
    line += c;
    if (c == '\n') break;
  }
  return std::string(str::TrimSpace(line));
}

Result<bool> Runtime::Confirm(std::string_view question) {
  auto answer = Prompt(std::string(question) + " [y/N] ");
  if (!answer) return Fail(answer.error());
  std::string a = str::AsciiLower(*answer);
  // An empty line or any other word means no, while a prompt that failed is an error and not a no.
  return a == "y" || a == "yes";
}

Status Runtime::Emit(const Response& r) {
  // TakeCarried empties the list before the inner call, so the recursion goes one level deep. With
  // "a" carried and "b" in the response, the warnings print as a, b.
  if (!carried_.empty()) {
    Response with = r;
    std::vector<std::string> carried = TakeCarried();
    with.Warnings.insert(with.Warnings.begin(), carried.begin(), carried.end());
    return Emit(with);
  }
  if (JSON) {
    // A failed write is returned in place of the response's own exit code.
    if (auto s = WriteEnvelope(r, Out); !s) return s;
    return exitFor(r.Exit);
  }
  for (const auto& w : r.Warnings) Warnf("{}", w);
  // A response without a payload casts to null and so goes to Out.
  Writer& w = dynamic_cast<const errorPayload*>(r.Payload.get()) ? Err : Out;
  if (r.Human) {
    if (auto s = r.Human(w, r.Payload.get()); !s) return s;
  } else if (r.Exit != 0 && !r.Failure) {
    (void)Fprintf(Err, "tavro: {}: {} (exit {})\n", r.Command, r.Status, r.Exit);
  }
  if (r.Failure) (void)Fprintf(Err, "tavro: {}\n", r.Failure->Message());
  return exitFor(r.Exit);
}

}  // namespace tavro::cli
