/*
 * Builds the `index` command, whose run callback loads the configuration, finishes any pending
 * batch, regenerates the vault's documents and emits the list of written files through a payload
 * that renders as JSON or as text.
 */
#include "base/path.hpp"
#include "cli/commands.hpp"
#include "cli/mutate.hpp"
#include "vaultkit/index/index.hpp"

namespace tavro::cli {

namespace {

struct IndexPayload final : Payload {
  std::vector<std::string> Written;  // written: [] when none

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("written").Strings(Written);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.IndexPayload"; }
};

const Renderer humanIndex = HumanFor<IndexPayload>("index", [](Writer& w, const IndexPayload& p) -> Status {
  std::string text;
  // Only the last path component is shown, so "a/INDEX.md" prints as "wrote INDEX.md", while the
  // JSON form keeps each entry whole. An empty list yields empty text.
  for (const auto& f : p.Written) text += fmt::format("wrote {}\n", path::Base(f));
  return w.Write(text);
});

Status runIndex(Runtime& rt) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  // The index describes the documents as a finished batch leaves them.
  if (auto s = finishPending(rt, **cfg); !s) return s;
  // The first dereference unwraps the checked result, the second the pointer it holds, so this
  // must stay below the `!cfg` test.
  auto written = index::Generate(rt.Ctx, **cfg);
  if (!written) return Fail(written.error());
  auto payload = std::make_shared<IndexPayload>();
  payload->Written = std::move(*written);
  return rt.Emit(Response{"index", "ok", payload, {}, humanIndex, 0});
}

}  // namespace

std::unique_ptr<Command> newIndexCommand(Runtime& rt) {
  auto cmd = std::make_unique<Command>(
      "index", "Regenerate INDEX.md and AGENTS.md",
      "index rewrites the vault's two generated documents: INDEX.md (what the vault\n"
      "holds and how to query it) and AGENTS.md (the same vault explained to an agent).\n"
      "Both carry a GENERATED banner and are overwritten on every run.");
  cmd->args = ArgRule::None();
  // The callback holds `rt` by reference, so the Runtime must outlive the returned command.
  cmd->run = [&rt](Command&, const std::vector<std::string>&) { return runIndex(rt); };
  return cmd;
}

}  // namespace tavro::cli
