/*
 * Decodes the JSON answer of an ingest run into plain values and derives a few display texts from
 * them. IngestPayload::read handles the top object and asks the reader for lists of the nested
 * types, whose own read functions name the keys of one entry. A read returns a value even when
 * something did not fit, because the failure is kept in the reader. A caller therefore has to
 * check failed() on that reader before it uses the payload, as the filing code does.
 */
#include "core/cli/ingest_payload.hpp"

#include <array>
#include <charconv>

namespace tavro::app {

namespace {

// "/a/b/" gives "b", and a name without any slash comes back whole, since lastIndexOf then returns
// -1 and the slice starts at 0. The size check in the loop keeps one slash, so "/" and "//" both
// give "/" instead of an empty name.
QString lastComponent(const QString& path) {
  QStringView p(path);
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  if (p == u"/") return p.toString();
  return p.sliced(p.lastIndexOf(u'/') + 1).toString();
}

}  // namespace

Reason Reason::read(FieldReader& r) {
  // Designated initializers must follow the order in which the members are declared, so a
  // reordered struct needs its read reordered too. This holds for each read below.
  return {.value = r.required<QString>(u"value"),
          .source = r.required<QString>(u"source"),
          .detail = r.required<QString>(u"detail")};
}

QList<Reason> Rationale::lines() const {
  QList<Reason> out;
  if (!doctype.isEmpty()) out.append(doctype);
  for (const Reason& owner : owners) {
    if (!owner.isEmpty()) out.append(owner);
  }
  if (!year.isEmpty()) out.append(year);
  if (!identifier.isEmpty()) out.append(identifier);
  // Two cases are left out here: no destination reason at all, and one that has only a source,
  // which isEmpty() counts as empty.
  if (destination && !destination->isEmpty()) out.append(*destination);
  return out;
}

Rationale Rationale::read(FieldReader& r) {
  return {.doctype = r.value<Reason>(u"doctype"),
          .owners = r.value<QList<Reason>>(u"owners"),
          .year = r.value<Reason>(u"year"),
          .identifier = r.value<Reason>(u"identifier"),
          .destination = r.optional<Reason>(u"destination")};
}

DroppedField DroppedField::read(FieldReader& r) {
  return {.field = r.required<QString>(u"field"),
          .value = r.required<QString>(u"value"),
          .reason = r.required<QString>(u"reason")};
}

DroppedTag DroppedTag::read(FieldReader& r) {
  return {.tag = r.required<QString>(u"tag"), .reason = r.required<QString>(u"reason")};
}

Guidance Guidance::read(FieldReader& r) {
  return {.source = r.required<QString>(u"source"),
          .cause = r.required<QString>(u"cause"),
          .nextStep = r.required<QString>(u"next_step")};
}

// The separator keeps pairs apart that plain joining would merge: "a" with "bc" and "ab" with "c"
// would otherwise share one id.
QString MoveRecord::id() const { return from + kIdentitySeparator + to; }

MoveRecord MoveRecord::read(FieldReader& r) {
  return {.from = r.required<QString>(u"from"), .to = r.required<QString>(u"to")};
}

QString Proposal::confidencePercent() const {
  // Fixed notation with no decimals prints no separator, so this matches
  // "%.0f%%" in the C locale; to_chars also rounds exact halves to even.
  std::array<char, 400> digits{};
  // The confidence is a fraction: 0.87 gives "87%". Exact halves go to the even neighbour, so
  // 0.125 becomes 12.5 and then "12%", while 0.875 becomes 87.5 and then "88%". Nothing clamps the
  // value, so 1.5 prints as "150%".
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                          confidence * 100, std::chars_format::fixed, 0);
  // The largest finite double has 309 digits before the point, so the buffer has room for it and a
  // sign.
  if (error != std::errc()) return QStringLiteral("%");
  // to_chars writes no terminating NUL, so the length has to come from the end pointer.
  return QString::fromLatin1(digits.data(), end - digits.data()) + u'%';
}

QString Proposal::sourceName() const { return lastComponent(source); }

QString Proposal::destName() const {
  if (!dest || dest->isEmpty()) return {};
  return lastComponent(*dest);
}

Proposal Proposal::read(FieldReader& r) {
  // Only the index and the source are required. An empty sourceSHA matters later: reviewedDigests
  // passes over such a proposal, and its file is then filed without an expected digest.
  return {.index = r.required<qint64>(u"index"),
          .source = r.required<QString>(u"source"),
          .sourceSHA = r.value<QString>(u"source_sha256"),
          .size = r.value<qint64>(u"size"),
          .doctype = r.value<QString>(u"doctype"),
          .category = r.value<QString>(u"category"),
          .confidence = r.value<double>(u"confidence"),
          .classifier = r.value<QString>(u"classifier"),
          .ocrEngine = r.value<QString>(u"ocr_engine"),
          .fields = r.value<QMap<QString, QString>>(u"fields"),
          .droppedFields = r.value<QList<DroppedField>>(u"dropped_fields"),
          .owners = r.value<QStringList>(u"owners"),
          .year = r.optional<qint64>(u"year"),
          .identifier = r.optional<QString>(u"identifier"),
          .dest = r.optional<QString>(u"dest"),
          .tagsBefore = r.value<QStringList>(u"tags_before"),
          .tags = r.value<QStringList>(u"tags"),
          .tagsAfter = r.value<QStringList>(u"tags_after"),
          .droppedTags = r.value<QList<DroppedTag>>(u"dropped_tags"),
          .why = r.value<Rationale>(u"why"),
          .skip = r.value<bool>(u"skip"),
          .skipReason = r.optional<QString>(u"skip_reason"),
          .warnings = r.value<QStringList>(u"warnings")};
}

std::optional<Guidance> IngestPayload::guidanceFor(const Proposal& proposal) const {
  for (const Guidance& g : guidance) {
    // The paths are compared as exact text, and the caller gets a copy that does not depend on
    // this payload's lifetime.
    if (g.source == proposal.source) return g;
  }
  return std::nullopt;
}

IngestPayload IngestPayload::read(FieldReader& r) {
  IngestPayload out{.proposals = r.value<QList<Proposal>>(u"proposals"),
                    .selected = r.value<QList<qint64>>(u"selected"),
                    .executed = r.value<bool>(u"executed"),
                    .filed = r.value<QList<MoveRecord>>(u"filed"),
                    .sidecars = r.value<QStringList>(u"sidecars"),
                    .manifest = r.optional<QString>(u"manifest"),
                    .reindexed = r.value<QStringList>(u"reindexed"),
                    .guidance = r.value<QList<Guidance>>(u"guidance")};
  // The envelope's message stands beside the payload only when the batch
  // stopped part-way.
  if (const std::optional<QString> message = r.optional<QString>(u"message")) {
    // The message alone decides whether the batch counts as stopped; the code is read only once a
    // message is there.
    out.stopped = Stop{r.value<QString>(u"stopped"), *message};
  }
  return out;
}

}  // namespace tavro::app
