// The answer of `tavro ingest`: proposals with their reasons, what was filed,
// and guidance for the documents that were skipped.
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/cli/field_reader.hpp"

namespace tavro::app {

// Why one part of a proposal was chosen. Every key is required.
struct Reason {
  QString value;
  QString source;  // where the value came from, as the program names it
  QString detail;

  // `source` alone does not make a reason worth showing.
  bool isEmpty() const { return value.isEmpty() && detail.isEmpty(); }

  static Reason read(FieldReader& r);
};

struct Rationale {
  Reason doctype;
  QList<Reason> owners;
  Reason year;
  Reason identifier;
  // Why the destination carries a modifier: its conventional name holds
  // another document. None when the name was kept.
  std::optional<Reason> destination;

  // The reasons worth showing: doctype, each owner, year, identifier,
  // destination.
  QList<Reason> lines() const;
  static Rationale empty() { return {}; }

  static Rationale read(FieldReader& r);
};

// A field the model proposed that was not recorded. Every key is required.
struct DroppedField {
  QString field;
  QString value;
  QString reason;

  const QString& id() const { return field; }
  static DroppedField read(FieldReader& r);
};

// A proposed or existing tag that is not applied. Every key is required.
struct DroppedTag {
  QString tag;
  QString reason;

  const QString& id() const { return tag; }
  static DroppedTag read(FieldReader& r);
};

// Cause and next step for one skipped source. Every key is required.
struct Guidance {
  QString source;
  QString cause;
  QString nextStep;

  const QString& id() const { return source; }
  static Guidance read(FieldReader& r);
};

// One relocation, both paths absolute. Shared with the move answer.
struct MoveRecord {
  QString from;
  QString to;

  // from, U+001F, to.
  QString id() const;
  bool operator==(const MoveRecord&) const = default;
  static MoveRecord read(FieldReader& r);
};

// The skip reason of a document that a filing passed over because it is no
// longer the file that was analysed.
inline constexpr QStringView kChangedSinceAnalysed = u"changed since it was analysed; run ingest again";
// The skip reasons of a document a filing found gone from where it was:
// before it began, and while it ran.
inline constexpr QStringView kNoLongerThere =
    u"no longer there: another run may have filed it, or it was moved or deleted";
inline constexpr QStringView kGoneSinceAnalysed = u"gone since it was analysed; run ingest again";

struct Proposal {
  static constexpr QStringView unclassified = u"unclassified";

  qint64 index = 0;  // required; from 1 in its run
  QString source;    // required; absolute
  QString sourceSHA;
  qint64 size = 0;
  QString doctype;
  QString category;
  double confidence = 0;
  QString classifier;
  QString ocrEngine;
  QMap<QString, QString> fields;
  QList<DroppedField> droppedFields;
  QStringList owners;
  std::optional<qint64> year;
  std::optional<QString> identifier;
  std::optional<QString> dest;
  QStringList tagsBefore;
  QStringList tags;
  QStringList tagsAfter;
  QList<DroppedTag> droppedTags;
  Rationale why;
  bool skip = false;
  std::optional<QString> skipReason;
  QStringList warnings;

  qint64 id() const { return index; }
  // Case matters: "Unclassified" is a doctype like any other.
  bool isUnclassified() const { return doctype == unclassified; }
  // The confidence as a whole percentage, "87%", rounded as printf rounds.
  QString confidencePercent() const;
  // The last component of the source, a trailing "/" ignored.
  QString sourceName() const;
  // The last component of the destination; empty without one.
  QString destName() const;

  static Proposal read(FieldReader& r);
};

// One proposal of a list, held by its place in that list. The list is
// implicitly shared, so the rows and bands that show a batch cost a
// reference each, not a copy of the proposal; and the list a row holds stays
// as it was while the batch moves on, until the row is built anew.
class ProposalRef {
 public:
  ProposalRef(const QList<Proposal>& list, qsizetype position) : list_(list), position_(position) {}

  const Proposal& operator*() const { return list_.at(position_); }
  const Proposal* operator->() const { return &list_.at(position_); }

 private:
  QList<Proposal> list_;
  qsizetype position_;
};

struct IngestPayload {
  QList<Proposal> proposals;  // the app may drop entries of a source that left the batch
  QList<qint64> selected;
  bool executed = false;
  QList<MoveRecord> filed;
  QStringList sidecars;
  std::optional<QString> manifest;
  QStringList reindexed;
  QList<Guidance> guidance;  // like proposals
  // A filing that stopped part-way once it had moved something: why, as
  // tavro's code ("canceled", "deadline_exceeded", "failed"), and its
  // sentence. None for one that ran to its end.
  struct Stop {
    QString code;
    QString message;
    bool operator==(const Stop&) const = default;
  };
  std::optional<Stop> stopped;

  // The first guidance for the proposal's source.
  std::optional<Guidance> guidanceFor(const Proposal& proposal) const;

  static IngestPayload read(FieldReader& r);
};

}  // namespace tavro::app
