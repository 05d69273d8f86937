// What people read about finding, running and understanding the tavro program:
// the resolver's search, the runner's failures, the decoder's reasons and the
// version check. Kept together so every wording is one edit.
#pragma once

#include <QStringView>

namespace tavro::app::cli_texts {

// --- Locating the program -------------------------------------------------

// How a searched location was reached (the `via` of SearchedLocation).
inline constexpr QStringView kViaEnvironment = u"$TAVRO_BIN";
inline constexpr QStringView kViaEnvironmentNotExecutable = u"$TAVRO_BIN \u2014 not executable";
inline constexpr QStringView kViaBundled = u"shipped with this app";
inline constexpr QStringView kViaBundledNotExecutable = u"shipped with this app \u2014 not executable";
inline constexpr QStringView kViaLocalInstall = u"local install";
inline constexpr QStringView kViaSystemPackage = u"system package";
inline constexpr QStringView kViaUserInstall = u"user install";
inline constexpr QStringView kViaPath = u"PATH";
inline constexpr QStringView kViaSearched = u"searched";

// What the views show after a found path (`describedAs` of its source).
inline constexpr QStringView kDescribedEnvironment = u"your TAVRO_BIN variable";
inline constexpr QStringView kDescribedBundled = u"the copy beside the app";
inline constexpr QStringView kDescribedStandard = u"a standard location";
inline constexpr QStringView kDescribedPath = u"your PATH";

// The problem remembered for an unusable $TAVRO_BIN, after its path.
inline constexpr QStringView kNotAnExecutableFile = u" is not an executable file";

// The lines of the not-found message, joined by line feeds.
inline constexpr QStringView kNotFoundLine1 = u"The tavro command-line tool could not be found.";
inline constexpr QStringView kNotFoundEnvironmentProblem = u"$TAVRO_BIN is set but unusable: ";
inline constexpr QStringView kNotFoundLookedIn = u"Looked in: ";
// The last line: kNotFoundRemedy, then kInstallAdvice with a lower-case first letter.
inline constexpr QStringView kNotFoundRemedy =
    u"Tavro ships with its own copy beside the app, so this usually means the installation is "
    u"incomplete \u2014 reinstall it. A separate install also works: ";
// How to install tavro, also the advice of the start-up problem view.
inline constexpr QStringView kInstallAdvice =
    u"Put tavro in /usr/local/bin or ~/.local/bin, or set TAVRO_BIN to the binary's full path.";

// --- Running it -------------------------------------------------------------

inline constexpr QStringView kLaunchFailed = u"The tavro command could not be started: ";
// After the quoted command line and the whole seconds.
inline constexpr QStringView kDidNotFinishWithin = u" did not finish within ";
inline constexpr QStringView kWasStopped = u"s and was stopped. ";
inline constexpr QStringView kCancelled = u"Cancelled. ";
// Closes a time-out or cancel text: a query changed nothing, a mutation may
// have done part of its work.
inline constexpr QStringView kNothingChanged = u"Nothing was changed.";
inline constexpr QStringView kPartlyApplied =
    u"It may have been partly applied. To undo what it did, run tavro rollback in a terminal: it lists the "
    u"runs it can undo.";

// How tavro ended when a signal ended it, then kBeforeItAnswered when it
// had not answered.
inline constexpr QStringView kKilled = u"tavro was killed (by the system, or with kill in a terminal)";
inline constexpr QStringView kPastFileSizeLimit =
    u"tavro was stopped by the system, as a file it wrote grew past the size limit set for this session,";
inline constexpr QStringView kAskedToStop = u"tavro was asked to stop (as a logout, or kill in a terminal, does)";
inline constexpr QStringView kCrashed = u"tavro crashed";
inline constexpr QStringView kBeforeItAnswered = u" before it answered.";

// The reasons tavro gives as codes (docs/json.md), in the app's words; with
// the file or folder the reason names as %1 when there is one.
struct ReasonWords {
  QStringView code;
  QStringView text;
  QStringView withPath;
};
inline constexpr ReasonWords kReasonWords[] = {
    {u"interrupted",
     u"tavro was asked to stop (as a logout, or kill in a terminal, does) and stopped before it finished. If it "
     u"was changing the vault, what it changed stays recorded: the next change to this vault finishes it, and "
     u"tavro rollback can undo it.",
     {}},
    {u"vault_busy", u"Nothing was changed: another tavro is changing this vault now. Try again once it has finished.",
     {}},
    {u"log_held",
     u"Nothing was changed: another program holds the vault’s log of changes, so this change could not be "
     u"recorded in it. Try again once that program has finished.",
     {}},
    {u"audit_log_unusable",
     u"Nothing was changed: the vault’s log of changes is not a file tavro can add this change to.",
     u"Nothing was changed: the vault’s log of changes, %1, is not a file tavro can add this change to. Put a "
     u"plain file in its place, or remove it and tavro starts a new one."},
    {u"crossing_unrecordable",
     u"Nothing was moved: a move into or out of the vault needs a record that tavro keeps outside the vault, so "
     u"that it can be undone, and tavro cannot write that record.",
     u"Nothing was moved: a move into or out of the vault needs a record that tavro keeps outside the vault, so "
     u"that it can be undone, and tavro cannot write that record in %1. That folder has to be one you can write, "
     u"and lie outside the vault."},
};

// --- Reading its answer -----------------------------------------------------

inline constexpr QStringView kUndecodableOpen = u"tavro produced output this app could not read (";
inline constexpr QStringView kUndecodableExit = u", exit ";
inline constexpr QStringView kUndecodableClose = u").";
inline constexpr QStringView kNoOutput = u"no output at all";
inline constexpr QStringView kNoHeader = u"no envelope header (command/status) in the output";
// "the " + command + " payload did not match: " + the field reader's description.
inline constexpr QStringView kPayloadThe = u"the ";
inline constexpr QStringView kPayloadDidNotMatch = u" payload did not match: ";
inline constexpr QStringView kErrorWithoutMessage = u"tavro reported an error with no message";
inline constexpr QStringView kNotUtf8 = u"<not utf-8>";
inline constexpr QStringView kEllipsis = u"\u2026";
inline constexpr QStringView kVersionPrintedNothing = u"`tavro --version` printed nothing";

// The field reader's descriptions, after the key path and ": ".
inline constexpr QStringView kRequiredButMissing = u"required but missing";
inline constexpr QStringView kRequiredButNull = u"required but null";
inline constexpr QStringView kExpected = u"expected ";
inline constexpr QStringView kTypeText = u"text";
inline constexpr QStringView kTypeWholeNumber = u"a whole number";
inline constexpr QStringView kTypeNumber = u"a number";
inline constexpr QStringView kTypeFlag = u"true or false";
inline constexpr QStringView kTypeList = u"a list";
inline constexpr QStringView kTypeObject = u"an object";

// --- Runs refused before they start ---------------------------------------

inline constexpr QStringView kNothingSelected =
    u"Nothing was filed: no proposal was selected. Tick at least one proposal to file it.";
// The launch failure of a filing whose lists of files could not be
// written; %1 is the folder they were to be written in.
inline constexpr QStringView kListsNotWritten = u"the list of files to file could not be written in %1";
inline constexpr QStringView kSendNotConfirmed =
    u"Nothing was resolved: handing out this document for sending needs your confirmation first.";

// --- Which vault a choice resolves to ---------------------------------------

inline constexpr QStringView kNoVaultFound = u"tavro could not find a vault";
// The hint beside the doctor's reason.
inline constexpr QStringView kChooseVaultFile =
    u"choose the vault.yaml, or the folder containing one";

// --- Judging its version ----------------------------------------------------

// %1 installed, %2 minimum.
inline constexpr QStringView kCliTooOld =
    u"The tavro CLI is %1; this app expects %2 or newer. Some commands it uses may not exist "
    u"yet \u2014 install a newer tavro.";
// %1 installed, %2 the major version the app was built for.
inline constexpr QStringView kCliTooNew =
    u"The tavro CLI is %1, a newer major version than this app (built for %2.x). Its JSON may "
    u"have changed; update the app.";
// %1 installed.
inline constexpr QStringView kVersionUnknown =
    u"The tavro CLI reports its version as \"%1\", which this app cannot compare. Proceeding, "
    u"but a mismatch cannot be ruled out.";

}  // namespace tavro::app::cli_texts
