#include <array>

#include "base/strings.hpp"
#include "cli/cli.hpp"
#include "cli/commands.hpp"

namespace tavro::cli {

namespace {

constexpr std::string_view kRootLong =
    "tavro keeps a folder of documents honest: conventional filenames, Finder tags,\n"
    "sidecar facts and an audit trail, with every mutation proposed before it happens.\n"
    "\n"
    "Every command accepts --json for a stable machine-readable shape. Human output and\n"
    "JSON are two renderings of the same data.";

}  // namespace

Status notAvailable(std::string_view command) { return Failf("{} is not available yet", command); }

std::unique_ptr<Command> NewRootCommand(Runtime& rt) {
  auto root = std::make_unique<Command>("tavro", "Local-first document vault manager", std::string(kRootLong));
  root->version = rt.Version;
  root->args = ArgRule::None();
  root->SetOutput(&rt.Out);

  auto& pf = root->PersistentFlags();
  pf.String(&rt.Vault, "vault", "", "path to the vault.yaml to use (a directory is also accepted)");
  pf.Bool(&rt.JSON, "json", false, "emit the stable JSON envelope instead of human text");
  pf.Bool(&rt.Quiet, "quiet", false, "suppress human progress output");
  auto showVersion = std::make_shared<bool>(false);
  pf.Bool(showVersion.get(), "version", false, "print the version and exit");

  // `tavro --version` is answered by the parser; on a subcommand the hook
  // answers before the command runs.
  root->persistentPreRun = [&rt, showVersion](Command&, const std::vector<std::string>&) -> Status {
    if (!*showVersion) return {};
    (void)rt.Out.Write(rt.Version + "\n");
    return Fail(NewExitError(0, true));
  };
  root->run = [](Command& self, const std::vector<std::string>&) -> Status {
    return self.Out().Write(self.HelpText());
  };

  root->AddCommand(newInitCommand(rt));
  root->AddCommand(newFindCommand(rt));
  root->AddCommand(newDoctypesCommand(rt));
  root->AddCommand(newIngestCommand(rt));
  root->AddCommand(newMoveCommand(rt));
  root->AddCommand(newTagCommand(rt));
  root->AddCommand(newSupersedeCommand(rt));
  root->AddCommand(newLintCommand(rt));
  root->AddCommand(newIndexCommand(rt));
  root->AddCommand(newRollbackCommand(rt));
  root->AddCommand(newReleaseCommand(rt));
  root->AddCommand(newResolveCommand(rt));
  root->AddCommand(newLogCommand(rt));
  root->AddCommand(newModelCommand(rt));
  root->AddCommand(newUseCommand(rt));
  root->AddCommand(newDoctorCommand(rt));
  root->AddCommand(newWatchCommand(rt));
  root->AddCommand(newMCPCommand(rt));
  root->AddCommand(newCompletionCommand(rt));
  return root;
}

bool isUsageError(const Error& err) {
  static constexpr std::array<std::string_view, 8> prefixes = {
      "unknown flag",  "unknown command", "unknown shorthand", "flag needs an argument",
      "invalid argument", "accepts ",     "requires at least", "requires exactly"};
  for (auto p : prefixes)
    if (str::HasPrefix(err.Message(), p)) return true;
  return false;
}

bool requestedJSON(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--json" || a == "--json=true") return true;
  }
  return false;
}

void reportError(Runtime& rt, Command& root, const std::vector<std::string>& args, const Error& err, int code) {
  if (err.Empty()) return;
  std::string name = "tavro";
  if (auto found = root.Find(args)) name = found->first->Name();
  std::vector<std::string> carried = rt.TakeCarried();
  if (rt.JSON || requestedJSON(args)) {
    rt.JSON = true;  // the envelope is escaped by its own rules
    Response r = ErrorResponse(name, err, code);
    r.Warnings = carried;
    if (auto bytes = Envelope(r)) {
      (void)rt.Err.Write(*bytes);
      return;
    }
  }
  for (const auto& w : carried) rt.Warnf("{}", w);
  (void)Fprintf(rt.Err, "tavro: {}\n", err.Message());
}

int Main(const Context& ctx, const std::string& version, const std::vector<std::string>& args, Writer& out,
         Writer& err, Reader& in, std::string_view via) {
  Runtime rt(version, out, err, in, ctx);
  rt.Via = std::string(via);
  return Run(rt, args);
}

int Run(Runtime& rt, const std::vector<std::string>& args) {
  auto root = NewRootCommand(rt);
  auto st = root->Execute(args);
  if (st) return 0;
  const Error& e = st.error();
  if (const ExitError* x = e.As<ExitError>()) {
    if (!x->Silent) reportError(rt, *root, args, x->Err ? *x->Err : Error(), x->Code);
    return x->Code;
  }
  int code = isUsageError(e) ? 2 : 1;
  // Nobody reads the output any more (`tavro find | head -1`): there is no
  // one to tell, and nothing went wrong with the vault.
  if (e.Is(ErrOutputClosed)) return code;
  reportError(rt, *root, args, e, code);
  return code;
}

int Main(const std::string& version, const std::vector<std::string>& args, Writer& out, Writer& err,
         Reader& in) {
  return Main(Context(), version, args, out, err, in);
}

}  // namespace tavro::cli
