#include "ui/shell/dialogs.hpp"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

namespace {

// Qt's file dialog takes files or folders, never either: this one accepts
// the selected entry whatever it is, so "Choose" on a folder picks it.
// Opening a folder (double click) still enters it.
class FileOrFolderDialog : public QFileDialog {
 public:
  explicit FileOrFolderDialog(QWidget* parent) : QFileDialog(parent, texts::kChooseVaultMessage) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, texts::kChoose);
  }

  std::optional<QString> chosen() const { return chosen_; }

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

}  // namespace

std::optional<QString> FileDialogs::chooseVault(QWidget* parent) {
  FileOrFolderDialog dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosen();
}

}  // namespace tavro::app
