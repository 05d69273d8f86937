// The parts of an engine's settings box.
//
//   EngineBox         on `surf` (radius 8, 1-px `rule` border), padded 14,
//                     at most 560 wide: a header of the title (micro label
//                     8.5) and, 9 beside it on its baseline, the note (sans
//                     10.5 `ink3`); 12 below, the caller's widgets, 12 apart
//   EngineFieldGrid   rows 10 apart, each a label and a control 14 apart on
//                     their first baseline
//   EngineFieldLabel  sans 11.5 `ink2`, right-aligned in a column 96 wide
//   EngineValueField  mono 11 padded 9 × 6 on `paper` (radius 6, 1-px `rule`
//                     border), as wide as offered up to 300. Editable: a
//                     line edit in `ink` with the prompt as placeholder;
//                     read-only: the value as selectable text in `ink2`,
//                     never the prompt. Tooltip: the help, if any
//   LoopbackNotice    the fixed ruled note (ochre on ochreTint, 454 wide)
//                     under the Ollama endpoint fields
//
// The field reports each edit (edited) and never writes anything itself;
// the parent decides what is stored and echoes it back with setValue(),
// which leaves the line edit alone when the text is already shown, so the
// caret survives every keystroke.
#pragma once

#include <QWidget>
#include <optional>

#include "ui/design/baseline_row.hpp"
#include "ui/design/notices.hpp"

class QLineEdit;
class QVBoxLayout;

namespace tavro::app {

class MicroLabel;

class EngineBox : public QWidget {
  Q_OBJECT

 public:
  explicit EngineBox(const QString& title = {}, const QString& note = {}, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setNote(const QString& note);
  // Adds a widget under the header (or the last widget added).
  void addWidget(QWidget* content);
  QVBoxLayout* contentLayout() const { return column_; }
  MicroLabel* titleView() const { return title_; }
  WrapText* noteView() const { return note_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
  MicroLabel* title_;
  WrapText* note_;
};

class EngineFieldLabel;
class EngineValueField;

class EngineFieldGrid : public QWidget {
  Q_OBJECT

 public:
  explicit EngineFieldGrid(QWidget* parent = nullptr);
  // A row of `label` and `control`; an EngineValueField takes the label's
  // text as its accessible name.
  void addRow(EngineFieldLabel* label, QWidget* control);
  // Shorthand: addRow(new EngineFieldLabel(text), control).
  void addRow(const QString& label, QWidget* control);
};

class EngineFieldLabel : public WrapText {
  Q_OBJECT

 public:
  static constexpr int kWidth = 96;
  explicit EngineFieldLabel(const QString& text = {}, QWidget* parent = nullptr);
};

class EngineValueField : public QWidget, public Baselined {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 300;

  explicit EngineValueField(const QString& value = {}, bool editable = true, const QString& prompt = {},
                            const std::optional<QString>& help = {}, QWidget* parent = nullptr);

  QString value() const;
  // Shows `value`; the line edit's text is replaced only when it differs.
  void setValue(const QString& value);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  void setPrompt(const QString& prompt);
  void setHelp(const std::optional<QString>& help);
  // The name a screen reader gives the line edit: this label (the row's),
  // else the help, else the prompt. Read-only text is named by its value.
  void setAccessibleLabel(const QString& label);

  QLineEdit* editor() const { return editor_; }
  WrapText* readOnlyView() const { return shown_; }
  // The text colour for the current mode: `ink` editable, `ink2` read-only.
  QColor textColour() const;

  qreal firstBaseline() const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 Q_SIGNALS:
  // Each edit the person makes, as typed.
  void edited(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int lineHeight() const;
  void restyle();
  void nameForReaders();

  bool editable_;
  std::optional<QString> label_, help_;
  QString prompt_;
  QLineEdit* editor_;
  WrapText* shown_;
};

class LoopbackNotice : public RuledNote {
  Q_OBJECT

 public:
  explicit LoopbackNotice(QWidget* parent = nullptr);
};

}  // namespace tavro::app
