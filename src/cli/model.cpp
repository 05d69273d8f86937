/*
 * Downloads model weights, either as MLX files through models::Client or by asking an Ollama
 * daemon. runPull settles the model name first, then checks the engine and whether an MLX helper
 * exists, and only then starts a pull. Both roads fill the same payload, which is emitted once at
 * the end; a failed pull returns its error and emits no payload. The bare model command just
 * prints its help.
 */
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "vaultkit/models/models.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::cli {

namespace {

// Used when no model is named and the engine is not ollama, which needs a name from the command
// line or the vault.
constexpr std::string_view kDefaultMLXRepo = "mlx-community/Qwen2.5-3B-Instruct-4bit";

struct pullOptions {
  std::string engine;
  std::string revision;
  bool force = false;
};

// Result of either road. The Ollama road sets only Engine, Repo and License, and WriteJSON leaves
// out the other strings and lists while they are empty, so a missing "dir" means that no directory
// was reported. already_ready is written in both cases.
struct ModelPullPayload final : Payload {
  std::string Engine;
  std::string Repo;
  std::string Revision;
  std::string Dir;
  std::vector<std::string> Downloaded;
  std::vector<std::string> Reused;
  bool AlreadyReady = false;
  std::string License;

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("engine").String(Engine);
    w.Key("repo").String(Repo);
    if (!Revision.empty()) w.Key("revision").String(Revision);
    if (!Dir.empty()) w.Key("dir").String(Dir);
    if (!Downloaded.empty()) w.Key("downloaded").Strings(Downloaded);
    if (!Reused.empty()) w.Key("reused").Strings(Reused);
    w.Key("already_ready").Bool(AlreadyReady);
    if (!License.empty()) w.Key("license").String(License);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.ModelPullPayload"; }
};

const Renderer humanModelPull = HumanFor<ModelPullPayload>("model pull", [](Writer& w, const ModelPullPayload& p) {
  std::string text;
  // In this case the file counts are not shown, even if the payload lists reused files.
  if (p.AlreadyReady) {
    text = fmt::format("{} is already ready at {}\n", p.Repo, p.Dir);
  } else {
    text = fmt::format("{} pulled ({})\n", p.Repo, p.Engine);
    if (!p.Dir.empty()) text += fmt::format("  {}\n", p.Dir);
    // The counts appear only when something was downloaded: two new files and three kept ones give
    // "2 file(s) downloaded, 3 reused", while a pull that reused everything prints no such line.
    if (!p.Downloaded.empty()) {
      text += fmt::format("  {} file(s) downloaded, {} reused\n", p.Downloaded.size(), p.Reused.size());
    }
  }
  if (!p.License.empty()) text += fmt::format("\n{}\n", p.License);
  return w.Write(text);
});

// Pulls need no vault: the Ollama road reads the model and the endpoint
// from one when there is one, and otherwise goes on without.
Status runPull(Runtime& rt, const pullOptions& o, const std::vector<std::string>& args) {
  // Turns any configuration error into a null pointer, so a missing or unreadable vault does not
  // stop a pull. Callers must test the result before using it.
  auto cfg = [&rt]() -> const config::Config* {
    auto c = rt.Config();
    return c ? *c : nullptr;
  };
  std::string model;
  // A name on the command line wins over classify.model, and the vault is not consulted for the
  // model then.
  if (!args.empty()) {
    model = args[0];
  } else if (o.engine == "ollama") {
    if (const auto* c = cfg()) model = c->Classify.Model;
    if (model.empty()) {
      return Failf(
          "model pull --engine ollama: name a model (`tavro model pull --engine ollama qwen2.5:3b`) or set "
          "classify.model in vault.yaml");
    }
  } else {
    model = kDefaultMLXRepo;
  }
  // An unknown engine has already been given the default model name above, which does no harm
  // because it is refused here before any download starts.
  if (!o.engine.empty() && o.engine != "mlx" && o.engine != "ollama") {
    return Failf("--engine must be {} or {}, got {}", str::Quote("mlx"), str::Quote("ollama"), str::Quote(o.engine));
  }
  // MLX weights are gigabytes that only the MLX helper can run: without one
  // here, the default road would fetch them for nothing.
  if (o.engine.empty() && !ocr::MLXHelperPath()) {
    return Failf(
        "model pull: no MLX helper ({}) was found, so MLX weights would have nothing to run them on this "
        "machine and nothing was downloaded; use --engine ollama to have the local Ollama daemon pull a model, "
        "or --engine mlx to fetch the weights for a helper that TAVRO_NATIVA_MLX points at",
        ocr::kMLXHelperName);
  }

  // Progress goes to standard error and only for a person: with --json the
  // error stream must stay free for an error envelope.
  auto say = [&rt](std::string_view line) {
    if (rt.JSON || rt.Quiet) return;
    (void)rt.Err.Write(std::string(line) + "\n");
  };

  auto payload = std::make_shared<ModelPullPayload>();
  payload->Repo = model;
  if (o.engine == "ollama") {
    std::string endpoint(models::kOllamaDefaultEndpoint);
    // The endpoint comes from the vault even when the model was named on the command line; without
    // a configured one the default stays.
    if (const auto* c = cfg(); c && !c->Classify.Endpoint.empty()) endpoint = c->Classify.Endpoint;
    models::OllamaPuller puller{.Endpoint = endpoint, .LogLine = say};
    if (auto ok = puller.Pull(rt.Ctx, model, say); !ok) return ok;
    payload->Engine = "ollama";
    payload->License = models::OllamaLicenseNote(model);
  } else {
    models::Client client;
    auto r = client.Pull(rt.Ctx, model, models::Options{.Revision = o.revision, .Force = o.force, .LogLine = say});
    if (!r) return Fail(r.error());
    payload->Engine = "mlx";
    // The client's own report of repository and revision replaces the requested name, so the
    // output shows what was really pulled.
    payload->Repo = r->Repo;
    payload->Revision = r->Revision;
    payload->Dir = r->Dir;
    payload->Downloaded = r->Downloaded;
    payload->Reused = r->Reused;
    payload->AlreadyReady = r->AlreadyReady;
    // The note is looked up by the requested name, not by the repository the client reported.
    payload->License = models::LicenseNote(model);
  }
  return rt.Emit(Response{"model pull", "ok", std::move(payload), {}, humanModelPull, 0});
}

std::unique_ptr<Command> newPullCommand(Runtime& rt) {
  auto o = std::make_shared<pullOptions>();
  auto cmd = std::make_unique<Command>(
      "pull [model]", "Download model weights (the only command that reaches the network)",
      "pull downloads MLX weights from a pinned Hugging Face repository into the local\n"
      "model cache, resumable and SHA256-verified per file, and marks the model ready\n"
      "only once every file checks out. --engine ollama delegates the pull to the local\n"
      "Ollama daemon. Without --engine, the MLX road runs only where an MLX helper\n"
      "(tavro-nativa-mlx) is found.\n"
      "\n"
      "The licence note is informational: reading the model's licence is your\n"
      "responsibility, not the program's to enforce.");
  // At most one argument, so runPull can take args[0] as the model and need not look for further
  // ones.
  cmd->args = ArgRule::AtMost(1);
  auto& f = cmd->Flags();
  f.String(&o->engine, "engine", "", "mlx (default) or ollama");
  f.String(&o->revision, "revision", "", "override the pinned revision (mlx only)");
  f.Bool(&o->force, "force", false, "re-download and re-verify even when already ready");
  // The closure shares ownership of the options that the flags write into, while rt is only
  // referenced and must outlive the command.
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
