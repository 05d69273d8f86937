// What people read on the Triage screen, its assignment pane, the doctype
// picker, the classification preview and the empty state. Dashes are em
// dashes (U+2014), quotes curly (U+201C, U+201D).
#pragma once

#include <QStringView>

namespace tavro::app::triage_texts {

// --- The screen ------------------------------------------------------------------

inline constexpr QStringView kTitle = u"Triage";
// The space at the end is needed: subtitle() puts kBothAnswers straight after it. For one pending
// row the line reads "1 file tavro did not file. Saying what one is…".
inline constexpr QStringView kDeclinedOne = u"%1 file tavro did not file. ";
inline constexpr QStringView kDeclinedMany = u"%1 files tavro did not file. ";
inline constexpr QStringView kBothAnswers = u"Saying what one is and leaving it alone are both answers.";
// The count is filled in at zero too, giving "Pending 0".
inline constexpr QStringView kPending = u"Pending %1";
inline constexpr QStringView kLeftAlone = u"Left alone %1";
// Speaks of the pending list only; the left-alone list has its own sentence below, since either
// can be empty while the other is not.
inline constexpr QStringView kNothingPending = u"Nothing in this batch is waiting on you.";
inline constexpr QStringView kNothingLeftAlone = u"You have not left anything alone in this batch.";

inline constexpr QStringView kColumnNumber = u"#";
inline constexpr QStringView kColumnFile = u"File";
inline constexpr QStringView kColumnReason = u"Why it was not filed";
inline constexpr QStringView kColumnAsRead = u"As read";

// Used only when an unclassified proposal brings no skip reason or an empty one; a reason from
// tavro takes its place.
inline constexpr QStringView kUnclassifiedReason = u"tavro read it but could not say what it is.";
// Read by both reasonText and stillSkippedReason, so a new wording shows on the table and in the
// preview.
inline constexpr QStringView kNoReason = u"tavro gave no reason.";
inline constexpr QStringView kNoDoctype = u"\u2014";
// Above the table, the reason two or more rows share, said once; %1 is it.
inline constexpr QStringView kSharedReason = u"Why these were not filed, unless a row says otherwise: %1";
// In the rows that share it.
inline constexpr QStringView kAsAbove = u"as above";

inline constexpr QStringView kLeaveUnclassified = u"Leave unclassified";
inline constexpr QStringView kPutBack = u"Put back in triage";
inline constexpr QStringView kShowInFolder = u"Show in Folder";

inline constexpr QStringView kLeftAloneTitle = u"Left alone";
// A promise as well as a label: saving the left-alone set, or carrying it over to the next batch,
// would make this sentence untrue.
inline constexpr QStringView kLeftAloneText =
    u"These are untouched. Nothing was written about them anywhere \u2014 this list lives only in this "
    u"window, for this batch.";
inline constexpr QStringView kPutBackN = u"Put %1 back in triage";

// --- The assignment pane ------------------------------------------------------------

inline constexpr QStringView kSelectFiles = u"Select one or more files";
// Reached for exactly one tick. With none, selectionTitle returns kSelectFiles instead.
inline constexpr QStringView kSelectedOne = u"%1 file selected";
inline constexpr QStringView kSelectedMany = u"%1 files selected";
// Matches how the command is built: triageCommand takes a list of paths but a single doctype, so
// files of different kinds need separate runs.
inline constexpr QStringView kOneDoctype =
    u"One doctype is applied to everything selected, all in one go. Tick the rows that are all the same "
    u"kind of document.";
// The same holds for owner, identifier and year: one value each goes with the whole list of paths.
inline constexpr QStringView kOptional = u"Optional, applied to all";
inline constexpr QStringView kOwner = u"Owner";
inline constexpr QStringView kOwnerPlaceholder = u"a person from the vault's people list";
inline constexpr QStringView kIdentifier = u"Identifier";
inline constexpr QStringView kIdentifierPlaceholder = u"account or policy number";
inline constexpr QStringView kYear = u"Year";
inline constexpr QStringView kYearPlaceholder = u"four digits";
// Does double duty: triageCommand passes it through as a doctype, then looks for its quoted form
// and puts this bare text back. A shell reads the angle brackets as redirections, so the shown
// line is not ready to run until a name is typed.
inline constexpr QStringView kNamePlaceholder = u"<name>";
inline constexpr QStringView kPreviewAs = u"Preview as %1";
// Fills %1 of kPreviewAs while the doctype is blank or only spaces, when previewEnabled keeps the
// button off as well.
inline constexpr QStringView kEllipsis = u"\u2026";
inline constexpr QStringView kLeaveN = u"Leave %1 alone";
// Holds only as long as a preview moves no file and leaving one alone is not recorded.
inline constexpr QStringView kFooterNote =
    u"Nothing moves yet \u2014 tavro re-reads each file and shows you where it would go. Leaving a file "
    u"alone writes nothing anywhere; drafts, notes and marketing decks were declined correctly.";

// --- The doctype picker ---------------------------------------------------------------

inline constexpr QStringView kDoctype = u"Doctype";
inline constexpr QStringView kReload = u"Reload";
inline constexpr QStringView kPickPlaceholder = u"type or pick a name";
inline constexpr QStringView kLoading = u"Asking tavro which doctypes this vault has\u2026";
inline constexpr QStringView kNoDoctypes = u"tavro reported no doctypes.";
inline constexpr QStringView kCheck = u"\u2713";
// Goes with the full list of specs from the catalog, so unlike the next text it needs no warning
// about missing names.
inline constexpr QStringView kCaveatCatalog = u"This vault's doctype catalog, from tavro.";
// Here suggestions() has only bare names taken from filed documents. A doctype no document uses
// yet is missing from the list, which is why typing must stay possible.
inline constexpr QStringView kCaveatInUse =
    u"tavro has no command that lists the doctype catalog, so these are the doctypes it reports on "
    u"documents already filed here \u2014 a vault may define more. Type any name; tavro validates it and "
    u"rejects one it does not have.";
// In this state suggestions() returns nothing, so the sentence asks for typing and does not
// mention a list.
inline constexpr QStringView kCaveatUnavailable =
    u"Type a name \u2014 tavro validates it against the catalog and rejects an unknown one.";

// --- The classification preview ---------------------------------------------------------

inline constexpr QStringView kYouSaid = u"You said these are \u201C%1\u201D";
inline constexpr QStringView kRecordedAsYours =
    u"Recorded as yours: the sidecar's classifier field and the why lines will say a person set it, not "
    u"that tavro inferred it. tavro still read the file itself \u2014 OCR, extraction and the destination "
    u"are its work.";
inline constexpr QStringView kWillBeFiled = u"Will be filed";
inline constexpr QStringView kStillSkipped = u"Still skipped";
inline constexpr QStringView kTheCommand = u"The command";
inline constexpr QStringView kClassifier = u"classifier: %1";
inline constexpr QStringView kCancel = u"Cancel";
// Chosen for one fileable document. Zero falls to the plural and reads "File 0 documents", with
// fileEnabled keeping the button off.
inline constexpr QStringView kFileOne = u"File %1 document";
inline constexpr QStringView kFileMany = u"File %1 documents";

// --- The empty state ------------------------------------------------------------------------

inline constexpr QStringView kEmptyTitle = u"Nothing to triage yet";
inline constexpr QStringView kEmptyText =
    u"Analyse some documents on Review. Anything tavro declines to classify shows up here with its "
    u"reason, so you can say what it is \u2014 or leave it alone.";

// --- What a screen reader names -----------------------------------------------------

inline constexpr QStringView kRowsName = u"Files tavro did not file";

}  // namespace tavro::app::triage_texts
