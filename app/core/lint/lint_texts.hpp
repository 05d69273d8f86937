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

// --- The last-run line ----------------------------------------------------------

inline constexpr QStringView kLastRun = u"last run ";
inline constexpr QStringView kLintCommand = u"tavro lint --json";

// --- The Fix button; %1 is the number of provable repairs -------------------------

inline constexpr QStringView kFixButton = u"Fix the %1 tavro can prove";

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

// The severity a group without findings counts as.
inline constexpr QStringView kInfo = u"info";

}  // namespace tavro::app::lint_texts
