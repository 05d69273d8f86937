#include "cli/commands.hpp"
#include "cli/mutate.hpp"

namespace tavro::cli {

namespace {

struct moveOptions {
  mutationFlags mutation;
  bool allowOutsideVault = false;
};

Status runMove(Runtime& rt, const moveOptions&, const std::vector<std::string>&) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  return notAvailable("move");
}

}  // namespace

std::unique_ptr<Command> newMoveCommand(Runtime& rt) {
  auto o = std::make_shared<moveOptions>();
  auto cmd = std::make_unique<Command>(
      "move <path> [destination]", "Move a document, or re-file it where the conventions say it belongs",
      "move relocates a document as a SHA256-verified copy: its Finder tags and sidecar\n"
      "are carried across, and the source is moved into the staging folder rather than\n"
      "deleted.\n"
      "\n"
      "With no destination the document is re-filed at its conventional path, derived\n"
      "from the document's own facts.");
  cmd->args = ArgRule::Between(1, 2);
  cmd->Flags().Bool(&o->allowOutsideVault, "allow-outside-vault", false,
                    "permit a destination outside the vault root: the document leaves the vault and tavro "
                    "stops managing it (it stays reversible with `tavro rollback`)");
  o->mutation.Register(*cmd);
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runMove(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
