/*
 * Turns one proposal and its guidance into the texts and short lists that describe it. The
 * functions keep no state and can be called in any order. What ties them together is the
 * comparison of texts with the skip reason: skipReasonKey() brings both to one form,
 * repeatsSkipReason() compares them, and skipNotice() and whyLines() use the answer to avoid
 * saying the same thing twice.
 */
#include "core/review/proposal_detail.hpp"

#include <algorithm>

#include "core/review/copies.hpp"
#include "core/review/detail_texts.hpp"

namespace tavro::app::review {

namespace texts = detail_texts;

QString inAppWords(const QString& reason) {
  QString out = reason;
  // The pairs are applied in table order, each to the result of the one before, so a later pair
  // can also match words that an earlier one put in.
  for (const auto& [cli, app] : texts::kInAppWords) out.replace(cli.toString(), app.toString());
  return out;
}

// Cuts the warning apart at its fixed phrases to get the quoted doctype and the number of
// documents. A text that departs from the pattern at any step gives none rather than a half-filled
// note.
std::optional<QString> teachingNote(const QString& warning, const QList<DoctypeSpec>& catalog) {
  // you assigned "<doctype>" to <n> document(s); …the "<doctype>" entry under doctypes: …
  if (!warning.startsWith(texts::kTeachStart) || !warning.endsWith(texts::kTeachEnd)) return std::nullopt;
  const qsizetype quoted = texts::kTeachStart.size();
  const qsizetype to = warning.indexOf(texts::kTeachTo, quoted);
  // Computed before it is known that the phrase was found. If it was not, the value only serves as
  // a search start, and the check below returns before anything is sliced with it.
  const qsizetype count = to + texts::kTeachTo.size();
  const qsizetype counted = warning.indexOf(texts::kTeachCounted, count);
  if (to < 0 || counted < 0 || !warning.sliced(counted).contains(texts::kTeachMiddle)) return std::nullopt;
  bool isNumber = false;
  const qint64 documents = warning.sliced(count, counted - count).toLongLong(&isNumber);
  const QString doctype = warning.sliced(quoted, to - quoted);
  // The length check keeps a lone quotation mark from passing as both the opening and the closing
  // one.
  if (!isNumber || doctype.size() < 2 || !doctype.startsWith(u'"') || !doctype.endsWith(u'"')) return std::nullopt;
  const QString name = doctype.sliced(1, doctype.size() - 2);
  const auto spec = std::find_if(catalog.cbegin(), catalog.cend(), [&](const DoctypeSpec& s) { return s.name == name; });
  // Has three states: the vault's own, built in, or unknown, as when the catalog does not name the
  // doctype. That is why the choice below tests for presence before it reads the value.
  const std::optional<bool> own = spec == catalog.cend() ? std::nullopt : spec->isVaultDefined();
  const bool one = documents == 1;
  const QStringView text = !own   ? (one ? texts::kTeachEitherOne : texts::kTeachEitherMany)
                           : *own ? (one ? texts::kTeachOne : texts::kTeachMany)
                                  : (one ? texts::kTeachBuiltInOne : texts::kTeachBuiltInMany);
  // The singular texts take only the name; the plural ones take the number first and then the
  // name.
  return one ? text.arg(name) : text.arg(QString::number(documents), name);
}

QList<HeadlineChip> headlineChips(const Proposal& proposal) {
  const QString confidence = proposal.confidence > 0
                                 ? texts::kConfidence.arg(proposal.confidencePercent())
                                 : texts::kNoConfidence.toString();
  return {
      {proposal.doctype.isEmpty() ? texts::kNoDoctype.toString() : proposal.doctype,
       proposal.skip ? ChipTone::ochre : ChipTone::accent, false},
      {proposal.category.isEmpty() ? texts::kNoCategory.toString() : proposal.category,
       ChipTone::outlined, false},
      {confidence, ChipTone::outlined, true},
  };
}

QString skipReasonKey(const QString& text) {
  // White space goes first: "reason ." keeps its inner space and so differs
  // from "reason".
  const QString trimmed = text.trimmed();
  // The text "..Already filed. " becomes "already filed". A text of nothing but full stops ends
  // with start equal to end and gives an empty key.
  qsizetype start = 0;
  qsizetype end = trimmed.size();
  while (start < end && trimmed.at(start) == u'.') ++start;
  while (end > start && trimmed.at(end - 1) == u'.') --end;
  return trimmed.sliced(start, end - start).toLower();
}

bool repeatsSkipReason(const QString& text, const std::optional<QString>& skipReason) {
  const QString key = skipReasonKey(text);
  // Without the check for an empty key, an empty text would count as repeating an absent reason.
  return !key.isEmpty() && key == skipReasonKey(skipReason.value_or(QString()));
}

QString skipCaption(const Proposal& proposal) {
  if (isDeclinedCopy(proposal)) return texts::kCopyInBatch.toString();
  if (!isCopy(proposal)) return texts::kProposedNoDestination.toString();
  // Reading the reason directly relies on isCopy() holding only for proposals that have one.
  const bool inBatch = proposal.skipReason->startsWith(kSameAsInBatch);
  return (inBatch ? texts::kCopyInBatch : texts::kAlreadyFiled).toString();
}

std::optional<SkipNotice> skipNotice(const Proposal& proposal, const std::optional<Guidance>& guidance) {
  if (!proposal.skip) return std::nullopt;
  SkipNotice notice;
  // The reason is reworded first and trimmed after, so white space left at the ends by a
  // replacement goes too.
  const QString reason = inAppWords(proposal.skipReason.value_or(QString())).trimmed();
  if (!reason.isEmpty()) notice.reason = reason;
  if (guidance) {
    // The command that says what a declined file is stands for Triage here.
    const bool sayWhatItIs = guidance->nextStep.contains(texts::kSetDoctypeStep);
    SkipNotice::Advice advice{std::nullopt, sayWhatItIs ? texts::kSayWhatItIsInTriage.toString() : guidance->nextStep};
    // Compared with the reason as tavro wrote it, not with the reworded one shown in the notice.
    if (!repeatsSkipReason(guidance->cause, proposal.skipReason)) advice.cause = guidance->cause;
    notice.guidance = advice;
  }
  return notice;
}

std::optional<QString> proposedDestination(const Proposal& proposal) {
  if (!proposal.dest || proposal.dest->isEmpty()) return std::nullopt;
  return proposal.dest;
}

QList<Reason> whyLines(const Proposal& proposal) {
  QList<Reason> lines = proposal.why.lines();
  if (proposal.skip) {
    // If the skip reason is absent or empty, no line can match it and all of them stay.
    lines.removeIf([&](const Reason& r) { return repeatsSkipReason(r.detail, proposal.skipReason); });
  }
  return lines;
}

// For example, U+FFFD sorts before U+1F600 here, while comparing the strings directly would put
// U+1F600 first because its leading unit is 0xD83D.
QList<std::pair<QString, QString>> sortedFields(const Proposal& proposal) {
  QList<std::pair<QString, QString>> out;
  for (auto it = proposal.fields.cbegin(); it != proposal.fields.cend(); ++it) out.append({it.key(), it.value()});
  // QString orders by UTF-16 unit, which puts U+E000…U+FFFF after the
  // characters beyond U+FFFF; UTF-8 bytes order by code point.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.toUtf8() < b.first.toUtf8(); });
  return out;
}

QList<TagRunItem> tagsRun(const Proposal& proposal) {
  using Kind = TagRunItem::Kind;
  QList<TagRunItem> out;
  const auto add = [&](const QStringList& tags, Kind kind) {
    // An empty list adds just the placeholder, since the loop below then has nothing to add. No
    // tags before and two after give four items: the placeholder, the arrow and the two tags.
    if (tags.isEmpty()) out.append({texts::kNoTags.toString(), Kind::none});
    for (const QString& tag : tags) out.append({tag, kind});
  };
  add(proposal.tagsBefore, Kind::before);
  out.append({texts::kArrow.toString(), Kind::arrow});
  add(proposal.tagsAfter, Kind::after);
  return out;
}

QList<FactLine> provenanceRows(const Proposal& proposal) {
  const QString missing = texts::kMissing.toString();
  QList<FactLine> out{
      {texts::kClassifierTier.toString(), proposal.classifier},
      {texts::kTextExtraction.toString(), proposal.ocrEngine},
      {texts::kYear.toString(), proposal.year ? QString::number(*proposal.year) : missing},
      {texts::kIdentifier.toString(),
       proposal.identifier && !proposal.identifier->isEmpty() ? *proposal.identifier : missing},
      {texts::kOwners.toString(), proposal.owners.isEmpty() ? missing : proposal.owners.join(u", ")},
  };
  // The first five rows are there for every proposal, with a mark for a missing year, identifier
  // or owners; this sixth one is left out when there is no hash.
  if (!proposal.sourceSHA.isEmpty()) {
    out.append({texts::kSha.toString(), proposal.sourceSHA.left(16) + texts::kCut.toString()});
  }
  return out;
}

}  // namespace tavro::app::review
