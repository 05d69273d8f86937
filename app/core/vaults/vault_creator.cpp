/*
 * Runs `tavro init` for the chosen folder and carries the stored classification defaults into the
 * new vault.yaml, without blocking. create() starts init; for a new vault its answer goes through
 * applyDefaults(), which waits for an editor to load, and splice(), which writes and waits for the
 * save. Both waits poll through settle(), and each step hands its result to the callback it was
 * given, so the run comes back to one place that publishes, refreshes and ends. The model and the
 * editors may go away during a wait, so they are held in QPointers and tested again afterwards.
 */
#include "core/vaults/vault_creator.hpp"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "core/classify/classify_draft.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "core/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace texts = creator_texts;

namespace {

constexpr int kSettlePauseMs = 40;

// The same file, links and "." steps resolved when the file exists.
bool sameFile(const QString& a, const QString& b) {
  // Equal text matches even when the file does not exist. Past this line both paths must resolve:
  // canonicalFilePath() is empty for a missing file, so without the isEmpty() test two different
  // missing files would count as the same one.
  if (a == b) return true;
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The editor holds exactly this file, read without trouble, and nothing of
// its own is waiting to be saved.
bool holdsCleanly(const ConfigEditorState& editor, const QString& vaultFile) {
  // saved() is tested before it is dereferenced for its path; keep that order.
  return !editor.loadError() && editor.saved() && editor.draft() && !editor.isDirty() &&
         !editor.isWorking() && sameFile(editor.saved()->path(), vaultFile);
}

// Completes the text for a save that ended in no expected state. splice() handles saved, problem
// and stale itself and waits until checking is over, so idle and unsaved are the words that can
// reach the person.
QString kindName(ConfigEditorState::Status::Kind kind) {
  switch (kind) {
    case ConfigEditorState::Status::Kind::saved: return QStringLiteral("saved");
    case ConfigEditorState::Status::Kind::problem: return QStringLiteral("problem");
    case ConfigEditorState::Status::Kind::stale: return QStringLiteral("stale");
    case ConfigEditorState::Status::Kind::idle: return QStringLiteral("idle");
    case ConfigEditorState::Status::Kind::checking: return QStringLiteral("checking");
    case ConfigEditorState::Status::Kind::unsaved: return QStringLiteral("unsaved");
  }
  return {};
}

}  // namespace

VaultCreator::VaultCreator(QObject* parent) : QObject(parent) {}

void VaultCreator::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  Q_EMIT nameChanged();
}

void VaultCreator::setDemo(bool demo) {
  if (demo == demo_) return;
  demo_ = demo;
  Q_EMIT demoChanged();
}

void VaultCreator::adoptFolder(const QString& path) {
  if (path != root_) {
    root_ = path;
    Q_EMIT rootChanged();
  }
  setName(lastPathComponent(path));
}

QString VaultCreator::command() const {
  return TavroCLI::displayCommand(
      withJsonFlag(TavroCLI::initArguments(root_, name_, std::nullopt, demo_)), 0);
}

void VaultCreator::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  Q_EMIT runningChanged();
}

// Replaces the whole previous outcome and signals without comparing, so a second run with an equal
// result is still announced.
void VaultCreator::publish(Outcome outcome) {
  outcome_ = std::move(outcome);
  Q_EMIT outcomeChanged();
}

// During a run this only leaves a mark, and ended() does the deleting. deleteLater() lets a signal
// handler call this while the creator is still on the call stack.
void VaultCreator::dismiss() {
  dismissed_ = true;
  if (!running_) deleteLater();
}

void VaultCreator::ended() {
  setRunning(false);
  if (dismissed_) deleteLater();
}

void VaultCreator::create(AppModel& model, const ClassifyDefaults& defaults) {
  if (root_.isEmpty() || running_) return;
  setRunning(true);
  // The folder can be changed while init runs, so the run keeps its own copy; the answer must be
  // applied to the folder init was given.
  const QString root = root_;
  QPointer<AppModel> owner(&model);
  model.cli()
      .initVault(root, name_, std::nullopt, demo_)
      .onFinished(this, [this, owner, root, defaults](
                            const CLIResult<Envelope<InitPayload>>& answer) {
        // A failed run leaves the recent vaults, the registry and the window's vault path
        // untouched.
        if (!answer) {
          const TavroCLIError& error = answer.error();
          publish({.initFailure = describe(error),
                   .initStopped = error.kind == TavroCLIError::Kind::timedOut ||
                                  error.kind == TavroCLIError::Kind::cancelled});
          ended();
          return;
        }
        const InitPayload& created = answer->payload;
        const QStringList& warnings = answer->header.warnings;
        // The folder already held a vault, so its file is left alone: no defaults are spliced in,
        // and the window is not pointed at it. The outcome still carries the payload, and the
        // defaults count as failed even when none were stored.
        if (created.existing) {
          publish({.created = created,
                   .warnings = warnings,
                   .defaults = DefaultsOutcome::failed(texts::kExistingFolder.toString())});
          ended();
          return;
        }
        // With the model gone there is nothing to list or edit, so the run ends without publishing
        // an outcome.
        if (!owner) return ended();
        // Remembering and syncing come before the defaults step, so the registry has synced by the
        // time editorFor() asks it for this folder's editor.
        RecentVaults::remember(owner->prefs(), root);
        owner->vaults().sync();
        // Every run that made a new vault ends here while the model lives, whatever became of the
        // defaults. The outcome is published while running() is still true, so a dismiss() from a
        // listener only sets the mark, and ended() deletes the creator after the refresh has
        // started.
        auto finish = [this, owner, root, created, warnings](DefaultsOutcome defaultsOutcome) {
          publish({.created = created, .warnings = warnings, .defaults = std::move(defaultsOutcome)});
          if (owner) {
            // As `tavro init` then `tavro use`: the new vault is the one in use.
            owner->setVaultPath(root);
            owner->vaults().refresh(true);
          }
          ended();
        };
        if (defaults.isEmpty()) {
          finish(DefaultsOutcome::nothingStored());
          return;
        }
        applyDefaults(defaults, root, created.vault, *owner, std::move(finish));
      });
}

ConfigEditorState& VaultCreator::editorFor(const QString& root, const QString& vaultFile,
                                           AppModel& model) {
  VaultsRegistry& registry = model.vaults();
  // Must be read before editor() is called, since that call can itself add the entry and every
  // editor would then look like an earlier one.
  const bool madeEarlier = registry.editors().contains(root);
  ConfigEditorState& handed = registry.editor(root, model);
  const bool shared = &handed == &model.configEditor();
  if (!shared && (!madeEarlier || holdsCleanly(handed, vaultFile))) return handed;
  // The shared editor may hold another vault's draft, and an older one may
  // have read another file or hold edits: neither may ride along.
  auto* fresh = new ConfigEditorState(this);
  // The runner becomes a child of the editor that loads through it, so it lives exactly as long as
  // that editor; the editor in turn belongs to the creator.
  VaultCLI* runner = registry.makeRunner(root).release();
  runner->setParent(fresh);
  fresh->load(*runner);
  return *fresh;
}

void VaultCreator::applyDefaults(const ClassifyDefaults& defaults, const QString& root,
                                 const QString& vaultFile, AppModel& model, DefaultsDone done) {
  QPointer<ConfigEditorState> editor(&editorFor(root, vaultFile, model));
  QPointer<AppModel> owner(&model);
  // A vanished editor also ends the wait, so the run does not sit out the whole time limit for
  // nothing; the callback then tells the cases apart.
  settle([editor] { return !editor || editor->draft() || editor->loadError(); }, settleSeconds_,
         [this, editor, owner, defaults, vaultFile, done](bool answered) {
           if (!answered) return done(DefaultsOutcome::failed(texts::kNoAnswerInTime.toString()));
           if (!editor || !owner || !editor->draft()) {
             return done(DefaultsOutcome::failed(
                 editor && editor->loadError() ? *editor->loadError()
                                               : texts::kUnreadable.toString()));
           }
           splice(*editor, defaults, vaultFile, *owner, done);
         });
}

void VaultCreator::splice(ConfigEditorState& editor, const ClassifyDefaults& defaults,
                          const QString& vaultFile, AppModel& model, DefaultsDone done) {
  const ClassifyDraft draft(editor);
  draft.apply(draft.pendingDefaults(defaults));
  // If applying the defaults left the draft unchanged, there is nothing to save, and this is
  // reported as a failure without a write.
  if (!editor.isDirty()) return done(DefaultsOutcome::failed(texts::kNothingSpliced.toString()));
  editor.write(ConfigEditorState::Force::no);
  QPointer<ConfigEditorState> watched(&editor);
  QPointer<AppModel> owner(&model);
  // The first test runs right after write(), so it relies on write() having already marked the
  // editor as working or checking. Otherwise the status from before the save would be read as its
  // result.
  settle(
      [watched] {
        return !watched || (!watched->isWorking() &&
                            watched->status().kind != ConfigEditorState::Status::Kind::checking);
      },
      settleSeconds_,
      [this, watched, owner, defaults, vaultFile, done](bool ended) {
        if (!ended) return done(DefaultsOutcome::failed(texts::kSaveTooSlow.toString()));
        if (!watched) return done(DefaultsOutcome::failed(texts::kUnreadable.toString()));
        const ConfigEditorState::Status status = watched->status();
        switch (status.kind) {
          case ConfigEditorState::Status::Kind::saved:
            // The other editors are told to reload before the result is passed on, and so before
            // the window moves to the new vault.
            if (owner) reloadOthers(*watched, vaultFile, *owner);
            return done(DefaultsOutcome::written(defaults.yamlPreview()));
          case ConfigEditorState::Status::Kind::problem:
          case ConfigEditorState::Status::Kind::stale:
            // No conflict banner is left behind on the new vault's page.
            watched->setConflict(std::nullopt);
            return done(DefaultsOutcome::failed(status.text));
          default:
            return done(DefaultsOutcome::failed(texts::kSaveIncomplete.toString() + kindName(status.kind)));
        }
      });
}

void VaultCreator::reloadOthers(const ConfigEditorState& used, const QString& vaultFile,
                                AppModel& model) {
  QList<ConfigEditorState*> others{&model.configEditor()};
  others += model.vaults().editors().values();
  for (ConfigEditorState* other : std::as_const(others)) {
    // Editors with unsaved edits or work under way are skipped, so no draft is lost. The saved()
    // test also guards the path read on the next line.
    if (other == &used || !other->saved() || other->isDirty() || other->isWorking()) continue;
    if (sameFile(other->saved()->path(), vaultFile)) other->discardDraftAndReload();
  }
}

// Turns the limit into one fixed deadline, 30 seconds becoming 30000 ms. The polls pass that
// deadline along; starting from `seconds` each time would never run out.
void VaultCreator::settle(std::function<bool()> condition, double seconds,
                          std::function<void(bool)> done) {
  settle(std::move(condition), QDeadlineTimer(qint64(seconds * 1000)), std::move(done));
}

void VaultCreator::settle(std::function<bool()> condition, QDeadlineTimer deadline,
                          std::function<void(bool)> done) {
  // Testing the condition before the deadline means that one which came true during the last pause
  // still counts as met.
  if (condition()) return done(true);
  if (deadline.hasExpired()) return done(false);
  // With `this` as the timer's context, a pending poll is dropped when the creator is destroyed.
  // The lambda is mutable so that the captured functions can be moved on to the next round.
  QTimer::singleShot(kSettlePauseMs, this,
                     [this, condition = std::move(condition), deadline,
                      done = std::move(done)]() mutable {
                       settle(std::move(condition), deadline, std::move(done));
                     });
}

}  // namespace tavro::app
