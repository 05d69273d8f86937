// What people read from the app model: alert titles, the refusal while the
// vault is being changed, the menu-bar label, and the preference keys it reads.
#pragma once

#include <QStringView>

namespace tavro::app::model_texts {

// --- Preferences ------------------------------------------------------------

inline constexpr QStringView kVaultPathKey = u"vaultPath";
inline constexpr QStringView kDashboardTagKey = u"dashboardTag";
inline constexpr QStringView kShowVaultNameKey = u"showVaultNameInMenuBar";
// The tag counted when "dashboardTag" is absent or empty.
inline constexpr QStringView kDefaultDashboardTag = u"to-action";
// The only stored text of "showVaultNameInMenuBar" that hides the label: an
// INI file keeps no types, and a boolean false is written as this.
inline constexpr QStringView kFalse = u"false";

// --- Alerts -----------------------------------------------------------------

// The title of a failure, by what failed: %1 is the action's title without
// its closing ellipsis ("Could not finish: Filing 3 documents").
inline constexpr QStringView kCouldNotFinish = u"Could not finish: %1";
// The same when tavro refused before it changed anything.
inline constexpr QStringView kCouldNotStart = u"Could not start: %1";
// A failure outside any action.
inline constexpr QStringView kSomethingFailed = u"Something did not work";
inline constexpr QStringView kStillChangingTitle = u"The vault is still being changed";
inline constexpr QStringView kOtherVaultTitle = u"Another vault is in use now";
inline constexpr QStringView kReadingNotesTitle = u"Notes from reading the documents";
inline constexpr QStringView kFiledAsTitle = u"Filed as you said";
inline constexpr QStringView kCouldNotOpenTitle = u"Could not open the document";
inline constexpr QStringView kCouldNotShowTitle = u"Could not show the folder";
// %1 is the running action's title.
inline constexpr QStringView kStillChangingVault =
    u"\u201C%1\u201D is still changing the vault. Wait for it to end, or cancel it first; nothing "
    u"else was started.";

// The result alerts' titles.
inline constexpr QStringView kFiledTitle = u"Filed";
// The same alert when a document was left unfiled beside those filed.
inline constexpr QStringView kNotAllFiledTitle = u"Not everything was filed";
// The same alert when the filing moved nothing (every proposal skipped).
inline constexpr QStringView kNothingFiledTitle = u"Nothing filed";
inline constexpr QStringView kMovedTitle = u"Moved";
// The same alert when tavro answered without moving the document.
inline constexpr QStringView kNothingMovedTitle = u"Nothing moved";
inline constexpr QStringView kLintTitle = u"Lint";
// %1 and %2 are vault paths; an empty one reads as kLetTavroDecide.
inline constexpr QStringView kShownForOtherVault =
    u"Nothing was run: this was shown for %1, and the current vault is now %2.";
inline constexpr QStringView kLetTavroDecide = u"Let tavro decide";
// %1 is the file's name where the destination needs a folder.
inline constexpr QStringView kFileInTheWay =
    u"Nothing was moved: \u201C%1\u201D is a file, not a folder, so nothing can go inside it. "
    u"Give a folder of the vault, relative to its root.";

// Documents waiting in Triage whose files went: %1 the file's name and %2
// the folder it was in; for several, %1 their number and %2 their names, one
// a line.
inline constexpr QStringView kGoneFromTriageTitle = u"No longer there";
inline constexpr QStringView kGoneFromTriageOne =
    u"“%1” is no longer in %2, so it has left Triage and nothing was read: another run "
    u"may have filed it, or it was moved or deleted.";
inline constexpr QStringView kGoneFromTriageMany =
    u"%1 files are no longer where they were, so they have left Triage and nothing was read: another "
    u"run may have filed them, or they were moved or deleted.\n%2";

// The "Filed" alert's offer to read again the documents that changed since
// they were reviewed, and what it says of them (%1 the file's name, or how
// many).
inline constexpr QStringView kAnalyseAgain = u"Analyse Again";
inline constexpr QStringView kChangedOne =
    u"\u201C%1\u201D changed after you reviewed it, so it was not filed. Analyse Again reads it as it is now.";
inline constexpr QStringView kChangedMany =
    u"%1 documents changed after you reviewed them, so they were not filed. Analyse Again reads them as they "
    u"are now.";
// A triage filing's alert: %1 is the number of documents filed.
inline constexpr QStringView kFiledCountOne = u"%1 document filed.";
inline constexpr QStringView kFiledCountMany = u"%1 documents filed.";

// A filing the app started that ended without its answer. The first line
// says how it ended and what it had moved (%1 how many moved, %2 how many
// files it was given; %1 alone when nothing moved).
inline constexpr QStringView kInterruptedTitle = u"Filing interrupted";
inline constexpr QStringView kEndedWithoutAnswer = u"The filing ended part-way without an answer from tavro";
// By the signal that ended tavro.
inline constexpr QStringView kFilingKilled = u"The filing was killed part-way (by the system, or with kill in a terminal)";
inline constexpr QStringView kFilingPastFileSizeLimit =
    u"The filing was stopped part-way by the system, as a file grew past the size limit set for this session";
inline constexpr QStringView kFilingAskedToStop =
    u"tavro was asked to stop part-way through the filing (as a logout, or kill in a terminal, does)";
inline constexpr QStringView kFilingCrashed = u"tavro crashed part-way through the filing";
inline constexpr QStringView kStoppedPastItsTime = u"The filing ran past its time limit and was stopped part-way";
inline constexpr QStringView kStoppedByYou = u"The filing was cancelled part-way";
// tavro answered that it stopped part-way: told to stop from outside the
// app, or on a failure (then a last line says it, %1 tavro's sentence).
inline constexpr QStringView kToldToStop = u"The filing was stopped part-way by a logout or another program";
inline constexpr QStringView kStoppedOnAFailure = u"The filing stopped part-way on a failure";
inline constexpr QStringView kWhatStoppedIt = u"What stopped it: %1";
inline constexpr QStringView kHadMoved = u": it had moved %1 of the %2 documents into the vault.";
inline constexpr QStringView kHadMovedTheOne = u": it had moved the one document it was given into the vault.";
inline constexpr QStringView kHadMovedNothing = u", before it had moved any of the %1 documents.";
inline constexpr QStringView kHadMovedNotTheOne = u", before it had moved the document it was given.";
// %1 how many are left.
inline constexpr QStringView kRestStillThereOne = u"The other one is still where it was, and still in Review.";
inline constexpr QStringView kRestStillThereMany = u"The other %1 are still where they were, and still in Review.";
inline constexpr QStringView kAllStillThereOne = u"It is still where it was, and still in Review.";
inline constexpr QStringView kAllStillThereMany = u"They are still where they were, and still in Review.";
// While tavro notes the batch unfinished; %1 is the Lint screen's button.
inline constexpr QStringView kMovedLacksTheRest =
    u"What it moved still lacks its sidecar, tags or audit line until the filing is finished: “%1” on "
    u"the Lint screen finishes it, and so does the next filing.";
// Followed by the manifest, quoted for a shell.
inline constexpr QStringView kTakeItsMovesBack = u"To take its moves back instead: tavro rollback ";
// tavro noted nothing unfinished: what moved was finished before it stopped.
// Followed by its manifest, quoted for a shell, when tavro named it.
inline constexpr QStringView kUndoItsMoves = u"To take its moves back: tavro rollback ";
inline constexpr QStringView kUndoWithRollback =
    u"To take its moves back, run tavro rollback in a terminal: it lists the runs it can undo.";

// The last line of an alert cut short; %1 is the number of lines left out
// (the whole text is behind "Show Details").
inline constexpr QStringView kAndMore = u"… and %1 more";

// --- Activities: title and detail ------------------------------------------------

// %1 is the number of paths.
inline constexpr QStringView kAnalysingOne = u"Analysing %1 path";
inline constexpr QStringView kAnalysingMany = u"Analysing %1 paths";
inline constexpr QStringView kAnalysingDetail =
    u"OCR runs on this device. Cancelling kills the child process; nothing has been written, "
    u"because nothing is written until you approve it.";
// %1 is the number of documents.
inline constexpr QStringView kFilingOne = u"Filing %1 document…";
inline constexpr QStringView kFilingMany = u"Filing %1 documents…";
// %1 is the source's last path component.
inline constexpr QStringView kMoving = u"Moving %1…";
// %1 the number of documents, %2 the doctype.
inline constexpr QStringView kRereadingOne = u"Re-reading %1 document as “%2”…";
inline constexpr QStringView kRereadingMany = u"Re-reading %1 documents as “%2”…";
inline constexpr QStringView kRereadingDetail =
    u"tavro still extracts and reads each file; only the classification is yours.";
inline constexpr QStringView kFilingAsOne = u"Filing %1 document as “%2”…";
inline constexpr QStringView kFilingAsMany = u"Filing %1 documents as “%2”…";
inline constexpr QStringView kCheckingVault = u"Checking the vault…";
inline constexpr QStringView kApplyingRepairs = u"Applying the repairs tavro can prove…";
// %1 is the reference's last path component.
inline constexpr QStringView kAskingAbout = u"Asking tavro about %1…";
inline constexpr QStringView kResolvingForSend = u"Resolving for send…";
inline constexpr QStringView kDownloading = u"Downloading model weights…";
inline constexpr QStringView kDownloadingDetail =
    u"tavro model pull is the only command in Tavro that reaches the network. It is resumable "
    u"and verifies every file, so cancelling costs no progress.";

// --- The "Lint" alert -------------------------------------------------------------

// %1 is the number of repairs made.
inline constexpr QStringView kRepairedOne = u"Repaired %1 finding.";
inline constexpr QStringView kRepairedMany = u"Repaired %1 findings.";
// Before the count, when the repair run had an interrupted change to finish.
inline constexpr QStringView kFinishedFiling =
    u"Finished the interrupted filing: the documents it had moved now have their sidecars, tags and "
    u"audit lines.";
inline constexpr QStringView kFinishedChange = u"Finished the interrupted change to the vault.";
// What finishing a filing did, from the repair's "finished" record. %1 is how
// many it had filed, %2 how many it was filing.
inline constexpr QStringView kFinishedFilingOf =
    u"Finished the interrupted filing: %1 of its %2 documents were filed, and now have their sidecars, "
    u"tags and audit lines.";
inline constexpr QStringView kFinishedFilingNone =
    u"Finished the interrupted filing: it had filed none of its %1 documents.";
// The documents it had not moved; %1 how many, %2 the folder they are in.
inline constexpr QStringView kLeftOneIn =
    u"The other one was not filed: it is still in %2, and can be filed from there again.";
inline constexpr QStringView kLeftIn =
    u"The other %1 were not filed: they are still in %2, and can be filed from there again.";
inline constexpr QStringView kLeftOne = u"The other one was not moved: it is still where it was.";
inline constexpr QStringView kLeft = u"The other %1 were not moved: they are still where they were.";
// Copies a move had made before it stopped; %1 where (one), or the folder.
inline constexpr QStringView kStagedOne =
    u"The copy of one that tavro had begun to file was put aside in the staging folder, at %1; its "
    u"original is among those still in place. Delete the copy once you have checked it.";
inline constexpr QStringView kStagedMany =
    u"The copies of %1 that tavro had begun to file were put aside in the staging folder, in %2; their "
    u"originals are among those still in place. Delete the copies once you have checked them.";
// Followed by each change still unfinished, one per line.
inline constexpr QStringView kStillUnfinished =
    u"The interrupted change is still not finished: another tavro was changing the vault. Fix again "
    u"once it has ended.";
// Followed by the manifest, quoted for a shell.
inline constexpr QStringView kReverseWith = u"Reverse with: tavro rollback ";
// %1 is the number of repairs skipped.
inline constexpr QStringView kCouldNotApply = u"%1 could not be applied.";

// --- The main window's frame ---------------------------------------------------

// Before the version tavro reports, in the top strip.
inline constexpr QStringView kVersionPrefix = u"tavro ";

// --- Quitting while an action runs -----------------------------------------------

// %1 is the running action's title.
inline constexpr QStringView kStillRunning = u"\u201C%1\u201D is still running.";
inline constexpr QStringView kQuittingStopsIt =
    u"Quitting stops it. Nothing is moved or renamed without your approval, so nothing is left "
    u"half-done \u2014 but the work so far is lost and has to be started again.";
// For an action that changes the vault, whose stop can leave part of it done.
inline constexpr QStringView kQuittingStopsItPartWay =
    u"Quitting stops it part-way, so it may have been partly applied. What it did stays recorded: "
    u"the next change to this vault finishes anything it left half-done, and tavro\u2019s rollback "
    u"can still undo every change it made.";
inline constexpr QStringView kQuitAndStop = u"Quit and stop it";
// The same box once the action ended while it was up; %1 is its title.
inline constexpr QStringView kHasEnded = u"\u201C%1\u201D has ended.";
inline constexpr QStringView kNothingToStop = u"Nothing is running any more, so quitting stops nothing.";
inline constexpr QStringView kQuitNow = u"Quit";
inline constexpr QStringView kKeepWorking = u"Keep working";

// --- About -------------------------------------------------------------------------

// %1 is the version tavro reports.
inline constexpr QStringView kDrivingTavro = u"Driving tavro %1.";
inline constexpr QStringView kNotAnsweredYet = u"The tavro CLI has not answered yet.";
inline constexpr QStringView kNoVaultLogic =
    u"The app holds no vault logic: every fact it shows came from the CLI.";

// --- Why no vault opened, said with the app's controls -------------------------

struct VaultHint {
  QStringView cli;
  QStringView app;
};
inline constexpr VaultHint kVaultHints[] = {
    // Where tavro looked means nothing to a person who started the app from
    // a menu: without a saved vault, none was chosen yet.
    {u"no vault.yaml found at the current directory or any parent; the saved vault", u"the saved vault"},
    {u"no vault.yaml found at the current directory or any parent", u"tavro has no vault chosen yet"},
    {u"run `tavro init` to create a vault, or pass --vault <path to vault.yaml>",
     u"create a vault, or choose the vault.yaml of one you already have"},
    {u"run `tavro use <path to vault.yaml>` to point at another, or `tavro init` to create one",
     u"choose the vault.yaml of another, or create a vault"},
};

// --- The menu-bar label ------------------------------------------------------

inline constexpr QStringView kEllipsis = u"\u2026";

}  // namespace tavro::app::model_texts
