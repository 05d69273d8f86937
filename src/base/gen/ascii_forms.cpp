// Writes the C++ table of how letters outside ASCII are written in ASCII, as
// ICU's transliterator writes each one ("ł" -> "l", "ß" -> "ss", "ж" ->
// "z"), lower-cased. Run at build time, so no run of tavro pays for loading
// the transliterator's rules.
//
// Usage: tavro_gen_ascii OUTPUT.cpp

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

namespace {

// Letters of every script ICU writes in Latin one by one: the Latin blocks,
// Greek, Cyrillic and the other alphabets up to Katakana, the Latin
// ligatures and the full-width forms. Han and Hangul are left as they are:
// their Latin forms are words, not letters.
constexpr std::pair<UChar32, UChar32> kRanges[] = {{0x80, 0x30FF}, {0xFB00, 0xFB4F}, {0xFF00, 0xFFEF}};

// Marks left over once a letter is in Latin carry nothing an ASCII name keeps.
constexpr char kRules[] = "Any-Latin; Latin-ASCII; [:Nonspacing Mark:] Remove";

bool ascii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned>(c));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tavro_gen_ascii OUTPUT.cpp\n";
    return 2;
  }
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> tr(
      icu::Transliterator::createInstance(kRules, UTRANS_FORWARD, err));
  if (U_FAILURE(err)) {
    std::cerr << "tavro_gen_ascii: " << kRules << ": " << u_errorName(err) << "\n";
    return 1;
  }
  std::string runes, offsets, text;
  size_t count = 0, at = 0;
  for (const auto& [first, last] : kRanges) {
    for (UChar32 c = first; c <= last; ++c) {
      if (!u_isdefined(c)) continue;
      icu::UnicodeString u(c);
      tr->transliterate(u);
      if (u == icu::UnicodeString(c)) continue;
      std::string out;
      u.toUTF8String(out);
      if (!ascii(out)) continue;  // no ASCII form: the letter stays as it is
      for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      runes += std::to_string(c) + ",";
      offsets += std::to_string(at) + ",";
      text += literal(out) + "\n";
      at += out.size();
      ++count;
      if (count % 16 == 0) runes += "\n", offsets += "\n";
    }
  }
  offsets += std::to_string(at);
  tr.reset();
  u_cleanup();

  std::ofstream f(argv[1], std::ios::trunc);
  f << "// Made by tavro_gen_ascii from ICU's transliterator (" << kRules << "); do not edit.\n"
    << "#include <cstddef>\n#include <cstdint>\n\nnamespace tavro::str::detail {\n\n"
    << "extern const size_t kAsciiFormCount = " << count << ";\n"
    << "// The code points, ascending.\nextern const char32_t kAsciiFormRunes[] = {\n" << runes << "};\n"
    << "// Where each one's ASCII form starts in kAsciiFormText; one more for the end.\n"
    << "extern const uint32_t kAsciiFormAt[] = {\n" << offsets << "};\n"
    << "extern const char kAsciiFormText[] =\n" << text << "\"\";\n\n}  // namespace tavro::str::detail\n";
  f.close();
  if (!f) {
    std::cerr << "tavro_gen_ascii: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
