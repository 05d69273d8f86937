/*
 * Explains a mistake in a vault's file in a tinted box: headline, remedy, path, and tavro's own
 * words behind a link. The owner passes the texts through setMistake() and, if the file can be
 * opened, a function through setOpener(); the two calls may come in either order. Clicking the
 * open button passes the stored mistake's path to that function.
 */
#include "ui/vaults/vault_file_mistake_block.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/vaults/vaults_texts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = vaults_texts;

VaultFileMistakeBlock::VaultFileMistakeBlock(QWidget* parent)
    : QWidget(parent),
      headline_(new MicroLabel({}, 8.5, &TavroPalette::ochre)),
      remedy_(new WrapText({}, TavroFonts::sansFont(12))),
      file_(new WrapText({}, TavroFonts::monoFont(10.5), &TavroPalette::ink2)),
      open_(new TavroButton(texts::kOpenVaultYaml.toString(), TavroButton::Kind::secondary)),
      toggle_(new TavroButton(texts::kShowTavrosWords.toString(), TavroButton::Kind::link)),
      words_(new MonoBlock({}, 10.5, &TavroPalette::ink2)) {
  setObjectName(QStringLiteral("vaultFileMistake"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  remedy_->setLineSpacing(2);
  file_->setSelectable(true);
  open_->setObjectName(QStringLiteral("openVaultYaml"));
  // Stays hidden until setOpener() supplies a function, so the button is not offered without
  // something to run.
  open_->hide();
  toggle_->setObjectName(QStringLiteral("tavrosWords"));
  toggle_->setLinkSize(12);
  words_->hide();

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(12);
  buttons->addWidget(open_, 0, Qt::AlignVCenter);
  buttons->addWidget(toggle_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(7);
  column->addWidget(headline_);
  column->addWidget(remedy_);
  column->addWidget(file_);
  column->addLayout(buttons);
  column->addWidget(words_);

  connect(open_, &QAbstractButton::clicked, this, [this] {
    // The path is read at the click, so it belongs to the latest mistake set. Calling an empty
    // std::function would throw, hence the check.
    if (opener_) opener_(mistake_.file);
  });
  // isHidden() reports the widget's own flag. isVisible() would also be false while a parent is
  // hidden, and the toggle would then go the wrong way.
  connect(toggle_, &QAbstractButton::clicked, this, [this] { showWords(words_->isHidden()); });
}

// Leaves the toggle as it is: if the words are already open, the new detail appears in their
// place.
void VaultFileMistakeBlock::setMistake(const VaultFileMistake& mistake) {
  mistake_ = mistake;
  headline_->setText(mistake.headline());
  remedy_->setText(mistake.remedy());
  file_->setText(mistake.file);
  words_->setText(mistake.detail);
  setAccessibleName(mistake.headline());
}

void VaultFileMistakeBlock::setOpener(std::function<void(const QString&)> open) {
  opener_ = std::move(open);
  open_->setVisible(bool(opener_));
}

// Changes the words and the link's text together, so the link names what the next click does.
void VaultFileMistakeBlock::showWords(bool shown) {
  words_->setVisible(shown);
  toggle_->setText((shown ? texts::kHideTavrosWords : texts::kShowTavrosWords).toString());
}

// The theme is read at each paint, so no colour is stored that could go stale.
void VaultFileMistakeBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(8)), Theme::of(this).ochreTint);
}

}  // namespace tavro::app
