// DoctypePicker: where a person names a doctype. A column 7 apart of:
//   - "Doctype" (micro 8.5) and, at the far end, the link "Reload" (10.5),
//     always enabled;
//   - the mono field "type or pick a name" on `paper`; Return runs nothing;
//   - by the source: the suggestion list (catalog, or the names in use
//     without categories), the reason (sans 10.5 `ochre`) when unavailable,
//     or a spinner and "Asking tavro which doctypes this vault has…" (sans
//     10.5 `ink2`) while unloaded or loading;
//   - the caveat (sans 10 `ink3`, line spacing 1.5), when there is one.
// The list sits on `paper` in a 1-px `rule` outline (radius 6), as tall as
// its rows up to 172, scrolling beyond. A row (name mono 11, the category
// sans 10 `ink3`, a 10-wide cell for "✓") is picked when the field's text is
// its name exactly: `accent` name and check on `accentTint`. Clicking a row
// puts its name in the field, and so do Down and Up in the field (the next
// or previous row, the first or last when none is picked). What was typed
// decides which rows the arrows walk (the names holding it) and brings the
// first of them into view; the list itself stays whole. The rows are no Tab
// stops.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "core/shell/app_model.hpp"

class QScrollArea;
class QVBoxLayout;

namespace tavro::app {

class MicroLabel;
class TavroButton;
class TavroField;
class WrapText;

// One suggestion of the list.
class SuggestionRow : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SuggestionRow(const DoctypeSpec& spec, QWidget* parent = nullptr);
  const DoctypeSpec& spec() const { return spec_; }
  void setPicked(bool picked);
  bool isPicked() const { return picked_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DoctypeSpec spec_;
  bool picked_ = false;
};

// A small turning arc in `ink3` while shown.
class Spinner : public QWidget {
  Q_OBJECT

 public:
  explicit Spinner(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {12, 12}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int timer_ = 0;
  int step_ = 0;
};

class DoctypePicker : public QWidget {
  Q_OBJECT

 public:
  explicit DoctypePicker(QWidget* parent = nullptr);

  // The field's text as typed.
  QString text() const;
  void setSource(const AppModel::DoctypeSource& source);

  TavroButton* reloadButton() const { return reload_; }
  TavroField* field() const { return field_; }
  // The rows of the list on show (none without a list).
  const QList<SuggestionRow*>& rows() const { return rows_; }
  QScrollArea* listArea() const { return listArea_; }
  // The part under the field that shows now: the list, the "no doctypes"
  // text, the reason or the loading row.
  QWidget* shownPart() const;
  WrapText* emptyView() const { return empty_; }
  WrapText* reasonView() const { return reason_; }
  QWidget* loadingRow() const { return loading_; }
  WrapText* caveatView() const { return caveat_; }

 Q_SIGNALS:
  // The field's text changed, by typing or by a row.
  void textChanged(const QString& text);
  void reloadRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void markPicked();
  // Picks the row `by` rows from the picked one, among the walkable ones.
  void step(int by);
  QList<qsizetype> walkable() const;
  void showFirstMatch();

  AppModel::DoctypeSource source_;
  bool shown_ = false;  // a source was shown
  // What the person typed: the arrows putting a name in the field keep it.
  QString typed_;
  bool stepping_ = false;
  TavroButton* reload_;
  TavroField* field_;
  QWidget* listFrame_;
  QScrollArea* listArea_;
  QWidget* listBody_;
  QVBoxLayout* listRows_;
  QList<SuggestionRow*> rows_;
  WrapText* empty_;
  WrapText* reason_;
  QWidget* loading_;
  WrapText* caveat_;
};

}  // namespace tavro::app
