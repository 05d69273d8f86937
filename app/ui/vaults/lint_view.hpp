// LintView: the main window's Lint screen over the app model. A header row
// (the title "Lint" with the subtitle, "Re-run", and the Fix button when
// tavro can prove a repair), a strong rule, then one of three states:
//
//   not yet run  "Check the vault against its own conventions" and "Run lint"
//   clean        the clean mark, "Clean — no findings", the conventions line
//                and the last-run line
//
// A change a killed tavro left unfinished (an interrupted filing) is said in
// a note between the rule and the state, with what the Fix button does.
//   findings     the rule groups (LintList), every group closed at first
//
// It shows lintDetail only when it was made for the current vault; another
// vault's answer counts as none. Each time the screen is shown every group
// closes, and when there is no answer to show, one lint run starts; a vault
// change while it is on show does the same (after any run that is changing
// the vault has ended). "Re-run" and Fix are disabled while any action runs;
// "Run lint" never is.
#pragma once

#include <QWidget>
#include <optional>

#include "core/lint/lint_rows.hpp"

class QStackedWidget;

namespace tavro::app {

class AppModel;
class LintList;
class RuledNote;
class ScreenTitle;
class TavroButton;
class WrapText;

class LintView : public QWidget {
  Q_OBJECT

 public:
  explicit LintView(AppModel& model, QWidget* parent = nullptr);
  ~LintView() override;

  LintState state() const { return state_; }
  // The answer on show (none in the not-yet-run state).
  const std::optional<LintPayload>& shown() const { return shown_; }
  LintRows& rows() { return rows_; }

  ScreenTitle* title() const { return title_; }
  TavroButton* rerunButton() const { return rerun_; }
  TavroButton* fixButton() const { return fix_; }
  TavroButton* runButton() const { return run_; }
  WrapText* lastRunView() const { return lastRun_; }
  // What a change a killed tavro left unfinished means; hidden without one.
  RuledNote* interruptedView() const { return interrupted_; }
  WrapText* cleanHeadingView() const { return cleanHeading_; }
  LintList* list() const { return list_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Reads the answer and the vault again: state, groups, texts.
  void showAnswer();
  void showActivity();
  // One lint run when there is no answer to show.
  void runIfNone();

  AppModel& model_;
  LintRows rows_;
  std::optional<LintPayload> shown_;
  LintState state_ = LintState::notRun;
  bool runWaits_ = false;  // the run on show waits for the running action to end

  ScreenTitle* title_;
  TavroButton* rerun_;
  TavroButton* fix_;
  RuledNote* interrupted_;
  QStackedWidget* states_;
  TavroButton* run_;
  WrapText* cleanHeading_;
  WrapText* cleanDetail_;
  WrapText* lastRun_;
  LintList* list_;
};

}  // namespace tavro::app
