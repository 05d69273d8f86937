// Dialogs answered by the test: each returns what the test set and counts
// how often it was asked.
#pragma once

#include "ui/shell/dialogs.hpp"

namespace tavro::app::test {

class FakeDialogs : public Dialogs {
 public:
  std::optional<QString> next;  // the vault chooser's answer
  int asked = 0;
  std::optional<QString> document;  // the resolve chooser's answer
  int documentAsked = 0;
  QuitConfirmation::Choice quitChoice = QuitConfirmation::Choice::keepWorking;
  QList<QuitConfirmation> quitAsked;

  std::optional<QString> chooseVault(QWidget*) override {
    ++asked;
    return next;
  }
  std::optional<QString> chooseDocumentToResolve(QWidget*) override {
    ++documentAsked;
    return document;
  }
  QuitConfirmation::Choice confirmQuit(QWidget*, const QuitConfirmation& confirmation) override {
    quitAsked.append(confirmation);
    return quitChoice;
  }
};

}  // namespace tavro::app::test
