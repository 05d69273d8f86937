// Rich Text for the textutil tier: a small reader of groups, control words
// and escapes. Destinations that are not the document's text (font and
// style tables, pictures, field instructions, headers, a shape's properties
// around its text box) are skipped, as is
// every "\*" destination this reader does not know, which is what RTF asks
// of a reader. Bytes are decoded in the character set of their font, or
// the document's \ansicpg where the font names none.
#include <map>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr::detail {

namespace {

constexpr int kMaxUnicodeSkip = 16;
constexpr size_t kMaxWord = 32;
constexpr size_t kMaxDigits = 10;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code page (by its Windows number) of a font's \fcharset; 0 for "the
// document's" (DEFAULT_CHARSET, or one this reader does not know).
int charsetCodePage(int64_t charset) {
  switch (charset) {
    case 0: return 1252;
    // A symbol font's bytes are glyph numbers, no script's letters: read
    // as Western they at least never join the text around them.
    case 2: return 1252;
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 85: return 10006;
    case 86: return 10081;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: case 255: return 437;
  }
  return 0;
}

// Destinations whose content is never the document's text.
bool skippedDestination(std::string_view w) {
  static constexpr std::string_view kSkipped[] = {
      "annotation", "atnauthor", "atnid",  "author",     "bkmkend",  "bkmkstart", "colortbl", "comment",
      "datastore",  "filetbl",   "fldinst", "footer",    "footerf",  "footerl",   "footerr",
      "header",     "headerf",   "headerl", "headerr",   "info",     "listoverridetable",     "listtable",
      "object",     "objdata",   "operator", "pgdsctbl", "pict",     "private",   "revtbl",   "rsidtbl",
      "stylesheet", "tc",        "template", "title",    "txe",      "xe",        "xmlnstbl", "generator",
      "themedata",  "colorschememapping", "latentstyles", "docvar", "userprops", "nonshppict",
      // What a writer puts there for readers that cannot read nested tables.
      "nonesttables",
  };
  return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
}

// Named characters.
char32_t namedCharacter(std::string_view w) {
  static const std::map<std::string_view, char32_t> kNamed = {
      {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
      {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", ' '},
      {"enspace", ' '},   {"qmspace", ' '},      {"tab", '\t'},
  };
  auto it = kNamed.find(w);
  return it == kNamed.end() ? 0 : it->second;
}

class rtfReader {
 public:
  explicit rtfReader(textSink& sink) : sink_(sink) {}

  tavro::Status run(std::string_view d) {
    d_ = d;
    while (i_ < d_.size() && !sink_.full()) {
      const char c = d_[i_];
      if (c == '{') {
        flushBytes();
        if (stack_.size() >= static_cast<size_t>(kOfficeMaxDepth)) {
          return Fail(Error("its groups are nested deeper than any document needs"));
        }
        stack_.push_back(cur_);
        ++i_;
        fallback_ = 0;
      } else if (c == '}') {
        flushBytes();
        if (stack_.empty()) break;  // the document's own group has closed
        cur_ = stack_.back();
        stack_.pop_back();
        ++i_;
        fallback_ = 0;
      } else if (c == '\\') {
        control();
      } else {
        ++i_;
        if (c == '\r' || c == '\n') continue;
        if (fallback_ > 0) {
          --fallback_;
          continue;
        }
        if (cur_.skip) continue;
        if (static_cast<unsigned char>(c) >= 0x80) {
          pend(c);
        } else {
          flushBytes();
          add(static_cast<char32_t>(c));
        }
      }
    }
    flushBytes();
    if (!line_.empty()) sink_.line(line_);
    return {};
  }

 private:
  struct state {
    bool skip = false;
    bool starred = false;  // skipped only for a "\*" that may name a known destination
    bool fontTable = false;
    // Within a shape's instructions, where only its text box is text.
    bool shape = false;
    int uc = 1;
    int64_t font = -1;
  };

  void control() {
    ++i_;  // the backslash
    if (i_ >= d_.size()) return;
    const char c = d_[i_];
    if (!isLetter(c)) return symbol(c);
    const size_t start = i_;
    while (i_ < d_.size() && isLetter(d_[i_]) && i_ - start < kMaxWord) ++i_;
    const std::string_view word = d_.substr(start, i_ - start);
    std::optional<int64_t> param;
    const size_t numStart = i_;
    if (i_ < d_.size() && d_[i_] == '-') ++i_;
    const size_t digits = i_;
    while (i_ < d_.size() && isDigit(d_[i_]) && i_ - digits < kMaxDigits) ++i_;
    if (i_ > digits) {
      param = str::ParseInt(d_.substr(numStart, i_ - numStart));
    } else {
      i_ = numStart;
    }
    if (i_ < d_.size() && d_[i_] == ' ') ++i_;
    controlWord(word, param);
  }

  void symbol(char c) {
    ++i_;
    if (c == '\'') {
      if (i_ + 2 > d_.size()) return;
      const int hi = hexValue(d_[i_]), lo = hexValue(d_[i_ + 1]);
      i_ += 2;
      if (hi < 0 || lo < 0) return;
      if (fallback_ > 0) {
        --fallback_;
        return;
      }
      if (!cur_.skip) pend(static_cast<char>(hi << 4 | lo));
      return;
    }
    if (c == '*') {
      cur_.starred = !cur_.skip;
      cur_.skip = true;
      // Only another shape's instructions keep a text box within reach.
      starredInShape_ = cur_.shape;
      cur_.shape = false;
      return;
    }
    if (fallback_ > 0) {
      --fallback_;
      return;
    }
    if (cur_.skip) return;
    flushBytes();
    switch (c) {
      case '\\': case '{': case '}': return add(static_cast<char32_t>(c));
      case '~': return add(0x00A0);
      case '_': return add(0x2011);
      case '\r': case '\n': return newline();
    }
  }

  void controlWord(std::string_view w, std::optional<int64_t> param) {
    const bool starredInShape = std::exchange(starredInShape_, false);
    // Raw bytes follow \bin whatever the state: they must never be read as RTF.
    if (w == "bin") {
      const auto n = static_cast<uint64_t>(std::max<int64_t>(param.value_or(0), 0));
      i_ += static_cast<size_t>(std::min<uint64_t>(n, d_.size() - i_));
      return;
    }
    if (cur_.fontTable) {
      if (w == "f" && param) {
        cur_.font = *param;
      } else if ((w == "fcharset" || w == "cpg") && param && cur_.font >= 0 && fonts_.size() < 4096) {
        // A font's own code page says more than its character set.
        fontCodes& f = fonts_[cur_.font];
        if (w == "cpg") f.cpg = static_cast<int>(std::clamp<int64_t>(*param, 0, 65535));
        if (w == "fcharset") f.charset = charsetCodePage(*param);
      }
      return;
    }
    if (w == "fonttbl") {
      cur_.fontTable = true;
      cur_.skip = true;
      return;
    }
    // Footnotes are the document's text, even where marked "\*".
    if (w == "footnote" && cur_.starred) {
      cur_.skip = false;
      cur_.starred = false;
      return;
    }
    // A nested row's properties come after its cells, in a destination whose
    // \nestrow ends the row; writers put whole rows there too, text and all,
    // and Word shows them.
    if (w == "nesttableprops" && cur_.starred) {
      cur_.skip = false;
      cur_.starred = false;
      return;
    }
    // A shape's text box is shown where the shape lies; the rest of its
    // instructions (its properties, a picture) is not text. What a writer
    // puts beside it for readers that cannot draw shapes repeats the text.
    if (w == "shpinst") {
      // Only where its text would be read: not in a header, say.
      cur_.shape = starredInShape || cur_.shape || cur_.starred || !cur_.skip;
      cur_.skip = true;
      cur_.starred = false;
      return;
    }
    if (w == "shp") shapeText_ = false;
    if (w == "shptxt" && cur_.shape) {
      cur_.skip = false;
      cur_.shape = false;
      cur_.starred = false;
      shapeText_ = true;
      return;
    }
    if (w == "shprslt" && shapeText_) {
      cur_.skip = true;
      return;
    }
    cur_.starred = false;
    if (skippedDestination(w)) {
      cur_.skip = true;
      cur_.shape = false;
      return;
    }
    if (w == "ansicpg" && param) {
      docCP_ = static_cast<int>(std::clamp<int64_t>(*param, 0, 65535));
      return;
    }
    if (w == "deff" && param) {
      defaultFont_ = *param;
      return;
    }
    if (w == "mac") docCP_ = 10000;
    if (w == "pc") docCP_ = 437;
    if (w == "pca") docCP_ = 850;
    if (w == "uc" && param) {
      cur_.uc = static_cast<int>(std::clamp<int64_t>(*param, 0, kMaxUnicodeSkip));
      return;
    }
    if (cur_.skip) return;
    if (w == "f" && param) {
      flushBytes();
      cur_.font = *param;
      return;
    }
    if (w == "u" && param) {
      flushBytes();
      unicode(*param);
      fallback_ = cur_.uc;
      return;
    }
    fallback_ = 0;
    if (w == "par" || w == "line" || w == "sect" || w == "page") {
      flushBytes();
      return newline();
    }
    if (w == "cell" || w == "nestcell") {
      flushBytes();
      return endCell();
    }
    if (w == "row" || w == "nestrow") {
      flushBytes();
      return endRow();
    }
    if (char32_t named = namedCharacter(w)) {
      flushBytes();
      add(named);
    }
  }

  // \uN is a signed 16-bit unit; surrogate halves come as two of them.
  void unicode(int64_t n) {
    const auto u = static_cast<char32_t>(n < 0 ? n + 65536 : n) & 0xFFFF;
    if (u >= 0xD800 && u < 0xDC00) {
      high_ = u;
      return;
    }
    if (u >= 0xDC00 && u < 0xE000 && high_) {
      add(0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00));
    } else {
      add(u);
    }
    high_ = 0;
  }

  // Past what the sink keeps, more bytes of one run are only memory.
  void pend(char b) {
    if (static_cast<int64_t>(bytes_.size()) <= kTextLimit) bytes_ += b;
  }

  // The font's character set, else the document's code page, as Word reads
  // them; text before any \f is in the default font.
  int codePage() const {
    auto it = fonts_.find(cur_.font >= 0 ? cur_.font : defaultFont_);
    if (it == fonts_.end()) return docCP_;
    if (it->second.cpg != 0) return it->second.cpg;
    return it->second.charset != 0 ? it->second.charset : docCP_;
  }

  void flushBytes() {
    if (bytes_.empty()) return;
    std::string out;
    pages_.decode(codePage(), bytes_, out);
    bytes_.clear();
    for (size_t p = 0; p < out.size();) add(str::DecodeRune(out, p));
  }

  void add(char32_t c) {
    if (c == '\n') return newline();
    if (c < 0x20 && c != '\t') return;
    if (static_cast<int64_t>(line_.size()) <= kTextLimit) str::AppendRune(line_, c);
  }

  void newline() {
    sink_.line(line_);
    line_.clear();
  }

  // Cells are separated by tabs; an empty cell, or one that begins a line
  // (after a nested table's row, say), adds none.
  void endCell() {
    if (!line_.empty() && line_.back() != '\t') line_ += '\t';
  }
  void endRow() {
    if (!line_.empty() && line_.back() == '\t') line_.pop_back();
    newline();
  }

  textSink& sink_;
  std::string_view d_;
  size_t i_ = 0;
  state cur_;
  std::vector<state> stack_;
  struct fontCodes {
    int charset = 0;  // its \fcharset's code page, 0 for the document's
    int cpg = 0;
  };
  std::map<int64_t, fontCodes> fonts_;
  int64_t defaultFont_ = -1;
  int docCP_ = 1252;
  bool shapeText_ = false;  // the shape read last had a text box
  bool starredInShape_ = false;
  int fallback_ = 0;  // \uN's substitute characters still to skip
  char32_t high_ = 0;
  std::string bytes_;  // \'hh bytes awaiting their code page
  codePages pages_;
  std::string line_;
};

}  // namespace

tavro::Status readRTF(std::string_view data, textSink& sink) {
  if (!str::HasPrefix(data, "{\\rtf")) return Fail(Error("not a Rich Text document (it does not begin with {\\rtf)"));
  return rtfReader(sink).run(data);
}

Extraction extractRTF(const Context& ctx, std::string_view base, std::string_view data) {
  textSink sink(kTextLimit, &ctx);
  if (auto s = readRTF(data, sink); !s) return Fail(Wrapf(s.error(), "textutil: {}", base));
  return sinkResult("textutil", base, sink, 1, "the document carries no text");
}

}  // namespace tavro::ocr::detail
