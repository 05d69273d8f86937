// What an alert box shows of a message: a summary that fits a screen, the
// whole message behind "Show Details" when the summary is cut.
#pragma once

#include <optional>

#include <QString>

namespace tavro::app {

struct AlertText {
  QString summary;                // whole lines, at most kMaxLines of them and kMaxCharacters in all
  std::optional<QString> details;  // the whole message, when the summary leaves some out

  static constexpr qsizetype kMaxLines = 12;
  // A sentence is shown whole (the box wraps it); only a line no one reads
  // through, such as a thousand paths run together, ends in "…".
  static constexpr qsizetype kMaxLineLength = 600;
  static constexpr qsizetype kMaxCharacters = 1500;

  // The first lines of `message`; past kMaxLines or kMaxCharacters, the
  // lines that fit and "… and N more" for the N lines left out.
  static AlertText of(const QString& message);
};

}  // namespace tavro::app
