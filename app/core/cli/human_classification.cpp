/*
 * Cleans a stated classification once, on construction, and turns it into the flag words that the
 * ingest command lines and the preview share.
 */
#include "core/cli/human_classification.hpp"

#include "core/cli/command.hpp"

namespace tavro::app {

namespace {

// QString::trimmed removes exactly the Unicode white space and line breaks.
std::optional<QString> unlessBlank(const std::optional<QString>& text) {
  // Text of white space alone counts as no text, so a value built by these constructors never
  // yields "--set-year" followed by an empty word.
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

HumanClassification::HumanClassification(QString doctype, const QStringList& owners,
                                         const std::optional<QString>& identifier,
                                         const std::optional<QString>& year)
    : doctype(std::move(doctype)), identifier(unlessBlank(identifier)), year(unlessBlank(year)) {
  for (const QString& owner : owners) {
    QString trimmed = owner.trimmed();
    // The parameter hides the member, hence this->. Repeated owners stay: "Ann" and " Ann " give
    // two entries.
    if (!trimmed.isEmpty()) this->owners.append(std::move(trimmed));
  }
}

HumanClassification::HumanClassification(QString doctype, const std::optional<QString>& owner,
                                         const std::optional<QString>& identifier,
                                         const std::optional<QString>& year)
    : HumanClassification(std::move(doctype), owner ? QStringList{*owner} : QStringList(),
                          identifier, year) {}

QStringList HumanClassification::arguments() const {
  // Flag and value are separate words, so a value with spaces needs no quoting here. Doctype
  // "invoice" with owners A and B gives --set-doctype invoice --set-owner A --set-owner B.
  QStringList out{QStringLiteral("--set-doctype"), doctype};
  for (const QString& owner : owners) out << QStringLiteral("--set-owner") << owner;
  if (identifier) out << QStringLiteral("--set-identifier") << *identifier;
  if (year) out << QStringLiteral("--set-year") << *year;
  return out;
}

QString HumanClassification::commandPreview(const QStringList& paths) const {
  return displayCommand(QStringList{QStringLiteral("ingest")} + arguments() + paths, 0);
}

}  // namespace tavro::app
