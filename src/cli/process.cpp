#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "base/process.hpp"
#include "cli/cli.hpp"

namespace tavro::cli {

namespace {

// The one process-level hook: a signal handler has nowhere else to find the
// invocation's context. Only MainProcess sets it, and Main never reads it,
// so in-process reruns (the MCP server) are unaffected.
std::atomic<const Context*> signalContext{nullptr};

extern "C" void onTerminate(int sig) {
  const Context* ctx = signalContext.load();
  if (ctx && !ctx->Done()) {
    ctx->Cancel();
    return;
  }
  // A second signal (or one before the context exists) ends the process the
  // ordinary way, so a stuck run can always be stopped.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

}  // namespace

int MainProcess(const std::string& version, const std::vector<std::string>& args) {
  proc::IgnoreSigpipe();
  Context ctx;
  signalContext.store(&ctx);
  struct sigaction sa {};
  sa.sa_handler = onTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns and sees the cancellation
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  FdWriter out(STDOUT_FILENO);
  FdWriter err(STDERR_FILENO);
  FdReader in(STDIN_FILENO, ctx);
  int code = Main(ctx, version, args, out, err, in);

  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGINT, &dfl, nullptr);
  ::sigaction(SIGTERM, &dfl, nullptr);
  signalContext.store(nullptr);
  // A closed output pipe ends the program the way it ends any command-line
  // tool: by SIGPIPE, silently, so a shell pipeline sees the usual status.
  if (out.Closed()) {
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::raise(SIGPIPE);
  }
  return code;
}

}  // namespace tavro::cli
