// The runtime of one invocation: its streams, the global flags, the one vault
// configuration it works on, and the ways a command talks to a person.
//
// A command's run function, in outline:
//
//   Status runThing(Runtime& rt, const ThingOptions& o, const std::vector<std::string>& args) {
//     auto cfg = rt.Config();                 // selects and loads the vault
//     if (!cfg) return Fail(cfg.error());     // reported as "tavro: ...", exit 1
//     ... compute the payload, checking rt.Ctx between files ...
//     return rt.Emit(Response{"thing", "ok", payload, warnings, humanThing, 0});
//   }
//
// Handlers never write to the streams for their result: they build one
// Response (output.hpp) and return what Emit returns. Emit prints the JSON
// envelope (with --json) or the human text, and turns a non-zero exit code
// into a silent ExitError that Main converts into the process exit code
// without printing anything more. A plain error returned from a run function
// is reported once by Main, as "tavro: <message>" or as an error envelope.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/storage.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::cli {

// End of input while reading an answer.
inline const Sentinel ErrEOF{"EOF"};

// An error that carries a process exit code. Attached to an Error as its
// detail: find it with `err.As<ExitError>()`.
struct ExitError final : ErrorDetail {
  int Code = 0;
  // The response was already printed: Main reports nothing more.
  bool Silent = false;
  // The wrapped error (none: the message is "exit status <code>").
  std::optional<tavro::Error> Err;
};

// An Error carrying an ExitError; its message is the wrapped error's, and
// the wrapped error stays reachable through Is/As.
tavro::Error NewExitError(int code, bool silent, std::optional<tavro::Error> wrapped = std::nullopt);

class Runtime {
  // Human text reaches `out` and `err` through these; set up first, as Out
  // and Err refer to them.
  io::EscapingWriter safeOut_, safeErr_;

 public:
  // `out`, `err` and `in` must outlive the runtime.
  Runtime(std::string version, Writer& out, Writer& err, Reader& in, Context ctx = Context());
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  std::string Version;  // the build's version string
  bool JSON = false;    // --json: print the envelope instead of human text
  std::string Vault;    // --vault: a vault.yaml path or a directory
  bool Quiet = false;   // --quiet: suppress human progress lines
  // Standard output and error (or the MCP tool's buffers). Unless JSON is
  // set, control characters in what is written appear escaped.
  Writer& Out;
  Writer& Err;
  // Standard output as given, for a protocol that escapes by its own rules.
  Writer& RawOut;
  Reader& In;           // standard input (or an empty reader)
  // Canceled by SIGINT/SIGTERM; pass it down to every long-running call.
  Context Ctx;
  // Who runs this invocation when it is not a person at the command line:
  // "mcp" for an agent's tool call. Recorded as "via" in every audit line.
  std::string Via;
  // When set, decides Interactive() instead of the terminal test. The
  // program never sets it; tests do.
  std::function<bool()> interactive;
  // Where the commands read and write Finder tags. The program keeps the
  // system's; tests substitute a file system without extended attributes.
  tags::Store Tags;
  // What the file system under `dir` can do, learnt at the first asking in
  // this run (storage::Learn).
  const storage::Capabilities& Storage(const std::string& dir);
  // How long an audit line waits for another holder of the log. The
  // program keeps audit::kLogWait; tests shorten it.
  std::chrono::milliseconds AuditWait = audit::kLogWait;

  // The invocation's vault configuration, selected in this order: --vault,
  // TAVRO_VAULT, a vault.yaml in the working directory or a parent, and only
  // when neither the flag nor the variable is given, the vault saved by
  // `tavro use`. Loaded once and cached; errors are not cached. The pointer
  // lives as long as the runtime.
  Result<const config::Config*> Config();
  // Makes `cfg` the invocation's configuration (init, right after writing it).
  void SetConfig(config::Config cfg);
  // The audit log of the invocation's vault (loads the configuration). Every
  // audit line an invocation writes goes through it, so each carries Via.
  Result<audit::Log> Audit();

  // Whether a person can be asked: standard input is a terminal (a character
  // device that is not /dev/null, /dev/zero, /dev/full, /dev/random or
  // /dev/urandom).
  bool Interactive() const;
  // Writes `prompt` to Out and reads one line from In (at most 64 KiB);
  // returns it trimmed. Fails without a terminal, and with ErrEOF at end of
  // input when nothing was read.
  Result<std::string> Prompt(std::string_view prompt);
  // Prompt(question + " [y/N] "): true for "y" or "yes" in any letter case.
  Result<bool> Confirm(std::string_view question);

  // A progress line on Out, only in human mode without --quiet. Write
  // failures are ignored: progress is never worth failing for.
  template <class... Args>
  void Printf(fmt::format_string<Args...> f, Args&&... args) {
    if (JSON || Quiet) return;
    (void)Out.Write(fmt::format(f, std::forward<Args>(args)...));
  }
  // "warning: <text>\n" on Err.
  template <class... Args>
  void Warnf(fmt::format_string<Args...> f, Args&&... args) {
    (void)Err.Write("warning: " + fmt::format(f, std::forward<Args>(args)...) + "\n");
  }

  // A warning of work done on the way that no command's result holds (the
  // finish of a batch a killed tavro left): it leads the warnings of the
  // response, or of the error, this invocation prints.
  void Carry(std::string warning) { carried_.push_back(std::move(warning)); }
  // The carried warnings, taken: each is printed once.
  std::vector<std::string> TakeCarried() { return std::exchange(carried_, {}); }

  // Prints the response once and returns what ends the command: nothing for
  // exit code 0, else a silent ExitError with the code. With --json the
  // envelope goes to Out; otherwise the warnings go to Err, and the human
  // text to Err for an error payload and to Out for anything else. A
  // response with no renderer and a non-zero code prints
  // "tavro: <command>: <status> (exit <code>)" on Err; a response with a
  // Failure prints "tavro: <message>" on Err after its text.
  Status Emit(const Response& r);

 private:
  std::unique_ptr<config::Config> cfg_;
  std::map<std::string, storage::Capabilities> storage_;
  std::vector<std::string> carried_;
};

// The error that ends a command after its response was printed.
Status exitFor(int code);

}  // namespace tavro::cli
