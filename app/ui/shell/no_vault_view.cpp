/*
 * Builds one fixed set of widgets and afterwards only changes their visibility and text. refresh()
 * reads the model and picks one of three states: a mistake in the vault file, a vault that cannot
 * be reached, or no vault at all. It runs at the end of construction, on the model's
 * identityChanged and when a creation callback is handed over. Choosing a vault and trying again
 * go to the model, and the view follows through that signal.
 */
#include "ui/shell/no_vault_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/shell/shell_texts.hpp"
#include "ui/shell/termination.hpp"
#include "ui/vaults/vault_file_mistake_block.hpp"

namespace tavro::app {

NoVaultView::NoVaultView(AppModel& model, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      model_(model),
      dialogs_(dialogs),
      heading_(new StateHeading({texts::kNoVault, &TavroPalette::red, 6, 8.5})),
      notFound_(new WrapText(texts::kNoVaultFound, TavroFonts::sansFont(12.5))),
      message_(new MonoBlock(QString(), 10, &TavroPalette::ink2)),
      mistake_(new VaultFileMistakeBlock),
      choose_(new TavroButton(texts::kChooseVault, TavroButton::Kind::primary)),
      quit_(new TavroButton(texts::kQuit, TavroButton::Kind::link)),
      create_(new TavroButton(texts::kCreateVault, TavroButton::Kind::secondary)),
      tryAgain_(new TavroButton(texts::kTryAgain, TavroButton::Kind::secondary)) {
  create_->hide();
  tryAgain_->hide();
  notFound_->setLineSpacing(2);
  quit_->setTint(&TavroPalette::ink2);
  quit_->setLinkSize(12);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(8);
  buttons->addWidget(choose_, 0, Qt::AlignVCenter);
  buttons->addWidget(create_, 0, Qt::AlignVCenter);
  buttons->addWidget(tryAgain_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(quit_, 0, Qt::AlignVCenter);

  // The widgets were made without a parent. This layout makes them children of the view, which
  // then deletes them; those in the button row follow when the row joins the column.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(9);
  column->addWidget(heading_, 0, Qt::AlignLeft);
  column->addWidget(notFound_);
  column->addWidget(message_);
  column->addWidget(mistake_);
  column->addLayout(buttons);
  column->addStretch(1);

  connect(choose_, &QPushButton::clicked, this, &NoVaultView::chooseVault);
  connect(quit_, &QPushButton::clicked, this, [] { requestQuit(); });
  // The callback is looked up at the click, so one set after construction, or replaced later, is
  // the one that runs.
  connect(create_, &QPushButton::clicked, this, [this] {
    if (onCreate_) onCreate_();
  });
  connect(tryAgain_, &QPushButton::clicked, this, [this] { model_.recount(); });
  connect(&model_, &AppModel::identityChanged, this, &NoVaultView::refresh);
  // Has to come after the layouts: showing a widget that has no parent yet would open it as a
  // window of its own.
  refresh();
}

void NoVaultView::offerCreation(std::function<void()> create) {
  onCreate_ = std::move(create);
  refresh();
}

void NoVaultView::offerOpening(std::function<void(const QString&)> open) { mistake_->setOpener(std::move(open)); }

// A mistake in the vault file outranks the unreachable state, so at most one of the two is shown.
// "Quit" is not touched here and stays in all three states.
void NoVaultView::refresh() {
  const std::optional<VaultFileMistake>& mistake = model_.vaultFileMistake();
  for (QWidget* w : std::initializer_list<QWidget*>{heading_, notFound_, message_, choose_}) w->setVisible(!mistake);
  const bool unreachable = !mistake && model_.vaultUnreachable();
  heading_->setText(unreachable ? texts::kVaultUnreachable : texts::kNoVault);
  notFound_->setText(unreachable ? texts::kVaultUnreachableWhy : texts::kNoVaultFound);
  create_->setVisible(!mistake && !unreachable && onCreate_);
  tryAgain_->setVisible(unreachable);
  mistake_->setVisible(mistake.has_value());
  if (mistake) mistake_->setMistake(*mistake);
  // Without a problem to report the text becomes empty, which clears what an earlier failure left.
  message_->setText(model_.vaultProblem().value_or(QString()));
}

void NoVaultView::chooseVault() {
  if (const std::optional<QString> path = dialogs_.chooseVault(window())) model_.setVaultPath(*path);
}

}  // namespace tavro::app
