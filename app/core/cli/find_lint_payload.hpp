// The answers of `tavro find` and `tavro lint`.
#pragma once

#include <algorithm>
#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/cli/field_reader.hpp"
#include "core/cli/ingest_payload.hpp"

namespace tavro::app {

struct FindResult {
  QString path;      // required
  QString relPath;   // required
  QString name;      // required
  QString category;  // required
  QString doctype;   // required
  QStringList owners;
  std::optional<QString> identifier;
  std::optional<qint64> year;  // absent, never 0, without a year
  std::optional<QString> modifier;
  QStringList tags;
  bool parsed = false;
  bool hasSidecar = false;
  bool evicted = false;
  qint64 size = 0;
  std::optional<QString> modTime;

  const QString& id() const { return path; }
  static FindResult read(FieldReader& r);
};

struct FindPayload {
  qint64 count = 0;  // every match, also beyond the limit
  bool truncated = false;
  QList<FindResult> results;
  std::optional<QString> vaultRoot;

  static FindPayload read(FieldReader& r);
};

struct LintRepair {
  std::optional<QString> moveTo;  // vault-relative
  std::optional<QString> addTag;
  std::optional<QString> removeTag;

  static LintRepair read(FieldReader& r);
};

struct LintFinding {
  QString rule;          // required
  QString severity;      // required: "error", "warning" or "info" as written
  QString path;          // required; vault-relative
  QString message;       // required
  bool fixable = false;  // required
  std::optional<LintRepair> repair;
  std::optional<QString> tag;  // the tag a tag rule's finding is about

  // rule, U+001F, path; a finding whose rule and path an earlier one of the
  // same list has gets U+001F and its number among them (2, 3, …) added, so
  // each finding is a row of its own (a document can break one rule twice,
  // with two unknown tags).
  QString id;

  static LintFinding read(FieldReader& r);
};

// A change a killed tavro left unfinished, as lint's "interrupted" names it.
struct LintInterrupted {
  QString code;   // required: "unfinished", "finish_failed", "stray_note", ...
  QString check;  // doctor's row for it
  std::optional<QString> op;        // "ingest" for a filing, "move", "rollback", ...
  std::optional<QString> manifest;
  std::optional<qint64> planned;    // the moves it had planned
  // Beside `planned`: the moves whose document stands at its destination and
  // no longer at its source.
  QList<MoveRecord> moved;
  // "elsewhere": the computer whose batch it is, which finishes it there.
  std::optional<QString> host;      // its host name
  std::optional<QString> computer;  // its tag

  bool isFiling() const { return op == u"ingest"; }
  // Another computer's batch, which nothing here finishes.
  bool isElsewhere() const { return code == u"elsewhere"; }
  bool operator==(const LintInterrupted&) const = default;
  static LintInterrupted read(FieldReader& r);
};

// What a repair run finished of such a change first ("finished").
struct LintFinished {
  QString op;        // required
  QString manifest;  // its manifest, now the moves that were made
  qint64 planned = 0;
  qint64 moved = 0;
  QStringList left;    // where the documents it had not moved still are
  QStringList staged;  // copies put aside in the staging folder

  bool isFiling() const { return op == u"ingest"; }
  bool operator==(const LintFinished&) const = default;
  static LintFinished read(FieldReader& r);
};

struct LintPayload {
  QList<LintFinding> findings;
  QMap<QString, qint64> counts;  // by severity
  qint64 fixable = 0;
  QList<LintFinding> fixed;
  QList<LintFinding> skippedFixes;
  std::optional<QString> manifest;
  // Changes a killed tavro left unfinished, in tavro's words; a plain lint
  // names them, a repair finishes them first and names none.
  QStringList pending;
  // The same as records, one each; empty from a tavro that names them only
  // in words.
  QList<LintInterrupted> interrupted;
  // What a repair run finished of them.
  QList<LintFinished> finished;

  // Read from `counts` alone, 0 when the key is missing.
  qint64 errorCount() const { return counts.value(QStringLiteral("error")); }
  qint64 warningCount() const { return counts.value(QStringLiteral("warning")); }
  qint64 infoCount() const { return counts.value(QStringLiteral("info")); }
  // The changes left unfinished on this computer; another computer's batch
  // is that computer's to finish, never one of this vault's findings here.
  qsizetype unfinishedHere() const {
    return std::ranges::count_if(interrupted, [](const LintInterrupted& c) { return !c.isElsewhere(); });
  }
  // What the Lint screen lists as this vault's: the findings, and this
  // computer's unfinished changes, each a warning as doctor rates it.
  qsizetype listed() const { return findings.size() + unfinishedHere(); }
  qint64 warningsListed() const { return warningCount() + unfinishedHere(); }

  static LintPayload read(FieldReader& r);
};

}  // namespace tavro::app
