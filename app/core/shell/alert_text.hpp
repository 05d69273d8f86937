// What an alert box shows of a message: a summary that fits a screen, the
// whole message behind "Show Details" when the summary is cut.
#pragma once

#include <optional>

#include <QString>

namespace tavro::app {

struct AlertText {
  QString summary;                // at most kMaxLines lines, each at most kMaxLineLength characters
  std::optional<QString> details;  // the whole message, when the summary leaves some out

  static constexpr qsizetype kMaxLines = 12;
  static constexpr qsizetype kMaxLineLength = 160;

  // The first lines of `message`; past kMaxLines, the first kMaxLines - 1
  // and "… and N more" for the N lines left out. A longer line ends in "…".
  static AlertText of(const QString& message);
};

}  // namespace tavro::app
