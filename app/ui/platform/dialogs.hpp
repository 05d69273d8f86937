// The dialogs the shell and the vault screens ask a person through, behind an
// interface so that tests answer them without blocking. Each chooser runs
// modally over `parent`; the two general ones are titled by the caller's
// message, their accept button labelled by the caller's prompt.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/shell/app_panels.hpp"

class QMessageBox;
class QWidget;

namespace tavro::app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // One folder, creating folders allowed; its path, or none when the person
  // cancelled.
  virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& message,
                                              const QString& prompt) = 0;
  // One file of any kind or one folder, its path as chosen; none when the
  // person cancelled.
  virtual std::optional<QString> chooseFileOrFolder(QWidget* parent, const QString& message,
                                                    const QString& prompt) = 0;
  // A vault.yaml (or any file) or the folder holding one, as the no-vault
  // view asks for it.
  std::optional<QString> chooseVault(QWidget* parent);
  // One existing file to resolve for send, the chooser opening in
  // `startIn` (the vault's root; empty: wherever it likes); none when cancelled.
  virtual std::optional<QString> chooseDocumentToResolve(QWidget* parent, const QString& startIn) = 0;
  // Asks whether to quit while an action runs; what it says follows
  // `question` while it shows.
  virtual QuitConfirmation::Choice confirmQuit(QWidget* parent, QuitQuestion& question) = 0;
  // Files for tavro to analyse, in the order the dialog returns them
  // (unsorted, duplicates kept); empty when the person cancelled.
  virtual QStringList chooseDocuments(QWidget* parent) = 0;
  // One folder for tavro to analyse; none when the person cancelled.
  virtual std::optional<QString> chooseDocumentFolder(QWidget* parent) = 0;
};

// The real ones: Qt's own (non-native) file dialogs, made fresh for each
// ask, and a warning box.
class FileDialogs : public Dialogs {
 public:
  std::optional<QString> chooseFolder(QWidget* parent, const QString& message,
                                      const QString& prompt) override;
  std::optional<QString> chooseFileOrFolder(QWidget* parent, const QString& message,
                                            const QString& prompt) override;
  std::optional<QString> chooseDocumentToResolve(QWidget* parent, const QString& startIn) override;
  QuitConfirmation::Choice confirmQuit(QWidget* parent, QuitQuestion& question) override;
  QStringList chooseDocuments(QWidget* parent) override;
  std::optional<QString> chooseDocumentFolder(QWidget* parent) override;
};

// The quit confirmation's box, not yet shown: the quit button ("Quit and stop
// it") first, then "Keep working", the confirmation's choice as default.
QMessageBox* makeQuitBox(const QuitConfirmation& confirmation, QWidget* parent);
// The same box, saying what `question` says now and again on every change.
QMessageBox* makeQuitBox(QuitQuestion& question, QWidget* parent);

}  // namespace tavro::app
