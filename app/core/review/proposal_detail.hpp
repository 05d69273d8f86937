// What the Review screen's detail pane says about one proposal, in tavro's
// own words: the headline chips, the skip notice, the destination, the why
// lines, the extracted fields, the tags run and how the document was read.
// Plain functions of the proposal and its guidance; the pane only draws them.
#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>

#include "core/cli/ingest_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"

namespace tavro::app::review {

// --- The headline -------------------------------------------------------------

// How a headline chip is drawn: filled accent on accentTint, filled ochre on
// ochreTint, or outlined.
enum class ChipTone { accent, ochre, outlined };

struct HeadlineChip {
  QString text;
  ChipTone tone = ChipTone::outlined;
  bool mono = false;
  bool operator==(const HeadlineChip&) const = default;
};

// The doctype ("no doctype"; ochre when skipped, else accent), the category
// ("no category") and "91% confidence" ("no confidence" at 0 or below).
QList<HeadlineChip> headlineChips(const Proposal& proposal);

// --- The skip reason ---------------------------------------------------------------

// A reason tavro gave, with its advice for the command line said as the app's
// own controls do it (Analyse Again, Triage's doctype); the rest as tavro
// wrote it.
QString inAppWords(const QString& reason);
// tavro's hint after a person said what documents are, that it does not
// learn from that: what a person does about it here, by where the doctype
// comes from in `catalog`: a phrase into the keywords of one of the vault's
// own doctypes on the Doctypes tab; for a built-in one, which cannot be
// changed there, a doctype of their own; both roads while `catalog` does
// not name it. None for any other text.
std::optional<QString> teachingNote(const QString& warning, const QList<DoctypeSpec>& catalog);

// --- Repeats of the skip reason ------------------------------------------------

// The form two texts are compared in: white space and line breaks trimmed
// at both ends, then full stops at both ends, then lower-cased.
QString skipReasonKey(const QString& text);
// Whether `text` says what the skip reason says. A text whose key is empty
// never repeats it; an absent skip reason counts as empty.
bool repeatsSkipReason(const QString& text, const std::optional<QString>& skipReason);

// --- The skip notice -------------------------------------------------------------

struct SkipNotice {
  std::optional<QString> reason;  // trimmed; none when nothing is left
  struct Advice {
    std::optional<QString> cause;  // unchanged; none when it repeats the reason
    QString nextStep;              // always shown, even empty
    bool operator==(const Advice&) const = default;
  };
  std::optional<Advice> guidance;
  bool operator==(const SkipNotice&) const = default;
};

// The caption over a skipped proposal's notice: a copy says it is one,
// anything else that tavro proposed no destination.
QString skipCaption(const Proposal& proposal);

// The notice of a skipped proposal; none when it is not skipped.
std::optional<SkipNotice> skipNotice(const Proposal& proposal, const std::optional<Guidance>& guidance);

// --- The destination and the why lines --------------------------------------------

// The proposed destination, or none when it is absent or empty ("None
// proposed." stands in).
std::optional<QString> proposedDestination(const Proposal& proposal);

// The rationale's lines (doctype, owners, year, identifier); for a skipped
// proposal with a skip reason, without those whose detail repeats it.
QList<Reason> whyLines(const Proposal& proposal);

// --- Fields, tags and provenance ----------------------------------------------------

// The extracted fields in code-point order of their keys (no case folding).
QList<std::pair<QString, QString>> sortedFields(const Proposal& proposal);

// One item of the tags run, in the order shown.
struct TagRunItem {
  enum class Kind { before, after, none, arrow };
  QString text;
  Kind kind = Kind::before;
  bool operator==(const TagRunItem&) const = default;
};

// The tags before ("none" when there are none), the arrow, then the tags
// after ("none" likewise). Dropped tags are listed apart, struck through.
QList<TagRunItem> tagsRun(const Proposal& proposal);

struct FactLine {
  QString key;
  QString value;
  bool operator==(const FactLine&) const = default;
};

// Classifier tier, text extraction, year, identifier and owners ("—" for a
// missing year, identifier or owner list), then the SHA-256 cut to 16
// characters and "…" when there is one.
QList<FactLine> provenanceRows(const Proposal& proposal);

}  // namespace tavro::app::review
