// Word 97-2003 and Word 6.0/95 documents for the textutil tier: the main
// text and its footnotes, in character order through the piece table, from
// the document's compound file. Headers, comments and text boxes follow
// them in the same character stream and are left out. The pieces together
// never yield more characters than the stream holds bytes, however the
// piece table repeats them.
#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr::detail {

namespace {

constexpr uint16_t kWordIdent = 0xA5EC;
constexpr uint16_t kWord6Ident = 0xA5DC;  // Word 6.0 and Word 95
constexpr uint16_t kComplex = 0x0004;     // Word 6/95: fast-saved, text through a piece table
constexpr uint16_t kFirstWord97 = 0x00C1;
constexpr uint16_t kEncrypted = 0x0100;
constexpr uint16_t kTableOne = 0x0200;
constexpr uint32_t kCompressed = 0x40000000;
constexpr size_t kClxIndex = 33;  // fcClx/lcbClx in the FIB's offset table
constexpr size_t kMaxFieldDepth = 64;


struct fib {
  bool word6 = false;  // 8-bit text in `codePage`, the piece table in the WordDocument stream
  int codePage = 1252;
  bool complex = false;
  uint32_t fcMin = 0;  // Word 6/95 without a piece table: where the text starts
  bool tableOne = false;
  uint32_t ccpText = 0;  // the main story and the footnotes after it
  uint32_t fcClx = 0;
  uint32_t lcbClx = 0;
};

// The Windows code page of a Word 6/95 document's 8-bit text, from its
// language (the primary language of a Windows language id).
int word6CodePage(uint16_t lid) {
  switch (lid & 0x3FF) {
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24:
      return 1250;  // Central European
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F:
      return 1251;  // Cyrillic
    case 0x08: return 1253;
    case 0x1F: return 1254;
    case 0x0D: return 1255;
    case 0x01: case 0x29: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x2A: return 1258;
    case 0x1E: return 874;
    case 0x11: return 932;
    case 0x12: return 949;
    case 0x04: return (lid == 0x0404 || lid == 0x0C04 || lid == 0x1404) ? 950 : 936;
    default: return 1252;
  }
}

void putU32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A Word 6.0/95 file information block: fixed offsets, no counted arrays.
tavro::Result<fib> readWord6FIB(std::string_view wd) {
  if (wd.size() < 0x168) {
    return Fail(Error("the WordDocument stream is too short for a Word 6.0/95 file information block"));
  }
  const uint16_t flags = u16(wd, 0x0A);
  if (flags & kEncrypted) return Failf("the document is encrypted; save it without a password to have it read");
  fib f;
  f.word6 = true;
  f.codePage = word6CodePage(u16(wd, 0x06));
  f.complex = flags & kComplex;
  f.fcMin = u32(wd, 0x18);
  const uint64_t body = uint64_t{u32(wd, 0x34)} + u32(wd, 0x38);
  f.ccpText = static_cast<uint32_t>(std::min<uint64_t>(body, UINT32_MAX));
  f.fcClx = u32(wd, 0x160);
  f.lcbClx = u32(wd, 0x164);
  return f;
}

tavro::Result<fib> readFIB(std::string_view wd) {
  auto shortFIB = [] { return Fail(Error("the WordDocument stream is too short for its file information block")); };
  if (wd.size() < 0x22) return shortFIB();
  if (u16(wd, 0) == kWord6Ident) return readWord6FIB(wd);
  if (u16(wd, 0) != kWordIdent) return Failf("the WordDocument stream does not begin as a Word document does");
  if (u16(wd, 2) < kFirstWord97) {
    return Failf("the document is in a Word format older than Word 97, which is not read; re-save it as .docx");
  }
  const uint16_t flags = u16(wd, 0x0A);
  if (flags & kEncrypted) return Failf("the document is encrypted; save it without a password to have it read");
  fib f;
  f.tableOne = flags & kTableOne;
  size_t pos = 0x20;
  pos += 2 + size_t{u16(wd, pos)} * 2;  // csw, fibRgW
  if (wd.size() < pos + 2) return shortFIB();
  const size_t cslw = u16(wd, pos);
  const size_t rgLw = pos + 2;
  if (cslw < 4 || wd.size() < rgLw + cslw * 4 + 2) return shortFIB();
  const uint64_t body = uint64_t{u32(wd, rgLw + 3 * 4)} + u32(wd, rgLw + 4 * 4);
  f.ccpText = static_cast<uint32_t>(std::min<uint64_t>(body, UINT32_MAX));
  pos = rgLw + cslw * 4;
  const size_t cbRgFcLcb = u16(wd, pos);
  const size_t rgFcLcb = pos + 2;
  if (cbRgFcLcb <= kClxIndex || wd.size() < rgFcLcb + (kClxIndex + 1) * 8) return shortFIB();
  f.fcClx = u32(wd, rgFcLcb + kClxIndex * 8);
  f.lcbClx = u32(wd, rgFcLcb + kClxIndex * 8 + 4);
  return f;
}

// The piece table (PlcPcd) inside the Clx: property runs first, then it.
tavro::Result<std::string_view> pieceTable(std::string_view table, const fib& f) {
  if (f.fcClx > table.size() || f.lcbClx > table.size() - f.fcClx) {
    return Failf("the piece table lies outside the {} stream", f.word6 ? "WordDocument" : "table");
  }
  std::string_view clx = table.substr(f.fcClx, f.lcbClx);
  size_t pos = 0;
  while (pos < clx.size()) {
    const auto kind = static_cast<unsigned char>(clx[pos]);
    if (kind == 1 && clx.size() - pos >= 3) {
      pos += 3 + u16(clx, pos + 1);
    } else if (kind == 2 && clx.size() - pos >= 5) {
      const uint32_t lcb = u32(clx, pos + 1);
      if (lcb > clx.size() - pos - 5) break;
      return clx.substr(pos + 5, lcb);
    } else {
      break;
    }
  }
  return Failf("the document has no readable piece table");
}

// Character codes to text: paragraph and cell marks to lines and tabs,
// field instructions dropped (their shown result kept), object anchors and
// other marks out.
class wordText {
 public:
  explicit wordText(textSink& sink) : sink_(sink) {}

  void unit(char32_t c) {
    const bool rowEnd = c == 0x07 && last_ == 0x07;
    last_ = c;
    switch (c) {
      case 0x13:
        ++fields_;
        if (fields_ <= kMaxFieldDepth) {
          instr_.push_back(true);
          ++inInstr_;
        }
        return;
      case 0x14:
        if (!instr_.empty() && fields_ <= kMaxFieldDepth && instr_.back()) {
          instr_.back() = false;
          --inInstr_;
        }
        return;
      case 0x15:
        if (fields_ == 0) return;
        if (fields_ <= kMaxFieldDepth) {
          if (instr_.back()) --inInstr_;
          instr_.pop_back();
        }
        --fields_;
        return;
    }
    if (inInstr_ > 0) return;
    switch (c) {
      case 0x0D: case 0x0B: case 0x0C: case 0x0E:
        return flush();
      case 0x07:
        if (!rowEnd) return add(U'\t');
        if (!line_.empty() && line_.back() == '\t') line_.pop_back();
        return flush();
      case 0x09:
        return add(U'\t');
      case 0x1E:
        return add(U'-');
    }
    if (c >= 0x20) add(c);
  }

  void flush() {
    sink_.line(line_);
    line_.clear();
  }

 private:
  void add(char32_t c) {
    if (static_cast<int64_t>(line_.size()) <= kTextLimit) str::AppendRune(line_, c);
  }
  textSink& sink_;
  std::string line_;
  char32_t last_ = 0;
  size_t fields_ = 0;
  std::vector<bool> instr_;  // per open field: still in its instruction
  size_t inInstr_ = 0;       // how many of them are
};

// Whether the piece table asked for more characters than the stream holds.
enum class pieces : uint8_t { read, cut };

pieces readWordText(std::string_view wd, std::string_view plc, const fib& f, textSink& sink) {
  if (plc.size() < 4) return pieces::read;
  const size_t n = (plc.size() - 4) / 12;
  const size_t pcds = 4 * (n + 1);
  wordText out(sink);
  codePages pages;
  std::string bytes;  // one 8-bit piece, decoded whole (a double-byte code page needs that)
  // Every byte of the stream gives at most one character: a piece table
  // that repeats the same bytes gets no more than the stream once over.
  uint64_t budget = wd.size();
  pieces state = pieces::read;
  char16_t high = 0;
  for (size_t i = 0; i < n && !sink.full(); ++i) {
    const uint32_t cpStart = u32(plc, 4 * i);
    const uint32_t cpEnd = std::min(u32(plc, 4 * (i + 1)), f.ccpText);
    if (cpStart >= f.ccpText) break;
    if (cpEnd <= cpStart) continue;
    const uint32_t fcRaw = u32(plc, pcds + 8 * i + 2);
    const bool compressed = f.word6 || (fcRaw & kCompressed);
    const uint64_t fc = f.word6 ? fcRaw : fcRaw & ~kCompressed;
    const uint64_t start = compressed && !f.word6 ? fc / 2 : fc;
    const uint64_t width = compressed ? 1 : 2;
    if (start >= wd.size()) continue;
    // A piece reaching past the stream keeps what is there.
    uint64_t count = std::min<uint64_t>(cpEnd - cpStart, (wd.size() - start) / width);
    if (count * width > budget) {
      count = budget / width;
      state = pieces::cut;
    }
    budget -= count * width;
    if (compressed) {
      bytes.clear();
      pages.decode(f.word6 ? f.codePage : 1252, wd.substr(start, count), bytes);
      for (size_t pos = 0; pos < bytes.size();) {
        if ((pos & 0xFFF) == 0 && sink.full()) break;
        out.unit(str::DecodeRune(bytes, pos));
      }
    } else {
      for (uint64_t k = 0; k < count; ++k) {
        if ((k & 0xFFF) == 0 && sink.full()) break;
        const char16_t u = u16(wd, start + 2 * k);
        if (u >= 0xD800 && u < 0xDC00) {
          if (high) out.unit(str::kReplacement);
          high = u;
          continue;
        }
        if (u >= 0xDC00 && u < 0xE000) {
          out.unit(high ? 0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00) : str::kReplacement);
          high = 0;
          continue;
        }
        if (high) out.unit(str::kReplacement);
        high = 0;
        out.unit(u);
      }
    }
    if (state == pieces::cut) break;
  }
  out.flush();
  return state;
}

}  // namespace

tavro::Status readWordDocument(const cfbFile& f, textSink& sink, std::vector<std::string>* warnings) {
  if (!f.hasStream("WordDocument")) {
    return Failf("the compound file has no WordDocument stream, so it is not a Word document");
  }
  auto wd = f.stream("WordDocument");
  if (!wd) return Fail(wd.error());
  auto fb = readFIB(*wd);
  if (!fb) return Fail(fb.error());
  std::string plainPieces;  // Word 6/95 text in one run: a table of one piece
  std::string_view plc;
  if (fb->word6 && !fb->complex) {
    putU32(plainPieces, 0);
    putU32(plainPieces, fb->ccpText);
    plainPieces.append(2, '\0');
    putU32(plainPieces, fb->fcMin);
    plainPieces.append(2, '\0');
    plc = plainPieces;
  }
  tavro::Result<std::string> table = fb->word6 ? *wd : f.stream(fb->tableOne ? "1Table" : "0Table");
  if (!table) return Fail(table.error());
  if (plc.empty()) {
    auto found = pieceTable(*table, *fb);
    if (!found) {
      if (fb->word6) {
        return Failf("the document is a fast-saved Word 6.0/95 document whose piece table could not be read ({}); "
                     "re-save it as .docx",
                     found.error().Message());
      }
      return Fail(found.error());
    }
    plc = *found;
  }
  const pieces state = readWordText(*wd, plc, *fb, sink);
  if (state == pieces::cut) {
    constexpr std::string_view why = "its piece table asks for more text than the document holds";
    if (str::TrimSpace(sink.String()).empty()) {
      return Failf("{} (a damaged or hostile file), and what it holds carries no text", why);
    }
    if (warnings) warnings->push_back(fmt::format("{}; the text was cut there", why));
  }
  return {};
}

Extraction extractWordDoc(const Context& ctx, std::string_view base, std::string_view data) {
  auto f = openCFB(data);
  if (!f) {
    if (f.error().Is(ErrNotCompoundFile)) {
      return Fail(Error::Wrap(fmt::format("textutil: {}: {} -- {} is an OLE2 compound file and this is not one",
                                          base, f.error().Message(), officeFormatNoun(".doc")),
                              f.error()));
    }
    return Fail(Wrapf(f.error(), "textutil: {}", base));
  }
  if (f->encryptedPackage()) return Fail(Wrapf(encryptedPackageError(), "textutil: {}", base));
  textSink sink(kTextLimit, &ctx);
  std::vector<std::string> warnings;
  if (auto s = readWordDocument(*f, sink, &warnings); !s) return Fail(Wrapf(s.error(), "textutil: {}", base));
  Extraction r = sinkResult("textutil", base, sink, 1, "the document carries no text");
  if (r) {
    for (const std::string& w : warnings) r->Warnings.push_back(fmt::format("textutil: {}: {}", base, w));
  }
  return r;
}

}  // namespace tavro::ocr::detail
