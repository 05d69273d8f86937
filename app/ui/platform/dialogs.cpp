/*
 * Asks the person for files, folders or a decision to quit, one modal dialog at a time. Each
 * method of FileDialogs builds its dialog on the heap over the parent and hands it to
 * runModally(), which gives back ownership, or null when the dialog was destroyed while it ran.
 * Null is answered like a cancel, so callers see no difference. The answer is copied out before
 * the dialog is deleted at the end of the method.
 */
#include "ui/platform/dialogs.hpp"

#include <memory>

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "core/shell/model_texts.hpp"

#include "ui/platform/platform_texts.hpp"

namespace tavro::app {

namespace {

// Qt's file dialog takes files or folders, never either: this one accepts
// the selected entry whatever it is, so the accept button on a folder picks
// it. Opening a folder (double click) still enters it.
class FileOrFolderDialog : public QFileDialog {
 public:
  FileOrFolderDialog(QWidget* parent, const QString& message, const QString& prompt)
      : QFileDialog(parent, message) {
    // This has to come before the other settings. The accept() override and the search for the
    // name field below work on Qt's own widget dialog; a native one has no such child.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, prompt);
    // Qt relabels the button "Open" once the typed or selected entry is a
    // folder; here a folder is a choice like a file, so the label stays.
    const auto relabel = [this, prompt] { setLabelText(QFileDialog::Accept, prompt); };
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      connect(edit, &QLineEdit::textChanged, this, relabel);
    }
    connect(this, &QFileDialog::currentChanged, this, relabel);
    connect(this, &QFileDialog::directoryEntered, this, relabel);
  }

  std::optional<QString> chosen() const { return chosen_; }

  // With a folder such as /v selected, QFileDialog::accept() would enter it in this file mode.
  // Calling QDialog::accept() instead closes the dialog with /v as the choice. No selection,
  // several entries or a path that does not exist go to Qt's own handling, and chosen_ then stays
  // unset.
  void accept() override {
    const QStringList selected = selectedFiles();
    if (selected.size() == 1 && QFileInfo::exists(selected.first())) {
      chosen_ = selected.first();
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

 private:
  std::optional<QString> chosen_;
};

// Runs `dialog`, made on the heap over `parent`, modally and returns it
// once it is over, or none when it went while it ran: a screen reader's
// actions reach the windows a modal dialog blocks, and one of them may close
// and delete the window the dialog stands over, and the dialog with it.
template <typename Dialog>
std::unique_ptr<Dialog> runModally(Dialog* dialog) {
  // The pointer turns null when the dialog is deleted during exec(), so the result never owns a
  // dead object. Otherwise the caller owns a dialog that still has a Qt parent; deleting it first
  // takes it out of the parent's children, so it is not deleted twice.
  QPointer<Dialog> alive(dialog);
  dialog->exec();
  return std::unique_ptr<Dialog>(alive.data());
}

}  // namespace

// Not virtual itself, but it goes through the virtual chooser, so another implementation of
// Dialogs answers this question as well.
std::optional<QString> Dialogs::chooseVault(QWidget* parent) {
  return chooseFileOrFolder(parent, texts::kChooseVaultMessage, texts::kChoose);
}

std::optional<QString> FileDialogs::chooseFolder(QWidget* parent, const QString& message,
                                                 const QString& prompt) {
  auto* asking = new QFileDialog(parent, message);
  asking->setOption(QFileDialog::DontUseNativeDialog);
  asking->setFileMode(QFileDialog::Directory);
  asking->setOption(QFileDialog::ShowDirsOnly);
  asking->setAcceptMode(QFileDialog::AcceptOpen);
  asking->setLabelText(QFileDialog::Accept, prompt);
  const auto dialog = runModally(asking);
  if (!dialog || dialog->result() != QDialog::Accepted) return std::nullopt;
  const QStringList selected = dialog->selectedFiles();
  // Exactly one non-empty path counts as an answer; anything else is reported like a cancel.
  if (selected.size() != 1 || selected.first().isEmpty()) return std::nullopt;
  return selected.first();
}

std::optional<QString> FileDialogs::chooseFileOrFolder(QWidget* parent, const QString& message,
                                                       const QString& prompt) {
  const auto dialog = runModally(new FileOrFolderDialog(parent, message, prompt));
  if (!dialog || dialog->result() != QDialog::Accepted) return std::nullopt;
  return dialog->chosen();
}

std::optional<QString> FileDialogs::chooseDocumentToResolve(QWidget* parent, const QString& startIn) {
  auto* asking = new QFileDialog(parent, texts::kChooseDocumentToResolve, startIn);
  asking->setOption(QFileDialog::DontUseNativeDialog);
  asking->setFileMode(QFileDialog::ExistingFile);
  asking->setAcceptMode(QFileDialog::AcceptOpen);
  asking->setLabelText(QFileDialog::Accept, texts::kAskTavro);
  const auto dialog = runModally(asking);
  if (!dialog || dialog->result() != QDialog::Accepted || dialog->selectedFiles().size() != 1) return std::nullopt;
  return dialog->selectedFiles().first();
}

namespace {

// The quit button is found by its AcceptRole, so the box needs no record of which button that is.
// The other button has RejectRole and keeps its label.
void showQuitConfirmation(QMessageBox* box, const QuitConfirmation& confirmation) {
  box->setText(confirmation.message);
  box->setInformativeText(confirmation.informative);
  const QList<QAbstractButton*> buttons = box->buttons();
  for (QAbstractButton* button : buttons) {
    if (box->buttonRole(button) != QMessageBox::AcceptRole) continue;
    button->setText(confirmation.quitLabel);
    if (confirmation.defaultChoice == QuitConfirmation::Choice::quitAndStop) {
      box->setDefaultButton(qobject_cast<QPushButton*>(button));
    }
  }
}

}  // namespace

QMessageBox* makeQuitBox(const QuitConfirmation& confirmation, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Warning, texts::kAppName, confirmation.message, QMessageBox::NoButton, parent);
  QPushButton* quit = box->addButton(confirmation.quitLabel, QMessageBox::AcceptRole);
  QPushButton* keep = box->addButton(model_texts::kKeepWorking.toString(), QMessageBox::RejectRole);
  box->setDefaultButton(confirmation.defaultChoice == QuitConfirmation::Choice::quitAndStop ? quit : keep);
  // Escape and closing the window count as a click on `keep`, so dismissing the box never quits.
  box->setEscapeButton(keep);
  // The buttons must have been added by now, as this call looks for the quit button among them.
  showQuitConfirmation(box, confirmation);
  return box;
}

QMessageBox* makeQuitBox(QuitQuestion& question, QWidget* parent) {
  QMessageBox* box = makeQuitBox(question.current(), parent);
  // With `box` as the context object the connection ends when the box is deleted, so a later
  // change of the question cannot reach a dead box.
  QObject::connect(&question, &QuitQuestion::changed, box,
                   [box, q = &question] { showQuitConfirmation(box, q->current()); });
  return box;
}

QuitConfirmation::Choice FileDialogs::confirmQuit(QWidget* parent, QuitQuestion& question) {
  // The clicked button's role decides, not the return value of exec(), which is opaque for buttons
  // added by hand. A box that went with its parent counts as keepWorking, so an action is stopped
  // only on an explicit click or key press on the quit button.
  const auto box = runModally(makeQuitBox(question, parent));
  return box && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole
             ? QuitConfirmation::Choice::quitAndStop
             : QuitConfirmation::Choice::keepWorking;
}

QStringList FileDialogs::chooseDocuments(QWidget* parent) {
  auto* asking = new QFileDialog(parent, texts::kChooseDocumentsMessage);
  asking->setOption(QFileDialog::DontUseNativeDialog);
  asking->setFileMode(QFileDialog::ExistingFiles);
  const auto dialog = runModally(asking);
  // An empty list stands for a cancel here, so there is no optional to check.
  if (!dialog || dialog->result() != QDialog::Accepted) return {};
  return dialog->selectedFiles();
}

std::optional<QString> FileDialogs::chooseDocumentFolder(QWidget* parent) {
  auto* asking = new QFileDialog(parent, texts::kChooseFolderMessage);
  asking->setOption(QFileDialog::DontUseNativeDialog);
  asking->setFileMode(QFileDialog::Directory);
  asking->setOption(QFileDialog::ShowDirsOnly);
  const auto dialog = runModally(asking);
  if (!dialog || dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return dialog->selectedFiles().first();
}

}  // namespace tavro::app
