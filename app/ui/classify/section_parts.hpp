// Small pieces the Classification tab's sections and Settings ›
// Classification share: margin-free rows and columns, showing a child only
// when that changes anything, the explanatory note under a control, and the
// labelled rows of a "Text extraction" block.
#pragma once

#include <iterator>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/classify/classify_texts.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::section_parts {

using stacks::column;
using stacks::line;

// Leaves a widget alone when it already is as asked, so no layout is redone.
inline void setShown(QWidget* widget, bool shown) {
  if (widget->isHidden() == shown) widget->setVisible(shown);
}

// The Ollama OCR runner's choice: its three values, each named for what it
// does, in a radio group named as its row.
inline SegmentedChoice* runnerChoice() {
  auto* choice = new SegmentedChoice({}, SegmentedChoice::Size::row);
  QList<SegmentedChoice::Option> options;
  for (size_t i = 0; i < std::size(classify_texts::kRunnerOptions); ++i) {
    const QString word = classify_texts::kRunnerOptions[i].toString();
    options.append({word, word, classify_view_texts::kRunnerOptionNames[i].toString()});
  }
  choice->setOptions(options);
  choice->setAccessibleName(classify_view_texts::kRunnerLabel.toString());
  return choice;
}

// A note under a control: sans 10.5, line spacing 1.5, at most 460 wide.
inline WrapText* note(const QString& text, Tint tint) {
  auto* out = new WrapText(text, TavroFonts::sansFont(10.5), tint);
  out->setLineSpacing(1.5);
  out->setMaximumTextWidth(460);
  return out;
}

// A "Text extraction" row: the label (sans 12 `ink2`, 118 wide), 12 apart
// the control, then flexible space.
inline constexpr int kRowLabelWidth = 118, kRowGap = 12;
inline QWidget* labelledRow(const QString& label, QWidget* control) {
  auto* out = new QWidget;
  auto* layout = line(out, kRowGap);
  auto* title = new WrapText(label, TavroFonts::sansFont(12), &TavroPalette::ink2);
  title->setFixedWidth(kRowLabelWidth);
  layout->addWidget(title, 0, Qt::AlignVCenter);
  // A field takes what the row offers up to its own limit, a fixed control
  // keeps its size, and the flexible space after them takes the rest.
  const bool grows = control->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
  layout->addWidget(control, grows ? 100 : 0, Qt::AlignVCenter);
  layout->addStretch(1);
  return out;
}

}  // namespace tavro::app::section_parts
