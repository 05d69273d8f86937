#include "core/vaults/vault_file_mistake.hpp"

#include <QRegularExpression>

#include "core/vaults/vaults_texts.hpp"

namespace tavro::app {

namespace texts = vaults_texts;

std::optional<VaultFileMistake> VaultFileMistake::of(const QString& message) {
  // tavro names the file it read before what it found wrong in it; a file
  // it could not find or open is named otherwise ("no vault.yaml found at
  // …", "open …: …").
  static const QString kName = QStringLiteral("/vault.yaml: ");
  const QString first = message.section(u'\n', 0, 0);
  const qsizetype at = first.indexOf(kName);
  if (!first.startsWith(u'/') || at < 0) return std::nullopt;
  VaultFileMistake mistake;
  mistake.file = first.left(at + kName.size() - 2);
  mistake.detail = first.mid(at + kName.size());
  if (mistake.detail.isEmpty()) return std::nullopt;
  static const QRegularExpression kLine(QStringLiteral("\\byaml: line ([0-9]{1,9}):"));
  if (const QRegularExpressionMatch found = kLine.match(mistake.detail); found.hasMatch()) {
    mistake.line = found.captured(1).toInt();
  }
  return mistake;
}

QString VaultFileMistake::headline() const {
  return line ? texts::kMistakeAtLine.toString().arg(*line) : texts::kMistake.toString();
}

QString VaultFileMistake::remedy() const {
  return texts::kMistakeRemedy.toString().arg(line ? texts::kMistakeLine.toString().arg(*line)
                                                   : texts::kMistakeIt.toString());
}

}  // namespace tavro::app
