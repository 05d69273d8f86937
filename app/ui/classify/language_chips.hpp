// LanguageChips: the editable list of vision languages, as removable chips
// followed by one entry field, wrapping 5 apart in a line and 6 between
// lines.
//
//   chip   the tag (mono 10.5 `ink`) and "×" (mono 10.5 `ink3`) 5 apart,
//          padded 8 × 3 on `sunk` (radius 4); a press reports the list
//          without every entry equal to the tag
//   entry  a mono TavroField 92 wide with the placeholder "+ add"; Return
//          reports the list with the trimmed tag added and empties the
//          field, unless the tag is empty or listed already (addingLanguage
//          in core): then nothing is reported and the text stays
//
// It never changes its list itself: the parent answers `changed` with
// setValues(), which updates the chips in place and keeps the entry field
// (its text, focus and caret).
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace tavro::app {

class FlowLayout;
class TavroField;

class LanguageChips : public QWidget {
  Q_OBJECT

 public:
  explicit LanguageChips(const QStringList& values = {}, QWidget* parent = nullptr);

  const QStringList& values() const { return values_; }
  void setValues(const QStringList& values);

  // One chip per value, in order; each is a button named by its tag.
  QList<QAbstractButton*> chips() const { return chips_; }
  TavroField* entryField() const { return entry_; }

 Q_SIGNALS:
  // The whole new list, after a chip was pressed or a tag was entered.
  void changed(const QStringList& values);

 private:
  void remove(const QString& tag);
  void submit();

  QStringList values_;
  FlowLayout* flow_;
  QList<QAbstractButton*> chips_;
  TavroField* entry_;
};

}  // namespace tavro::app
