// What people read about checking and saving a vault.yaml draft.
#pragma once

#include <QStringView>

namespace tavro::app::configedit_texts {

inline constexpr QStringView kSaved = u"Saved and checked by tavro doctor";
inline constexpr QStringView kNeverRead = u"vault.yaml was never read, so it will not be written.";
// The conflict's message when the write error offers no description.
inline constexpr QStringView kChangedOnDisk = u"vault.yaml changed on disk.";
// A doctor problem: the check's name, this, its detail.
inline constexpr QStringView kCheckSeparator = u": ";
// %1 is the folder's path, %2 the system's reason.
inline constexpr QStringView kCheckFolderFailed =
    u"%1 could not be created to check the draft: %2. Nothing was written.";

// --- A doctype's mistake, in a person's words ------------------------------------------

// %1 the doctype, %2 the category it names, %3 the vault's categories.
inline constexpr QStringView kUnknownCategory =
    u"The doctype \u201C%1\u201D files into \u201C%2\u201D, which is not one of this vault's categories. "
    u"Choose one of: %3.";
// %1 the doctype, %2 the vault's categories.
inline constexpr QStringView kNoCategory =
    u"The doctype \u201C%1\u201D says no category to file into. Choose one of: %2.";
inline constexpr QStringView kNoCategories = u"none (this vault has no structure: block)";
inline constexpr QStringView kListSeparator = u", ";
// %1 the field, %2 the doctype, %3 what is wrong with the pattern.
inline constexpr QStringView kBadExtract = u"The pattern for \u201C%1\u201D in the doctype \u201C%2\u201D cannot be used: %3.";
// %1 the pattern, %2 the doctype, %3 what is wrong with it.
inline constexpr QStringView kBadPattern = u"The match pattern \u201C%1\u201D of the doctype \u201C%2\u201D cannot be used: %3.";
inline constexpr QStringView kBadKeyword = u"The keyword \u201C%1\u201D of the doctype \u201C%2\u201D cannot be used: %3.";
// "Line 12: " before a problem whose line is known; %1 counts from 1.
inline constexpr QStringView kOnLine = u"Line %1: ";

// What is wrong with a pattern, for each reason code tavro gives (docs/json.md).
struct PatternReason {
  QStringView code;
  QStringView person;
};
inline constexpr PatternReason kPatternReasons[] = {
    {u"no_capture_group",
     u"it has no part in round brackets, so there is nothing to take from a document; put ( ) around the "
     u"value it should read, as in total: ([0-9.,]+)"},
    {u"missing_bracket", u"a [ is never closed by ]"},
    {u"missing_paren", u"a ( is never closed by )"},
    {u"unexpected_paren", u"its brackets do not pair up: a ) has no ( before it to close"},
    {u"trailing_backslash", u"it ends in a single \\"},
    {u"bad_escape", u"a \\ stands before a character that cannot follow it"},
    {u"bad_char_range", u"a range inside [ ] runs backwards, as z-a does"},
    {u"bad_char_class", u"a [: :] class inside [ ] has a name patterns do not know"},
    {u"repeat_argument", u"a *, + or ? has nothing before it to repeat"},
    {u"repeat_op", u"two of *, + and ? follow each other"},
    {u"repeat_size", u"a count in { } is too large or runs backwards"},
    {u"bad_perl_op", u"a group that starts with (? is written in a form patterns do not know"},
    {u"bad_named_capture", u"a named group (?P<name>\u2026) is badly written"},
    {u"bad_utf8", u"it holds bytes that are not text"},
    {u"too_large", u"it is too large for tavro to use; write it shorter"},
};
// A reason this app does not know yet.
inline constexpr QStringView kPatternReasonUnknown = u"it is not written in a form patterns take";

}  // namespace tavro::app::configedit_texts
