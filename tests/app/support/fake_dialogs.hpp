// Dialogs answered by the test: each general chooser answers its next
// scripted answer (none when the script is empty: the person cancelled) and
// records what it was asked; the others return what the test set and count
// how often they were asked. And a file revealer that records what it was
// asked to show.
#pragma once

#include <functional>

#include <QList>
#include <QStringList>

#include "ui/platform/dialogs.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app::test {

class FakeDialogs : public Dialogs {
 public:
  struct Asked {
    QString chooser;  // "folder" or "fileOrFolder"
    QString message;
    QString prompt;
    QWidget* parent = nullptr;
  };

  QList<std::optional<QString>> folders;
  QList<std::optional<QString>> filesOrFolders;
  QList<Asked> asked;
  std::optional<QString> document;  // the resolve chooser's answer
  int documentAsked = 0;
  QuitConfirmation::Choice quitChoice = QuitConfirmation::Choice::keepWorking;
  QList<QuitConfirmation> quitAsked;  // as each question read when it was asked
  // Runs while the question is up, before the fake answers.
  std::function<void(QuitQuestion&)> whileQuitAsked;
  QStringList documents;              // the document chooser's answer; empty: cancelled
  std::optional<QString> folder;      // the folder chooser's answer
  int documentsAsked = 0;

  std::optional<QString> chooseFolder(QWidget* parent, const QString& message,
                                      const QString& prompt) override {
    asked.append({QStringLiteral("folder"), message, prompt, parent});
    return folders.isEmpty() ? std::nullopt : folders.takeFirst();
  }
  std::optional<QString> chooseFileOrFolder(QWidget* parent, const QString& message,
                                            const QString& prompt) override {
    asked.append({QStringLiteral("fileOrFolder"), message, prompt, parent});
    return filesOrFolders.isEmpty() ? std::nullopt : filesOrFolders.takeFirst();
  }
  std::optional<QString> chooseDocumentToResolve(QWidget*, const QString& startIn) override {
    ++documentAsked;
    documentStartedIn = startIn;
    return document;
  }
  QString documentStartedIn;  // where the last resolve chooser opened
  QuitConfirmation::Choice confirmQuit(QWidget*, QuitQuestion& question) override {
    quitAsked.append(question.current());
    if (whileQuitAsked) whileQuitAsked(question);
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
