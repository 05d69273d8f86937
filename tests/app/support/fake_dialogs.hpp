// Dialogs answered by the test: each returns what the test set and counts
// how often it was asked. And a file revealer that records what it was asked
// to show.
#pragma once

#include <QList>
#include <QStringList>

#include "ui/shell/dialogs.hpp"
#include "ui/shell/file_revealer.hpp"

namespace tavro::app::test {

class FakeDialogs : public Dialogs {
 public:
  std::optional<QString> next;  // the vault chooser's answer
  int asked = 0;
  std::optional<QString> document;  // the resolve chooser's answer
  int documentAsked = 0;
  QuitConfirmation::Choice quitChoice = QuitConfirmation::Choice::keepWorking;
  QList<QuitConfirmation> quitAsked;
  QStringList documents;              // the document chooser's answer; empty: cancelled
  std::optional<QString> folder;      // the folder chooser's answer
  int documentsAsked = 0;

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
  QStringList chooseDocuments(QWidget*) override {
    ++documentsAsked;
    return documents;
  }
  std::optional<QString> chooseDocumentFolder(QWidget*) override {
    ++documentsAsked;
    return folder;
  }
};

class RecordingRevealer : public FileRevealer {
 public:
  QStringList revealed;
  void reveal(const QString& path) override { revealed.append(path); }
};

}  // namespace tavro::app::test
