#include "cli/commands.hpp"

namespace tavro::cli {

namespace {

struct watchOptions {
  std::chrono::nanoseconds debounce{0};
  bool once = false;
};

Status runWatch(Runtime& rt, const watchOptions&, const std::vector<std::string>&) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  return notAvailable("watch");
}

}  // namespace

std::unique_ptr<Command> newWatchCommand(Runtime& rt) {
  auto o = std::make_shared<watchOptions>();
  auto cmd = std::make_unique<Command>(
      "watch [directory]...", "Watch for new files and propose a home for them",
      "watch reacts to new and changed files (debounced file-system notifications) by\n"
      "running the ingest pipeline's propose stage. It never executes a move: it\n"
      "prints proposals for you to act on with `tavro ingest`, and is meant to run as\n"
      "a background service. With no directory it watches the vault root.");
  cmd->args = ArgRule::Any();
  cmd->Flags().Duration(&o->debounce, "debounce", std::chrono::seconds(2),
                        "how long to wait for a burst of changes to settle");
  cmd->Flags().Bool(&o->once, "once", false, "propose for the first settled batch, then exit");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runWatch(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
