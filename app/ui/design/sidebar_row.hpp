// SidebarRow: one entry of a window's sidebar, a button whose whole rounded
// row (radius 6) takes the click: `accentTint` behind it when selected, an
// `accent` ring while focused from the keyboard. Inside, `sidePadding` from
// both sides: a 5-px dot, 9 apart the title (sans 12.5, semibold `accent`
// when selected, else regular `ink`), and at the trailing edge an optional
// note (`accent` when selected, else `ink3`) at least 4 after the title,
// centred or on the title's baseline. Padding above and below follows the
// density: 6, 9 or 14.
#pragma once

#include <optional>

#include <QAbstractButton>
#include <QFont>

namespace tavro::app {

class SidebarRow : public QAbstractButton {
  Q_OBJECT

 public:
  struct Note {
    QString text;
    QFont font;
    bool onBaseline = false;  // else centred
    bool operator==(const Note&) const = default;
  };

  // The title is not the button's text, where "&" would mark a shortcut.
  SidebarRow(const QString& title, qreal sidePadding, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  const std::optional<Note>& note() const { return note_; }
  void setNote(const std::optional<Note>& note);
  // The dot's colour in this row's palette.
  virtual QColor dotColour() const = 0;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont titleFont() const;

  QString title_;
  qreal sidePadding_;
  bool selected_ = false;
  std::optional<Note> note_;
  bool keyboardFocus_ = false;  // the ring shows only for focus by keyboard
};

}  // namespace tavro::app
