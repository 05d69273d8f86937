// What a person states about documents the program declined to classify:
// carried into both ingest runs as the --set-* flags.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace tavro::app {

// A plain value. The constructors trim (white space and line breaks at both
// ends); fields assigned later are stored as given.
struct HumanClassification {
  QString doctype;                    // never trimmed, may be empty
  QStringList owners;                 // in the person's order
  std::optional<QString> identifier;  // absent when blank
  std::optional<QString> year;        // as typed; the program checks it

  HumanClassification() = default;
  // Owners are trimmed and blank ones dropped; a blank identifier or year
  // becomes absent. The doctype is kept as given.
  HumanClassification(QString doctype, const QStringList& owners,
                      const std::optional<QString>& identifier, const std::optional<QString>& year);
  // One owner or none, otherwise as above.
  HumanClassification(QString doctype, const std::optional<QString>& owner,
                      const std::optional<QString>& identifier, const std::optional<QString>& year);

  // "--set-doctype" and the doctype (also when empty), "--set-owner" and each
  // owner, then "--set-identifier" and "--set-year" when present.
  QStringList arguments() const;

  // The filing command line for these paths as people read it: "tavro
  // ingest", the flags, the paths, every word quoted the CLI's way.
  QString commandPreview(const QStringList& paths) const;

  bool operator==(const HumanClassification&) const = default;
};

}  // namespace tavro::app
