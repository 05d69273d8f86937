#include "vaultkit/ocr/ocr.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "base/magic.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr {

namespace {

constexpr std::array<officeFormat, 10> kOfficeFormats = {{
    {".doc", "Word 97-2003", "Word 97-2003 document", ".docx"},
    {".xls", "Excel 97-2003", "Excel 97-2003 workbook", ".xlsx"},
    {".ppt", "PowerPoint 97-2003", "PowerPoint 97-2003 presentation", ".pptx"},
    {".docx", "Word", "Word document", ".docx"},
    {".xlsx", "Excel", "Excel workbook", ".xlsx"},
    {".pptx", "PowerPoint", "PowerPoint presentation", ".pptx"},
    {".rtf", "Rich Text Format", "Rich Text Format document", ".docx"},
    {".rtfd", "Rich Text Format Directory", "Rich Text Format Directory bundle", ".docx"},
    {".odt", "OpenDocument Text", "OpenDocument Text document", ".docx"},
    {".wordml", "Word 2003 XML", "Word 2003 XML document", ".docx"},
}};

// Length of the UTF-8 sequence a leading byte starts; 0 for a byte that
// cannot start one.
int runeLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::string detail::joinExts(std::span<const std::string_view> exts) {
  std::string out;
  for (size_t i = 0; i < exts.size(); ++i) {
    if (i) out += ", ";
    out += exts[i];
  }
  return out;
}

void Status::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("name").String(Name);
  w.Key("available").Bool(Available);
  if (!Detail.empty()) w.Key("detail").String(Detail);
  w.EndObject();
}

std::string Status::JSON() const {
  json::Writer w;
  WriteJSON(w);
  return w.Take();
}

const officeFormat* officeFormatFor(std::string_view ext) {
  for (const auto& f : kOfficeFormats) {
    if (f.ext == ext) return &f;
  }
  return nullptr;
}

std::string officeFormatName(std::string_view ext) {
  const officeFormat* f = officeFormatFor(ext);
  return std::string(f ? f->product : ext);
}

std::string lowerExt(std::string_view p) { return str::ToLower(path::Ext(p)); }

bool extIn(std::string_view p, std::span<const std::string_view> list) {
  std::string ext = lowerExt(p);
  for (std::string_view m : list) {
    if (ext == m) return true;
  }
  return false;
}

std::string argPath(const std::string& p) {
  if (str::HasPrefix(p, "-")) return "./" + p;
  return p;
}

Error runError(const Context& ctx, bool contextEnded, std::string_view describe) {
  if (contextEnded) {
    if (auto e = ctx.Err(); !e) return e.error();
  }
  return Error(std::string(describe));
}

std::string_view firstLine(std::string_view s) {
  size_t nl = s.find('\n');
  return nl == std::string_view::npos ? s : s.substr(0, nl);
}

Error wrapExitErr(std::string_view tool, const Error& runErr, std::string_view stderrText) {
  std::string_view trimmed = str::TrimSpace(stderrText);
  if (trimmed.empty()) return Wrapf(runErr, "{}", tool);
  return Error::Wrap(fmt::format("{}: {}: {}", tool, runErr.Message(), str::Excerpt(firstLine(trimmed))),
                     runErr);
}

std::string_view trimPartialTailRune(std::string_view s) {
  size_t n = s.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    size_t i = n - back;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (static_cast<size_t>(runeLen(c)) > back) return s.substr(0, i);
    return s;
  }
  return s;
}

namespace {

// What a table or a contents page draws its leaders with; a glyph with no
// character behind it comes out of pdftotext as U+FFFD.
bool leaderRune(char32_t r) {
  return r == U'.' || r == U'_' || r == U'\u00B7' || r == U'\u2024' || r == U'\u2025' || r == U'\u2026' ||
         r == U'\u22EF' || r == U'\uFFFD';
}

// Control characters that slip out of a font's character map (a backspace
// before a leader's dots) are not text of any kind.
bool controlRune(char32_t r) { return u_charType(static_cast<UChar32>(r)) == U_CONTROL_CHAR; }

enum class wordKind : uint8_t { text, figure, leader };

// A figure is a word of digits with no letters ("1,310", "$12.50", "(38)");
// a leader a word of leader characters only. Both are what a table is made of.
wordKind kindOf(std::string_view word) {
  bool digit = false, letter = false, leaders = true, any = false;
  for (size_t pos = 0; pos < word.size();) {
    char32_t r = str::DecodeRune(word, pos);
    if (controlRune(r)) continue;
    any = true;
    digit = digit || str::IsDigit(r);
    letter = letter || str::IsLetter(r);
    leaders = leaders && leaderRune(r);
  }
  if (digit && !letter) return wordKind::figure;
  // Spaced leaders (". . . .") come out a dot a word.
  if (leaders && any) return wordKind::leader;
  return wordKind::text;
}

}  // namespace

bool HasUsableTextLayer(std::string_view text, int64_t pages) {
  std::string_view t = str::TrimSpace(text);
  if (t.empty()) return false;
  std::vector<std::string> words = str::Fields(t);
  // pdftotext -layout pads columns with runs of blanks; they say nothing
  // about the layer, and counted here they sank good multi-column pages.
  // Figures and leaders are content too: counted against the letters they
  // sank exact tables and contents pages, so the letters are weighed against
  // the rest of the text only.
  int64_t letters = 0, digits = 0, rest = 0;
  size_t textWords = 0, longish = 0;
  for (const auto& w : words) {
    const wordKind kind = kindOf(w);
    for (size_t pos = 0; pos < w.size();) {
      char32_t r = str::DecodeRune(w, pos);
      if (str::IsLetter(r)) {
        ++letters;
      } else if (str::IsDigit(r)) {
        ++digits;
      }
      if (kind == wordKind::text && !controlRune(r)) ++rest;
    }
    if (kind != wordKind::text) continue;
    ++textWords;
    if (str::RuneCount(w) >= 3) ++longish;
  }
  if (pages < 1) pages = 1;
  if ((letters + digits) / pages < 120) return false;
  if (rest == 0 || static_cast<double>(letters) / static_cast<double>(rest) < 0.35) return false;
  if (words.size() < 20) return false;
  return static_cast<double>(longish) / static_cast<double>(textWords) >= 0.4;
}

// ---------------------------------------------------------------------------
// Judging a weak text layer against OCR

namespace {

// The writing system of a letter; Common and Inherited letters (the kana
// prolonged sound mark, a few signs) take no side.
UScriptCode scriptOf(char32_t r) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
  if (U_FAILURE(err)) return USCRIPT_INVALID_CODE;
  if (s == USCRIPT_KATAKANA_OR_HIRAGANA) return USCRIPT_HIRAGANA;
  return s;
}

bool neutralScript(UScriptCode s) {
  return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_INVALID_CODE;
}

// Chinese, Japanese and Korean run their scripts together without spaces.
bool eastAsian(UScriptCode s) {
  return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA || s == USCRIPT_HANGUL;
}

// Scripts whose words have a case and are spelt from vowels and consonants.
bool alphabetic(UScriptCode s) {
  return s == USCRIPT_LATIN || s == USCRIPT_CYRILLIC || s == USCRIPT_GREEK;
}

bool vowel(char32_t r, UScriptCode s) {
  r = str::ToLowerRune(r);
  // Accented Latin letters are mostly vowels; counting them all keeps
  // diacritic-heavy spellings plausible.
  if (s == USCRIPT_LATIN) return r >= 0x80 || std::u32string_view(U"aeiouy").find(r) != std::u32string_view::npos;
  if (s == USCRIPT_CYRILLIC) return std::u32string_view(U"аеёиоуыэюяіїєў").find(r) != std::u32string_view::npos;
  return std::u32string_view(U"αεηιουωάέήίόύώϊϋΐΰ").find(r) != std::u32string_view::npos;
}

// The languages OCR may be asked for, by ISO 639-1 code and Tesseract name,
// with the scripts each reads beyond Latin (every OCR model here reads Latin
// too).
struct languageScripts {
  std::string_view names;  // separated by blanks
  std::array<UScriptCode, 3> scripts;
};
constexpr UScriptCode kLatin = USCRIPT_LATIN;
constexpr std::array<languageScripts, 24> kLanguageScripts = {{
    {"af afr az aze bs bos ca cat cs ces cy cym da dan de deu en eng eo epo es spa et est eu eus fi fin "
     "fil fr fra ga gle gl glg hr hrv hu hun id ind is isl it ita la lat lb ltz lt lit lv lav ms msa mt "
     "mlt nb nl nld nn no nor pl pol pt por ro ron sk slk sl slv sq sqi sv swe sw swa tl tgl tr tur uz "
     "uzb vi vie",
     {kLatin, kLatin, kLatin}},
    {"be bel bg bul kk kaz ky kir mk mkd mn mon ru rus sr srp tg tgk uk ukr", {USCRIPT_CYRILLIC, kLatin, kLatin}},
    {"el ell grc", {USCRIPT_GREEK, kLatin, kLatin}},
    {"zh chi yue", {USCRIPT_HAN, kLatin, kLatin}},
    {"ja jpn", {USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA}},
    {"ko kor", {USCRIPT_HANGUL, USCRIPT_HAN, kLatin}},
    {"ar ara ars fa fas ps pus ur urd ug uig", {USCRIPT_ARABIC, kLatin, kLatin}},
    {"he heb yi yid", {USCRIPT_HEBREW, kLatin, kLatin}},
    {"th tha", {USCRIPT_THAI, kLatin, kLatin}},
    {"lo lao", {USCRIPT_LAO, kLatin, kLatin}},
    {"km khm", {USCRIPT_KHMER, kLatin, kLatin}},
    {"my mya", {USCRIPT_MYANMAR, kLatin, kLatin}},
    {"hi hin mr mar ne nep sa san", {USCRIPT_DEVANAGARI, kLatin, kLatin}},
    {"bn ben as asm", {USCRIPT_BENGALI, kLatin, kLatin}},
    {"pa pan", {USCRIPT_GURMUKHI, kLatin, kLatin}},
    {"gu guj", {USCRIPT_GUJARATI, kLatin, kLatin}},
    {"ta tam", {USCRIPT_TAMIL, kLatin, kLatin}},
    {"te tel", {USCRIPT_TELUGU, kLatin, kLatin}},
    {"kn kan", {USCRIPT_KANNADA, kLatin, kLatin}},
    {"ml mal", {USCRIPT_MALAYALAM, kLatin, kLatin}},
    {"si sin", {USCRIPT_SINHALA, kLatin, kLatin}},
    {"ka kat", {USCRIPT_GEORGIAN, kLatin, kLatin}},
    {"hy hye", {USCRIPT_ARMENIAN, kLatin, kLatin}},
    {"am amh ti tir", {USCRIPT_ETHIOPIC, kLatin, kLatin}},
}};

// The scripts OCR in these languages reads ("en-US", "zh-Hant", "srp_latn",
// "rus"), or nullopt when one of them is unknown and so could read anything.
// No language at all is the helper's English.
std::optional<std::vector<UScriptCode>> scriptsReadBy(std::span<const std::string> languages) {
  std::vector<UScriptCode> out = {kLatin};
  for (const std::string& tag : languages) {
    std::string t = str::AsciiLower(str::TrimSpace(tag));
    std::replace(t.begin(), t.end(), '_', '-');
    std::vector<std::string> sub = str::Split(t, "-");
    if (sub[0].empty()) continue;
    const auto has = [&sub](std::string_view s) { return std::find(sub.begin() + 1, sub.end(), s) != sub.end(); };
    const languageScripts* row = nullptr;
    for (const auto& l : kLanguageScripts) {
      for (const std::string& name : str::Split(l.names, " ")) {
        if (name == sub[0]) row = &l;
      }
    }
    if (!row) return std::nullopt;
    if (has("cyrl")) out.push_back(USCRIPT_CYRILLIC);
    if (has("latn")) continue;
    out.insert(out.end(), row->scripts.begin(), row->scripts.end());
  }
  return out;
}

// One run of letters (and the marks that ride on them) as textScore sees it.
struct scoredWord {
  int64_t letters = 0;
  UScriptCode script = USCRIPT_COMMON;
  bool mixed = false;
  int64_t upper = 0, lower = 0;
  bool firstCasedUpper = false;
  bool hasVowel = false;
  std::u32string distinct;  // the letters, lower-cased, each once
  char32_t last = 0;
  int64_t repeat = 0, maxRepeat = 0;  // the same letter in a row

  void add(char32_t r) {
    r = str::ToLowerRune(r);
    if (distinct.find(r) == std::u32string::npos) distinct.push_back(r);
    repeat = r == last ? repeat + 1 : 1;
    last = r;
    maxRepeat = std::max(maxRepeat, repeat);
  }

  // What OCR makes of dot leaders ("eee", "cece", "ecccceccsse"): few
  // letters, over and over. Neither a reading nor a misreading of words.
  bool junk() const {
    const auto n = static_cast<int64_t>(distinct.size());
    if (letters >= 2 && n == 1) return true;
    return letters >= 3 && (n == 2 || maxRepeat >= 3 || n * 3 <= letters);
  }

  // +letters for a word that could be spelt so, -letters for one that
  // could not, 0 for a lone letter of an alphabet (an initial, a list mark)
  // and for junk.
  int64_t score() const {
    if (letters == 0) return 0;
    if (mixed) return -letters;
    if (!alphabetic(script)) return letters;
    if (letters == 1 || junk()) return 0;
    // A capital inside a short word is a name's or a unit's (GmbH, PhD,
    // kWh), not a misread letter.
    if (upper > 1 && lower > 0 && letters <= 4) return 0;
    const bool caseOK = upper == 0 || lower == 0 || (upper == 1 && firstCasedUpper);
    // Short capitals are abbreviations (PDF, USD), which may lack vowels.
    const bool acronym = lower == 0 && letters <= 5;
    const bool spellOK = hasVowel || letters < 3 || acronym;
    return caseOK && spellOK ? letters : -letters;
  }
};

}  // namespace

int64_t textScore(std::string_view text) {
  int64_t total = 0;
  scoredWord w;
  for (size_t pos = 0; pos < text.size();) {
    char32_t r = str::DecodeRune(text, pos);
    if (!str::IsLetter(r)) {
      const int8_t type = u_charType(static_cast<UChar32>(r));
      const bool mark = type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
      if (!(mark && w.letters > 0)) {
        total += w.score();
        w = {};
      }
      // A figure is as much the text as a word: a statement's amounts are
      // what it is read for.
      if (str::IsDigit(r)) ++total;
      continue;
    }
    UScriptCode s = scriptOf(r);
    if (!neutralScript(s)) {
      if (w.letters > 0 && !neutralScript(w.script) && eastAsian(s) != eastAsian(w.script)) {
        total += w.score();
        w = {};
      }
      if (neutralScript(w.script)) {
        w.script = s;
      } else if (s != w.script && !(eastAsian(s) && eastAsian(w.script))) {
        w.mixed = true;
      }
    }
    const bool up = str::IsUpper(r), low = u_islower(static_cast<UChar32>(r)) != 0;
    if ((up || low) && w.upper == 0 && w.lower == 0) w.firstCasedUpper = up;
    w.upper += up;
    w.lower += low;
    if (!neutralScript(s) && alphabetic(s) && vowel(r, s)) w.hasVowel = true;
    w.add(r);
    ++w.letters;
  }
  return total + w.score();
}

bool beyondOCRScripts(std::string_view text, std::span<const std::string> languages) {
  auto reads = scriptsReadBy(languages);
  if (!reads) return false;
  int64_t letters = 0, unreadable = 0;
  for (size_t pos = 0; pos < text.size();) {
    char32_t r = str::DecodeRune(text, pos);
    if (!str::IsLetter(r)) continue;
    ++letters;
    UScriptCode s = scriptOf(r);
    if (!neutralScript(s) && std::find(reads->begin(), reads->end(), s) == reads->end()) ++unreadable;
  }
  return unreadable > 0 && unreadable * 4 >= letters;
}

namespace {

// What a layer holds exactly and OCR misreads or cannot read at all: figures
// and letters beyond ASCII (other scripts, accents). Each is counted as
// often as it occurs, letters in either case.
std::map<char32_t, int64_t> exactMarks(std::string_view text) {
  std::map<char32_t, int64_t> out;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t r = str::DecodeRune(text, pos);
    if (str::IsDigit(r)) {
      ++out[r];
    } else if (r >= 0x80 && str::IsLetter(r)) {
      ++out[str::ToLowerRune(r)];
    }
  }
  return out;
}

int64_t lettersAndDigits(std::string_view text) {
  int64_t n = 0;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t r = str::DecodeRune(text, pos);
    n += str::IsLetter(r) || str::IsDigit(r);
  }
  return n;
}

// A word without the punctuation around it ("(38)," -> "38"), lower-cased.
std::string bareWord(std::string_view token) {
  size_t begin = token.size(), end = 0;
  for (size_t pos = 0; pos < token.size();) {
    const size_t at = pos;
    const char32_t r = str::DecodeRune(token, pos);
    if (!str::IsLetter(r) && !str::IsDigit(r)) continue;
    begin = std::min(begin, at);
    end = pos;
  }
  return begin < end ? str::ToLower(token.substr(begin, end - begin)) : std::string();
}

// A word that is text: a figure, or three letters or more that could be
// spelt so. What OCR makes of rules, grids and barcodes ("|", "ee") is not;
// two letters ("Il", "li" from bars, "of") say nothing either way.
bool textWord(const std::string& word) {
  return kindOf(word) == wordKind::figure || (str::RuneCount(word) >= 3 && textScore(word) > 0);
}
bool neutralWord(const std::string& word) { return !textWord(word) && lettersAndDigits(word) == 2; }

// OCR's reading of a page, less what it read from line art: the lines that
// are mostly words and figures.
struct ocrReading {
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> words;  // each line's text words
  int64_t score = 0, characters = 0;
};

ocrReading readingOf(std::string_view ocr) {
  ocrReading out;
  for (std::string& line : str::Split(ocr, "\n")) {
    int64_t ink = 0, text = 0;
    std::vector<std::string> words;
    for (const std::string& token : str::Fields(line)) {
      std::string w = bareWord(token);
      if (neutralWord(w)) continue;
      ink += static_cast<int64_t>(str::RuneCount(token));
      if (!textWord(w)) continue;
      text += static_cast<int64_t>(str::RuneCount(w));
      words.push_back(std::move(w));
    }
    if (words.empty() || text * 3 < ink * 2) continue;
    for (const std::string& w : words) {
      out.score += textScore(w);
      out.characters += lettersAndDigits(w);
    }
    out.lines.push_back(std::move(line));
    out.words.push_back(std::move(words));
  }
  return out;
}

// The words of a layer that reads as text, each once; none for a layer in a
// font with no true character map, whose "words" are nobody's.
std::set<std::string> layerWords(std::string_view layer) {
  std::set<std::string> out;
  if (textScore(layer) <= 0) return out;
  for (const std::string& token : str::Fields(layer)) {
    std::string w = bareWord(token);
    if (textWord(w) && str::RuneCount(w) >= 3) out.insert(std::move(w));
  }
  return out;
}

// A figure or a letter beyond ASCII of the layer that OCR does not give
// back; OCR guesses where the layer is exact.
bool losesMarks(std::string_view layer, std::string_view ocr) {
  const auto given = exactMarks(ocr);
  for (const auto& [r, n] : exactMarks(layer)) {
    const auto it = given.find(r);
    if (it == given.end() || it->second < n) return true;
  }
  return false;
}

// OCR whose words and figures come to this many times the layer's letters
// and digits reads a page the layer does not cover (a scan behind a stray
// caption).
constexpr int64_t kFarMore = 2;

// A lower-cased word with the letters OCR takes for figures (and back) made
// figures: "asno0125" and "asn00125" are one word.
std::u32string lookAlike(const std::string& word) {
  std::u32string out = str::Runes(word);
  for (char32_t& r : out) {
    switch (r) {
      case U'o': r = U'0'; break;
      case U'i': case U'l': case U'|': r = U'1'; break;
      case U's': r = U'5'; break;
      case U'b': r = U'8'; break;
      case U'z': r = U'2'; break;
      default: break;
    }
  }
  return out;
}

// A word's hash and the hashes of the word with one letter left out, each
// in one pass: a polynomial hash modulo 2^61 - 1 whose prefixes give every
// such hash at once, with the length mixed in. Copies of the word with one
// letter out would cost its length squared, and a layer's "word" can be a
// page long.
class wordHashes {
 public:
  explicit wordHashes(const std::u32string& w) : n_(w.size()), prefix_(w.size() + 1), power_(w.size() + 1) {
    power_[0] = 1;
    for (size_t i = 0; i < w.size(); ++i) {
      prefix_[i + 1] = add(mul(prefix_[i], kBase), w[i] + 1);
      power_[i + 1] = mul(power_[i], kBase);
    }
  }
  uint64_t whole() const { return mix(prefix_.back(), n_); }
  // The word without its letter `i`.
  uint64_t without(size_t i) const {
    const size_t after = n_ - i - 1;
    const uint64_t tail = sub(prefix_.back(), mul(prefix_[i + 1], power_[after]));
    return mix(add(mul(prefix_[i], power_[after]), tail), n_ - 1);
  }

 private:
  static constexpr uint64_t kMod = (uint64_t{1} << 61) - 1;
  static constexpr uint64_t kBase = 0x1F3D5B79A2C4E6F1 % kMod;
  static uint64_t mul(uint64_t a, uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    const uint64_t r = static_cast<uint64_t>(p & kMod) + static_cast<uint64_t>(p >> 61);
    return r >= kMod ? r - kMod : r;
  }
  static uint64_t add(uint64_t a, uint64_t b) { return a + b >= kMod ? a + b - kMod : a + b; }
  static uint64_t sub(uint64_t a, uint64_t b) { return a >= b ? a - b : a + kMod - b; }
  static uint64_t mix(uint64_t h, size_t length) { return h ^ (length * 0x9E3779B97F4A7C15); }
  size_t n_;
  std::vector<uint64_t> prefix_, power_;
};

// The words of a layer as OCR may give them back: with look-alike letters,
// and from five letters on with one letter misread, dropped or added. Kept
// as hashes, so a layer costs what its letters number, however long its words.
class layerVocabulary {
 public:
  explicit layerVocabulary(std::string_view layer) {
    for (const std::string& token : str::Fields(layer)) {
      const std::u32string w = lookAlike(bareWord(token));
      const wordHashes h(w);
      words_.push_back(h.whole());
      if (w.size() < kLong) continue;
      for (size_t i = 0; i < w.size(); ++i) shortened_.push_back(h.without(i));
    }
    for (auto* v : {&words_, &shortened_}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
  }

  bool holds(const std::string& word) const {
    const std::u32string w = lookAlike(word);
    const wordHashes h(w);
    if (has(words_, h.whole())) return true;
    if (w.size() + 1 < kLong) return false;
    if (has(shortened_, h.whole())) return true;  // a letter dropped
    for (size_t i = 0; i < w.size(); ++i) {
      const uint64_t less = h.without(i);
      if (has(words_, less) || has(shortened_, less)) return true;  // one added, or one misread
    }
    return false;
  }

 private:
  static constexpr size_t kLong = 5;
  static bool has(const std::vector<uint64_t>& v, uint64_t h) { return std::binary_search(v.begin(), v.end(), h); }
  std::vector<uint64_t> words_, shortened_;  // sorted, each once
};

}  // namespace

std::optional<std::string> layerOverOCR(std::string_view layer, std::string_view ocr) {
  const ocrReading read = readingOf(ocr);
  std::set<std::string> given;
  for (const auto& words : read.words) given.insert(words.begin(), words.end());
  const std::set<std::string> own = layerWords(layer);
  const bool loses = losesMarks(layer, ocr) ||
                     std::any_of(own.begin(), own.end(), [&given](const std::string& w) { return !given.contains(w); });
  if (!loses) {
    // A tie keeps the layer: it is exact where OCR guesses.
    if (textScore(layer) >= read.score) return std::string(layer);
    return std::nullopt;
  }
  // What the layer has is never traded away; OCR only adds the lines it
  // reads beyond it: lines most of whose words the layer lacks, a misread
  // of the layer's own words counting as the layer's.
  std::string kept(layer);
  if (read.characters < kFarMore * lettersAndDigits(layer)) return kept;
  const layerVocabulary vocabulary(layer);
  for (size_t i = 0; i < read.lines.size(); ++i) {
    const auto& words = read.words[i];
    const auto lacked = std::count_if(words.begin(), words.end(), [&vocabulary](const std::string& w) {
      return !vocabulary.holds(w);
    });
    if (lacked == 0 || static_cast<size_t>(lacked) * 2 < words.size()) continue;
    kept += "\n";
    kept += str::TrimSpace(read.lines[i]);
  }
  return kept;
}

// ---------------------------------------------------------------------------
// textSink

void textSink::write(std::string_view s) {
  if (truncated_) return;
  int64_t room = limit_ - static_cast<int64_t>(b_.size());
  if (static_cast<int64_t>(s.size()) <= room) {
    b_.append(s);
    return;
  }
  if (room > 0) b_.append(trimPartialTailRune(s.substr(0, static_cast<size_t>(room))));
  truncated_ = true;
}

size_t textSink::Write(std::string_view bytes) {
  if (!truncated_) write(bytes);
  return bytes.size();
}

void textSink::line(std::string_view s) {
  if (str::TrimSpace(s).empty()) return;
  write(s);
  write("\n");
}

bool textSink::full() {
  if (truncated_) return true;
  if (!ctx_) return false;
  // Asking the context costs a lock-free load per level, but the readers call
  // this per cell or run: every 512th call is often enough to stop promptly.
  int64_t before = ticks_++;
  if (before % 512 == 511) {
    if (ctx_->Done()) {
      cancelled_ = true;
      return true;
    }
  }
  return false;
}

int64_t textSink::remaining() const {
  if (truncated_) return 0;
  return limit_ - static_cast<int64_t>(b_.size());
}

tavro::Status textSink::err() const {
  if (cancelled_ && ctx_) return ctx_->Err();
  return {};
}

// ---------------------------------------------------------------------------
// The front

namespace {

// The pixels of a PNG or JPEG picture as its header says, read from the
// file's first bytes; nullopt for another file, or a header not among them.
std::optional<uint64_t> picturePixels(std::string_view head) {
  const auto byte = [head](size_t at) { return static_cast<uint64_t>(static_cast<unsigned char>(head[at])); };
  const auto be16 = [&byte](size_t at) { return byte(at) << 8 | byte(at + 1); };
  if (head.starts_with("\x89PNG\r\n\x1a\n") && head.size() >= 24 && head.substr(12, 4) == "IHDR") {
    return (be16(16) << 16 | be16(18)) * (be16(20) << 16 | be16(22));
  }
  if (!head.starts_with("\xff\xd8")) return std::nullopt;
  // The segments before the frame header, each skipped by its length.
  for (size_t at = 2; at + 4 <= head.size();) {
    if (byte(at) != 0xff) return std::nullopt;
    const uint64_t marker = byte(at + 1);
    if (marker == 0xff) {
      ++at;
      continue;
    }
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > head.size()) return std::nullopt;
      return be16(at + 5) * be16(at + 7);
    }
    if (marker == 0xda || marker == 0xd9) return std::nullopt;
    at += 2 + (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8) ? 0 : be16(at + 2));
  }
  return std::nullopt;
}

}  // namespace

size_t helperShareMiB(std::string_view head, uint64_t fileBytes, size_t languages) {
  // Each engine loads every language: a vault of five reads a page in what
  // one of one language leaves.
  const size_t more = kHelperLanguageMiB * (std::max<size_t>(languages, 1) - 1);
  // As the helper tells them apart.
  const magic::Kind kind = magic::Of(head);
  if (kind == magic::Kind::pdf) return kHelperPDFMiB + kHelperEngines * more;
  const bool tiff = kind == magic::Kind::tiff;
  const uint64_t kept = (fileBytes + detail::kMiB - 1) / detail::kMiB;
  const std::optional<uint64_t> pixels = tiff ? std::nullopt : picturePixels(head);
  if (!pixels) return kHelperPDFMiB + kHelperEngines * more + static_cast<size_t>(kept);
  const uint64_t reading = (*pixels * kHelperPixelBytes + detail::kMiB - 1) / detail::kMiB;
  return static_cast<size_t>(std::min<uint64_t>(kHelperPDFMiB, kHelperImageMiB + reading) + more + kept);
}

size_t helperLanguages(const std::vector<std::string>& tags) {
  std::vector<std::string> seen;
  for (const std::string& t : tags) {
    std::string folded = str::ToLower(str::TrimSpace(t));
    if (!folded.empty() && std::find(seen.begin(), seen.end(), folded) == seen.end()) seen.push_back(std::move(folded));
  }
  return std::max<size_t>(seen.size(), 1);
}

namespace {

// The first `want` bytes of a regular file and its size; nullopt for
// anything else or a file that cannot be opened. Non-blocking, so that a
// FIFO named as a picture cannot stall the batch.
struct Head {
  std::string bytes;
  uint64_t size = 0;
};
std::optional<Head> headOf(const std::string& path, size_t want = 1024) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  Head head;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) {
    head.bytes.resize(want);
    const ssize_t n = ::read(fd, head.bytes.data(), head.bytes.size());
    head.bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    head.size = static_cast<uint64_t>(st.st_size);
  }
  ::close(fd);
  if (!regular) return std::nullopt;
  return head;
}

// A kind of file as its first bytes show it: what it is called, and how a
// file of its kind is named.
struct fileKind {
  std::string_view noun;
  std::string_view rename;  // "rename it to end in .pdf"
};

const fileKind kPDF{"a PDF document", "rename it to end in .pdf"};
const fileKind kPNG{"a PNG picture", "rename it to end in .png"};
const fileKind kJPEG{"a JPEG picture", "rename it to end in .jpg"};
const fileKind kTIFF{"a TIFF picture", "rename it to end in .tif"};
const fileKind kGIF{"a GIF picture", "rename it to end in .gif"};
const fileKind kBMP{"a BMP picture", "rename it to end in .bmp"};
const fileKind kWebP{"a WebP picture", "rename it to end in .webp"};
const fileKind kHEIC{"a HEIC picture", "rename it to end in .heic"};
const fileKind kZIP{"a ZIP archive", "if it is an Office or OpenDocument file, rename it to end in its own extension "
                                     "(.docx, .xlsx, .pptx, .odt)"};
const fileKind kCompound{"an Office 97-2003 file", "rename it to end in its own extension (.doc, .xls, .ppt)"};
const fileKind kRTF{"a Rich Text Format document", "rename it to end in .rtf"};
// Kinds no reader of a picture's or a PDF's name reads at all: what those
// readers say of them (a damaged PDF, an unsupported picture) is beside the
// point.
const fileKind kWebPage{"a web page", "open it in a web browser and print it to PDF"};
const fileKind kText{"a text file", "rename it to end in .txt"};

// Whether a file's first bytes, none of a kind magic::Of tells, are a web
// page: markup that opens an HTML document, after a byte-order mark, blanks,
// an XML declaration or comments.
bool webPage(std::string_view head) {
  std::string lower = str::ToLower(head.substr(0, 1024));
  std::string_view at = lower;
  if (at.starts_with("\xef\xbb\xbf")) at.remove_prefix(3);
  at = str::TrimSpace(at);
  if (!at.starts_with('<')) return false;
  return at.starts_with("<!doctype html") || at.find("<html") != std::string_view::npos;
}

// Whether a file's first bytes are plain text: words (a few letters of a
// signature cut short are not), UTF-8 (its last character may be cut by the
// head's end) holding no control character but blanks and line ends.
bool plainText(std::string_view head) {
  const std::string_view words = str::TrimSpace(head);
  if (words.find_first_of(" \t\n") == std::string_view::npos) return false;
  for (const char c : head) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7f) return false;
  }
  // A multi-byte character cut by the head's end is still text.
  for (size_t cut = 0; cut < 4 && cut < head.size(); ++cut) {
    if (str::ValidUTF8(head.substr(0, head.size() - cut))) return true;
  }
  return false;
}

const fileKind* kindOfBytes(std::string_view head) {
  switch (magic::Of(head)) {
    case magic::Kind::pdf: return &kPDF;
    case magic::Kind::png: return &kPNG;
    case magic::Kind::jpeg: return &kJPEG;
    case magic::Kind::tiff: return &kTIFF;
    case magic::Kind::gif: return &kGIF;
    case magic::Kind::bmp: return &kBMP;
    case magic::Kind::webp: return &kWebP;
    case magic::Kind::heic: return &kHEIC;
    case magic::Kind::zip: return &kZIP;
    case magic::Kind::compound: return &kCompound;
    case magic::Kind::rtf: return &kRTF;
    case magic::Kind::none: break;
  }
  if (webPage(head)) return &kWebPage;
  if (plainText(head)) return &kText;
  return nullptr;
}

const fileKind* kindOfName(std::string_view ext) {
  const std::pair<std::string_view, const fileKind*> names[] = {
      {".pdf", &kPDF},  {".png", &kPNG},  {".jpg", &kJPEG},   {".jpeg", &kJPEG}, {".tif", &kTIFF},  {".tiff", &kTIFF},
      {".gif", &kGIF},  {".bmp", &kBMP},  {".webp", &kWebP},  {".heic", &kHEIC}, {".heif", &kHEIC},
  };
  for (const auto& [e, kind] : names) {
    if (e == ext) return kind;
  }
  return nullptr;
}

}  // namespace

size_t helperShareOf(const std::string& path, const std::vector<std::string>& tags) {
  const size_t languages = helperLanguages(tags);
  const auto head = headOf(path, kHelperHeadBytes);
  if (!head) return kHelperImageMiB + kHelperLanguageMiB * (languages - 1);
  return helperShareMiB(head->bytes, head->size, languages);
}

namespace {

// What a file named as a picture or a PDF is, when that is not what its name
// says; null otherwise.
const fileKind* misnamedAs(std::string_view name, std::string_view head) {
  const fileKind* named = kindOfName(str::ToLower(path::Ext(name)));
  const fileKind* is = named ? kindOfBytes(head) : nullptr;
  return is == named ? nullptr : is;
}

}  // namespace

std::optional<std::string> misnamed(std::string_view name, std::string_view head) {
  const fileKind* is = misnamedAs(name, head);
  if (!is) return std::nullopt;
  const fileKind* named = kindOfName(str::ToLower(path::Ext(name)));
  return fmt::format("{} is not {} but {}, whatever its name says; {}", name, named->noun, is->noun, is->rename);
}

std::string PlainText::detail() const {
  return "built in; reads " + detail::joinExts(plainTextExts) + " with no external tool";
}

Extraction Extractor::Extract(const Context& ctx, const std::string& p) const {
  // Read now, it would pass for a whole document of fewer pages, or fail
  // as a damaged one.
  if (auto why = cutShort(p)) return Fail(Error::Wrap(*why, ErrCutShort));
  if (Text.Handles(p)) return Text.Extract(ctx, p);
  if (Office.Handles(p)) return Office.Extract(ctx, p);
  if (TextUtil.Handles(p)) return TextUtil.Extract(ctx, p);
  if (Legacy.Handles(p)) return Legacy.Extract(ctx, p);
  auto r = cascade(ctx, p);
  const auto head = headOf(p);
  const auto said = head ? misnamed(path::Base(p), head->bytes) : std::nullopt;
  if (!said) return r;
  if (r) {
    r->Warnings.push_back(*said);
    return r;
  }
  // A web page or a text file is no damaged PDF nor a picture of an
  // unsupported format: it is said for what it is alone.
  const fileKind* is = misnamedAs(path::Base(p), head->bytes);
  if (is == &kWebPage || is == &kText) {
    return Fail(Error::Wrap(fmt::format("{}: {}", ErrNoText.text, *said), ErrNoText));
  }
  return Fail(Error::Wrap(fmt::format("{}: {}", r.error().Message(), *said), r.error()));
}

Extraction Extractor::cascade(const Context& ctx, const std::string& p) const {

  // The cascade: the first error any step produced is the one reported.
  std::optional<Error> first;
  auto remember = [&first](const Error& e) {
    if (!first) first = e;
  };
  const bool isPDF = lowerExt(p) == ".pdf";
  const bool pdfTool = isPDF && PDF.Available();

  // A weak text layer is kept for the last step rather than converting the
  // document a second time.
  std::optional<Result> weakLayer;
  // Everything the cascade does for the file counts against its time, but
  // for the time it waits its turn (the helpers' memory, the model).
  using Clock = Context::Clock;
  std::optional<Clock::time_point> until;
  if (FileTime.count() > 0) until = Clock::now() + FileTime;
  const auto within = [&until, &ctx] { return until ? ctx.WithDeadline(*until) : ctx; };
  const auto waited = [&until](Clock::time_point since) {
    if (until) *until += Clock::now() - since;
  };
  if (pdfTool) {
    // The text layer takes its share of the file's time, at most.
    const Context layerCtx =
        until ? ctx.WithTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()) /
                                kTextLayerShare)
              : ctx;
    if (auto r = PDF.Extract(layerCtx, p)) {
      if (HasUsableTextLayer(r->Text, r->Pages)) return r;
      // OCR in the vault's languages could only turn such letters into
      // look-alike garbage, and slowly.
      if (beyondOCRScripts(r->Text, Vision.Languages)) return r;
      if (!str::TrimSpace(r->Text).empty()) weakLayer = std::move(*r);
    } else {
      // OCR cannot open it either; its failure would only say so worse.
      if (r.error().Is(ErrPDFPassword)) return Fail(r.error());
      remember(r.error());
    }
  }
  // A weak layer still beats OCR that loses what it has or reads worse. OCR
  // wins where it reads more (a scan behind a stray caption) or reads words
  // where the layer has none (a font with no true character map).
  // What OCR could not read (a page it could not draw) is said whichever
  // text is kept.
  const auto better = [&weakLayer](Result ocr) -> Result {
    if (!weakLayer) return ocr;
    auto kept = layerOverOCR(weakLayer->Text, ocr.Engine == "vision" ? ocr.Confident : ocr.Text);
    if (!kept) return ocr;
    if (*kept == weakLayer->Text) {
      // The pages OCR left unread are still unread beside the layer.
      Result layer = *weakLayer;
      layer.Warnings.insert(layer.Warnings.end(), ocr.Warnings.begin(), ocr.Warnings.end());
      return layer;
    }
    ocr.Text = std::move(*kept);
    return ocr;
  };
  // The OCR helper is not gated like a model: several scans at once keep
  // the cores busy, as many as their memory allows.
  if (HelperPath(Vision.env)) {
    auto r = [&] {
      const auto asked = Clock::now();
      auto share = helpers_.Take(helperShareOf(p, Vision.Languages));
      waited(asked);
      return Vision.Extract(within(), p);
    }();
    // Said once for the run, whichever reading is kept.
    if (r) notices_.add(r->Notices);
    if (r) {
      if (!str::TrimSpace(r->Text).empty()) return better(std::move(*r));
    } else {
      remember(r.error());
    }
  }
  if (Ollama.Handles(p) && Ollama.Available()) {
    const auto asked = Clock::now();
    auto turn = models_.Enter();
    waited(asked);
    if (auto r = Ollama.Extract(within(), p)) {
      if (!str::TrimSpace(r->Text).empty()) return better(std::move(*r));
    } else {
      remember(r.error());
    }
  }
  if (weakLayer) {
    // The pages were not read beyond their layer: say why rather than pass
    // the layer off as all there is.
    if (first) weakLayer->Warnings.push_back("only the PDF's text layer was read: " + first->Message());
    return *weakLayer;
  }
  if (first) return Fail(*first);
  return Fail(ErrNoText);
}

std::vector<std::string> Extractor::Notices() const { return notices_.all(); }

void Extractor::onceList::add(const std::vector<std::string>& texts) const {
  if (texts.empty()) return;
  std::lock_guard lock(mu_);
  for (const std::string& t : texts) {
    if (std::find(said_.begin(), said_.end(), t) == said_.end()) said_.push_back(t);
  }
}

std::vector<std::string> Extractor::onceList::all() const {
  std::lock_guard lock(mu_);
  return said_;
}

std::vector<Status> Extractor::Describe() const {
  auto row = [](const auto& tier) { return Status{tier.Name(), tier.Available(), tier.detail()}; };
  return {row(Text), row(Office), row(TextUtil), row(Legacy), row(PDF), row(Vision), row(Ollama)};
}

Extractor NewExtractor(const config::Config& cfg, const Env& env) {
  Extractor x;
  x.PDF.env = env;
  x.Vision.env = env;
  x.Vision.Languages = cfg.OCR.VisionLanguages;
  x.Ollama.Endpoint = cfg.OCR.Ollama.Endpoint;
  x.Ollama.Model = cfg.OCR.Ollama.Model;
  x.Ollama.Enabled = cfg.OCR.Ollama.Enabled;
  return x;
}

}  // namespace tavro::ocr
