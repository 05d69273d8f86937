// The app's one model: every window reads it and calls it. It finds tavro and
// judges its version (start), follows the chosen vault (vaultPath), counts the
// dashboard, and runs one visible action at a time (perform), turning its
// failures into the alert. The actions are the main road (a batch of
// proposals, approved and filed), triage, lint repair, resolve for send and
// model pull; the doctor reports and doctype suggestions are read beside them.
//
// Nothing here blocks: every tavro run ends later, from the event loop, and a
// caller that must wait passes a Done callback. Late answers never land: each
// start, dashboard, identity and doctor refresh and each doctype load carries
// a generation, a newer one stops the older one's remaining reads, and only
// the latest applies.
//
// Reading it: each field below has a getter; the fields are grouped, and each
// group has one change signal, emitted after every step that may have changed
// a field of the group. Views keep no copies; they read again on the signal.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

class QFileSystemWatcher;
class QTimer;

#include "core/cli/binary_resolver.hpp"
#include "core/cli/cli_error.hpp"
#include "core/cli/doctor_payload.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/human_classification.hpp"
#include "core/cli/ingest_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"
#include "core/cli/run.hpp"
#include "core/cli/version_check.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/shell/model_cli.hpp"
#include "core/vaults/vault_cli.hpp"
#include "core/vaults/vault_file_mistake.hpp"

namespace tavro::app {

class Preferences;
class QuestionCache;
class VaultsRegistry;
class VaultWatch;

// The main window's screens, in sidebar order; the raw value is the row's
// title and identifier.
enum class MainTab { review, triage, lint, vaults };
// "Review", "Triage", "Lint", "Vaults".
QString rawValue(MainTab tab);

// Whether an action can change the vault. Such an action is never superseded:
// while it runs, perform starts nothing else.
enum class ChangesVault { no, yes };

class AppModel : public QObject {
  Q_OBJECT

 public:
  // What the running action shows.
  struct Activity {
    QString title;                   // e.g. "Resolving for send…"
    std::optional<QString> detail;   // a sentence beside the title
    std::optional<QString> command;  // the command line, once previewed
    bool operator==(const Activity&) const = default;
  };

  // One alert to show; a new id for every alert, even with the same texts.
  struct AlertBox {
    QUuid id;
    QString title;
    QString message;
    // A second button: its label, and the paths it analyses again.
    struct Offer {
      QString label;
      QStringList paths;
      bool operator==(const Offer&) const = default;
    };
    std::optional<Offer> offer;
    bool operator==(const AlertBox&) const = default;
  };

  // A filing the app started that ended part-way, and what it had done.
  struct InterruptedFiling {
    // How it ended: its child ended without an answer, or was cancelled or
    // stopped past its time limit here; or tavro answered that it stopped
    // part-way, told to stop from elsewhere (a logout, a `kill`) or on a
    // failure.
    enum class Ending { died, cancelled, timedOut, toldToStop, failed };

    qsizetype given = 0;      // the files it was given
    // What it had moved: as tavro answered, else the moves of its batch as
    // tavro's lock still notes it, else the files no longer where they were
    // (no destination known).
    QList<MoveRecord> moved;
    // Its batch's manifest: as tavro answered, else while tavro notes the
    // batch unfinished; none when neither said it.
    std::optional<QString> manifest;
    Ending ending = Ending::died;
    int exitCode = 0;  // died: tavro's exit code (or the signal that ended it)
    QString cause;     // failed: tavro's sentence
    bool signalled = false;  // died: a signal ended tavro, exitCode its number
    // The manifests of the batch's filings that ended part-way before this
    // one, newest first.
    QStringList earlier;
    bool operator==(const InterruptedFiling&) const = default;
  };

  // The proposals of one analysis, waiting for approval.
  struct ProposalBatch {
    QStringList paths;       // as given to propose; a source moved or filed from it leaves
    IngestPayload payload;   // the proposing run's answer
    QSet<qint64> selection;  // proposal indices ticked for filing
    QDateTime analysedAt;    // when the answer was published
    QString vaultPath;       // the vaultPath it was proposed for
    // Approved: what is left is what the filing did not file. Review shows
    // the filing's result, Triage still lists the declined ones.
    bool approved = false;
    // Its last filing ended without its answer: what it had moved has left
    // the batch, the rest is still to approve.
    std::optional<InterruptedFiling> interrupted;

    // The proposals not skipped, in payload order.
    QList<Proposal> fileable() const;
  };

  // The re-reading of documents under a person's classification.
  struct TriagePreview {
    QUuid id;           // new for every preview
    QStringList paths;  // the sources re-read, in the batch's order
    HumanClassification classification;
    IngestPayload payload;
    QString command;  // the filing command line, as applyHumanClassification runs it
    QStringList warnings;
    QString vaultPath;  // the vaultPath it was read for

    // The proposals not skipped, and those skipped, each in payload order.
    QList<Proposal> fileable() const;
    QList<Proposal> stillSkipped() const;
  };

  // Where the Triage screen's doctype suggestions come from.
  struct DoctypeSource {
    enum class Kind { unloaded, loading, catalog, inUse, unavailable };
    Kind kind = Kind::unloaded;
    QList<DoctypeSpec> catalog;  // catalog: the vault's catalog
    QStringList inUse;           // inUse: names documents already bear
    QString reason;              // unavailable: the last error's description
    bool operator==(const DoctypeSource&) const = default;
  };

  // Called once the awaited work has ended (also when it was superseded and
  // a newer one ended instead).
  using Done = std::function<void()>;

  // --- Making it ----------------------------------------------------------------

  // Runs tavro as the process environment and the app's own folder find it;
  // keeps vaultPath and reads the other keys in `prefs`. Runs nothing.
  explicit AppModel(Preferences& prefs, QObject* parent = nullptr);
  // The same, a candidate being a program only when `isExecutable` says so.
  AppModel(Preferences& prefs, IsExecutable isExecutable, QObject* parent = nullptr);
  // Runs tavro through `cli` (tests).
  AppModel(Preferences& prefs, std::unique_ptr<ModelCLI> cli, QObject* parent = nullptr);
  // The same, the registry asking about known vaults through `vaults` (tests).
  AppModel(Preferences& prefs, std::unique_ptr<ModelCLI> cli, VaultCLIFactory vaults,
           QObject* parent = nullptr);
  ~AppModel() override;

  ModelCLI& cli() { return *cli_; }
  Preferences& prefs() { return prefs_; }
  // The answers about vaults that every part of the app shares: this
  // model's runner and every runner the registry makes ask through it, and
  // the watches of the vaults tell it what changed.
  QuestionCache& questions() { return *questions_; }
  // The vault.yaml editing state; the vault screens and Settings load and
  // save it, this model never does.
  ConfigEditorState& configEditor() { return *configEditor_; }
  // The known vaults and what tavro says about each, for the app's lifetime;
  // empty until its first sync. Views drive it; this model never does.
  VaultsRegistry& vaults() { return *vaults_; }
  const VaultsRegistry& vaults() const { return *vaults_; }
  // Whether the vault in use is no longer `shownFor`, the vaultPath
  // something was shown for (where tavro decides counts as the vault it
  // decided on, when that was chosen here since).
  bool isOtherVault(const QString& shownFor) const;

  // --- Start-up (startupChanged) --------------------------------------------

  // Where tavro was found; kept when a later step of start fails.
  const std::optional<ResolvedBinary>& binary() const { return binary_; }
  // What `tavro --version` answered, and how it compares with this app.
  const std::optional<QString>& cliVersion() const { return cliVersion_; }
  const VersionSkew& skew() const { return skew_; }
  // Why the last start failed (the error's description); cleared by a start
  // that succeeds. Views block every screen on it.
  const std::optional<QString>& startupProblem() const { return startupProblem_; }
  // The failed search, when tavro was not found.
  const std::optional<BinaryNotFound>& startupSearch() const { return startupSearch_; }

  // --- The vault (vaultPathChanged, identityChanged) --------------------------

  // The chosen vault, kept in the preferences under "vaultPath"; empty: none
  // chosen, tavro decides.
  QString vaultPath() const;
  // Stores `path` and starts the vault change, also for the same path: the
  // runner points at it, `tavro use` shares a chosen vault (after any
  // earlier change's `use` has ended, so the program's choice ends as the
  // app's), and the dashboard is refreshed. Letting tavro decide (the empty
  // path) shares nothing: the vault `tavro use` saved, which a terminal
  // uses, stays saved, and is what tavro then decides on unless the
  // session names another. Changes nothing else.
  void setVaultPath(const QString& path);

  // The vault's name as tavro reports it, the path of its vault.yaml, and
  // why it could not be identified (the message alone, without a hint).
  // While the vault.yaml has a mistake, the path is that file's, and the
  // name and root are kept when it is the file they were read from.
  const std::optional<QString>& vaultName() const { return vaultName_; }
  const std::optional<QString>& vaultConfigPath() const { return vaultConfigPath_; }
  // The folder the vault's documents live under, as doctor reported it.
  const std::optional<QString>& vaultRoot() const { return vaultRoot_; }
  const std::optional<QString>& vaultProblem() const { return vaultProblem_; }
  // Set with vaultProblem when the vault's vault.yaml exists and holds a
  // mistake: the vault is whole, its file has to be put right.
  const std::optional<VaultFileMistake>& vaultFileMistake() const { return vaultFileMistake_; }
  // Set with vaultProblem when tavro found the vault's folder but could not
  // reach it (a share that dropped, a disk taken out): the vault is likely
  // still there, so nothing offers to make another.
  bool vaultUnreachable() const { return vaultUnreachable_; }
  // The vaultPath these three were read for.
  const QString& identityVault() const { return identityVault_; }
  // The vault.yaml has a top-level `name:` of its own (even an empty one).
  bool vaultNameIsAuthored() const { return vaultNameIsAuthored_; }

  // --- The dashboard (dashboardChanged) --------------------------------------

  // Documents bearing dashboardTag, and active ones: every match counted.
  std::optional<qint64> toActionCount() const { return toActionCount_; }
  // The tag toActionCount counted (dashboardTag when it was asked).
  const QString& countedTag() const { return countedTag_; }
  std::optional<qint64> activeCount() const { return activeCount_; }
  // The last lint answer (also set by the lint actions).
  const std::optional<LintPayload>& lintSummary() const { return lintSummary_; }
  // The first failing count's description (to-action, active, then lint).
  const std::optional<QString>& dashboardError() const { return dashboardError_; }
  const std::optional<QDateTime>& refreshedAt() const { return refreshedAt_; }
  // True from the start of a refresh until the latest one has ended.
  bool refreshing() const { return refreshing_; }

  // The tag the dashboard counts: "dashboardTag", or "to-action" when it is
  // absent or empty.
  QString dashboardTag() const;
  // The vault name beside the tray icon (menuBarLabelChanged), or none: none
  // when "showVaultNameInMenuBar" is "false", no vault is chosen, the name is
  // not the file's own, or there is none. More than 16 graphemes show the
  // first 15, tabs and space separators trimmed at both ends, then "…".
  std::optional<QString> menuBarLabel() const;

  // --- Screens (requestedTabChanged) ----------------------------------------

  // A screen someone asked the main window for; the window applies it and
  // sets it back to none.
  const std::optional<MainTab>& requestedTab() const { return requestedTab_; }
  void setRequestedTab(std::optional<MainTab> tab);

  // --- The action and the alert (activityChanged, alertChanged) ---------------

  // The running action; none when idle.
  const std::optional<Activity>& activity() const { return activity_; }
  bool isBusy() const { return activity_.has_value(); }
  // An action that can change the vault has not ended yet, cancelled or not
  // (activityChanged when it ends).
  bool isChangingVault() const { return changing_ != nullptr; }
  // The alert on show; the window that shows it sets it back to none.
  const std::optional<AlertBox>& alert() const { return alert_; }
  void setAlert(std::optional<AlertBox> alert);
  // Raises a new alert with a fresh id, replacing any on show.
  void raiseAlert(const QString& title, const QString& message,
                  std::optional<AlertBox::Offer> offer = std::nullopt);

  // --- Batch and triage (batchChanged, doctypeSourceChanged) ------------------

  const std::optional<ProposalBatch>& batch() const { return batch_; }
  // The ticked indices ("Select none", leaving rows alone); no batch: nothing.
  void setBatchSelection(const QSet<qint64>& selection);
  // The payload of the last filing, for the result summary.
  const std::optional<IngestPayload>& lastIngestResult() const { return lastIngestResult_; }
  // The ticked proposals the last filing left where they were, as it
  // answered them (skipped, with its reason), in its order; for the result.
  const QList<Proposal>& lastNotFiled() const { return lastNotFiled_; }
  // Their sources that were no longer where they were once it ended.
  const QSet<QString>& lastGone() const { return lastGone_; }
  // The warnings tavro answered that filing with, in its order; cleared
  // with the result.
  const QStringList& lastIngestWarnings() const { return lastIngestWarnings_; }
  // The manifests of the batch's filings that ended part-way before that
  // filing, newest first: the result offers their rollbacks with its own.
  const QStringList& earlierManifests() const { return earlierManifests_; }
  const DoctypeSource& doctypeSource() const { return doctypeSource_; }
  // Reload sets it back to unloaded before loadDoctypes, which then asks
  // afresh rather than take the answers asked since the vault last changed.
  void setDoctypeSource(const DoctypeSource& source);
  // Proposal indices of the batch that the person left alone on Triage; a
  // new batch, and an approval that ends the batch, empty it.
  const QSet<qint64>& triageLeftAlone() const { return triageLeftAlone_; }
  void setTriageLeftAlone(const QSet<qint64>& indices);
  const std::optional<TriagePreview>& triagePreview() const { return triagePreview_; }
  // Closing the preview sheet sets it to none.
  void setTriagePreview(std::optional<TriagePreview> preview);
  // The batch's proposals, in payload order, that wait for a person
  // (review::isPending: skipped or unclassified, not a copy) and are not
  // left alone, held in the batch's list; empty without a batch.
  QList<ProposalRef> triageRows() const;
  // The folders of the proposals waiting for a person are followed: one
  // whose file is no longer where it was (filed by another run, moved or
  // deleted) leaves the batch, and so Triage, shortly after; while an action
  // that changes the vault runs, once it has ended.
  void dropGoneSources();

  // --- Lint, resolve for send, doctor, model pull -----------------------------
  // (lintChanged, resolveChanged, doctorChanged, modelPullChanged)

  const std::optional<LintPayload>& lintDetail() const { return lintDetail_; }
  const std::optional<QDateTime>& lintRanAt() const { return lintRanAt_; }
  // The vaultPath lintDetail was made for.
  const QString& lintDetailVault() const { return lintDetailVault_; }
  // A gated document waiting for the person's confirmation; its sheet's
  // "Don't resolve" calls declinePendingResolution.
  const std::optional<ResolvePayload>& pendingConfirmation() const { return pendingConfirmation_; }
  // The command line that confirming it runs (the request's reference and
  // vault), as people read it; none while nothing is pending.
  std::optional<QString> pendingConfirmationCommand() const;
  // The answer of a resolve for send; closing its sheet sets it to none.
  const std::optional<ResolvePayload>& resolvedForSend() const { return resolvedForSend_; }
  void setResolvedForSend(std::optional<ResolvePayload> payload);
  const std::optional<DoctorPayload>& doctorReport() const { return doctorReport_; }
  const std::optional<QString>& doctorError() const { return doctorError_; }
  bool doctorRunning() const { return doctorRunning_; }
  // The doctor of this computer, detached from any vault.
  const std::optional<DoctorPayload>& machineReport() const { return machineReport_; }
  const std::optional<QString>& machineError() const { return machineError_; }
  const std::optional<ModelPullPayload>& lastModelPull() const { return lastModelPull_; }

  // --- Start-up and refreshes --------------------------------------------------

  // Points the runner at vaultPath, locates tavro, runs `tavro --version` and
  // judges it, then adopts the shared vault choice and refreshes the
  // dashboard. Never fails: failures land in startupProblem. Runs whenever a
  // window shows and from "Try again" (after cli().forgetBinary()). A newer
  // start supersedes it: it then applies nothing more and runs nothing more.
  // Returns its generation; startEnded(generation) says when it is over.
  quint64 start();
  // Starts whose last step has not ended yet.
  int startsRunning() const { return int(starts_.size()); }

  // When no vault was ever chosen, takes the one `tavro use` saved (if
  // any) as vaultPath; a vault chosen while `use` answered is kept, and so
  // is "Let tavro decide" (the empty path) once chosen. Learns where tavro
  // keeps that choice, and follows it: while tavro decides, a `tavro use`
  // run anywhere reads the identity and the counts again.
  void adoptSharedVaultIfUnset(Done done = {});
  // Asks tavro which vault.yaml and name vaultPath resolves to; a failure
  // empties the identity (see vaultName for a mistake in the file) and sets
  // vaultProblem. The vault.yaml and the manifests folder found are
  // followed from then on: a change to the file (saved in place or renamed
  // over, by anyone) reads the identity and the counts again and has the
  // editors holding it read it again; a manifest written by any filing
  // counts again. A vault.yaml gone for a moment is still followed.
  void refreshVaultIdentity(Done done = {});
  // The identity, `find --tag T --limit 1`, `find --active --limit 1` and
  // `lint`, each failing on its own: all four run at once, and their answers
  // are published in that order. The identity is not asked again while one
  // read for the vault since its last change stands (identityIsCurrent).
  // Does nothing while tavro is known to be missing (no binary and a
  // start-up problem).
  void refreshDashboard(Done done = {});
  // The same after the vault may have changed (a filing, repair or move by
  // the app or anyone): the cards of the vault ask tavro again beside it,
  // sharing its answers (VaultsRegistry::vaultCounted).
  void countAfterChange(Done done = {});
  // The same when a person asks for fresh counts: every answer about the
  // vault is asked again, whatever the watches saw.
  void recount(Done done = {});
  // A screen of the vault in use came on show: the dashboard counts again
  // only what may have changed since it was asked (everything, when the
  // vault's folders cannot all be followed).
  void visitVault();

  // --- Batch and triage actions ----------------------------------------------------
  // Each action that files, moves or repairs can change the vault: while it
  // runs, every other action is refused. An action bound to a batch, a
  // preview, lint findings or a pending confirmation runs nothing when the
  // vault changed since they were shown, and says so in the alert "tavro".

  // Analyses the paths (`ingest --propose-only`) into a new batch with every
  // fileable proposal ticked; lastIngestResult is cleared first. Warnings
  // raise the alert "tavro". Empty paths: nothing.
  void propose(const QStringList& paths);
  // Ticks or unticks one index (any index); no batch: nothing.
  void toggle(qint64 index);
  // Ticks exactly the fileable proposals; no batch: nothing.
  void selectAllFileable();
  // Files the ticked proposals the batch has, by their source files (never
  // the batch's paths) and only while each holds the bytes reviewed. The
  // batch then keeps what was not filed, marked approved, and the result
  // counts it as left behind; warnings raise "Filed" (offering to analyse
  // again a document that changed since the review), and the dashboard is
  // counted before the activity clears. Nothing ticked that the batch has:
  // nothing runs. A filing that ends part-way (its child killed, cancelled
  // or past its time limit, or tavro answering that it stopped) is counted
  // again, and what it had moved (as tavro answered, else as lint's pending
  // batches say) leaves the batch, which notes the interruption; the alert
  // "Filing interrupted" says how many moved, what finishes the filing and
  // what takes its moves back.
  void approveSelected();
  // Moves `source` to the trimmed destination (`move --yes`); once moved,
  // the source leaves the batch, and the alert "Moved" says where it went, then tavro's
  // warnings ("Nothing moved" when tavro reported no move). An
  // empty destination: nothing. A file in the way (fileInTheWay, against
  // the vault root): nothing runs, and the alert "tavro" says why.
  void applyCorrectedDestination(const QString& source, const QString& destination);
  // Drops the batch, the last result, the left-alone set and the preview at
  // once; cancels nothing.
  void discardBatch();
  // Fetches the doctype suggestions (the catalog, else the doctypes in use,
  // else the reason) outside the action runner; only when unloaded. Of two
  // loads (a Reload) only the latest applies.
  void loadDoctypes();
  // Re-reads the batch proposals with these indices under `classification`
  // into triagePreview; nothing when none of them is in the batch.
  void previewHumanClassification(const QSet<qint64>& indices,
                                  const HumanClassification& classification);
  // Files the preview's fileable proposals by their source files under its
  // classification; the filed sources leave the batch. No preview, or
  // nothing fileable: nothing.
  void applyHumanClassification();

  // --- Lint, resolve-for-send, doctor and model-pull actions ------------------------

  // Runs `lint` into lintDetail and lintSummary: afresh when a person asks
  // (`afresh`), else an answer asked since the vault last changed will do.
  enum class Afresh { no, yes };
  void refreshLint(Afresh afresh = Afresh::yes);
  // Applies the provable repairs (`lint --fix --yes`), which first finishes
  // a change a killed tavro left unfinished; shows the dashboard refresh's
  // fresh lint as lintDetail (none if it failed), then raises the alert
  // "Lint" (repairAlert), before the activity clears.
  void applyLintFixes();
  // The "Lint" alert's text: whether the changes `unfinished` before the
  // repair were finished (by the `fresh` lint after it) and what finishing
  // did (how many it filed, where the rest still are, a copy put aside), the
  // repairs counted, how to reverse them, those skipped, then tavro's warnings.
  static QString repairAlert(const LintPayload& repair, const QList<LintInterrupted>& unfinished,
                             const std::optional<LintPayload>& fresh, const QStringList& warnings);
  // The "Filing interrupted" alert's text: how the filing ended, how many of
  // the files it was given it had moved, that the rest are still to
  // approve, then, while tavro notes its batch unfinished (in `fresh`), the
  // Lint screen's button that finishes it and the rollback that takes its
  // moves back; otherwise the rollback of its manifest, or where to find it.
  static QString interruptedAlert(const InterruptedFiling& filing, const std::optional<LintPayload>& fresh);
  // The batch of lint's pending batches that is the filing of `sources`: a
  // filing's batch that moved one of them, else the only filing's batch that
  // moved nothing and planned as many files.
  static std::optional<LintInterrupted> batchOfFiling(const LintPayload& lint, const QStringList& sources);
  // Asks `resolve --for-send REFERENCE`: a gated document becomes
  // pendingConfirmation, any other answer resolvedForSend (cleared first).
  void requestResolveForSend(const QString& reference);
  // Hands out the pending document: `resolve --for-send --confirm` with the
  // reference the request used. Nothing pending: nothing at all.
  void confirmPendingResolution();
  // Drops the pending confirmation; runs nothing.
  void declinePendingResolution();
  // The doctor of the current vault into doctorReport (or doctorError),
  // asked afresh (what this computer has may have changed); only the latest
  // of overlapping refreshes applies, and doctorRunning stays true until it
  // ends.
  void refreshDoctor(Done done = {});
  // The doctor of this computer into machineReport, asked once per run of
  // the app unless it failed or was cancelled.
  void refreshMachineDoctor(Done done = {});
  // Stops a running machine doctor; silent, and the next call asks again.
  void cancelMachineDoctor();
  // The vault report's check of that exact name, or none.
  std::optional<DoctorCheck> doctorCheck(const QString& name) const;
  // The vaultPath the vault report was made for.
  const QString& doctorVault() const { return doctorVault_; }
  // The machine report's check, else for a check that does not depend on
  // the vault (vaultInvariantChecks) the vault report's, else none.
  std::optional<DoctorCheck> machineCheck(const QString& name) const;
  // The six checks whose answer is the same whichever vault is chosen.
  static const QSet<QString>& vaultInvariantChecks();
  // Downloads model weights (`model pull`, up to eight hours), then
  // refreshes the doctor before the activity clears. An empty model: none.
  void pullModel(const std::optional<QString>& model, const QString& engine);

  // --- Actions -----------------------------------------------------------------

  // How a body sees its action. The body calls await for each run, then
  // finish or fail exactly once; a body that awaits nothing more after a
  // failure needs no further call.
  class Action {
   public:
    // Runs `reply` as the action's run (cancel stops it) and hands its value
    // to `then`, or fails the action with its error. An action that cannot
    // change the vault and was cancelled or superseded meanwhile ends there,
    // silently, whatever the answer; one that can change the vault goes on
    // with whatever the run answered.
    template <class T, class F>
    void await(const Reply<CLIResult<T>>& reply, F then) const;
    // The same, a failure handed to `otherwise` (which ends the action,
    // by fail or finish) instead of failing the action.
    template <class T, class F, class E>
    void await(const Reply<CLIResult<T>>& reply, F then, E otherwise) const;
    // The body is over.
    void finish() const;
    // The body is over with this error: an alert "tavro" with its
    // description, except for a cancellation of an action that cannot change
    // the vault (silent). A cancelled vault-changing run also refreshes the
    // dashboard before the body ends.
    void fail(const TavroCLIError& error) const;
    // Cancelled by cancel() or superseded by a newer action.
    bool isCancelled() const;

   private:
    friend class AppModel;
    struct State;
    Action(AppModel* model, std::shared_ptr<State> state);
    // Registers the run; false when the body should not go on.
    bool begin(Run& run, std::function<void()> stop) const;
    // After the run answered; false when the action ended instead.
    bool resume() const;

    QPointer<AppModel> model_;
    std::shared_ptr<State> state_;
  };

  using Body = std::function<void(const Action&)>;
  // The command line to show, asked of the runner once the action has begun.
  using CommandPreview = std::function<QString(ModelCLI&)>;

  // Starts an action: any running action is cancelled (it publishes nothing
  // more), `activity` shows the title and detail at once and the command one
  // turn later, then the body runs. While an action that can change the vault
  // has not ended, this starts nothing and raises the alert "tavro" naming
  // it. The activity clears one turn after the body ends, unless a newer
  // perform or cancel came since.
  void perform(const QString& title, const std::optional<QString>& detail,
               const CommandPreview& command, const Body& body,
               ChangesVault changesVault = ChangesVault::no);
  // Stops the running action: `activity` clears at once. Silent for an
  // action that cannot change the vault. One that can is not: its child, if
  // it had already exited, has its answer published; otherwise the alert says
  // it may have been partly applied, and the dashboard is refreshed.
  void cancel();
  // Raises an alert with the error's description, titled by `during`, the
  // title of the action that failed ("Could not finish: Filing 3 documents").
  void report(const TavroCLIError& error, const QString& during);
  // The text shown to people for an error.
  static QString describe(const TavroCLIError& error) { return error.description(); }
  // tavro's advice on a missing vault, in the words of the app's buttons.
  static QString vaultProblemInAppWords(const QString& message);

  // --- Quitting ------------------------------------------------------------------

  // Cancels every start, refresh and read, and the running action unless it
  // can change the vault, silently; from then on the model starts no run
  // (the app is quitting).
  void cancelAll();
  // Runs of tavro this model started that have not ended yet.
  int runsInFlight() const { return runsInFlight_; }

 Q_SIGNALS:
  void startupChanged();
  void vaultPathChanged(const QString& path);
  void identityChanged();
  void dashboardChanged();
  // Emitted when menuBarLabel's value changed.
  void menuBarLabelChanged();
  void requestedTabChanged();
  void activityChanged();
  void alertChanged();
  void batchChanged();
  // A triage filing answered: what was typed for it is spent.
  void humanClassificationFiled();
  void doctypeSourceChanged();
  void lintChanged();
  void resolveChanged();
  void doctorChanged();
  void modelPullChanged();
  // The start of `generation` is over (applied, superseded or cancelled).
  void startEnded(quint64 generation);
  void runsInFlightChanged(int runs);

 private:
  struct Start;
  struct DashboardRun;

  // Counts the run in runsInFlight until it ends.
  void track(Run& run);
  // Calls and empties the list; a waiter may add new ones meanwhile.
  static void release(QList<Done>& waiters);
  template <class R, class F>
  void await(const Reply<R>& reply, F then) {
    track(reply.run());
    reply.onFinished(this, std::move(then));
  }

  void failStart(const TavroCLIError& error);
  void endStart(quint64 generation);
  bool startIsCurrent(quint64 generation) const;
  void adopt(quint64 startGeneration, Done done);

  void runVaultChange();
  // The identity was read, or is being read, for vaultPath since the last
  // change that could alter it (another vault chosen, `tavro use`, a change
  // to the vault or its file); a failed read is not.
  bool identityIsCurrent() const;
  // Whether tavro, run with no vault named, takes the vault `tavro use`
  // saved: TAVRO_VAULT is not set and no vault.yaml lies in the working
  // folder or above it.
  bool sharedChoiceDecides() const;
  void finishIdentity(quint64 generation, const QString& vault, const CLIResult<VaultIdentity>& answer);
  // The followed vault.yaml, or the manifests, changed on disk.
  void vaultFileChangedOnDisk();
  void documentsChangedOnDisk();
  // Follows the file tavro keeps the `use` choice in, from now on.
  void followSharedChoice(const std::optional<QString>& file);
  // Asks tavro where that file is, when not known yet.
  void learnSharedChoiceFile();
  // The `use` choice changed on disk (a terminal's `tavro use`, or the
  // app's own): where tavro decides may now be another vault.
  void sharedChoiceChangedOnDisk();
  // Follows the folders of the sources waiting for a person.
  void followPendingSources();
  // The sources no longer there, each once, in order.
  static QStringList goneOf(const QStringList& sources);
  // They leave the batch (if still in it); the alert names them.
  void sayGone(const QStringList& gone);
  void startDashboardLint(const std::shared_ptr<DashboardRun>& run);
  // Stops the lint of an earlier read kept for a later one to share.
  void stopHeldDashboardLint();
  // Publishes the run's answers that are due, in order.
  void publishDashboard(const std::shared_ptr<DashboardRun>& run);
  void finishDashboard(const DashboardRun& run);
  void setRefreshing(bool refreshing);
  void checkMenuBarLabel();

  void setActivity(std::optional<Activity> activity);
  void endAction(const std::shared_ptr<Action::State>& state);
  // Raises the alert and returns true while a vault-changing action runs.
  bool refusedWhileChanging();
  // Raises the alert and returns true when the vault is no longer `shownFor`.
  bool refusedForOtherVault(const QString& shownFor);
  // The sources leave the batch (its payload and paths); the selection (and
  // with `trimLeftAlone` the left-alone set) keeps only remaining indices.
  enum class TrimLeftAlone { no, yes };
  // After an approval: the result counts the batch's untouched proposals,
  // and the batch keeps (approved) what was not filed.
  void keepWhatWasNotFiled(const IngestPayload& filing);
  // Records what `filing` was given and did not file, and marks it so in the
  // batch, where Triage lists it with the filing's reason.
  void noteNotFiled(const IngestPayload& filing);
  void removeFromBatch(const QStringList& sources, TrimLeftAlone trim);
  // A filing of `given` ended part-way, as `ending` says: counts again,
  // then reads what it had moved (as tavro `answered`, else from lint),
  // takes that out of the batch and says so.
  void learnWhatTheFilingLeft(const Action& action, const QList<Proposal>& given, InterruptedFiling ending,
                              std::optional<Envelope<IngestPayload>> answered);
  void finishDoctor(quint64 generation, const QString& vault, const CLIResult<Envelope<DoctorPayload>>& answer);

  Preferences& prefs_;
  std::unique_ptr<ModelCLI> cli_;
  QuestionCache* questions_;         // a child, made before the runners that use it
  ConfigEditorState* configEditor_;  // a child
  VaultsRegistry* vaults_;           // a child
  VaultWatch* watch_;                // a child: the vault the identity found
  QFileSystemWatcher* sourceWatch_;  // a child: the pending sources' folders
  VaultWatch* choiceWatch_;          // a child: the file of the `use` choice, once known
  bool learningChoiceFile_ = false;
  QTimer* sourceCheck_;              // a child: one check for a burst of changes
  bool checkWaits_ = false;          // put off while the vault was being changed

  std::optional<ResolvedBinary> binary_;
  std::optional<QString> cliVersion_;
  VersionSkew skew_;
  std::optional<QString> startupProblem_;
  std::optional<BinaryNotFound> startupSearch_;

  std::optional<MainTab> requestedTab_;
  std::optional<QString> vaultName_;
  std::optional<QString> vaultConfigPath_;
  std::optional<QString> vaultRoot_;
  std::optional<QString> vaultProblem_;
  bool vaultUnreachable_ = false;
  std::optional<VaultFileMistake> vaultFileMistake_;
  bool vaultNameIsAuthored_ = false;

  std::optional<qint64> toActionCount_;
  QString countedTag_;
  std::optional<qint64> activeCount_;
  std::optional<LintPayload> lintSummary_;
  std::optional<QString> dashboardError_;
  std::optional<QDateTime> refreshedAt_;
  bool refreshing_ = false;
  bool changeToCount_ = false;  // until a count after the change has ended

  std::optional<Activity> activity_;
  std::optional<AlertBox> alert_;

  std::optional<ProposalBatch> batch_;
  std::optional<IngestPayload> lastIngestResult_;
  QList<Proposal> lastNotFiled_;
  QSet<QString> lastGone_;
  QStringList lastIngestWarnings_;
  QStringList earlierManifests_;
  DoctypeSource doctypeSource_;
  QSet<qint64> triageLeftAlone_;
  std::optional<TriagePreview> triagePreview_;
  std::optional<LintPayload> lintDetail_;
  std::optional<QDateTime> lintRanAt_;
  std::optional<ResolvePayload> pendingConfirmation_;
  std::optional<ResolvePayload> resolvedForSend_;
  std::optional<DoctorPayload> doctorReport_;
  std::optional<QString> doctorError_;
  bool doctorRunning_ = false;
  QString doctorVault_;
  QString identityVault_;
  std::optional<DoctorPayload> machineReport_;
  std::optional<QString> machineError_;
  bool machineAsked_ = false;  // asked once per run of the app, unless it failed
  quint64 machineGeneration_ = 0;  // a cancelled run's late answer is not the latest
  std::optional<ModelPullPayload> lastModelPull_;
  // What lintDetail and pendingConfirmation were shown for.
  QString lintDetailVault_;
  struct PendingResolution {
    QString reference;  // as the request passed it
    QString vaultPath;
    QString command;  // the confirmed run's command line
  };
  std::optional<PendingResolution> pendingResolution_;

  // Start-ups: the latest generation, and each one not over yet with the
  // cancel of the run it waits for.
  quint64 startGeneration_ = 0;
  QHash<quint64, std::shared_ptr<Start>> starts_;

  // The shared choice adopted at start when tavro would have decided it
  // anyway; a batch shown for "Let tavro decide" was shown for it.
  std::optional<QString> adoptedSharedVault_;

  // Vault changes: one `use` at a time; a change made meanwhile waits.
  bool sharingVault_ = false;
  bool vaultChangeWaiting_ = false;

  // Refreshes: the latest generation, the stop of its read in flight, and
  // whoever waits for the latest one to end.
  quint64 identityGeneration_ = 0;
  quint64 changeEpoch_ = 1;     // advanced by every change the identity may follow
  quint64 identityEpoch_ = 0;   // the epoch of the last identity read begun
  bool identityReading_ = false;
  QString identityReadFor_;     // the vaultPath of the last identity read begun
  std::function<void()> stopIdentityRead_;
  QList<Done> identityWaiters_;
  quint64 dashboardGeneration_ = 0;
  QString dashboardVault_;  // the vaultPath the latest read counts
  std::function<void()> stopDashboardCounts_;
  std::function<void()> stopDashboardLint_;
  std::function<void()> heldDashboardLint_;  // an earlier read's lint of that vault
  QList<Done> dashboardWaiters_;
  std::optional<QString> shownLabel_;
  quint64 doctypeGeneration_ = 0;
  bool doctypesAfresh_ = false;  // reloaded by a person: the next load asks afresh
  std::function<void()> stopDoctypeRead_;
  quint64 doctorGeneration_ = 0;
  std::function<void()> stopDoctorRead_;
  QList<Done> doctorWaiters_;
  std::function<void()> stopMachineRead_;

  // Actions: the generation that perform and cancel advance, the action
  // started last (until cancel), and the vault-changing one until its body ends.
  quint64 activityGeneration_ = 0;
  std::shared_ptr<Action::State> current_;
  std::shared_ptr<Action::State> changing_;

  int runsInFlight_ = 0;
  bool closed_ = false;  // after cancelAll
};

// The payload without the proposals and guidance of `sources` (exact texts).
IngestPayload removingProposals(const IngestPayload& payload, const QSet<QString>& sources);

// Where a move of a typed destination goes: the text trimmed of white space
// and line breaks at both ends; none when nothing is left.
std::optional<QString> correctedDestination(const QString& typed);

// The text after the last "/", trailing slashes ignored; "/" stays "/".
QString lastPathComponent(const QString& path);

// The name of an existing file that a move to `destination` (trimmed;
// relative ones lie under `root`) would need as a folder, so that it is
// refused before it runs. None when nothing is in the way, or when a
// relative path has no root to be read against.
std::optional<QString> fileInTheWay(const std::optional<QString>& root, const QString& destination);

// The one running model, for code that cannot be handed it (the quit
// confirmation); set when the model is made, null once it is gone.
struct RunningModel {
  static inline QPointer<AppModel> current;
};

// --- Action::await -------------------------------------------------------------

template <class T, class F>
void AppModel::Action::await(const Reply<CLIResult<T>>& reply, F then) const {
  await(reply, std::move(then), [action = *this](const TavroCLIError& error) { action.fail(error); });
}

template <class T, class F, class E>
void AppModel::Action::await(const Reply<CLIResult<T>>& reply, F then, E otherwise) const {
  if (!begin(reply.run(), [reply] { reply.cancel(); })) return;
  reply.onFinished(model_.data(), [action = *this, then = std::move(then),
                                   otherwise = std::move(otherwise)](const CLIResult<T>& answer) mutable {
    if (!action.resume()) return;
    if (!answer) {
      otherwise(answer.error());
      return;
    }
    then(*answer);
  });
}

}  // namespace tavro::app
