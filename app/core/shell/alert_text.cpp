#include "core/shell/alert_text.hpp"

#include <QStringList>

#include "core/shell/model_texts.hpp"

namespace tavro::app {

AlertText AlertText::of(const QString& message) {
  const QStringList lines = message.split(u'\n');
  AlertText out;
  const bool tooMany = lines.size() > kMaxLines;
  const qsizetype shown = tooMany ? kMaxLines - 1 : lines.size();
  bool cut = tooMany;
  QStringList kept;
  for (qsizetype i = 0; i < shown; ++i) {
    QString line = lines.at(i);
    if (line.size() > kMaxLineLength) {
      qsizetype keep = kMaxLineLength - 1;
      if (line.at(keep - 1).isHighSurrogate()) --keep;
      line = line.first(keep) + QChar(0x2026);
      cut = true;
    }
    kept.append(line);
  }
  if (tooMany) {
    kept.append(model_texts::kAndMore.arg(QString::number(lines.size() - shown)));
  }
  out.summary = kept.join(u'\n');
  if (cut) out.details = message;
  return out;
}

}  // namespace tavro::app
