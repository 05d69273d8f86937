// TagField: a list of short texts as removable chips that wrap like text
// (FlowLayout, 5 apart both ways), ending in a dashed "+ add" chip that
// turns into a 96-px add field. It shows the items it is given and reports
// each add and removal as the complete new list through `onChange`; it never
// changes its items itself. The caller writes the list and gives the field
// the new items, which it shows by adding and removing only the chips that
// differ, so the add field keeps its focus and text.
//
//   chip        mono 10.5 `ink` and a "×" (mono 10, `ink3`, `ink` while the
//               chip is hovered) 5 apart, padded 8 × 3 on a radius-4 `sunk`
//               fill (`rule2` while hovered); only the "×" takes clicks
//   add chip    "+ add" in mono 10.5 `ink3`, padded 8 × 3, dashed `rule`
//               border; its tooltip is the prompt
//   add field   mono 10.5 `ink`, placeholder "tag", padded 8 × 3, dashed
//               border in `accent`, `ochre` while its text is a duplicate,
//               with "already in the list" (sans 10 `ochre`) 5 below the row
//
// Return adds the trimmed text and keeps the field open, empty and focused;
// Return on an empty or listed text closes it, as Escape does. Focus that
// moves elsewhere leaves it open with its text. Duplicates: see taglist in
// core/configedit/section_edits.hpp. Chips are told apart by their text and,
// for a text listed more than once, by its occurrence.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "ui/design/baseline_row.hpp"

namespace tavro::app {

class WrapText;

class RemovableChip : public QWidget {
  Q_OBJECT

 public:
  RemovableChip(const QString& text, std::function<void()> remove, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  bool isHovering() const { return hovering_; }
  QColor fillColour() const;
  // The "×".
  QAbstractButton* removeButton() const { return remove_; }
  // The text's first baseline from the chip's top.
  qreal firstBaseline() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString text_;
  QAbstractButton* remove_;
  bool hovering_ = false;
};

class TagField : public QWidget, public Baselined {
  Q_OBJECT

 public:
  using OnChange = std::function<void(const QStringList&)>;

  TagField(const QStringList& items, const QString& prompt, OnChange onChange,
           QWidget* parent = nullptr);

  const QStringList& items() const { return items_; }
  // Shows `items`, keeping the chips of entries still listed.
  void setItems(const QStringList& items);
  // Names the add chip and the add field after the list they add to, so a
  // screen reader tells one field's from another's.
  void setListName(const QString& name);

  // The add field stands in place of the add chip.
  bool isAdding() const { return adding_; }
  // The add field's text, trimmed, is already listed.
  bool isDuplicate() const { return duplicate_; }
  // The add field's border colour.
  QColor addFieldBorder() const;

  QList<RemovableChip*> chips() const { return chips_; }
  QAbstractButton* addChip() const { return addChip_; }
  QLineEdit* addField() const { return addField_; }
  WrapText* duplicateNotice() const { return notice_; }
  QWidget* flow() const { return flow_; }

  qreal firstBaseline() const override;

 private:
  void open();
  void close();
  void add();
  void remove(const QString& entry);
  void refreshDuplicate();
  // The flow's items in order: chips, add chip, add field.
  void relayout();

  QStringList items_;
  OnChange onChange_;
  QList<RemovableChip*> chips_;
  QWidget* flow_;
  QAbstractButton* addChip_;
  QLineEdit* addField_;
  WrapText* notice_;
  bool adding_ = false;
  bool duplicate_ = false;
};

}  // namespace tavro::app
