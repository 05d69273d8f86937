/*
 * Walks a message's lines once, shortening each overlong line before checking it against the room
 * left, and hands over the untouched message as details if anything was cut.
 */
#include "core/shell/alert_text.hpp"

#include <QStringList>

#include "core/shell/model_texts.hpp"

namespace tavro::app {

AlertText AlertText::of(const QString& message) {
  const QStringList lines = message.split(u'\n');
  AlertText out;
  bool cut = false;
  qsizetype characters = 0;
  QStringList kept;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines.at(i);
    if (line.size() > kMaxLineLength) {
      qsizetype keep = kMaxLineLength - 1;
      // Cutting between the two halves of a surrogate pair would leave a broken character, so the
      // whole pair goes.
      if (line.at(keep - 1).isHighSurrogate()) --keep;
      line = line.first(keep) + QChar(0x2026);
      cut = true;
    }
    // Twelve short lines all fit; of thirteen, eleven are kept and the twelfth row counts the
    // other 2.
    const bool last = i == lines.size() - 1;
    // Room is kept for the "and N more" line unless this is the last one.
    const bool fits = kept.size() < (last ? kMaxLines : kMaxLines - 1) &&
                      (kept.isEmpty() || characters + line.size() <= kMaxCharacters);
    if (!fits) {
      kept.append(model_texts::kAndMore.arg(QString::number(lines.size() - i)));
      cut = true;
      break;
    }
    characters += line.size();
    kept.append(line);
  }
  out.summary = kept.join(u'\n');
  if (cut) out.details = message;
  return out;
}

}  // namespace tavro::app
