/*
 * Lists the checks it is given as ruled rows between two fixed paragraphs, with one message row
 * standing in when there are none. setState() drives it: it makes missing rows through makeRow(),
 * fills them from the checks by index, hides the surplus and then has followDensity() pad them.
 * The message row is in the list from construction on and is shown or hidden, never removed. Theme
 * changes reach the padding through event().
 */
#include "ui/classify/machine_section.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/classify/classification_tab.hpp"
#include "core/vaults/vault_page.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/classify/extraction_section.hpp"
#include "ui/classify/ruled_list.hpp"
#include "ui/classify/section_parts.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

namespace {

using section_parts::setShown;

constexpr qreal kDot = 5;
constexpr int kDotDrop = 4;

WrapText* paragraph(QStringView text, qreal size, Tint tint, qreal lineSpacing) {
  auto* out = new WrapText(text.toString(), TavroFonts::sansFont(size), tint);
  out->setLineSpacing(lineSpacing);
  out->setMaximumTextWidth(MachineSection::kParagraphWidth);
  return out;
}

}  // namespace

Tint::Role MachineSection::tint(QStringView status) { return roleOf(verdictTint(status)); }

MachineSection::MachineSection(QWidget* parent)
    : SettingsBlock(texts::kMachineTitle.toString(), std::nullopt, false, std::nullopt, true, parent),
      list_(new RuledList),
      messageRow_(new QWidget),
      message_(new WrapText(texts::kMachineAsking.toString(), TavroFonts::sansFont(11), &TavroPalette::ink3)) {
  addWidget(paragraph(texts::kMachineIntro, 11, &TavroPalette::ink2, 2));
  auto* messageLayout = new QVBoxLayout(messageRow_);
  messageLayout->addWidget(message_);
  list_->addRow(messageRow_);
  addWidget(list_);
  addWidget(paragraph(texts::kMachineClosing, 10.5, &TavroPalette::ink3, 1.5));
  followDensity();
}

// Adds an empty row to the list and hands back its views. The caller has to append them to rows_,
// or later updates and density changes would miss the row. The dot stays ochre until setState()
// gives it a tint.
MachineSection::RowViews MachineSection::makeRow() {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setSpacing(kGap);
  auto* dot = new StatusDot({&TavroPalette::ochre, kDot});
  auto* dotHolder = new QWidget;
  auto* dotColumn = new QVBoxLayout(dotHolder);
  dotColumn->setContentsMargins(0, kDotDrop, 0, 0);
  dotColumn->addWidget(dot);
  auto* name = new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink);
  name->setFixedWidth(kNameWidth);
  auto* detail = new WrapText({}, TavroFonts::sansFont(11), &TavroPalette::ink2);
  detail->setLineSpacing(4);
  line->addWidget(dotHolder, 0, Qt::AlignTop);
  line->addWidget(name, 0, Qt::AlignTop);
  line->addWidget(detail, 1, Qt::AlignTop);
  list_->addRow(row);
  return {row, dot, name, detail};
}

void MachineSection::setState(const QList<DoctorCheck>& checks, const std::optional<QString>& error) {
  while (rows_.size() < checks.size()) rows_.append(makeRow());
  // Goes over the rows, not the checks, so that leftovers get hidden: after five checks, a call
  // with three hides rows 3 and 4, which keep their old texts until they are needed again.
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    const RowViews& views = rows_[i];
    setShown(views.row, i < checks.size());
    if (i >= checks.size()) continue;
    const DoctorCheck& check = checks[i];
    // In a person's words, from the row's name, status and codes, as the
    // vault page says them.
    const vault_overview::CheckWords words = vault_overview::checkWords(check, std::nullopt);
    views.dot->setTint(tint(check.status));
    views.name->setText(words.title);
    views.detail->setText(words.detail);
    views.row->setToolTip(words.help);
  }
  setShown(messageRow_, checks.isEmpty());
  message_->setText(error ? *error : texts::kMachineAsking.toString());
  // Rows made above have their layout's default margins until this runs.
  followDensity();
  list_->update();
}

QList<MachineSection::RowViews> MachineSection::rowViews() const {
  QList<RowViews> out;
  for (const RowViews& views : rows_) {
    // isHidden() tells whether the row itself was hidden, so the answer holds even while the whole
    // section is off screen.
    if (!views.row->isHidden()) out.append(views);
  }
  return out;
}

bool MachineSection::event(QEvent* event) {
  // Polish comes before the first showing, when the window's theme applies.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish) followDensity();
  return SettingsBlock::event(event);
}

void MachineSection::followDensity() {
  const int vertical = Theme::of(this).scale(6, 9, 14);
  const QMargins padding(kPadX, vertical, kPadX, vertical);
  // The message row and the check rows each got a layout when they were built, so layout() is not
  // null here.
  messageRow_->layout()->setContentsMargins(padding);
  for (const RowViews& views : rows_) views.row->layout()->setContentsMargins(padding);
}

}  // namespace tavro::app
