// The start-up problem: tavro could not be found, started or asked its
// version. It says so, lists where tavro was sought (or shows the failure
// text), tells how to install it, and offers "Try again" and "Quit". The
// main window shows the full form in place of its screens; the tray panel
// the compact one (smaller headline and spacing, no notes on the rows).
// It follows the model's startupProblem and startupSearch.
#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace tavro::app {

class AppModel;
class EnumeratedRow;
class MonoBlock;
class ProblemBlock;
class TavroButton;
class WrapText;

class StartupProblemView : public QWidget {
  Q_OBJECT

 public:
  StartupProblemView(AppModel& model, bool compact, QWidget* parent = nullptr);

  bool isCompact() const { return compact_; }
  WrapText* headlineView() const { return headline_; }
  // The "$TAVRO_BIN is set but unusable" block; null when not shown.
  ProblemBlock* environmentBlock() const { return environment_; }
  // The places searched, in order; empty when the failure text shows.
  const QList<EnumeratedRow*>& lookedInRows() const { return rows_; }
  // The failure text's block; null when the places show.
  MonoBlock* problemBlock() const { return problem_; }
  WrapText* adviceView() const { return advice_; }
  TavroButton* tryAgainButton() const { return tryAgain_; }
  TavroButton* quitButton() const { return quit_; }

 private:
  void refresh();

  AppModel& model_;
  bool compact_;
  WrapText* headline_;
  QVBoxLayout* details_;  // the environment block and the list or text
  ProblemBlock* environment_ = nullptr;
  QList<EnumeratedRow*> rows_;
  MonoBlock* problem_ = nullptr;
  WrapText* advice_;
  TavroButton* tryAgain_;
  TavroButton* quit_;
};

}  // namespace tavro::app
