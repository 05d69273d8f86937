// ApplyDefaultsSheet (a ClassifySheet, 580 wide, 14 apart): before the
// app-wide defaults are copied into a vault's draft, every key that would
// change, with the draft's value now and the value it would become.
//
//   title   "Apply defaults" and what applying does (only the draft changes)
//   well    the count ("1 key would change", "3 keys would change"), a
//           header row "key" / "now" / "would become" (mono 9.5 `ink3`),
//           then one row per pending default (mono 10.5): the key (`ink2`,
//           168 wide), the draft's value (`ink2`, or "not set" in `ink3`)
//           and the proposed value (`ink`); the two value columns share the
//           rest, 12 apart, and long values wrap inside their column
//   note    unset defaults are not listed and not touched
//   buttons "Cancel" (Escape and any other close) and "Apply defaults"
//           (the main action, Return); neither is ever disabled
//
// The rows are a snapshot: the tab computes the pending defaults again when
// "Apply defaults" runs.
#pragma once

#include <QList>
#include <functional>

#include "core/classify/classify_draft.hpp"
#include "ui/classify/classify_sheet.hpp"

namespace tavro::app {

class MicroLabel;
class SheetTitle;
class WrapText;

class ApplyDefaultsSheet : public ClassifySheet {
  Q_OBJECT

 public:
  static constexpr int kWidth = 580;
  static constexpr int kKeyColumn = 168;

  // The three texts of one row, key first.
  struct Row {
    WrapText* key;
    WrapText* now;
    WrapText* becomes;
  };

  ApplyDefaultsSheet(const QList<ClassifyDraft::PendingDefault>& pending, std::function<void()> onCancel,
                     std::function<void()> onApply, QWidget* parent = nullptr);

  SheetTitle* titleView() const { return title_; }
  MicroLabel* countView() const { return count_; }
  // The header's texts, then the pending defaults' in list order.
  const Row& header() const { return header_; }
  const QList<Row>& rows() const { return rows_; }
  TavroButton* cancelButton() const { return dismissButton(); }
  TavroButton* applyButton() const { return mainButton(); }

 private:
  // A row of three texts in the sheet's columns, added to `into`.
  Row addRow(QLayout* into, const QString& key, const QString& now, const QString& becomes, qreal size);

  SheetTitle* title_;
  MicroLabel* count_;
  Row header_;
  QList<Row> rows_;
};

}  // namespace tavro::app
