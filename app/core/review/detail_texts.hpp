// What people read in the proposal detail pane, the correct-destination
// sheet and the two resolve-for-send sheets. The dashes are em dashes
// (U+2014), the ellipses U+2026.
#pragma once

#include <QStringView>

namespace tavro::app::detail_texts {

// --- The detail pane -------------------------------------------------------------

inline constexpr QStringView kNoDoctype = u"no doctype";
inline constexpr QStringView kNoCategory = u"no category";
inline constexpr QStringView kNoConfidence = u"no confidence";
// %1 the confidence as a whole percentage ("91%").
inline constexpr QStringView kConfidence = u"%1 confidence";
inline constexpr QStringView kProposedNoDestination = u"tavro proposed no destination";
inline constexpr QStringView kAlreadyFiled = u"already filed";
inline constexpr QStringView kCopyInBatch = u"a copy of another file in this batch";
inline constexpr QStringView kDestination = u"Destination";
inline constexpr QStringView kNoneProposed = u"None proposed.";
// %1 the file name tavro proposed, which another document held.
inline constexpr QStringView kRenamedByTicks =
    u"Proposed as \u201C%1\u201D; with the documents ticked now, the name it held for another is free, so "
    u"filing uses this one.";
inline constexpr QStringView kCorrectDestination = u"Correct destination\u2026";
inline constexpr QStringView kRevealSource = u"Reveal source";
inline constexpr QStringView kWhy = u"Why \u2014 tavro's words";
inline constexpr QStringView kNoRationale = u"tavro gave no rationale for this one.";
inline constexpr QStringView kExtractedFields = u"Extracted fields";
inline constexpr QStringView kDroppedFields = u"Fields not carried through";
inline constexpr QStringView kTags = u"Tags \u00B7 before \u2192 after";
inline constexpr QStringView kNoTags = u"none";
inline constexpr QStringView kArrow = u"\u2192";
inline constexpr QStringView kDropped = u"dropped";
inline constexpr QStringView kWarnings = u"Warnings";
inline constexpr QStringView kHowRead = u"How this was read";
inline constexpr QStringView kClassifierTier = u"Classifier tier";
inline constexpr QStringView kTextExtraction = u"Text extraction";
inline constexpr QStringView kYear = u"Year";
inline constexpr QStringView kIdentifier = u"Identifier";
inline constexpr QStringView kOwners = u"Owners";
inline constexpr QStringView kSha = u"SHA256";
inline constexpr QStringView kMissing = u"\u2014";
inline constexpr QStringView kCut = u"\u2026";

// --- The correct-destination sheet -----------------------------------------------

inline constexpr QStringView kCorrectTitle = u"Correct the destination";
inline constexpr QStringView kWherePlaceholder = u"Where this document should go";
inline constexpr QStringView kRelativeNote =
    u"A relative path is resolved against the vault root. tavro decides what this path means and "
    u"refuses a destination outside the vault. The move is verified by checksum and reversible "
    u"with tavro rollback.";
inline constexpr QStringView kWillRun = u"will run";
// %1 is the name of the file that stands where the destination needs a folder.
inline constexpr QStringView kFileInTheWay =
    u"\u201C%1\u201D is a file, not a folder: nothing can go inside it. Give a folder of the vault.";
inline constexpr QStringView kUseTriage =
    u"If the doctype is what's wrong, use Triage instead: say what the document is and tavro "
    u"builds the destination itself, recorded as your classification.";
inline constexpr QStringView kCancel = u"Cancel";
inline constexpr QStringView kMoveItThere = u"Move it there";

// --- tavro's advice, said with the app's controls ------------------------------------

struct Rewording {
  QStringView cli;
  QStringView app;
};
inline constexpr Rewording kInAppWords[] = {
    {u"; run ingest again", u"; Analyse Again reads it as it is now"},
    {u"Say what it is with `tavro ingest --set-doctype <name>`, file it by hand with `tavro move`, or add a "
     u"doctype to vault.yaml.",
     u"Say what it is by choosing its doctype in Triage, or add a doctype to the vault."},
    {u"Run `tavro doctor` and try again; if it keeps failing, `--set-doctype <name>` files it without a model.",
     u"Check the vault's engines on its Vaults page and try again; if it keeps failing, choosing its doctype "
     u"in Triage files it without a model."},
    {u"you specified it with --set-doctype, so it was not inferred", u"you chose it in Triage, so it was not inferred"},
    {u"not from the flag", u"not from your choice"},
    {u"you specified it with --set-owner", u"you gave it in Triage"},
    {u"you specified it with --set-year", u"you gave it in Triage"},
    {u"you specified it with --set-identifier", u"you gave it in Triage"},
};
// tavro's hint that it does not learn from a doctype a person gave: its
// fixed parts around the quoted doctype and the count, and what the app
// says instead (%1 the doctype; with many, %1 the count and %2 the doctype).
inline constexpr QStringView kTeachStart = u"you assigned ";
inline constexpr QStringView kTeachTo = u" to ";
inline constexpr QStringView kTeachCounted = u" document(s); ";
inline constexpr QStringView kTeachMiddle = u"does not learn from that on its own";
inline constexpr QStringView kTeachEnd = u" under doctypes: in vault.yaml (tavro never edits your config for you)";
// A doctype of the vault's own: its keywords are edited on the Doctypes tab.
inline constexpr QStringView kTeachOne =
    u"tavro does not learn from what you said this document is. To have it recognise documents like this "
    u"one as \u201C%1\u201D next time, add a phrase they carry to the keywords of \u201C%1\u201D on the "
    u"vault's Doctypes tab.";
inline constexpr QStringView kTeachMany =
    u"tavro does not learn from what you said these %1 documents are. To have it recognise documents like "
    u"these as \u201C%2\u201D next time, add a phrase they share to the keywords of \u201C%2\u201D on the "
    u"vault's Doctypes tab.";
// A built-in doctype: nothing of it can be changed, and an entry of the same
// name replaces it whole, so the way that works is a doctype of one's own.
inline constexpr QStringView kTeachBuiltInOne =
    u"tavro does not learn from what you said this document is. \u201C%1\u201D is one of tavro's built-in "
    u"doctypes: its keywords cannot be changed, and a doctype of your own named \u201C%1\u201D would "
    u"replace it whole. To have tavro recognise documents like this one next time, add a doctype of your "
    u"own on the vault's Doctypes tab with a phrase they carry among its keywords.";
inline constexpr QStringView kTeachBuiltInMany =
    u"tavro does not learn from what you said these %1 documents are. \u201C%2\u201D is one of tavro's "
    u"built-in doctypes: its keywords cannot be changed, and a doctype of your own named \u201C%2\u201D "
    u"would replace it whole. To have tavro recognise documents like these next time, add a doctype of your "
    u"own on the vault's Doctypes tab with a phrase they share among its keywords.";
// Where the doctype comes from is not known (the catalog was not read).
inline constexpr QStringView kTeachEitherOne =
    u"tavro does not learn from what you said this document is. To have it recognise documents like this "
    u"one as \u201C%1\u201D next time, add a phrase they carry to the keywords of \u201C%1\u201D on the "
    u"vault's Doctypes tab; if it is one of tavro's built-in doctypes, which cannot be changed, add a "
    u"doctype of your own there with that phrase among its keywords instead.";
inline constexpr QStringView kTeachEitherMany =
    u"tavro does not learn from what you said these %1 documents are. To have it recognise documents like "
    u"these as \u201C%2\u201D next time, add a phrase they share to the keywords of \u201C%2\u201D on the "
    u"vault's Doctypes tab; if it is one of tavro's built-in doctypes, which cannot be changed, add a "
    u"doctype of your own there with that phrase among its keywords instead.";
// The next step tavro gives a file it read but could not name, and what a
// person does for it here.
inline constexpr QStringView kSetDoctypeStep = u"--set-doctype <name> --yes";
inline constexpr QStringView kSayWhatItIsInTriage =
    u"Say what it is in Triage: choose its doctype there, and tavro builds the destination from its own "
    u"conventions and records the classification as yours.";

// --- Resolve for send --------------------------------------------------------------

inline constexpr QStringView kConfirmationRequired = u"Confirmation required";
// %1 the reason tavro gave.
inline constexpr QStringView kThisDocumentIs = u"This document is %1.";
inline constexpr QStringView kConfidentialTag = u"confidential";
inline constexpr QStringView kRecordedEitherWay =
    u"Resolving it for external send will be recorded in the audit log. This happens whether you "
    u"confirm or decline.";
inline constexpr QStringView kGateFootnote =
    u"The path is given only once you confirm here. Nothing confirms it for you: there is no timer "
    u"and no remembered choice.";
inline constexpr QStringView kDontResolve = u"Don't resolve";
inline constexpr QStringView kResolveForSend = u"Resolve for send";
inline constexpr QStringView kResolvedForSend = u"Resolved for send";
inline constexpr QStringView kRecorded = u"This resolution was recorded in the vault's audit log.";
inline constexpr QStringView kNoPath = u"tavro reported success but returned no path.";
inline constexpr QStringView kCopyPath = u"Copy path";
inline constexpr QStringView kShowInFolder = u"Show in Folder";
inline constexpr QStringView kDone = u"Done";

}  // namespace tavro::app::detail_texts
