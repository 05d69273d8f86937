#include "cli/mutate.hpp"

#include <algorithm>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::cli {

void mutationFlags::Register(Command& cmd) {
  cmd.Flags().Bool(&yes, "yes", false, "approve the proposal without prompting", 'y');
  cmd.Flags().Bool(&yes, "accept-proposal", false, "approve the proposal without prompting (alias of --yes)");
  cmd.Flags().Bool(&proposeOnly, "propose-only", false, "print the proposal and exit without mutating");
}

Approval mutationFlags::approve(Runtime& rt, std::string_view command, std::shared_ptr<const Payload> proposal,
                                const Renderer& preview) const {
  Response proposed{std::string(command), "proposed", proposal, {}, preview, 0};
  if (proposeOnly) return {false, std::move(proposed)};
  if (yes) return {true, std::nullopt};
  // With --json nobody is asked, whatever standard input is.
  if (rt.JSON || !rt.Interactive()) {
    return {false, Response{std::string(command), "confirmation_required", proposal,
                            {std::string(kConfirmationWarning)}, preview, 3}};
  }
  if (preview) {
    if (auto s = preview(rt.Out, proposal.get()); !s)
      return {false, ErrorResponse(command, s.error().Message(), 1)};
  }
  auto answer = rt.Confirm("\nApply this proposal?");
  if (!answer) return {false, ErrorResponse(command, answer.error().Message(), 1)};
  if (*answer) return {true, std::nullopt};
  (void)rt.Out.Write("nothing was changed\n");
  return {false, Response{std::string(command), "proposed", proposal, {}, nullptr, 0}};
}

Result<move::VaultLock> lockVault(Runtime& rt, const config::Config& cfg) {
  move::Engine e = move::New(cfg);
  // A filing whose process was killed gets the sidecars, tags and audit line
  // it had left to write.
  e.Finish = [&rt, &cfg](const move::Recovered& r) {
    for (const auto& w : r.Warnings) rt.Carry(w);
    auto log = rt.Audit();
    bool finished = true;
    for (auto& w : ingest::FinishKilledFiling(cfg, r, log ? &*log : nullptr, rt.Tags, &finished)) {
      rt.Carry(std::move(w));
    }
    return finished;
  };
  // Only the moves the filing recorded before it began are its own.
  e.Planned = ingest::FilingPlanned(cfg);
  return move::LockVault(e, rt.Ctx);
}

Status finishPending(Runtime& rt, const config::Config& cfg) {
  if (!move::PendingBatch(move::New(cfg))) return {};
  auto lock = lockVault(rt, cfg);
  if (!lock && !lock.error().Is(move::ErrVaultBusy)) return Fail(lock.error());
  return {};
}

std::optional<PendingNotice> pendingNotice(const config::Config& cfg) {
  auto manifest = move::PendingBatch(move::New(cfg));
  if (!manifest) return std::nullopt;
  // The operation is named in the manifest's name: "<stamp>_<op>.csv".
  std::string op = path::Base(*manifest);
  op = op.substr(std::min(op.size(), op.find('_') + 1));
  if (str::HasSuffix(op, ".csv")) op.resize(op.size() - 4);
  if (str::HasPrefix(op, "ingest")) op = "ingest";
  if (op.empty()) op = "change";
  return PendingNotice{
      fmt::format("an interrupted {} ({}) is not finished", op, str::OneLine(*manifest)),
      "what it moved may lack its sidecar, tags or audit line",
      fmt::format("`{}` (or any command that changes the vault) finishes it first", kFinishCommand)};
}

}  // namespace tavro::cli
