/*
 * Builds a confirmation sheet from a list of pending defaults: title, count and table in a well, a
 * note, and two buttons whose actions the caller supplies. The constructor does all the work,
 * reading the list once and keeping only the text widgets it makes from it. Header and entries go
 * through the same row builder, which lays out the cells but leaves their tints to the
 * constructor. Nothing here writes a draft; that is left to the apply callback.
 */
#include "ui/classify/apply_defaults_sheet.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/classify/classify_sheets.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/design/baseline_row.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

ApplyDefaultsSheet::ApplyDefaultsSheet(const QList<ClassifyDraft::PendingDefault>& pending,
                                       std::function<void()> onCancel, std::function<void()> onApply,
                                       QWidget* parent)
    : ClassifySheet(kWidth, 14, parent),
      title_(new SheetTitle(texts::kApplyTitle.toString(), texts::kApplyDetail.toString())),
      count_(new MicroLabel(keysWouldChange(pending.size()), 8.5)) {
  setWindowTitle(texts::kApplyTitle.toString());
  column()->addWidget(title_);

  auto* well = new WellBlock;
  well->addWidget(count_);
  // header_ has no usable pointers until this assignment, because Row gives its members no initial
  // values.
  header_ = addRow(well->contentLayout(), texts::kColumnKey.toString(), texts::kColumnNow.toString(),
                   texts::kColumnBecomes.toString(), 9.5);
  for (WrapText* cell : {header_.key, header_.now, header_.becomes}) cell->setTint(&TavroPalette::ink3);
  for (const ClassifyDraft::PendingDefault& entry : pending) {
    const CurrentValue now = CurrentValue::of(entry.current);
    Row row = addRow(well->contentLayout(), entry.key, now.text, entry.proposed, 10.5);
    row.key->setTint(&TavroPalette::ink2);
    row.now->setTint(now.isSet ? &TavroPalette::ink2 : &TavroPalette::ink3);
    row.becomes->setTint(&TavroPalette::ink);
    // The name goes on the line widget that addRow() made, not on the key text, so a whole row can
    // be found by its entry's id. It relies on the layout having made that line the cell's parent.
    row.key->parentWidget()->setObjectName(entry.id());
    rows_.append(row);
  }
  column()->addWidget(well);

  auto* note = new WrapText(texts::kApplyNote.toString(), TavroFonts::sansFont(11), &TavroPalette::ink2);
  note->setLineSpacing(2);
  column()->addWidget(note);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(9);
  buttons->addStretch(1);
  auto* cancel = new TavroButton(texts::kCancel.toString(), TavroButton::Kind::secondary);
  auto* apply = new TavroButton(texts::kApplyButton.toString(), TavroButton::Kind::primary);
  buttons->addWidget(cancel);
  buttons->addWidget(apply);
  column()->addLayout(buttons);
  setDismiss(cancel, std::move(onCancel));
  setMain(apply, std::move(onApply));
}

ApplyDefaultsSheet::Row ApplyDefaultsSheet::addRow(QLayout* into, const QString& key, const QString& now,
                                                   const QString& becomes, qreal size) {
  const QFont font = TavroFonts::monoFont(size);
  Row row{new WrapText(key, font), new WrapText(now, font), new WrapText(becomes, font)};
  auto* line = new QWidget;
  auto* layout = new BaselineRow(line);
  layout->setSpacing(12);
  // Each row has a layout of its own, so only equal widths line the columns up. The key and the
  // two gaps take 168 + 2 × 12 = 192, and the value cells fill what is left.
  row.key->setFixedWidth(kKeyColumn);
  layout->addWidget(row.key, BaselineRow::Width::fixed);
  layout->addWidget(row.now, BaselineRow::Width::fill);
  layout->addWidget(row.becomes, BaselineRow::Width::fill);
  into->addWidget(line);
  return row;
}

}  // namespace tavro::app
