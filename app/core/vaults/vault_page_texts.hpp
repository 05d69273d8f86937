// What people read on one vault's page: its overview, doctypes tab, file pane
// and the conflict dialog.
#pragma once

#include <QString>
#include <QStringView>

namespace tavro::app::vault_page_texts {

// --- Overview ----------------------------------------------------------------------

inline const QString kNoValue = QStringLiteral("\u2014");
// Captions and source lines come in pairs: this names what a tile counts, and the constant with
// "Source" in its name tells the reader which command the number came from.
inline const QString kDocuments = QStringLiteral("documents");
inline const QString kDocumentsSource = QStringLiteral("as tavro find counts them");
inline const QString kDoctypes = QStringLiteral("doctypes");
inline const QString kDoctypesSource = QStringLiteral("as tavro doctypes counts them");
// Takes the place of kDoctypesSource when the catalog was refused for a reason other than a
// mistake in vault.yaml. It gives no reason itself, because the refusal goes in the line's
// tooltip.
inline const QString kDoctypesRefused = QStringLiteral("tavro doctypes did not count them");
inline const QString kLintFindings = QStringLiteral("lint findings");
inline const QString kLintSource = QStringLiteral("as tavro lint reports them");
// Stands for a payload that arrived with no counted severity. Without a payload the tile reads
// kLintSource instead, so the two cases must keep different words.
inline const QString kNothingReported = QStringLiteral("nothing reported");
inline const QString kVocabulary = QStringLiteral("tag vocabulary");
inline const QString kVocabularySource = QStringLiteral("the tags this vault.yaml lists");
// A middle dot with a space on each side, put between entries and not after the last: counts of 2
// errors, 0 warnings and 1 info read "2 error · 1 info", with the 0 left out together with its
// separator.
inline const QString kSplitSeparator = QStringLiteral(" \u00B7 ");

// After what an interrupted change means.
inline const QString kInterruptedFinishes = QStringLiteral(
    "Fix on the Lint screen finishes it, and so does the next change tavro makes to this vault.");

// While not every folder of the vault is followed on disk: why (%1 the
// most folders followed), then what that means.
inline const QString kNotWhollyFollowed = QStringLiteral("Not every folder of this vault is followed");
// The limit is filled in through %1 rather than written out, so the sentence stays right when the
// number of folders followed changes.
inline const QString kTooManyFolders = QStringLiteral("It has more folders than the %1 the app follows in one vault.");
// One of three reasons that can stand before kNotWhollyFollowedMeans. Here the limit belongs to
// the computer and is shared with the person's other programs, while kTooManyFolders speaks of the
// app's own limit for one vault.
inline const QString kSystemFollowsNoMore = QStringLiteral(
    "This computer lets the app follow no more folders: the number of folders it lets one person\u2019s "
    "programs follow is used up.");
inline const QString kFoldersUnfollowable = QStringLiteral("Some of its folders cannot be read, so they cannot be followed.");
// While the vault is on a file system that tells this computer nothing of
// changes made on other computers (a network share).
inline const QString kLookedFor = QStringLiteral("Changes made on other computers are looked for");
// Separate from kNotWhollyFollowedMeans because the delay differs by kind of change: the regular
// look finds documents added, moved or deleted, but a re-tagged or rewritten one waits for a
// return to the vault or a Refresh.
inline const QString kLookedForMeans = QStringLiteral(
    "This vault is on a network share, which tells this computer nothing of what other computers change in it, "
    "so the app looks every few seconds. A document added, moved or deleted there shows here within seconds; one "
    "re-tagged or rewritten there shows when you come back to this vault, and Refresh on the Vaults screen asks at "
    "once.");
// Has to read well after each of the reasons above, so it names none of them and speaks only of
// the effect on what is shown.
inline const QString kNotWhollyFollowedMeans = QStringLiteral(
    "A document added, moved or deleted outside the app may not show here at once: what is shown is "
    "asked for again each time you come back to this vault, and Refresh on the Vaults screen asks at once.");

// --- Doctor's rows in a person's words, from their names, statuses and codes --

// What each row is about, by doctor's name for it; a row not listed keeps
// tavro's name.
struct CheckTitle {
  // Doctor's own name for the row, used as the key. It must match what doctor reports character
  // for character, so rewording it would leave the row under tavro's name. The view owns no text;
  // it points at a string literal, which lives as long as the program.
  QStringView check;
  // What people read in place of the key. It can be reworded freely, since rows are recognised by
  // the check name and not by this text.
  QStringView title;
};
// The entries are grouped by subject and not sorted, so a lookup cannot rely on alphabetical
// order. One tool can have several rows with different meanings: "pdftotext" is the program itself
// and "ocr:pdftotext" the reading of PDFs that carry their text, so the prefix before the colon
// must be kept when matching.
inline constexpr CheckTitle kCheckTitles[] = {
    {u"vault", u"Settings file (vault.yaml)"},
    {u"vault-root", u"Folder the documents live in"},
    {u"xattr", u"Tags on files"},
    {u"doctypes", u"Document types"},
    {u"pending-batch", u"An interrupted change"},
    {u"vault-copy", u"A conflict copy of vault.yaml"},
    {u"lock-note", u"Note left by an interrupted change"},
    {u"filing-record", u"Record of an interrupted filing"},
    {u"audit-log", u"The vault\u2019s log of changes"},
    {u"spotlight", u"Spotlight search"},
    {u"pdftotext", u"PDF text reader"},
    {u"tavro-nativa", u"Scan reader"},
    {u"brctl", u"iCloud Drive downloads"},
    {u"classify:chain", u"How documents are classified"},
    {u"classify:rules", u"The rules"},
    {u"classify:apple", u"Apple\u2019s on-device model"},
    {u"classify:mlx", u"The MLX model"},
    {u"classify:ollama", u"The Ollama model"},
    {u"ocr:plaintext", u"Plain text files"},
    {u"ocr:office", u"Word, Excel and PowerPoint files"},
    {u"ocr:textutil", u"Older Word, Rich Text and OpenDocument files"},
    {u"ocr:legacyoffice", u"Older Excel and PowerPoint files"},
    {u"ocr:pdftotext", u"PDFs that carry their text"},
    {u"ocr:vision", u"Scans and photos"},
    {u"ocr:ollama", u"Scans read by an Ollama model"},
    {u"ollama", u"Ollama"},
};

// Details.
inline const QString kReady = QStringLiteral("ready");
inline const QString kBuiltInReader = QStringLiteral("built in");
// %1 is where the program was found.
inline const QString kFoundAt = QStringLiteral("installed: %1");
inline const QString kNotInstalled = QStringLiteral("not installed");
// Ollama has its own wording so that its absence does not read like a problem, as the plain
// kNotInstalled might.
inline const QString kOllamaNotInstalled = QStringLiteral("not installed (it is optional)");
inline const QString kOnlyOnAMacDetail = QStringLiteral("runs only on a Mac");
inline const QString kTagsWork = QStringLiteral("tags are kept on this disk");
inline const QString kTagsFail = QStringLiteral("this disk cannot keep tags");
// %1 is how many documents' files lack the tags their sidecars record.
inline const QString kTagsLostOne = QStringLiteral(
    "this disk keeps tags, but a document lost its tags in a copy or a sync; Fix on the Lint screen puts them back");
// Used for counts other than one, because both the noun and "their tags" change with the number: 3
// gives "but 3 documents lost their tags", while a single document uses kTagsLostOne, which has no
// marker to fill.
inline const QString kTagsLostMany = QStringLiteral(
    "this disk keeps tags, but %1 documents lost their tags in a copy or a sync; Fix on the Lint screen puts them "
    "back");
inline const QString kDoctypesReady = QStringLiteral("every document type can be used");
// For a mistake whose line is not known. kDoctypeMistakeAt cannot serve here, since its %1 would
// stay visible in the text if no number were put in.
inline const QString kDoctypeMistake = QStringLiteral("a document type cannot be used");
// %1 is the line.
inline const QString kDoctypeMistakeAt = QStringLiteral("a document type cannot be used (line %1)");
inline const QString kNoVaultFile = QStringLiteral("no vault.yaml was found");
// This and the next two keep apart the ways the documents' folder can fail: nothing at the path, a
// file at the path, or a folder that is there but cannot be read. Each needs a different remedy
// from the person.
inline const QString kRootMissing = QStringLiteral("the folder is not there");
inline const QString kRootNotAFolder = QStringLiteral("this is a file, not a folder");
inline const QString kRootUnreadable = QStringLiteral("the folder cannot be read");
inline const QString kScansRead = QStringLiteral("reads scans and photos");
inline const QString kScanReaderMissing = QStringLiteral("not installed: scans and photos give no text");
// Differs from kScanReaderMissing in the cause: a reader was set for this computer and is not at
// that place, so the setting is worth checking as well as the installation.
inline const QString kScanReaderChosenMissing =
    QStringLiteral("the scan reader set for this computer is not there: scans and photos give no text");
inline const QString kLanguagesMissing =
    QStringLiteral("some of this vault\u2019s languages cannot be read: their reading data is not installed");
// Describes a choice rather than a failure, so it says how to turn the reader on. It names a
// control and a tab by their labels, and has to follow if either is renamed.
inline const QString kOllamaReaderOff = QStringLiteral(
    "off: no scan is sent to a local Ollama model. Turn on the Ollama OCR runner on this vault\u2019s "
    "Classification tab to use one.");
// The three texts starting with "on, but" are for a reader that is switched on and still cannot
// work: no model chosen, no server answering, or an address that cannot be used.
inline const QString kOllamaReaderNoModel = QStringLiteral("on, but no model is chosen for it");
inline const QString kOllamaReaderNoServer = QStringLiteral("on, but no Ollama server answers on this computer");
inline const QString kOllamaReaderBadAddress = QStringLiteral("on, but its server address cannot be used");
inline const QString kNotAvailable = QStringLiteral("not available");
inline const QString kChangeUnfinished = QStringLiteral("not finished");
inline const QString kChangeStuck = QStringLiteral("not finished: a write after its moves failed");
// Another computer's change; %1 is its host name, or kAnotherComputer.
inline const QString kElsewhereTitle = QStringLiteral("A change made on another computer");
// The marker sits mid-sentence, so what fills it needs no capital or full stop. Without a host
// name, kAnotherComputer gives "running or interrupted on another computer, and finished there".
inline const QString kChangeElsewhere = QStringLiteral("running or interrupted on %1, and finished there");
inline const QString kAnotherComputer = QStringLiteral("another computer");
// %1 is the conflict copy's file name.
inline const QString kConfigCopy = QStringLiteral(
    "%1: what the other computer changed is not in effect until it is merged into vault.yaml");
inline const QString kNoteUnusable = QStringLiteral("left by a change tavro cannot name, so it finishes nothing");
// Kept apart from kRecordUnfinished: there the record can be read and shows a filing still open,
// while here even what was moved is unknown.
inline const QString kRecordUnreadable = QStringLiteral("cannot be read, so what that filing moved is not known");
inline const QString kRecordUnfinished = QStringLiteral("the filing it records is not finished");
inline const QString kLogHeld = QStringLiteral("another program holds it, so no change can be written");

// Tooltips.
inline const QString kNeverUsedHere = QStringLiteral("Never used on this computer: it cannot run here.");
// %1 is who reads the vault's documents ("the rules read every document").
inline const QString kNotUsedByThisVault = QStringLiteral(
    "This vault does not use it. %1 It is used only when it is chosen as the engine on the vault\u2019s "
    "Classification tab.");
// The marker comes after a full stop, so it must be filled with a whole sentence that carries its
// own capital and full stop.
inline const QString kEngineCannotRunHere =
    QStringLiteral("tavro applies this engine to this vault, but it cannot run here. %1");
// Word for word the same as kInterruptedFinishes, but a separate constant. A change to one has to
// be made in the other too, or the page's note and this tooltip will disagree.
inline const QString kChangeFinishes = QStringLiteral(
    "Fix on the Lint screen finishes it, and so does the next change tavro makes to this vault.");
// Another computer's change in the tooltip: its host name, then its tag (%1)
// when tavro names it, in kChangeElsewhere, then kFinishedElsewhere.
inline const QString kComputerTag = QStringLiteral(" (computer %1)");
// The counterpart of kChangeFinishes for a change begun elsewhere. It does not mention Fix,
// because this computer leaves such a change alone.
inline const QString kFinishedElsewhere = QStringLiteral(
    "The next change tavro makes to this vault on that computer finishes it; this computer leaves it alone.");
// After kConfigCopy; %1 is the copy's path.
inline const QString kMergeTheCopy = QStringLiteral(
    "Until then a document type, person or setting it adds is unknown here. Merge what it adds into vault.yaml, "
    "then delete the copy: %1");

inline const QString kAboutThisVault = QStringLiteral("What doctor reports about this vault");
// Heads the second group of CheckSplit. The leading ellipsis makes it continue kAboutThisVault, so
// the two headings are worded to be read in that order.
inline const QString kAboutThisComputer = QStringLiteral("\u2026and about this computer");
inline const QString kComputerNote = QStringLiteral(
    "These are the same for every vault on this computer. They are here because they decide what "
    "tavro can do with this one, not because they are facts about it.");
// The two lines an empty check group can read, told apart by the probing argument of
// waitingLine(): this one while doctor is being asked, the next when no question is under way.
inline const QString kAskingDoctor = QStringLiteral("asking tavro doctor\u2026");
inline const QString kDoctorNotAnswered = QStringLiteral("doctor has not answered yet.");

inline const QString kVaultRootHeading = QStringLiteral("Where the vault lives is not changed here");
// Its opening words point at "the folder row above", so it makes sense only below a "vault-root"
// row. That is why showsVaultRootNote() looks for that check before the note is shown.
inline const QString kVaultRootNote = QStringLiteral(
    "The folder row above is the one this vault's documents live in, and no tab changes it. "
    "Every filed document lives under that folder and its sidecar records where; pointing the vault "
    "somewhere else without moving them all would strand every one, and tavro cannot move a whole "
    "vault for you. To move a vault, move its folder yourself and point the app at it again.");
inline const QString kNoVaultFlag = QStringLiteral(
    "This row names no vault of its own: tavro finds the vault each time it starts, so there is "
    "no file here whose settings could change. Open a vault from the list to edit its settings.");

// --- Conflict dialog -------------------------------------------------------------------

inline const QString kConflictTitle = QStringLiteral("vault.yaml changed on disk");
// The three answers differ in what is given up: this one drops what was written on disk, the next
// drops the unsaved edits, and kKeepEditing settles nothing and leaves both as they are.
inline const QString kOverwrite = QStringLiteral("Overwrite with my edits");
inline const QString kDiscardAndReload = QStringLiteral("Discard my edits and reload");
inline const QString kKeepEditing = QStringLiteral("Keep editing");
// Comes last in the message conflictMessage() builds, after the save's own words and any list of
// changes. It names no single culprit, since the app knows only that the file differs from what it
// read.
inline const QString kConflictExplained =
    QStringLiteral("Something else wrote to the file after you opened ") +
    QStringLiteral("it here \u2014 your own editor, or tavro lint --fix. Your unsaved edits are ") +
    QStringLiteral("still here, and the file on disk is still whatever they made it.");

// What changed on disk, between the save's message and kConflictExplained.
inline const QString kOutsideChanges =
    QStringLiteral("What changed on disk since the file was read here (+ added, \u2212 removed):");
// Both marks are one sign and one space, so listed lines stay aligned. The minus is U+2212, not
// the keyboard hyphen, and a search for "- " will not find it. At most kOutsideLines entries are
// listed: with 15 changed lines, 12 are shown and kOutsideMore reads "… and 3 more".
inline const QString kOutsideAdded = QStringLiteral("+ ");
inline const QString kOutsideRemoved = QStringLiteral("\u2212 ");
// %1 is the number of changed lines not listed.
inline const QString kOutsideMore = QStringLiteral("\u2026 and %1 more");
// Covers a file that differs although a comparison line by line finds nothing to list, as when
// "\n" endings became "\r\n". An empty list would leave the conflict unexplained.
inline const QString kOutsideSameLines =
    QStringLiteral("Its lines are as they were: only its line endings or encoding changed.");
// %1 is why.
inline const QString kOutsideUnreadable = QStringLiteral("The file on disk could not be read: %1");

// --- File pane -------------------------------------------------------------------------

inline const QString kVaultFile = QStringLiteral("vault.yaml");
// Starts with its own space and dot because it is added straight after a name: "vault.yaml"
// becomes "vault.yaml · draft".
inline const QString kDraftSuffix = QStringLiteral(" \u00B7 draft");
inline const QString kOneLineChanged = QStringLiteral("1 line changed");
// A fragment that follows the number, hence the leading space: 4 gives "4 lines changed". One line
// uses the complete kOneLineChanged, and 0 gives no badge at all.
inline const QString kLinesChanged = QStringLiteral(" lines changed");
inline const QString kOpen = QStringLiteral("Open");
inline const QString kOpenHelp =
    QStringLiteral("Open vault.yaml in your own editor. tavro reads the same file.");
inline const QString kHide = QStringLiteral("Hide");
inline const QString kUnreadable = QStringLiteral("vault.yaml could not be read");
inline const QString kReading = QStringLiteral("reading vault.yaml");
// A promise about how saving works. It holds only while a save splices the changed lines into the
// file, and would become false if saving wrote the whole file out afresh.
inline const QString kSplicingFooter = QStringLiteral(
    "Saving changes only the lines you changed here; everything else in the file, comments "
    "included, stays exactly as it was.");
// The listing, for screen readers.
inline const QString kListingName = QStringLiteral("vault.yaml draft");

// --- Doctypes tab ----------------------------------------------------------------------

inline const QString kCatalogHeading = QStringLiteral("The catalog tavro resolved");
inline const QString kAddDoctype = QStringLiteral("+ add a doctype");
// Describes the table's columns in words, so it has to be kept in step with the kColumn texts when
// a column is added, dropped or given another meaning.
inline const QString kCatalogIntro = QStringLiteral(
    "Built-ins and this vault's own, as tavro doctypes reports them: the category each one files "
    "into, how many documents are filed under it, and whether it came from the built-in catalog "
    "or this vault.yaml.");
inline const QString kNoCatalog = QStringLiteral("No catalog to show");
inline const QString kAskingTavro = QStringLiteral("asking tavro\u2026");
// For an empty catalog with no request running and no refusal to report; kAskingTavro is the
// wording while an answer is awaited.
inline const QString kNotAskedYet = QStringLiteral("tavro has not been asked yet.");
inline const QString kNoCatalogNote = QStringLiteral(
    "The app keeps no list of doctype names of its own: such a list would be knowledge about this "
    "vault kept in the wrong place, and it would go stale the first time the catalog changed. "
    "Until tavro doctypes answers, the vault's own records below are the only ones this screen "
    "can show.");
inline const QString kColumnDoctype = QStringLiteral("Doctype");
inline const QString kColumnCategory = QStringLiteral("Category");
inline const QString kColumnFiled = QStringLiteral("Filed");
inline const QString kColumnSource = QStringLiteral("Source");
// A whole cell, shown instead of the source tavro gave when the doctype is the vault's own. Other
// sources are shown as given, so they have no text here.
inline const QString kSourceThisVault = QStringLiteral("this vault");
// This and the next two are fragments put after a number, so each begins with a space. For 14
// doctypes, 3 of them the vault's own, they give "14 resolved", "3 from this vault" and "11 built
// in"; a count tavro did not give is left out rather than shown as 0.
inline const QString kResolved = QStringLiteral(" resolved");
inline const QString kFromThisVault = QStringLiteral(" from this vault");
inline const QString kBuiltIn = QStringLiteral(" built in");

}  // namespace tavro::app::vault_page_texts
