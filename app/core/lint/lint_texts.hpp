// What the Lint screen says about a lint answer: its subtitle, the last-run
// line, the group badges and the repair column. The middle dots are U+00B7,
// the arrow U+2192.
#pragma once

#include <QStringView>

namespace tavro::app::lint_texts {

// --- The subtitle: "7 findings across 3 rules · 2 tavro can prove" -------------

inline constexpr QStringView kFinding = u" finding";
inline constexpr QStringView kAcross = u"across ";
inline constexpr QStringView kRule = u" rule";
inline constexpr QStringView kPlural = u"s";
inline constexpr QStringView kSeparator = u" \u00B7 ";
inline constexpr QStringView kCanProve = u" tavro can prove";

// --- A change a killed tavro left unfinished ---------------------------------------

// After the subtitle's counts, or in place of them without findings.
inline constexpr QStringView kNoFindings = u"no findings";
inline constexpr QStringView kFilingInterrupted = u"a filing was interrupted";
inline constexpr QStringView kChangeInterrupted = u"a change was interrupted";
// %1 is how many (two or more).
inline constexpr QStringView kChangesInterrupted = u"%1 changes were interrupted";

inline constexpr QStringView kFilingHeading = u"A filing was interrupted";
inline constexpr QStringView kChangeHeading = u"A change to the vault was interrupted";
// %1 is how many (two or more).
inline constexpr QStringView kChangesHeading = u"%1 changes to the vault were interrupted";
inline constexpr QStringView kFilingMeans =
    u"tavro was stopped part-way through filing documents. The documents it had already moved into the "
    u"vault may still lack their sidecar, their tags or their line in the audit log.";
inline constexpr QStringView kChangeMeans =
    u"tavro was stopped part-way through changing this vault. What it had already moved may still lack "
    u"its sidecar, its tags or its line in the audit log.";
inline constexpr QStringView kFixFinishesThenRepairs =
    u"Fix finishes it first, then makes the repairs tavro can prove.";
inline constexpr QStringView kFinishFinishes = u"Finishing it completes what was started and changes nothing else.";
// Each interrupted change in a line of its own, for the note's tooltip, from
// lint's "interrupted" records. %1 is how many moves it had planned.
inline constexpr QStringView kFilingOf = u"A filing of %1 documents, stopped part-way.";
inline constexpr QStringView kFilingOfOne = u"A filing of 1 document, stopped part-way.";
inline constexpr QStringView kFilingStopped = u"A filing, stopped part-way.";
inline constexpr QStringView kMoveStopped = u"A move of documents, stopped part-way.";
inline constexpr QStringView kUndoStopped = u"An undo of an earlier change, stopped part-way.";
inline constexpr QStringView kRepairStopped = u"A repair, stopped part-way.";
inline constexpr QStringView kChangeStopped = u"A change to the vault, stopped part-way.";
inline constexpr QStringView kStuck = u" Finishing it was tried, and a write after its moves failed.";
inline constexpr QStringView kStrayNote =
    u"A note an interrupted change left, naming no change tavro can find; finishing clears it.";
inline constexpr QStringView kUnreadableNote =
    u"A note an interrupted change left, which cannot be read; finishing clears it.";
inline constexpr QStringView kUnreadableRecord =
    u"The record of an interrupted filing, which cannot be read, so what it moved is not known.";
inline constexpr QStringView kOrphanRecord =
    u"The record of an interrupted filing, which finishing completes.";
// Before the name of the list of moves a change kept, which undoes it.
inline constexpr QStringView kItsMoves = u" Its list of moves: ";

// --- A change another computer's tavro is making or left unfinished ------------------
// It is finished on that computer alone. %1 is its host name, or
// kAnotherComputer when tavro names none.

inline constexpr QStringView kAnotherComputer = u"another computer";
inline constexpr QStringView kFilingElsewhere = u"a filing on %1 is not finished";
inline constexpr QStringView kChangeElsewhere = u"a change on %1 is not finished";
// %1 is how many (two or more).
inline constexpr QStringView kChangesElsewhere = u"%1 changes on other computers are not finished";
inline constexpr QStringView kFilingElsewhereHeading = u"A filing is running or was interrupted on %1";
inline constexpr QStringView kChangeElsewhereHeading = u"A change to the vault is running or was interrupted on %1";
// %1 is how many (two or more).
inline constexpr QStringView kChangesElsewhereHeading =
    u"%1 changes to the vault are running or were interrupted on other computers";
inline constexpr QStringView kElsewhereMeans =
    u"tavro on the computer it was started on is still at work on it, or was stopped part-way. What it moved may "
    u"lack its sidecar, its tags or its line in the audit log until it is finished there, by the next change tavro "
    u"makes to this vault on that computer. This computer leaves it alone: nothing here finishes, stops or undoes "
    u"it.";
// After what this computer's own interrupted change means; %1 is the
// other computers' host names.
inline constexpr QStringView kAlsoElsewhere = u"The change running or interrupted on %1 is finished there, not here.";
// Its line in the tooltip: kFilingOn or kChangeOn, kComputerTag when tavro
// names the computer's tag (%1), then kFinishedThere.
inline constexpr QStringView kFilingOn = u"A filing on %1";
inline constexpr QStringView kChangeOn = u"A change to the vault on %1";
inline constexpr QStringView kComputerTag = u" (computer %1)";
inline constexpr QStringView kFinishedThere = u", running or interrupted there and finished there.";

// The clean state's two lines, and the same while a change is unfinished.
inline constexpr QStringView kCleanHeading = u"Clean \u2014 no findings";
inline constexpr QStringView kCleanDetail = u"every document matches the conventions in vault.yaml";
inline constexpr QStringView kNoFindingsHeading = u"No findings";
inline constexpr QStringView kNoFindingsButUnfinished =
    u"every document matches the conventions in vault.yaml, but the interrupted change above is not "
    u"finished";
inline constexpr QStringView kNoFindingsButElsewhere =
    u"every document matches the conventions in vault.yaml, but the change on another computer above is not "
    u"finished";

// --- The last-run line ----------------------------------------------------------

inline constexpr QStringView kLastRun = u"last run ";
inline constexpr QStringView kNotRunYet = u"not run yet";

// --- The Fix button; %1 is the number of provable repairs -------------------------

inline constexpr QStringView kFixButton = u"Fix the %1 tavro can prove";
// With nothing provable, the button finishes the interrupted change alone.
inline constexpr QStringView kFinishFiling = u"Finish the interrupted filing";
inline constexpr QStringView kFinishChange = u"Finish the interrupted change";

// --- A group's badge ---------------------------------------------------------------

inline constexpr QStringView kAutoFixable = u"auto-fixable";
// %1 provable of %2 findings.
inline constexpr QStringView kSomeFixable = u"%1 of %2 fixable";
inline constexpr QStringView kReportOnly = u"report only";

// --- A finding's repair column ----------------------------------------------------

inline constexpr QStringView kCanProveThis = u"tavro can prove this";
inline constexpr QStringView kYoursToFix = u"yours to fix";
inline constexpr QStringView kMoveTo = u"\u2192 ";
inline constexpr QStringView kAddTag = u"+ tag ";
inline constexpr QStringView kNoGuess = u"tavro will not guess at this one";

// --- A finding in the app's words, from its fields ---------------------------------
// “” are U+201C and U+201D, ’ is U+2019.

// %1 is the tag.
inline constexpr QStringView kTagLost =
    u"The tag \u201C%1\u201D is recorded in its sidecar but is no longer on the file: a copy or a sync that "
    u"drops tags lost it. Fix puts it back.";
inline constexpr QStringView kTagLostUnproven =
    u"The tag \u201C%1\u201D is recorded in its sidecar but is no longer on the file: a copy or a sync that "
    u"drops tags lost it. The sidecar was made from other bytes than this file\u2019s, so Fix leaves it alone: "
    u"tag the file again yourself.";
inline constexpr QStringView kTagUnrecorded =
    u"The tag \u201C%1\u201D is on the file, but its sidecar does not record it: it was taken off on another "
    u"computer, or a program other than tavro put it there. tavro goes by the sidecar, so the file counts as "
    u"without it.";
inline constexpr QStringView kTagUnknown =
    u"The tag \u201C%1\u201D is not among the tags this vault lists: add it to the vocabulary in vault.yaml, "
    u"or take it off the file.";
// %1 is the lifecycle tag the sidecar records.
inline constexpr QStringView kLifecycleFromSidecar =
    u"It has no lifecycle tag, which this vault asks for. Its sidecar records \u201C%1\u201D, so Fix adds that "
    u"tag.";
inline constexpr QStringView kLifecycleUnknown =
    u"It has no lifecycle tag, which this vault asks for, and nothing records which one applies: tag it "
    u"yourself.";
// %1 is the new file name.
inline constexpr QStringView kNameFromSidecar =
    u"Its name does not follow this vault\u2019s naming pattern. Its sidecar holds every part a name needs, so "
    u"Fix renames it to %1.";
inline constexpr QStringView kNameUnknown =
    u"Its name does not follow this vault\u2019s naming pattern, and no sidecar holds the parts a name needs: "
    u"rename it yourself, or file it again.";
// %1 the old tag, %2 the tag written now.
inline constexpr QStringView kTagLettersDropped =
    u"The tag \u201C%1\u201D is a person\u2019s tag as an earlier tavro wrote it, with the letters outside "
    u"ASCII dropped. Fix puts \u201C%2\u201D in its place.";
// %1 is the new file name.
inline constexpr QStringView kNameLettersDropped =
    u"Its name spells a document type as an earlier tavro wrote it, with the letters outside ASCII dropped. Fix "
    u"renames it to %1.";

// The severity a group without findings counts as.
inline constexpr QStringView kInfo = u"info";

}  // namespace tavro::app::lint_texts
