#include "cli/commands.hpp"
#include "cli/mutate.hpp"

namespace tavro::cli {

namespace {

struct tagOptions {
  mutationFlags mutation;
  std::vector<std::string> add, remove;
  bool force = false;
};

Status runTag(Runtime& rt, const tagOptions&, const std::vector<std::string>&) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  return notAvailable("tag");
}

Status runSupersede(Runtime& rt, const mutationFlags&, const std::vector<std::string>&) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  return notAvailable("supersede");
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
