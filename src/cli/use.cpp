/*
 * Shows, sets or clears the saved vault that tavro falls back on. newUseCommand binds the flag and
 * the argument to runUse, which reads or writes the setting through userconfig and fills a
 * UsePayload. Emit then prints that through WriteJSON or humanUse.
 */
#include "base/path.hpp"
#include "cli/commands.hpp"
#include "userconfig/userconfig.hpp"

namespace tavro::cli {

namespace {

struct useOptions {
  bool clear = false;
};

struct UsePayload final : Payload {
  std::string Vault;     // vault: left out when empty
  std::string Settings;  // settings
  bool Changed = false;  // changed

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    if (!Vault.empty()) w.Key("vault").String(Vault);
    w.Key("settings").String(Settings);
    w.Key("changed").Bool(Changed);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.UsePayload"; }
};

const Renderer humanUse = HumanFor<UsePayload>("", [](Writer& w, const UsePayload& p) -> Status {
  std::string text;
  // Vault and Changed together tell the runs apart: --clear leaves Vault empty with Changed true,
  // a bare run with nothing saved leaves it empty with Changed false.
  if (p.Vault.empty() && p.Changed) {
    text = "no vault saved; tavro will use whatever the working directory is inside\n";
  } else if (p.Vault.empty()) {
    text =
        "no vault saved \u2014 tavro uses whatever the working directory is inside\n"
        "set one with `tavro use <path to vault.yaml>`\n";
  } else if (p.Changed) {
    text = fmt::format("tavro will use {} when no --vault is given\n", p.Vault);
  } else {
    text = p.Vault + "\n";
  }
  text += fmt::format("settings: {}\n", p.Settings);
  return w.Write(text);
});

// Never loads the vault: --vault and TAVRO_VAULT do not concern it.
Status runUse(Runtime& rt, const useOptions& o, const std::vector<std::string>& args) {
  // Resolved before anything is saved, so a failure here leaves the setting as it was.
  auto settings = userconfig::Path();
  if (!settings) return Fail(settings.error());
  auto payload = std::make_shared<UsePayload>();
  payload->Settings = *settings;
  // Tested first, so a path given along with --clear is not looked at. Changed becomes true even
  // when nothing had been saved.
  if (o.clear) {
    if (auto s = userconfig::Save(""); !s) return s;
    payload->Changed = true;
  } else if (!args.empty()) {
    auto found = config::Find(args[0]);
    if (!found) return Fail(Wrapf(found.error(), "{} is not a vault", args[0]));
    // Later runs start in other directories, so a relative path would lose its meaning: vault.yaml
    // found from /srv/docs is saved as /srv/docs/vault.yaml.
    auto abs = path::Abs(*found);
    if (!abs) return Fail(abs.error());
    if (auto s = userconfig::Save(*abs); !s) return s;
    payload->Vault = *abs;
    payload->Changed = true;
  } else {
    // Unlike Runtime::Config, which takes unreadable settings as none, this reports the error,
    // since the saved value is the whole answer. Whether that vault still exists is not checked.
    auto saved = userconfig::Load();
    if (!saved) return Fail(saved.error());
    payload->Vault = *saved;
  }
  return rt.Emit(Response{"use", "ok", std::move(payload), {}, humanUse, 0});
}

}  // namespace

std::unique_ptr<Command> newUseCommand(Runtime& rt) {
  // Shared with the run closure, which keeps the target of the --clear flag alive after this
  // function returns. `rt` is held by reference and must outlive the command.
  auto o = std::make_shared<useOptions>();
  auto cmd = std::make_unique<Command>(
      "use [path to vault.yaml]", "Set the vault to use when no --vault is given",
      "use records which vault tavro should fall back to, in a settings file this\n"
      "machine's Tavro app reads and writes too. It is how the app and the terminal\n"
      "agree on one vault instead of each having its own idea.\n"
      "\n"
      "The saved vault is consulted last: --vault wins, then TAVRO_VAULT, then any\n"
      "vault above the working directory. Standing inside a vault still uses that one.\n"
      "\n"
      "With no argument it prints what is saved. Nothing is moved, written or read\n"
      "inside the vault itself.");
  cmd->args = ArgRule::AtMost(1);
  cmd->Flags().Bool(&o->clear, "clear", false, "forget the saved vault, leaving tavro to the working directory");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runUse(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
