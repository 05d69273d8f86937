#include "cli/commands.hpp"

namespace tavro::cli {

namespace {

struct resolveOptions {
  bool forSend = false;
  bool confirm = false;
  std::string person, company, area, doctype, period;
  std::vector<std::string> tags;
  bool active = false;
};

Status runResolve(Runtime& rt, const resolveOptions&, const std::vector<std::string>&) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  return notAvailable("resolve");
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
