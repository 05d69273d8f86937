// Text helpers: UTF-8 decoding, Unicode classes and case per code point (ICU),
// and the formatting verbs our messages use (%q quoting, shortest numbers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::str {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing `pos`. An invalid or truncated
// sequence yields U+FFFD and advances by exactly one byte.
char32_t DecodeRune(std::string_view s, size_t& pos);
// Appends the UTF-8 encoding of `r` (invalid code points as U+FFFD).
void AppendRune(std::string& out, char32_t r);
// Appends UTF-16 code units as UTF-8: surrogate pairs joined, an unpaired
// surrogate as U+FFFD.
void AppendUTF16(std::string& out, std::u16string_view units);
// All code points of `s`, each invalid byte one U+FFFD.
std::u32string Runes(std::string_view s);
std::string FromRunes(std::u32string_view r);
// Number of code points (each invalid byte counts as one).
size_t RuneCount(std::string_view s);
bool ValidUTF8(std::string_view s);
// `s` with every invalid byte replaced by U+FFFD.
std::string ToValidUTF8(std::string_view s);
// The longest prefix of `s` of at most `maxBytes` bytes that does not end in
// the middle of a UTF-8 character.
std::string_view CutUTF8(std::string_view s, size_t maxBytes);

// How much of outside bytes (a daemon's answer, a helper's standard error, a
// decoder's "last read") an error or warning text quotes.
inline constexpr size_t kExcerptBytes = 300;
// `s` when it fits in `maxBytes`, else its first `maxBytes` bytes cut on a
// character boundary and followed by "…".
std::string Excerpt(std::string_view s, size_t maxBytes = kExcerptBytes);

// The value of an ASCII hexadecimal digit (either case), or -1.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unicode classes of one code point.
bool IsLetter(char32_t r);
bool IsDigit(char32_t r);   // decimal digit (Nd)
bool IsSpace(char32_t r);   // white space
bool IsMark(char32_t r);    // combining mark (M)
bool IsUpper(char32_t r);
// An invisible format character (Cf): a bidirectional override or isolate,
// a zero-width space or joiner, the byte-order mark, the soft hyphen.
bool IsFormat(char32_t r);
// `s` without its format characters (IsFormat); invalid bytes kept as they are.
std::string DropFormat(std::string_view s);
bool IsPrint(char32_t r);   // printable as Go's unicode.IsPrint
char32_t ToLowerRune(char32_t r);
char32_t ToUpperRune(char32_t r);
char32_t ToTitleRune(char32_t r);
// Full lower/upper case mapping of a text, per code point (invalid bytes kept as U+FFFD).
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
// Simple case folding for case-insensitive comparison.
std::string FoldCase(std::string_view s);
bool EqualFold(std::string_view a, std::string_view b);

// ASCII-only helpers.
std::string AsciiLower(std::string_view s);

// Trimming of Unicode white space.
std::string_view TrimSpace(std::string_view s);
std::string_view TrimLeft(std::string_view s, std::string_view cutset);
std::string_view TrimRight(std::string_view s, std::string_view cutset);
std::string_view Trim(std::string_view s, std::string_view cutset);
bool HasPrefix(std::string_view s, std::string_view prefix);
bool HasSuffix(std::string_view s, std::string_view suffix);
bool Contains(std::string_view s, std::string_view sub);
// Splits on every occurrence of `sep` (an empty input gives one empty element).
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// Splits on runs of white space, dropping empty fields.
std::vector<std::string> Fields(std::string_view s);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// A decimal integer with an optional sign and nothing else, fitting 64 bits.
std::optional<int64_t> ParseInt(std::string_view s);

// How ICU's transliterator writes the lower-case letter `r` in ASCII ("ł" ->
// "l", "ß" -> "ss", "ж" -> "z"; a combining accent -> ""), or none for ASCII
// and for a character that has no ASCII form (Han, Hangul).
std::optional<std::string_view> AsciiForm(char32_t r);
// The text lower-cased, each letter with an ASCII form written in it and
// every other character kept: the one reading under which a query and what
// it is matched against meet. 'Łódź Café' -> 'lodz cafe'.
std::string AsciiFold(std::string_view s);

// The shared slug: lower-cased, letters in their ASCII form, runs of a-z0-9
// joined with "-". 'Café Crème' -> 'cafe-creme', 'Wyciąg' -> 'wyciag',
// '---' -> '', 'A--B' -> 'a-b'.
std::string Slug(std::string_view text);
// The slug an earlier tavro wrote, which dropped every letter outside ASCII
// ('Café Crème' -> 'caf-cr-me'); only to recognise names it wrote.
std::string LetterDroppingSlug(std::string_view text);

// %q: double-quoted with backslash escapes for quotes, backslashes and
// non-printable characters (\a \b \f \n \r \t \v, \xNN for invalid bytes and
// other ASCII controls, \uNNNN / \UNNNNNNNN otherwise).
std::string Quote(std::string_view s);
// `s` with its control characters other than line feed and tab (C0, DEL and
// C1) and its bytes that are not UTF-8 written as Quote writes them (\x1b,
// \r, \u0085, \xff); everything else as it stands.
std::string EscapeControls(std::string_view s);
// `s` with each line feed written as "\n": a value (a file name, a daemon's
// text) printed in human output cannot start a line of its own.
std::string OneLine(std::string_view s);
// %v / %s of a floating-point number: the shortest digits that read back to
// the same value, in exponent form when the decimal exponent is below -4 or
// at least 6 ("0.5", "1.5", "123456", "1e+06", "1.234567e+06", "1e-05").
std::string FormatFloat(double v);
// The shortest digits that read back to `v`, in form 'e' ("1.5e+06", at
// least two exponent digits), 'f' ("1500000", never an exponent) or 'g'
// (as FormatFloat). Infinities are "+Inf"/"-Inf", NaN is "NaN".
std::string FormatFloatShortest(double v, char form);
// %.2f
std::string Fixed2(double v);
// Single-quoted for a POSIX shell when the word holds anything outside
// [A-Za-z0-9_@%+=:,./-] ("'" written as '\''); the empty word is ''.
std::string ShellQuote(std::string_view word);
// The words of `s` as a POSIX shell reads them, with no expansion: split at
// blanks outside quotes, '...' taken as it stands, "..." with \" \\ \$ \`
// read as the character, and a backslash outside quotes keeping the next
// character ("'My inbox' /in" -> "My inbox", "/in"). None when a quote is
// left open or a backslash ends the text.
std::optional<std::vector<std::string>> ShellWords(std::string_view s);

}  // namespace tavro::str
