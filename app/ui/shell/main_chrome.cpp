/*
 * Lays out one fixed-height row and keeps it in step with the model. Each connected model signal
 * leads to the same refresh(), which takes a new set of facts and rewrites the vault, version and
 * warning from it, so no element depends on which signal came. The wordmark is set once and does
 * not change.
 */
#include "ui/shell/main_chrome.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "core/shell/main_frame.hpp"
#include "ui/design/chrome.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

namespace {

// The wordmark and the strip's start line up with the sidebar's rows (its
// padding and theirs). The design's wider inset leaves room for window
// buttons, which the window manager draws in its own title bar here.
constexpr int kLeadingInset = 18;
constexpr int kTrailingInset = 14;

}  // namespace

// --- The strip ------------------------------------------------------------------

ChromeStrip::ChromeStrip(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      wordmark_(new WrapText(texts::kWordmark,
                             TavroFonts::tracked(TavroFonts::sansFont(12.5, QFont::DemiBold), -0.12))),
      vault_(new MiddleElidedText({}, TavroFonts::sansFont(12), 1, &TavroPalette::ink2)),
      version_(new WrapText(QString(), TavroFonts::monoFont(10.5), &TavroPalette::ink2)),
      skew_(new WarningTriangle({9, &TavroPalette::ochre})) {
  setFixedHeight(WindowChrome::stripHeight);
  vault_->setMaximumWidth(kMaximumVaultWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kLeadingInset, 0, kTrailingInset, 0);
  row->setSpacing(8);
  row->addWidget(wordmark_, 0, Qt::AlignVCenter);
  row->addWidget(vault_, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, which keeps the version and the triangle at the right edge.
  row->addStretch(1);
  row->addWidget(version_, 0, Qt::AlignVCenter);
  row->addWidget(skew_, 0, Qt::AlignVCenter);

  // Both signals must have the same pointer type to share this list; one with other parameters
  // needs its own connect.
  for (auto signal : {&AppModel::startupChanged, &AppModel::identityChanged}) {
    connect(&model_, signal, this, &ChromeStrip::refresh);
  }
  connect(&model_, &AppModel::vaultPathChanged, this, &ChromeStrip::refresh);
  // The signals report only later changes, so the first contents are filled in here.
  refresh();
}

void ChromeStrip::refresh() {
  const MainFrame::ChromeFacts facts = MainFrame::ChromeFacts::of(model_);
  const std::optional<QString> vault = MainFrame::chromeVaultName(facts);
  vault_->setText(vault.value_or(QString()));
  vault_->setToolTip(MainFrame::chromeVaultTooltip(facts));
  // A hidden widget takes no room in the row, so the others close up instead of leaving a gap.
  vault_->setHidden(!vault);
  const std::optional<QString> version = MainFrame::chromeVersion(facts);
  version_->setText(version.value_or(QString()));
  version_->setHidden(!version);
  const std::optional<QString> skew = MainFrame::chromeSkewWarning(facts);
  // The triangle itself shows no words: the warning is readable only as its tooltip and, for
  // screen readers, as its accessible name.
  skew_->setToolTip(skew.value_or(QString()));
  skew_->setAccessibleName(skew.value_or(QString()));
  skew_->setHidden(!skew);
}

void ChromeStrip::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), Theme::of(this).paper);
}

}  // namespace tavro::app
