/*
 * Works out what the engine strip, the language chips and the confidence track show or emit, as
 * functions without state. The strip's footnote is picked by falling through from the most
 * specific case to the most general. The language functions return new lists and leave the
 * caller's unchanged.
 */
#include "core/classify/classify_controls.hpp"

#include <algorithm>
#include <cmath>

#include "core/classify/classify_texts.hpp"
#include "core/cli/command.hpp"

namespace tavro::app {

namespace texts = classify_texts;

QString EngineStripOption::tooltip() const {
  if (refusal) return *refusal;
  if (hint) return *hint;
  return label;
}

std::optional<StripFootnote> stripFootnote(const QList<EngineStripOption>& options,
                                           const std::optional<QString>& hovered) {
  if (hovered) {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const EngineStripOption& o) { return o.id == *hovered; });
    // A hovered cell that is not refused, or whose id is no longer among the options, falls
    // through to the notes that need no pointer.
    if (it != options.end() && it->isRefused()) {
      return StripFootnote{concat({it->label, texts::kRefusalSeparator, *it->refusal}), true};
    }
  }
  // The engine lit though it cannot be chosen (tavro's default, which
  // cannot run here) says why, without a pointer over it.
  const auto lit = std::find_if(options.begin(), options.end(),
                                [](const EngineStripOption& o) { return o.selected && o.isRefused(); });
  if (lit != options.end()) return StripFootnote{concat({lit->label, texts::kRefusalSeparator, *lit->refusal}), false};
  if (std::any_of(options.begin(), options.end(), [](const EngineStripOption& o) { return o.isRefused(); })) {
    return StripFootnote{texts::kGreyedEngineNote.toString(), false};
  }
  return std::nullopt;
}

std::optional<QString> hoveredAfterLeave(const std::optional<QString>& hovered, QStringView left) {
  if (hovered && *hovered == left) return std::nullopt;
  return hovered;
}

namespace {

// The tab is named separately because Unicode classes it as a control character, not as a space
// separator. No-break spaces do count; line breaks do not.
bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

QStringView trimSpaceSeparatorsAndTabs(QStringView text) {
  qsizetype from = 0, to = text.size();
  while (from < to && isSpaceOrTab(text[from])) ++from;
  while (to > from && isSpaceOrTab(text[to - 1])) --to;
  // For blank text both ends meet and the view is empty. The view points into the caller's text,
  // which must outlive it; addingLanguage therefore copies it at once.
  return text.sliced(from, to - from);
}

std::optional<QStringList> addingLanguage(const QStringList& values, QStringView entry) {
  const QString tag = trimSpaceSeparatorsAndTabs(entry).toString();
  if (tag.isEmpty() || values.contains(tag, Qt::CaseSensitive)) return std::nullopt;
  QStringList out = values;
  out.append(tag);
  return out;
}

QStringList removingLanguage(const QStringList& values, QStringView tag) {
  QStringList out;
  for (const QString& v : values) {
    if (v != tag) out.append(v);
  }
  return out;
}

double trackValue(double x) {
  double f = x / kConfidenceTrackWidth;
  // Written as a negated comparison so that NaN, which fails every ordering test, is caught along
  // with negative positions.
  if (!(f >= 0)) f = 0;
  f = std::min(f, 1.0);
  // std::round takes halves away from zero: 27.5 px (0.125) reads as 0.13.
  f = std::round(f * 100) / 100;
  // The limits apply after rounding, so the track's start gives 0.01 and its end at 220 px gives
  // 0.99.
  return std::min(std::max(f, 0.01), 0.99);
}

}  // namespace tavro::app
