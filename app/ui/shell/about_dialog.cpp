/*
 * Builds the About box from the application's name and version and the credits, which depend on
 * the program's version if one is known. showAboutPanel() makes a new dialog for each call, shows
 * it without blocking and lets it delete itself when closed.
 */
#include "ui/shell/about_dialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/shell/app_panels.hpp"
#include "ui/design/fonts.hpp"
#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

AboutDialog::AboutDialog(const std::optional<QString>& cliVersion, QWidget* parent)
    : QDialog(parent),
      name_(new QLabel(texts::kAppName)),
      version_(new QLabel(texts::kVersion.arg(QCoreApplication::applicationVersion()))),
      credits_(new QLabel(aboutCredits(cliVersion))) {
  setWindowTitle(texts::kAboutTavro);
  // Sizes start from the application's font, so the dialog keeps its family.
  QFont bold = TavroFonts::sized(QApplication::font(), 16);
  bold.setBold(true);
  name_->setFont(bold);
  version_->setFont(TavroFonts::sized(QApplication::font(), 11));
  credits_->setFont(TavroFonts::sized(QApplication::font(), 10));
  // Absent in a build without a version: shown as absence.
  version_->setHidden(QCoreApplication::applicationVersion().isEmpty());
  for (QLabel* label : {name_, version_, credits_}) {
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->setCenterButtons(true);
  // Close has the reject role in a QDialogButtonBox, so its click arrives as rejected() and ends
  // the dialog as Escape does.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(6);
  column->addWidget(name_);
  column->addWidget(version_);
  column->addSpacing(8);
  column->addWidget(credits_);
  column->addSpacing(8);
  column->addWidget(buttons);
  // Holds the dialog at its layout's size hint, so it cannot be resized by hand.
  column->setSizeConstraint(QLayout::SetFixedSize);
}

// The pointer returned is good only until the dialog closes; a caller that keeps it longer needs a
// QPointer.
AboutDialog* showAboutPanel(const std::optional<QString>& cliVersion, QWidget* parent) {
  auto* dialog = new AboutDialog(cliVersion, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return dialog;
}

}  // namespace tavro::app
