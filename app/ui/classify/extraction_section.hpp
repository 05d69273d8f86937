// The Classification tab's sections below the engine: the minimum-confidence
// control, the "Text extraction" block and the time-limits well. Each shows
// the values it is given (setStored / setState) and reports what the person
// does through its signals; it never writes the draft itself, and updates its
// children in place, so fields keep their text, caret and focus.
//
//   ConfidenceControl  the 220-px track, the stored text (mono 11, 40 wide:
//                      `ink2`, or "unset" in `ink3`), "−" and "+"
//                      (secondary) 12 apart, then "Unset" (link 11 `ink3`,
//                      only while the key is there) on the same line when it
//                      fits, else on a line of its own 6 below; 6 below, the
//                      note (sans 10.5 `ink3`, line spacing 1.5, ≤ 460 wide)
//   ExtractionBlock    a ruled SettingsBlock "Text extraction" scoped to the
//                      key `ocr`: rows (label sans 12 `ink2` 118 wide, 12 to
//                      the control) for the runner and, when shown, the OCR
//                      model; doctor's runner verdict and the notes inset 130;
//                      rows 6, 9 or 14 apart by density
//   TimeoutsWell       a WellBlock: "Timeouts, for reference", the limits
//                      doctor reports for the draft's engine (or why there are
//                      none), and two closing notes
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "core/classify/classification_tab.hpp"
#include "ui/design/notices.hpp"
#include "ui/classify/section_parts.hpp"
#include "ui/design/settings_blocks.hpp"

class QHBoxLayout;
class QVBoxLayout;

namespace tavro::app {

class ConfidenceTrack;
class EngineValueField;
class LanguageChips;
class MicroLabel;
class SegmentedChoice;
class StatusDot;
class TavroButton;
class WrapText;

// The Theme palette role for a readiness tint.
Tint::Role roleOf(ReadinessTint tint);

class ConfidenceControl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSpacing = 12, kWrapSpacing = 6, kLabelWidth = 40;

  explicit ConfidenceControl(QWidget* parent = nullptr);

  // The draft's classify.min_confidence as written; none when absent.
  void setStored(const std::optional<QString>& stored);

  ConfidenceTrack* track() const { return track_; }
  WrapText* valueLabel() const { return label_; }
  TavroButton* minusButton() const { return minus_; }
  TavroButton* plusButton() const { return plus_; }
  TavroButton* unsetButton() const { return unset_; }
  WrapText* noteView() const { return note_; }
  // "Unset" stands on a line of its own (the width does not hold one line).
  bool isWrapped() const;
  // The value label's baseline from the top, for the grid's label beside it.
  qreal firstBaseline() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 Q_SIGNALS:
  // A press of "−" (-0.05) or "+" (+0.05).
  void stepped(double change);
  // A value the track reports.
  void trackMoved(double value);
  void unsetPressed();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The frames of the children for `width`; returns the height used.
  int place(int width, bool apply) const;
  // The line's width without and with "Unset".
  int lineWidth(bool withUnset) const;
  int lineHeight() const;

  ConfidenceTrack* track_;
  WrapText* label_;
  TavroButton* minus_;
  TavroButton* plus_;
  TavroButton* unset_;
  WrapText* note_;
};

class ExtractionBlock : public SettingsBlock {
  Q_OBJECT

 public:
  static constexpr int kLabelWidth = section_parts::kRowLabelWidth, kRowSpacing = section_parts::kRowGap,
                       kInset = 130, kNoteWidth = 460;

  struct State {
    std::optional<QString> runner;      // ocr.ollama.enabled
    std::optional<QString> model;       // ocr.ollama.model
    std::optional<QStringList> languages;
    bool languagesEditable = true;
    std::optional<RunnerVerdict> verdict;
  };

  explicit ExtractionBlock(QWidget* parent = nullptr);
  void setState(const State& state);

  SegmentedChoice* runnerChoice() const { return runner_; }
  QWidget* verdictView() const { return verdict_; }
  StatusDot* verdictDot() const { return verdictDot_; }
  WrapText* verdictDetail() const { return verdictDetail_; }
  WrapText* verdictSource() const { return verdictSource_; }
  QWidget* ocrModelRow() const { return modelRow_; }
  EngineValueField* ocrModelField() const { return model_; }
  WrapText* ocrModelNote() const { return modelNote_; }
  LanguageChips* languageChips() const { return chips_; }
  WrapText* languagesRefusal() const { return refusal_; }

 Q_SIGNALS:
  void runnerChosen(const QString& word);
  void ocrModelEdited(const QString& text);
  void languagesChanged(const QStringList& languages);

 protected:
  bool event(QEvent* event) override;

 private:
  // A labelled row of the block around `control`.
  QWidget* row(const QString& label, QWidget* control);
  // A note inset under the controls.
  QWidget* note(WrapText* text);
  void followDensity();

  QVBoxLayout* rows_;
  SegmentedChoice* runner_;
  QWidget* verdict_;
  StatusDot* verdictDot_;
  WrapText* verdictDetail_;
  WrapText* verdictSource_;
  QWidget* modelRow_;
  EngineValueField* model_;
  QWidget* modelNoteRow_;
  WrapText* modelNote_;
  LanguageChips* chips_;
  WrapText* refusal_;
};

class TimeoutsWell : public WellBlock {
  Q_OBJECT

 public:
  explicit TimeoutsWell(QWidget* parent = nullptr);
  // The rows; `message` is shown only while there are none.
  void setState(const QList<TimeoutRow>& rows, const QString& message);

  WrapText* messageView() const { return message_; }
  // Label and value of each row shown, in order.
  QList<QPair<WrapText*, WrapText*>> rowViews() const;

 private:
  struct Row {
    QWidget* row;
    WrapText* label;
    WrapText* value;
  };

  WrapText* message_;
  QVBoxLayout* rowsLayout_;
  QList<Row> rows_;
};

}  // namespace tavro::app
