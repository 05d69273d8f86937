#include "cli/commands.hpp"

namespace tavro::cli {

namespace {

struct pullOptions {
  std::string engine;
  std::string revision;
  bool force = false;
};

// Pulls need no vault except for naming the Ollama model, which the pull
// itself decides.
Status runPull(Runtime&, const pullOptions&, const std::vector<std::string>&) {
  return notAvailable("model pull");
}

std::unique_ptr<Command> newPullCommand(Runtime& rt) {
  auto o = std::make_shared<pullOptions>();
  auto cmd = std::make_unique<Command>(
      "pull [model]", "Download model weights (the only command that reaches the network)",
      "pull downloads MLX weights from a pinned Hugging Face repository into the local\n"
      "model cache, resumable and SHA256-verified per file, and marks the model ready\n"
      "only once every file checks out. --engine ollama delegates the pull to the local\n"
      "Ollama daemon.\n"
      "\n"
      "The licence note is informational: reading the model's licence is your\n"
      "responsibility, not the program's to enforce.");
  cmd->args = ArgRule::AtMost(1);
  auto& f = cmd->Flags();
  f.String(&o->engine, "engine", "", "mlx (default) or ollama");
  f.String(&o->revision, "revision", "", "override the pinned revision (mlx only)");
  f.Bool(&o->force, "force", false, "re-download and re-verify even when already ready");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runPull(rt, *o, args); };
  return cmd;
}

}  // namespace

std::unique_ptr<Command> newModelCommand(Runtime& rt) {
  auto cmd = std::make_unique<Command>("model", "Manage on-device model weights");
  cmd->args = ArgRule::None();
  cmd->run = [](Command& self, const std::vector<std::string>&) { return self.Out().Write(self.HelpText()); };
  cmd->AddCommand(newPullCommand(rt));
  return cmd;
}

}  // namespace tavro::cli
