// What people read on the Review screen that its decisions compose: the
// filter names, the band captions and notes, the empty-list notes, the
// subtitle, the approval counts and the result summary's sentences. The
// dashes are em dashes (U+2014), the quotes curly (U+201C, U+201D).
#pragma once

#include <QStringView>

namespace tavro::app::review_texts {

// --- A batch read for another vault than the one in use ------------------------

inline constexpr QStringView kReadForAnotherVault = u"Read for another vault";
// %1 the vault they were read for, %2 the vault in use now.
inline constexpr QStringView kFiledOnlyThere =
    u"These documents were read for \u201C%1\u201D, and the vault in use is now \u201C%2\u201D. They can be "
    u"filed only into \u201C%1\u201D: choose it again to file them.";
inline constexpr QStringView kTavroDecides = u"Let tavro decide";

// --- Filters (their pills and raw values) ------------------------------------

inline constexpr QStringView kAll = u"All";
inline constexpr QStringView kFileable = u"Fileable";
inline constexpr QStringView kUnclassified = u"Unclassified";
inline constexpr QStringView kSkipped = u"Skipped";

// --- Bands ----------------------------------------------------------------------

inline constexpr QStringView kBandFile = u"tavro will file these";
inline constexpr QStringView kBandUnclassified = u"tavro could not say what these are";
inline constexpr QStringView kBandUnreadable = u"tavro could not read these";
// %1 fileable, %2 all proposals of the batch.
inline constexpr QStringView kBandFileNote = u"%1 of %2 in the full batch";
inline constexpr QStringView kBandUnreadableNote = u"shown, never filtered out";
inline constexpr QStringView kBandCopies = u"tavro already has these";
inline constexpr QStringView kBandCopiesNote = u"copies \u2014 nothing to file";
// %1 unclassified; %2 their share of the batch in whole percent.
inline constexpr QStringView kPercentNoBatch = u"%1 unclassified";
inline constexpr QStringView kPercentNote = u"%1 unclassified \u2014 %2% of the batch";
// A band's row count, singular and plural alike.
inline constexpr QStringView kShown = u"%1 shown";

// --- The empty ledger ---------------------------------------------------------------

// %1 is the search exactly as typed.
inline constexpr QStringView kNothingMatches = u"Nothing in this batch matches \u201C%1\u201D.";
inline constexpr QStringView kEmptyAll = u"tavro returned no proposals for this batch.";
inline constexpr QStringView kEmptyFileable = u"tavro proposed a destination for none of these.";
inline constexpr QStringView kEmptyUnclassified = u"tavro named every document in this batch.";
inline constexpr QStringView kEmptySkipped = u"tavro skipped none of these.";

// --- The subtitle and the approval bar ------------------------------------------------

inline constexpr QStringView kProposalOne = u"%1 proposal";
inline constexpr QStringView kProposalMany = u"%1 proposals";
inline constexpr QStringView kFromPathOne = u" from %1 path";
inline constexpr QStringView kFromPathMany = u" from %1 paths";
inline constexpr QStringView kNothingHasMoved = u" \u00B7 nothing has moved";
// In its place while the app is changing the vault (filing them, say).
inline constexpr QStringView kVaultChangingNow = u" \u00B7 the vault is being changed now";
// In its place after a filing of the batch ended without its answer; %1 is
// how many of its documents it had moved.
inline constexpr QStringView kMovedBeforeInterrupted = u" \u00B7 %1 moved before the filing was interrupted";

// A filed document in the result's list, for a reader: its name, then this
// and where it went.
inline constexpr QStringView kMovedTo = u"moved to ";

// --- A filing of the batch that ended without its answer ----------------------------

inline constexpr QStringView kInterruptedHeading = u"The filing was interrupted";
// %1 how many moved, %2 how many it was given.
inline constexpr QStringView kInterruptedMoved =
    u"It had moved %1 of the %2 documents into the vault before it stopped; they have left this list.";
inline constexpr QStringView kInterruptedMovedNothing =
    u"It stopped before it had moved any of the %1 documents: each is still where it was.";
// %1 the Lint screen's button.
inline constexpr QStringView kInterruptedUnfinished =
    u"What it moved lacks its sidecar, tags or audit line until the filing is finished: \u201C%1\u201D on the "
    u"Lint screen finishes it, and so does approving what is left here.";
// Followed by the manifest, quoted for a shell.
inline constexpr QStringView kInterruptedTakeBack = u"To take its moves back instead: tavro rollback ";
// What it moved is complete: tavro finished its batch as it stopped, or it
// was finished since. %1 is how many it had not reached, still listed.
inline constexpr QStringView kInterruptedComplete =
    u"What it moved is filed in full, with sidecars, tags and audit lines. It did not reach the other %1: they "
    u"were not filed, and approving them here files them.";
inline constexpr QStringView kInterruptedCompleteAll =
    u"What it moved is filed in full, with sidecars, tags and audit lines.";
// Followed by the manifest, quoted for a shell.
inline constexpr QStringView kInterruptedUndo = u"To take its moves back: tavro rollback ";
inline constexpr QStringView kInterruptedRollback =
    u"tavro rollback, in a terminal, lists the runs it can undo, this one among them.";
// The note's tooltip: what moved, one per line ("from \u2192 to"), then how
// many more.
inline constexpr QStringView kMovedArrow = u" \u2192 ";
inline constexpr QStringView kAndMoreMoved = u"\u2026 and %1 more";
// %1 ticked, %2 fileable in the batch.
inline constexpr QStringView kSelectedOfFileable = u"%1 of %2 fileable selected";
inline constexpr QStringView kApprove = u"Approve %1 and file";

// How tavro explains a modified name: the quoted conventional name comes
// first, and a holder in the same batch is named with this.
inline constexpr QStringView kIsTheConventionalName = u" is the conventional name";
inline constexpr QStringView kAlsoInThisBatch = u", also in this batch)";

// How tavro names the place a copy's original in the batch is filed at,
// after the original's name; and how the app says, as the ticks stand,
// that the original is not to be filed.
inline constexpr QStringView kWhichThisBatchFilesAt = u", which this batch files at ";
inline constexpr QStringView kWhichIsNotTicked = u", which is not ticked, so neither is filed";

// --- Ledger rows ------------------------------------------------------------------------

inline constexpr QStringView kNoDestination = u"no destination proposed";
inline constexpr QStringView kNone = u"\u2014";
inline constexpr QStringView kTickTip = u"File this document";
inline constexpr QStringView kSkippedTickTip =
    u"tavro skipped this one; it cannot be filed as proposed";
inline constexpr QStringView kCopyTip = u"Nothing to file: the same content is already in the vault";
// %1 the classifier, %2 the text engine; two spaces around the bullet.
inline constexpr QStringView kTierTip = u"classifier: %1  \u2022  text: %2";

// --- The result summary -------------------------------------------------------------------

inline constexpr QStringView kFiled = u"Filed";
inline constexpr QStringView kNothingFiled = u"Nothing was filed";
inline constexpr QStringView kMovedOne = u"%1 document moved into the vault";
inline constexpr QStringView kMovedMany = u"%1 documents moved into the vault";
inline constexpr QStringView kNoMoves = u"tavro reported no moves for this batch.";
inline constexpr QStringView kFiledElsewhereOne = u"%1 was filed by another run";
inline constexpr QStringView kFiledElsewhereMany = u"%1 were filed by another run";
inline constexpr QStringView kGoneOne = u"%1 was moved or deleted";
inline constexpr QStringView kGoneMany = u"%1 were moved or deleted";
inline constexpr QStringView kLeftOne = u"%1 was left where it is";
inline constexpr QStringView kLeftMany = u"%1 were left where they are";
inline constexpr QStringView kFatesSeparator = u"; ";
// An approval keeps the declined rows of its batch, so Triage still lists them.
inline constexpr QStringView kWaitingInTriage = u" \u2014 %1 waiting in Triage.";
// The groups of documents not moved: each heading, its note, and what a
// row says under it (%1 the path where the vault holds the bytes, or where
// the file was).
inline constexpr QStringView kFiledElsewhereHeading = u"Filed by another run";
inline constexpr QStringView kFiledElsewhereNote =
    u"These were gone from where they were, and the vault already holds their bytes: there was nothing left "
    u"to move.";
inline constexpr QStringView kVaultHoldsItAt = u"The vault holds its bytes at %1";
inline constexpr QStringView kGoneHeading = u"Moved or deleted";
inline constexpr QStringView kGoneNote =
    u"These were gone from where they were, and the vault does not hold their bytes. If one was moved, "
    u"choose it where it is now to file it.";
inline constexpr QStringView kItWasAt = u"It was at %1";
inline constexpr QStringView kLeftHeading = u"Not filed";
inline constexpr QStringView kLeftNote =
    u"tavro left these where they are, each for the reason below; Triage lists those that wait for you "
    u"until you act on them.";
// How tavro warns of a document it did not file: its name, then the reason.
inline constexpr QStringView kNotFiledWarning = u"%1: not filed: %2";
// How tavro warns that a filing moved nothing.
inline constexpr QStringView kNothingFiledWarning =
    u"nothing was filed: every selected proposal was skipped, each for the reason it gives";

}  // namespace tavro::app::review_texts
