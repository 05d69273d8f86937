// The runner of the model's visible actions, and the alert.
#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"

namespace tavro::app {

namespace texts = model_texts;

// One action from perform until its body is over.
struct AppModel::Action::State {
  // The value of activityGeneration_ at perform; once the two differ, this action no longer
  // touches the activity on show.
  quint64 generation = 0;
  ChangesVault changesVault = ChangesVault::no;
  QString title;
  bool cancelled = false;         // by cancel() or a newer action
  bool ended = false;             // the body is over
  std::function<void()> stopRun;  // stops the run the body waits for

  bool mayChangeVault() const { return changesVault == ChangesVault::yes; }
  void stop() {
    // Set before the run is stopped, so an answer that comes back at once already finds the action
    // cancelled.
    cancelled = true;
    if (stopRun) stopRun();
  }
};

AppModel::Action::Action(AppModel* model, std::shared_ptr<State> state)
    : model_(model), state_(std::move(state)) {}

// Ties a started run to the action and makes its stop reachable for cancel(). False means the
// action is already over: the run has been stopped and the body must not wait for it.
bool AppModel::Action::begin(Run& run, std::function<void()> stop) const {
  if (!model_ || state_->ended) {
    stop();
    return false;
  }
  model_->track(run);
  state_->stopRun = std::move(stop);
  // A cancel may have come between two runs, when there was nothing to stop. A reading action's
  // new run is stopped here, yet the result is true because its end is still awaited; a
  // vault-changing action lets the run go on.
  if (state_->cancelled && !state_->mayChangeVault()) state_->stopRun();
  return true;
}

// Called between a run's answer and the body's next step. On false the action has already been
// finished here, so the body only has to return; a vault-changing action carries on even when
// cancelled.
bool AppModel::Action::resume() const {
  if (!model_ || state_->ended) return false;
  state_->stopRun = nullptr;
  if (state_->cancelled && !state_->mayChangeVault()) {
    finish();
    return false;
  }
  return true;
}

void AppModel::Action::finish() const {
  if (!model_ || state_->ended) return;
  model_->endAction(state_);
}

void AppModel::Action::fail(const TavroCLIError& error) const {
  if (!model_ || state_->ended) return;
  const bool cancelled = error.kind == TavroCLIError::Kind::cancelled;
  // A cancelled reading action ends without an alert, whether the cancel shows in the state or
  // only in the error. One that may change the vault is reported even then.
  if (!state_->mayChangeVault() && (state_->cancelled || cancelled)) {
    finish();
    return;
  }
  model_->report(error, state_->title);
  // A stopped run that may have changed the vault: the counts must show
  // what it left.
  if (state_->mayChangeVault() && cancelled) {
    // The captured copy keeps the action alive until the count is over. changing_ stays set
    // meanwhile, so perform refuses new actions until then.
    model_->countAfterChange([action = *this] { action.finish(); });
    return;
  }
  finish();
}

bool AppModel::Action::isCancelled() const { return state_->cancelled; }

// --- The runner -----------------------------------------------------------------

void AppModel::perform(const QString& title, const std::optional<QString>& detail,
                       const CommandPreview& command, const Body& body, ChangesVault changesVault) {
  if (refusedWhileChanging() || closed_) return;
  // A vault change still under way was refused above, so this stops a reading action or one
  // already over.
  if (current_) current_->stop();
  auto state = std::make_shared<Action::State>();
  state->generation = ++activityGeneration_;
  state->changesVault = changesVault;
  state->title = title;
  current_ = state;
  if (changesVault == ChangesVault::yes) changing_ = state;
  setActivity(Activity{title, detail, std::nullopt});
  // The body starts one turn later, so a perform or cancel in the same turn
  // supersedes it before any run starts.
  QMetaObject::invokeMethod(
      this,
      [this, state, command, body] {
        const Action action(this, state);
        // Nothing has run yet, so here even a vault-changing action can be dropped, which also
        // frees changing_.
        if (state->cancelled) {
          action.finish();
          return;
        }
        // Adds the command only while this action's activity is the one on show; a newer one must
        // not get this command.
        if (command && state->generation == activityGeneration_ && activity_) {
          Activity shown = *activity_;
          shown.command = command(*cli_);
          setActivity(std::move(shown));
        }
        body(action);
      },
      Qt::QueuedConnection);
}

bool AppModel::refusedWhileChanging() {
  if (!changing_) return false;
  raiseAlert(texts::kStillChangingTitle.toString(), texts::kStillChangingVault.arg(changing_->title));
  return true;
}

void AppModel::cancel() {
  // Makes a clearing still queued by endAction miss. changing_ is left alone: a vault change being
  // stopped blocks new actions until its own end.
  ++activityGeneration_;
  if (current_) current_->stop();
  current_.reset();
  setActivity(std::nullopt);
}

void AppModel::endAction(const std::shared_ptr<Action::State>& state) {
  state->ended = true;
  state->stopRun = nullptr;
  if (changing_ == state) {
    changing_.reset();
    // Sent although activity_ is the same, because the constructor's listeners wait for the end of
    // a vault change to release the cards and run a source check put off meanwhile.
    Q_EMIT activityChanged();
  }
  // Cleared one turn later, so an action performed right after this one takes over the display: if
  // 4 ends and 5 has begun, 4 no longer matches and 5 stays on show.
  const quint64 generation = state->generation;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation == activityGeneration_) setActivity(std::nullopt);
      },
      Qt::QueuedConnection);
}

void AppModel::setActivity(std::optional<Activity> activity) {
  if (activity_ == activity) return;
  activity_ = std::move(activity);
  Q_EMIT activityChanged();
}

// --- The alert ---------------------------------------------------------------------

void AppModel::report(const TavroCLIError& error, const QString& during) {
  // The title goes into a sentence, so its trailing dots come off: "Moving..." becomes "Moving".
  // If nothing is left, a general title is used.
  QString what = during;
  while (what.endsWith(u'\u2026') || what.endsWith(u'.')) what.chop(1);
  // A refusal before anything began did not stop part-way, nor did a
  // command that never started.
  using Kind = TavroCLIError::Kind;
  const bool neverBegan = error.refused || error.kind == Kind::launchFailed || error.kind == Kind::binaryNotFound ||
                          error.kind == Kind::preconditionFailed;
  const QStringView title = neverBegan ? texts::kCouldNotStart : texts::kCouldNotFinish;
  raiseAlert(what.isEmpty() ? texts::kSomethingFailed.toString() : title.arg(what), describe(error));
}

void AppModel::raiseAlert(const QString& title, const QString& message,
                          std::optional<AlertBox::Offer> offer) {
  // A new alert replaces the one on show, and its fresh id tells it apart from an earlier one with
  // the same words.
  alert_ = AlertBox{QUuid::createUuid(), title, message, std::move(offer)};
  Q_EMIT alertChanged();
}

void AppModel::setAlert(std::optional<AlertBox> alert) {
  if (alert_ == alert) return;
  alert_ = std::move(alert);
  Q_EMIT alertChanged();
}

}  // namespace tavro::app
