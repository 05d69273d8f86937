/*
 * Maps the answers to find and lint onto their records, key by key, through FieldReader. Nested
 * lists are read by the element type's own read, and a failure in one element fails the whole
 * payload. Lint findings take one more step: each gets an identity from its rule and path, and
 * readFindings then makes the identities distinct within their list.
 */
#include "core/cli/find_lint_payload.hpp"

#include <QHash>

namespace tavro::app {

namespace {

// Goes through the list in order, so the first finding keeps its plain identity and the numbers
// depend on report order. Three findings with the same rule and path end up with no suffix, 2 and
// 3.
void numberRepeatedIdentities(QList<LintFinding>& findings) {
  QHash<QString, qsizetype> seen;
  for (LintFinding& f : findings) {
    // Counted under the plain identity, before the suffix is added; a new key starts at 0, so the
    // first finding gets 1.
    const qsizetype n = ++seen[f.id];
    if (n > 1) f.id += kIdentitySeparator + QString::number(n);
  }
}

// Numbers each list on its own, so the same identity can occur in both the findings and the fixed
// ones. When the read fails the list is empty and nothing is numbered.
QList<LintFinding> readFindings(FieldReader& r, QStringView key) {
  QList<LintFinding> out = r.value<QList<LintFinding>>(key);
  numberRepeatedIdentities(out);
  return out;
}

}  // namespace

FindResult FindResult::read(FieldReader& r) {
  return {.path = r.required<QString>(u"path"),
          .relPath = r.required<QString>(u"rel_path"),
          .name = r.required<QString>(u"name"),
          .category = r.required<QString>(u"category"),
          .doctype = r.required<QString>(u"doctype"),
          .owners = r.value<QStringList>(u"owners"),
          .identifier = r.optional<QString>(u"identifier"),
          .year = r.optional<qint64>(u"year"),
          .modifier = r.optional<QString>(u"modifier"),
          .tags = r.value<QStringList>(u"tags"),
          .parsed = r.value<bool>(u"parsed"),
          .hasSidecar = r.value<bool>(u"has_sidecar"),
          .evicted = r.value<bool>(u"evicted"),
          .size = r.value<qint64>(u"size"),
          .modTime = r.optional<QString>(u"mod_time")};
}

FindPayload FindPayload::read(FieldReader& r) {
  return {.count = r.value<qint64>(u"count"),
          .truncated = r.value<bool>(u"truncated"),
          .results = r.value<QList<FindResult>>(u"results"),
          .vaultRoot = r.optional<QString>(u"vault_root")};
}

LintRepair LintRepair::read(FieldReader& r) {
  return {.moveTo = r.optional<QString>(u"move_to"),
          .addTag = r.optional<QString>(u"add_tag"),
          .removeTag = r.optional<QString>(u"remove_tag")};
}

LintFinding LintFinding::read(FieldReader& r) {
  LintFinding f{.rule = r.required<QString>(u"rule"),
                .severity = r.required<QString>(u"severity"),
                .path = r.required<QString>(u"path"),
                .message = r.required<QString>(u"message"),
                .fixable = r.required<bool>(u"fixable"),
                .repair = r.optional<LintRepair>(u"repair"),
                .tag = r.optional<QString>(u"tag")};
  // Set after the other fields because it is built from two of them. It may still repeat until
  // readFindings has seen the whole list.
  f.id = f.rule + kIdentitySeparator + f.path;
  return f;
}

// Here "moved" is a list of records and an absent "planned" stays absent; in LintFinished both are
// plain counts that fall back to 0.
LintInterrupted LintInterrupted::read(FieldReader& r) {
  return {.code = r.required<QString>(u"code"),
          .check = r.value<QString>(u"check"),
          .op = r.optional<QString>(u"op"),
          .manifest = r.optional<QString>(u"manifest"),
          .planned = r.optional<qint64>(u"planned"),
          .moved = r.value<QList<MoveRecord>>(u"moved"),
          .host = r.optional<QString>(u"host"),
          .computer = r.optional<QString>(u"computer")};
}

LintFinished LintFinished::read(FieldReader& r) {
  return {.op = r.required<QString>(u"op"),
          .manifest = r.value<QString>(u"manifest"),
          .planned = r.value<qint64>(u"planned"),
          .moved = r.value<qint64>(u"moved"),
          .left = r.value<QStringList>(u"left"),
          .staged = r.value<QStringList>(u"staged")};
}

// The fields are read in the order written, so when several keys are wrong the failure names the
// first of them here. The three lists of findings must go through readFindings, or repeated
// identities would stay equal.
LintPayload LintPayload::read(FieldReader& r) {
  return {.findings = readFindings(r, u"findings"),
          .counts = r.value<QMap<QString, qint64>>(u"counts"),
          .fixable = r.value<qint64>(u"fixable"),
          .fixed = readFindings(r, u"fixed"),
          .skippedFixes = readFindings(r, u"skipped_fixes"),
          .manifest = r.optional<QString>(u"manifest"),
          .pending = r.value<QStringList>(u"pending"),
          .interrupted = r.value<QList<LintInterrupted>>(u"interrupted"),
          .finished = r.value<QList<LintFinished>>(u"finished")};
}

}  // namespace tavro::app
