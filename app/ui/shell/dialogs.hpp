// The dialogs the app asks a person through, behind an interface so that
// tests answer them without blocking.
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
  // One vault.yaml (or any file) or one folder, its path as chosen; none
  // when the person cancelled.
  virtual std::optional<QString> chooseVault(QWidget* parent) = 0;
  // One existing file to resolve for send; none when cancelled.
  virtual std::optional<QString> chooseDocumentToResolve(QWidget* parent) = 0;
  // Asks whether to quit while an action runs.
  virtual QuitConfirmation::Choice confirmQuit(QWidget* parent, const QuitConfirmation& confirmation) = 0;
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
  std::optional<QString> chooseVault(QWidget* parent) override;
  std::optional<QString> chooseDocumentToResolve(QWidget* parent) override;
  QuitConfirmation::Choice confirmQuit(QWidget* parent, const QuitConfirmation& confirmation) override;
  QStringList chooseDocuments(QWidget* parent) override;
  std::optional<QString> chooseDocumentFolder(QWidget* parent) override;
};

// The quit confirmation's box, not yet shown: "Quit and stop it" first, then
// "Keep working", the confirmation's choice as default.
QMessageBox* makeQuitBox(const QuitConfirmation& confirmation, QWidget* parent);

// Real dialogs for views that are not handed the app's (the main window's
// screens).
Dialogs& fileDialogs();

}  // namespace tavro::app
