// The decisions behind the small classification controls that the vault's
// Classification tab and Settings › Classification share: which footnote the
// engine strip shows, how the language chips add and remove a tag, and which
// value a point on the confidence track stands for. The widgets
// (ui/classify/classify_controls.hpp) only read these.
//
//   const auto note = stripFootnote(options, hovered);   // none: no footnote
//   if (auto next = addingLanguage(values, entry)) emit changed(*next);
//   emit changed(trackValue(event->position().x()));
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tavro::app {

// One cell of the engine strip. The parent decides every field; a refused
// option (one with a refusal, even an empty one) is greyed and cannot be
// chosen.
struct EngineStripOption {
  QString id;  // unique within a strip
  QString label;
  bool selected = false;
  std::optional<QString> refusal;  // why it cannot be chosen, for the person
  std::optional<QString> hint;     // the tooltip of an option that is not refused
  std::function<void()> choose;    // run by a press on a cell that is not refused

  bool isRefused() const { return refusal.has_value(); }
  // The refusal, else the hint, else the label.
  QString tooltip() const;
};

// The strip's footnote and whether it warns (ochre) or explains (ink3).
struct StripFootnote {
  QString text;
  bool warning = false;
  bool operator==(const StripFootnote&) const = default;
};

// The footnote for these options with the pointer over `hovered`: the
// hovered option's "label — refusal" when it is refused; else the same of a
// selected option that is refused (tavro's default engine, which cannot run
// here), not as a warning; else, while any option is refused, the general
// note on greyed engines; else none.
std::optional<StripFootnote> stripFootnote(const QList<EngineStripOption>& options,
                                           const std::optional<QString>& hovered);

// What `hovered` becomes when the pointer leaves the cell `left`: none only
// while it still names that cell (the next cell's enter may have come first).
std::optional<QString> hoveredAfterLeave(const std::optional<QString>& hovered, QStringView left);

// The text without Unicode space separators and tabs at either end; line
// breaks and everything else stay.
QStringView trimSpaceSeparatorsAndTabs(QStringView text);

// The list with the typed tag added: `entry` trimmed of space separators and
// tabs, appended to `values`. None when nothing is left or the tag is
// listed already (case-sensitively): the field then keeps its text.
std::optional<QStringList> addingLanguage(const QStringList& values, QStringView entry);
// `values` without every entry equal to `tag` (case-sensitively), the others
// in their order.
QStringList removingLanguage(const QStringList& values, QStringView tag);

// The confidence track's length in pixels.
inline constexpr double kConfidenceTrackWidth = 220;

// The minimum confidence a press or drag at `x` (pixels from the track's
// leading edge) stands for: x / 220 held to 0…1 (NaN reads as 0), rounded to
// hundredths (halves away from zero), then held to 0.01…0.99.
double trackValue(double x);

}  // namespace tavro::app
