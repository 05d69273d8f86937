// The legacyoffice tier: Excel 97-2003 workbooks (BIFF8 records), Excel
// 5.0/95 workbooks (BIFF5, 8-bit text in the workbook's code page) and
// PowerPoint 97-2003 presentations, read from their compound file in
// process. Damaged records inside a stream are not errors: whatever text
// could be read is kept, and text cells that could not be read are counted
// in a warning.
#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

namespace detail {

namespace {

constexpr uint16_t kBOF = 0x0809;
constexpr uint16_t kBIFF5 = 0x0500;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kXF = 0x00E0;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kBoundSheet8 = 0x0085;
constexpr uint16_t kMulRK = 0x00BD;
constexpr uint16_t kSST = 0x00FC;
constexpr uint16_t kLabelSST = 0x00FD;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kRK = 0x027E;
constexpr uint16_t kEOF = 0x000A;
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kGlobals = 0x0005;

constexpr uint16_t kSlidePersistAtom = 0x03F3;
constexpr uint16_t kPlaceholderAtom = 0x0BC3;
constexpr uint16_t kTextHeaderAtom = 0x0F9F;
constexpr uint16_t kTextCharsAtom = 0x0FA0;
constexpr uint16_t kTextBytesAtom = 0x0FA8;
constexpr uint16_t kCString = 0x0FBA;
constexpr uint16_t kHeadersFooters = 0x0FD9;
constexpr uint16_t kHeadersFootersAtom = 0x0FDA;
constexpr uint16_t kSlideListWithText = 0x0FF0;
constexpr uint16_t kUserEditAtom = 0x0FF5;
constexpr uint16_t kCurrentUserAtom = 0x0FF6;
constexpr uint16_t kProgTags = 0x1388;
constexpr uint16_t kPersistDirectoryAtom = 0x1772;
constexpr uint16_t kCryptSession10Container = 0x2F14;
constexpr uint16_t kShapeContainer = 0xF004;
constexpr uint16_t kClientData = 0xF011;
constexpr uint32_t kCurrentUserToken = 0xE391C05F;
constexpr uint32_t kEncryptedUserToken = 0xF3D1C4DF;
constexpr std::string_view kDualStorage = "PP97_DUALSTORAGE";

constexpr size_t kMaxRecords = 1 << 20;
constexpr uint32_t kMaxStrings = 1 << 20;
constexpr uint32_t kMaxChars = 32767;
constexpr uint32_t kMaxExtData = 1 << 20;
constexpr int kMaxPPTDepth = 64;
constexpr size_t kMaxEdits = 65536;
constexpr size_t kMaxPersistObjects = 65536;


// Windows-1252 for 0x80-0x9F; 0 marks the five values it leaves undefined.
constexpr char16_t kCP1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t cp1252(unsigned char c) {
  if (c == 0x0B || c == 0x0D) return '\n';
  if (c < 0x80 || c >= 0xA0) return c;
  char16_t r = kCP1252High[c - 0x80];
  return r ? r : str::kReplacement;
}

char16_t lineUnit(char16_t u) { return (u == 0x0B || u == 0x0D) ? u'\n' : u; }

struct biffRecord {
  uint16_t Type;
  std::string_view Data;
};

struct cellValue {
  uint16_t col;
  std::string text;
};

std::vector<biffRecord> walkBIFF(std::string_view s) {
  std::vector<biffRecord> out;
  size_t off = 0;
  while (s.size() - off >= 4 && out.size() < kMaxRecords) {
    const uint16_t type = u16(s, off);
    const size_t len = u16(s, off + 2);
    off += 4;
    if (len > s.size() - off) {
      if (off < s.size()) out.push_back({type, s.substr(off)});
      break;
    }
    out.push_back({type, s.substr(off, len)});
    off += len;
  }
  return out;
}

// The characters of a sheet name or LABEL string: `count` of them at `b`.
std::optional<std::string> readChars(std::string_view b, size_t count, bool wide) {
  const size_t need = wide ? 2 * count : count;
  if (b.size() < need) return std::nullopt;
  return wide ? decodeUTF16LE(b.substr(0, need)) : decodeCP1252(b.substr(0, need));
}

// How a workbook stores its text: BIFF8 in UTF-16 or 8-bit Latin strings
// with a flags byte, BIFF5 in 8-bit strings of the workbook's code page.
struct biffText {
  bool biff5 = false;
  int codePage = 1252;
  codePages* pages = nullptr;

  // `count` 8-bit characters at `b`.
  std::optional<std::string> bytes(std::string_view b, size_t count) const {
    if (b.size() < count) return std::nullopt;
    if (codePage == 1252 || !pages) return decodeCP1252(b.substr(0, count));
    std::string out;
    pages->decode(codePage, b.substr(0, count), out);
    return out;
  }
  // A string whose character count (`countBytes` wide) is at `b`.
  std::optional<std::string> string(std::string_view b, size_t countBytes) const {
    if (b.size() < countBytes) return std::nullopt;
    const size_t count = countBytes == 1 ? static_cast<unsigned char>(b[0]) : u16(b, 0);
    if (count > kMaxChars) return std::nullopt;
    if (biff5) return bytes(b.substr(countBytes), count);
    if (b.size() < countBytes + 1) return std::nullopt;
    return readChars(b.substr(countBytes + 1), count, b[countBytes] & 1);
  }
};

// The workbook's own text settings, from its first records: the globals'
// BOF names the BIFF version, CODEPAGE the code page of 8-bit strings.
biffText workbookText(const std::vector<biffRecord>& recs, codePages& pages) {
  biffText t;
  t.pages = &pages;
  if (!recs.empty() && recs[0].Type == kBOF && recs[0].Data.size() >= 2) t.biff5 = u16(recs[0].Data, 0) == kBIFF5;
  for (const biffRecord& r : recs) {
    if (r.Type == kCodePage && r.Data.size() >= 2) {
      const uint16_t cp = u16(r.Data, 0);
      // 1200 is UTF-16, which a BIFF8 string says itself; 367 is ASCII.
      if (cp != 1200 && cp != 367) t.codePage = cp;
      break;
    }
  }
  return t;
}

std::optional<std::string> boundSheetName(std::string_view body, const biffText& text) {
  if (body.size() < 6) return std::nullopt;
  return text.string(body.substr(6), 1);
}

// A reader over the SST record's body and the CONTINUE bodies after it.
class sstReader {
 public:
  explicit sstReader(std::vector<std::string_view> blocks) : blocks_(std::move(blocks)) {
    for (auto b : blocks_) left_ += b.size();
  }

  std::optional<std::string_view> take(size_t n) {
    settle();
    if (n > left_) return std::nullopt;
    if (blocks_[block_].size() - off_ >= n) {
      std::string_view out = blocks_[block_].substr(off_, n);
      advance(n);
      return out;
    }
    scratch_.clear();
    while (scratch_.size() < n) {
      settle();
      size_t k = std::min(n - scratch_.size(), blocks_[block_].size() - off_);
      scratch_.append(blocks_[block_].substr(off_, k));
      advance(k);
    }
    return scratch_;
  }

  bool skip(uint64_t n) {
    settle();
    if (n > left_) return false;
    while (n > 0) {
      settle();
      size_t k = static_cast<size_t>(std::min<uint64_t>(n, blocks_[block_].size() - off_));
      advance(k);
      n -= k;
    }
    return true;
  }

  std::optional<unsigned char> byte() {
    auto b = take(1);
    if (!b) return std::nullopt;
    return static_cast<unsigned char>((*b)[0]);
  }

  bool atBlockStart() {
    settle();
    return block_ > 0 && off_ == 0;
  }

  bool empty() const { return left_ == 0; }

 private:
  void settle() {
    while (off_ >= blocks_[block_].size() && block_ + 1 < blocks_.size()) {
      ++block_;
      off_ = 0;
    }
  }
  void advance(size_t n) {
    off_ += n;
    left_ -= n;
  }

  std::vector<std::string_view> blocks_;
  size_t block_ = 0;
  size_t off_ = 0;
  uint64_t left_ = 0;
  std::string scratch_;
};

std::optional<std::string> readSSTString(sstReader& r) {
  auto cch = r.take(2);
  if (!cch) return std::nullopt;
  const uint16_t count = u16(*cch, 0);
  if (count > kMaxChars) return std::nullopt;
  auto flags = r.byte();
  if (!flags) return std::nullopt;
  bool wide = *flags & 1;
  uint16_t runs = 0;
  uint32_t ext = 0;
  if (*flags & 8) {
    auto b = r.take(2);
    if (!b) return std::nullopt;
    runs = u16(*b, 0);
  }
  if (*flags & 4) {
    auto b = r.take(4);
    if (!b) return std::nullopt;
    ext = u32(*b, 0);
    if (ext > kMaxExtData) return std::nullopt;
  }
  // 16-bit characters are gathered and decoded together, so a surrogate
  // pair split across two blocks still gives one character.
  std::string out;
  std::u16string units;
  for (uint16_t i = 0; i < count; ++i) {
    // Characters continued in a new record start with the flags again, also
    // when the string's first character is the one that moved.
    if (r.atBlockStart()) {
      auto f = r.byte();
      if (!f) return std::nullopt;
      wide = *f & 1;
    }
    if (wide) {
      auto b = r.take(2);
      if (!b) return std::nullopt;
      units += lineUnit(static_cast<char16_t>(u16(*b, 0)));
    } else {
      auto b = r.take(1);
      if (!b) return std::nullopt;
      str::AppendUTF16(out, units);
      units.clear();
      str::AppendRune(out, cp1252(static_cast<unsigned char>((*b)[0])));
    }
  }
  str::AppendUTF16(out, units);
  if (!r.skip(4ull * runs) || !r.skip(ext)) return std::nullopt;
  return out;
}

std::vector<std::string> readSST(const std::vector<biffRecord>& recs) {
  std::vector<std::string> table;
  auto it = std::find_if(recs.begin(), recs.end(), [](const biffRecord& r) { return r.Type == kSST; });
  if (it == recs.end()) return table;
  std::vector<std::string_view> blocks = {it->Data};
  for (++it; it != recs.end() && it->Type == kContinue; ++it) blocks.push_back(it->Data);
  sstReader r(std::move(blocks));
  auto total = r.take(4);
  if (!total) return table;
  auto unique = r.take(4);
  if (!unique) return table;
  const uint32_t want = std::min(u32(*unique, 0), kMaxStrings);
  for (uint32_t i = 0; i < want && !r.empty(); ++i) {
    auto s = readSSTString(r);
    if (!s) break;
    table.push_back(std::move(*s));
  }
  return table;
}

// The workbook's cell formats (XF records, in order, each naming a FORMAT
// record or a built-in format) and its date system (DATEMODE).
sheetDates readDates(const std::vector<biffRecord>& recs, const biffText& text) {
  constexpr size_t kMaxFormats = 65536;
  std::map<uint16_t, dateShown> codes;
  std::vector<uint16_t> xfs;
  sheetDates out;
  for (const biffRecord& r : recs) {
    if (r.Type == kFormat && r.Data.size() >= 2 && codes.size() < kMaxFormats) {
      if (auto code = text.string(r.Data.substr(2), text.biff5 ? 1 : 2)) {
        codes[u16(r.Data, 0)] = formatCodeDateShown(*code);
      }
    } else if (r.Type == kXF && r.Data.size() >= 4 && xfs.size() < kMaxFormats) {
      xfs.push_back(u16(r.Data, 2));
    } else if (r.Type == kDateMode && r.Data.size() >= 2) {
      out.date1904 = u16(r.Data, 0) == 1;
    }
  }
  out.formats.reserve(xfs.size());
  for (uint16_t id : xfs) {
    auto it = codes.find(id);
    out.formats.push_back(it != codes.end() ? it->second : builtinDateShown(id));
  }
  return out;
}

// A number cell's text: its date when its format `xf` shows one.
std::string numberText(double v, const sheetDates& dates, uint16_t xf) {
  if (xf < dates.formats.size()) {
    if (auto d = serialDate(v, dates.date1904, dates.formats[xf])) return *d;
  }
  return formatNumber(v);
}

bool isTextCell(uint16_t type) { return type == kLabelSST || type == kLabel || type == kRString; }

// What a cell shows for an error value.
std::optional<std::string_view> errorText(unsigned char code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return std::nullopt;
  }
}

// The cells of one record, all in one row; nothing for other records.
bool decodeCells(const biffRecord& rec, const std::vector<std::string>& sst, const sheetDates& dates,
                 const biffText& text, uint16_t& row, std::vector<cellValue>& cells) {
  const std::string_view b = rec.Data;
  auto at = [&](size_t minimum) {
    if (b.size() < minimum) return false;
    row = u16(b, 0);
    return true;
  };
  const uint16_t col = b.size() >= 4 ? u16(b, 2) : 0;
  switch (rec.Type) {
    case kMulRK: {
      if (!at(6)) return false;
      size_t n = 0;
      for (size_t off = 4; off + 6 <= b.size() - 2; off += 6, ++n) {
        cells.push_back({static_cast<uint16_t>(col + n), numberText(rkValue(u32(b, off + 2)), dates, u16(b, off))});
      }
      return n > 0;
    }
    case kLabelSST: {
      if (!at(10)) return false;
      const uint32_t idx = u32(b, 6);
      if (idx >= sst.size()) return false;
      cells.push_back({col, sst[idx]});
      return true;
    }
    case kNumber: {
      if (!at(14)) return false;
      uint64_t bits = static_cast<uint64_t>(u32(b, 6)) | static_cast<uint64_t>(u32(b, 10)) << 32;
      cells.push_back({col, numberText(std::bit_cast<double>(bits), dates, u16(b, 4))});
      return true;
    }
    case kLabel:
    case kRString: {  // the string, then (RSTRING) its formatting runs
      if (!at(8)) return false;
      auto s = text.string(b.substr(6), 2);
      if (!s) return false;
      cells.push_back({col, std::move(*s)});
      return true;
    }
    case kRK: {
      if (!at(10)) return false;
      cells.push_back({col, numberText(rkValue(u32(b, 6)), dates, u16(b, 4))});
      return true;
    }
    case kFormula: {  // the value the formula had when the workbook was saved
      if (!at(14)) return false;
      if (u16(b, 12) != 0xFFFF) {
        uint64_t bits = static_cast<uint64_t>(u32(b, 6)) | static_cast<uint64_t>(u32(b, 10)) << 32;
        cells.push_back({col, numberText(std::bit_cast<double>(bits), dates, u16(b, 4))});
        return true;
      }
      switch (static_cast<unsigned char>(b[6])) {
        case 1: cells.push_back({col, b[8] ? "TRUE" : "FALSE"}); return true;
        case 2: {
          const auto e = errorText(static_cast<unsigned char>(b[8]));
          if (e) cells.push_back({col, std::string(*e)});
          return e.has_value();
        }
        default: return false;  // a text result comes in the STRING record after it; 3 is empty text
      }
    }
    default:
      return false;
  }
}

// A formula whose value is text: the STRING record after it holds the text.
bool textFormula(const biffRecord& rec) {
  return rec.Type == kFormula && rec.Data.size() >= 14 && u16(rec.Data, 12) == 0xFFFF && rec.Data[6] == 0;
}

// Whether a record header could start at `off`: a known record type and a
// length that fits. Used to find the next record past zero padding.
bool plausiblePPTHeader(std::string_view b, size_t off) {
  if (b.size() - off < 8) return false;
  const uint16_t type = u16(b, off + 2);
  const bool known = (type >= 0x03E8 && type < 0x3000) || (type >= 0xF000 && type < 0xF200);
  return known && u32(b, off + 4) <= b.size() - off - 8;
}

// Where the record after zero padding at `off` begins: the first non-zero
// byte is one of its header's first four bytes (a record type's high byte is
// never zero). The end of `b` when none is.
size_t pastPadding(std::string_view b, size_t off) {
  size_t q = off;
  while (q < b.size() && b[q] == '\0') ++q;
  if (q == b.size()) return q;
  for (size_t p = q >= off + 3 ? q - 3 : off; p <= q; ++p) {
    if (plausiblePPTHeader(b, p)) return p;
  }
  return b.size();
}

// A text atom and the fields (date, slide number, header, footer) standing
// in it as a '*' each; a field's value is made when the deck is shown.
struct pptText {
  std::u16string units;
  std::vector<uint32_t> fields;
  bool any = false;

  void set(bool bytes, std::string_view body) {
    units.clear();
    fields.clear();
    any = true;
    if (bytes) {
      for (char c : body) units += static_cast<char16_t>(cp1252(static_cast<unsigned char>(c)));
    } else {
      for (size_t i = 0; i + 1 < body.size(); i += 2) units += static_cast<char16_t>(u16(body, i));
    }
  }
  // Writes the text without its fields' stand-ins; whether there was a text atom.
  bool flush(textSink& sink) {
    if (!any) return false;
    any = false;
    std::sort(fields.begin(), fields.end());
    std::u16string kept;
    kept.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i] == u'*' && std::binary_search(fields.begin(), fields.end(), static_cast<uint32_t>(i))) continue;
      kept += lineUnit(units[i]);
    }
    while (!kept.empty() && kept.back() == u'\0') kept.pop_back();
    std::string out;
    str::AppendUTF16(out, kept);
    sink.line(out);
    return true;
  }
};

// The atoms that place a field in a text: slide number, date and time,
// generic date, header, footer, date in a format of its own.
bool isMetaCharacter(uint16_t type) {
  return type == 0x0FD8 || type == 0x0FF7 || type == 0x0FF8 || type == 0x0FF9 || type == 0x0FFA || type == 0x1015;
}

// Whether a shape is a master's title, body or notes placeholder, whose text
// is only a prompt ("Click to edit Master title style") that slides replace.
bool masterPrompt(std::string_view shape) {
  for (size_t off = 0; shape.size() - off >= 8;) {
    const size_t len = u32(shape, off + 4);
    if (len > shape.size() - off - 8) break;
    if (u16(shape, off + 2) == kClientData) {
      const std::string_view data = shape.substr(off + 8, len);
      for (size_t p = 0; data.size() - p >= 8;) {
        const size_t n = u32(data, p + 4);
        if (n > data.size() - p - 8) break;
        if (u16(data, p + 2) == kPlaceholderAtom && n >= 5) {
          const auto kind = static_cast<unsigned char>(data[p + 8 + 4]);
          return kind >= 0x01 && kind <= 0x06;
        }
        p += 8 + n;
      }
    }
    off += 8 + len;
  }
  return false;
}

// The header, footer and fixed date a HeadersFooters container gives its
// slides or notes, each only when its flags show it.
int64_t headersFooters(std::string_view b, textSink& sink) {
  constexpr uint16_t kHasDate = 0x01, kHasUserDate = 0x04, kHasHeader = 0x10, kHasFooter = 0x20;
  uint16_t flags = 0;
  int64_t count = 0;
  for (size_t off = 0; b.size() - off >= 8;) {
    const uint16_t instance = u16(b, off) >> 4;
    const uint16_t type = u16(b, off + 2);
    const size_t len = u32(b, off + 4);
    if (len > b.size() - off - 8) break;
    const std::string_view body = b.substr(off + 8, len);
    off += 8 + len;
    if (type == kHeadersFootersAtom && len >= 4) {
      flags = u16(body, 2);
      continue;
    }
    if (type != kCString) continue;
    const bool shown = (instance == 0 && (flags & kHasDate) && (flags & kHasUserDate)) ||
                       (instance == 1 && (flags & kHasHeader)) || (instance == 2 && (flags & kHasFooter));
    if (!shown) continue;
    sink.line(decodeUTF16LE(body));
    ++count;
  }
  return count;
}

// The live objects of a presentation saved incrementally: the newest copy of
// each persist id.
struct persistObjects {
  std::map<uint32_t, uint32_t> offsets;  // persist id -> stream offset
  uint32_t document = 0;                 // persist id of the document container
  // The persist id of the encryption record, which only the newest edit
  // of a deck saved with a password names.
  std::optional<uint32_t> encryptSession;
};

// `budget` is what is left of the bytes all directories may take together.
void readPersistDirectory(std::string_view s, uint32_t off, std::map<uint32_t, uint32_t>& into, size_t& budget) {
  if (off > s.size() || s.size() - off < 8 || u16(s, off + 2) != kPersistDirectoryAtom) return;
  const std::string_view d =
      s.substr(off + 8, std::min<size_t>({u32(s, off + 4), s.size() - off - 8, budget}));
  budget -= d.size();
  size_t p = 0;
  while (d.size() - p >= 4 && into.size() < kMaxPersistObjects) {
    const uint32_t head = u32(d, p);
    p += 4;
    const uint32_t first = head & 0xFFFFF;
    for (uint32_t k = 0; k < (head >> 20) && d.size() - p >= 4; ++k, p += 4) {
      // An older edit's entry never replaces a newer one's.
      into.try_emplace(first + k, u32(d, p));
    }
  }
}

// The live objects, from the user edit chain (newest edit first) and each
// edit's persist directory; nothing when the stream has no edit where the
// Current User stream says the newest one is.
std::optional<persistObjects> readPersistObjects(std::string_view s, std::string_view currentUser) {
  // The Current User atom: header, size, token, then the newest edit's offset.
  if (currentUser.size() < 20 || u16(currentUser, 2) != kCurrentUserAtom ||
      u32(currentUser, 12) != kCurrentUserToken) {
    return std::nullopt;
  }
  uint32_t edit = u32(currentUser, 16);
  persistObjects out;
  std::set<uint32_t> edits, directories;
  // Directories that overlap must not cost more than the stream holds.
  size_t budget = s.size();
  while (edits.size() < kMaxEdits && edits.insert(edit).second) {
    constexpr size_t kEditSize = 8 + 28;
    if (edit > s.size() || s.size() - edit < kEditSize || u16(s, edit + 2) != kUserEditAtom) break;
    const size_t body = edit + 8;
    if (edits.size() == 1) {
      out.document = u32(s, body + 16);
      if (u32(s, edit + 4) >= 32 && s.size() - body >= 32) out.encryptSession = u32(s, body + 28);
    }
    const uint32_t directory = u32(s, body + 12);
    if (directories.insert(directory).second) readPersistDirectory(s, directory, out.offsets, budget);
    const uint32_t previous = u32(s, body + 8);
    if (previous == 0) break;
    edit = previous;
  }
  if (out.offsets.empty()) return std::nullopt;
  return out;
}

// The text of the record at `off` of the stream; `budget` is what is left of
// the bytes all objects may take together.
int64_t walkPPTObject(std::string_view s, uint32_t off, textSink& sink, size_t& budget) {
  if (off > s.size() || s.size() - off < 8) return 0;
  const size_t len = std::min<size_t>(u32(s, off + 4), s.size() - off - 8);
  if (8 + len > budget) return 0;
  budget -= 8 + len;
  return walkPPTRecords(s.substr(off, 8 + len), sink, 0);
}

// The persist ids of the slides, in the deck's order: the SlidePersistAtoms
// of the document's first slide list (instance 0).
std::vector<uint32_t> slideOrder(std::string_view s, uint32_t docOff) {
  std::vector<uint32_t> out;
  if (docOff > s.size() || s.size() - docOff < 8) return out;
  const std::string_view doc = s.substr(docOff + 8, std::min<size_t>(u32(s, docOff + 4), s.size() - docOff - 8));
  for (size_t off = 0; doc.size() - off >= 8;) {
    const uint16_t verInst = u16(doc, off);
    const size_t len = u32(doc, off + 4);
    if (len > doc.size() - off - 8) break;
    if (u16(doc, off + 2) == kSlideListWithText && (verInst >> 4) == 0) {
      const std::string_view list = doc.substr(off + 8, len);
      for (size_t p = 0; list.size() - p >= 8;) {
        const size_t n = u32(list, p + 4);
        if (n > list.size() - p - 8) break;
        if (u16(list, p + 2) == kSlidePersistAtom && n >= 4) out.push_back(u32(list, p + 8));
        p += 8 + n;
      }
    }
    off += 8 + len;
  }
  return out;
}

// A deck through its persist directory: the document (whose slide lists hold
// the slides' outline text), then each slide in order, then every other live
// object (masters, notes) by persist id.
std::optional<int64_t> readLivePresentation(std::string_view s, std::string_view currentUser, textSink& sink) {
  auto objects = readPersistObjects(s, currentUser);
  if (!objects) return std::nullopt;
  int64_t count = 0;
  std::set<uint32_t> read;
  // Live objects do not overlap, so together they are the stream at most;
  // objects made to overlap get no more than that.
  size_t budget = s.size();
  auto emit = [&](uint32_t id) {
    auto it = objects->offsets.find(id);
    if (it == objects->offsets.end() || sink.full() || !read.insert(it->second).second) return;
    count += walkPPTObject(s, it->second, sink, budget);
  };
  emit(objects->document);
  if (auto doc = objects->offsets.find(objects->document); doc != objects->offsets.end()) {
    for (uint32_t id : slideOrder(s, doc->second)) emit(id);
  }
  for (const auto& [id, off] : objects->offsets) emit(id);
  return count;
}

tavro::Result<workbookRead> extractXLS(const cfbFile& f, textSink& sink) {
  auto stream = f.stream(f.hasStream("Workbook") ? "Workbook" : "Book");
  if (!stream) return Fail(stream.error());
  return readWorkbook(*stream, sink);
}

// A deck saved with a password: its Current User atom carries the encrypted
// token, or its summary moves to a stream of its own, or its newest edit
// names the encryption record (the one thing every writer keeps).
bool encryptedPresentation(const cfbFile& f, std::string_view storage, std::string_view currentUser,
                           std::string_view stream) {
  if (currentUser.size() >= 16 && u32(currentUser, 12) == kEncryptedUserToken) return true;
  if (f.hasStream(storage, "EncryptedSummary")) return true;
  const auto objects = readPersistObjects(stream, currentUser);
  if (!objects || !objects->encryptSession) return false;
  const auto it = objects->offsets.find(*objects->encryptSession);
  return it != objects->offsets.end() && it->second <= stream.size() && stream.size() - it->second >= 8 &&
         u16(stream, it->second + 2) == kCryptSession10Container;
}

tavro::Result<int64_t> extractPPT(const cfbFile& f, textSink& sink) {
  // A PowerPoint 95 deck saved by PowerPoint 97 keeps a 97 copy of itself
  // in this storage; its own stream is of a layout read nowhere here.
  const std::string_view storage = f.hasStream(kDualStorage, "PowerPoint Document") ? kDualStorage : "";
  auto stream = f.stream(storage, "PowerPoint Document");
  if (!stream) return Fail(stream.error());
  std::string currentUser;
  if (f.hasStream(storage, "Current User")) {
    if (auto cu = f.stream(storage, "Current User")) currentUser = std::move(*cu);
  }
  if (encryptedPresentation(f, storage, currentUser, *stream)) {
    return Fail(Error(
        "the presentation is encrypted (saved with a password), so its text cannot be read; save it without a "
        "password to have it read"));
  }
  return readPresentation(*stream, currentUser, sink);
}

// Reads at most limit + 1 bytes of a regular file.
tavro::Result<std::string> readCapped(const std::string& p, int64_t limit) {
  auto data = fs::ReadRegularFile(p, static_cast<uint64_t>(limit));
  if (!data && data.error().Is(fs::ErrTooLarge)) {
    return Failf("the file is larger than the {} MiB this tier reads, so it was not parsed (it is not corrupt: it is "
                 "too big)",
                 limit / kMiB);
  }
  return data;
}

}  // namespace

std::string decodeUTF16LE(std::string_view b) {
  std::u16string units(b.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = lineUnit(static_cast<char16_t>(u16(b, 2 * i)));
  std::string out;
  str::AppendUTF16(out, units);
  return out;
}

char32_t cp1252Rune(unsigned char c) { return cp1252(c); }

std::string decodeCP1252(std::string_view b) {
  std::string out;
  out.reserve(b.size());
  for (char c : b) str::AppendRune(out, cp1252(static_cast<unsigned char>(c)));
  return out;
}

std::string formatNumber(double v) {
  if (!std::isfinite(v)) return "";
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return fmt::format("{}", static_cast<int64_t>(v));
  return str::FormatFloatShortest(v, 'f');
}

double rkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    v = std::bit_cast<double>(static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32);
  }
  if (rk & 1) v /= 100;
  return v;
}

std::string decodeRK(uint32_t rk) { return formatNumber(rkValue(rk)); }

tavro::Result<workbookRead> readWorkbook(std::string_view stream, textSink& sink) {
  const std::vector<biffRecord> recs = walkBIFF(stream);
  if (std::any_of(recs.begin(), recs.end(), [](const biffRecord& r) { return r.Type == kFilePass; })) {
    return Fail(Error("the workbook is password-protected, so its text cannot be read"));
  }
  codePages pages;
  const biffText text = workbookText(recs, pages);
  const std::vector<std::string> sst = readSST(recs);
  const sheetDates dates = readDates(recs, text);
  using rowMap = std::map<uint16_t, std::vector<cellValue>>;
  // Each sheet's rows are its own: a sheet's substream begins with a BOF
  // where its BOUNDSHEET8 record says. Cells outside any sheet's substream
  // (a damaged or hand-made stream) come after the sheets. Every sheet is
  // known before the walk, wherever its BOUNDSHEET8 stands, and the walk
  // holds sheets by index: the list never grows under it.
  struct sheet {
    std::optional<std::string> name;
    uint32_t at = 0;
    bool started = false;
    rowMap rows;
  };
  std::vector<sheet> sheets;
  // The sheets whose substream each offset starts, in the workbook's order,
  // and how many of them have started.
  std::map<uint32_t, std::pair<std::vector<size_t>, size_t>> byOffset;
  workbookRead out;
  // Cells past the text the sink can still take are never decoded or sorted.
  int64_t room = sink.remaining();
  for (const biffRecord& r : recs) {
    if (r.Type != kBoundSheet8) continue;
    sheet& s = sheets.emplace_back();
    s.name = boundSheetName(r.Data, text);
    if (r.Data.size() >= 4) s.at = u32(r.Data, 0);
    if (s.name) room -= static_cast<int64_t>(s.name->size()) + 8;
    byOffset[s.at].first.push_back(sheets.size() - 1);
  }
  out.sheets = static_cast<int64_t>(sheets.size());
  // The sheet a BOF at `at` starts: the first not started whose substream
  // is said to start there, else the first not started. Each sheet is
  // passed over once as started, so all BOFs together cost the sheets once.
  size_t firstFree = 0;
  auto startSheet = [&](uint64_t at) -> std::optional<size_t> {
    std::optional<size_t> found;
    if (auto it = at <= UINT32_MAX ? byOffset.find(static_cast<uint32_t>(at)) : byOffset.end();
        it != byOffset.end()) {
      auto& [ids, next] = it->second;
      while (next < ids.size() && sheets[ids[next]].started) ++next;
      if (next < ids.size()) found = ids[next];
    }
    if (!found) {
      while (firstFree < sheets.size() && sheets[firstFree].started) ++firstFree;
      if (firstFree < sheets.size()) found = firstFree;
    }
    if (found) sheets[*found].started = true;
    return found;
  };
  constexpr size_t kLoose = SIZE_MAX;
  rowMap loose;
  auto rowsOf = [&](size_t i) -> rowMap& { return i == kLoose ? loose : sheets[i].rows; };
  // The substreams the walk is in: an embedded chart's lies within its sheet's.
  std::vector<size_t> open;
  // A formula whose value is text, until the STRING record after it.
  struct textResult {
    size_t into;
    uint16_t row, col;
  };
  std::optional<textResult> pending;
  int64_t decoded = 0;
  int64_t unread = 0;
  for (const biffRecord& r : recs) {
    if (r.Type == kBoundSheet8) continue;
    if (r.Type == kBOF) {
      const auto at = static_cast<uint64_t>(r.Data.data() - stream.data()) - 4;
      size_t into = open.empty() ? kLoose : open.back();
      if (r.Data.size() >= 4 && u16(r.Data, 2) == kGlobals) {
        into = kLoose;
      } else if (into == kLoose) {
        into = startSheet(at).value_or(kLoose);
      }
      open.push_back(into);
      continue;
    }
    if (r.Type == kEOF) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    if (decoded >= room) continue;
    const size_t into = open.empty() ? kLoose : open.back();
    if (r.Type == kString && pending) {
      if (auto s = text.string(r.Data, 2)) {
        decoded += static_cast<int64_t>(s->size()) + 1;
        rowsOf(pending->into)[pending->row].push_back({pending->col, std::move(*s)});
      }
      pending.reset();
      continue;
    }
    if (textFormula(r)) {
      pending = textResult{into, u16(r.Data, 0), u16(r.Data, 2)};
      continue;
    }
    uint16_t row = 0;
    std::vector<cellValue> cells;
    if (!decodeCells(r, sst, dates, text, row, cells)) {
      if (isTextCell(r.Type)) ++unread;
      continue;
    }
    auto& dst = rowsOf(into)[row];
    for (auto& c : cells) {
      decoded += static_cast<int64_t>(c.text.size()) + 1;
      dst.push_back(std::move(c));
    }
  }
  auto write = [&sink](rowMap& rows) {
    for (auto& [row, cells] : rows) {
      if (sink.full()) return;
      std::stable_sort(cells.begin(), cells.end(), [](const cellValue& a, const cellValue& b) { return a.col < b.col; });
      std::vector<std::string> texts;
      for (auto& c : cells) {
        if (!str::TrimSpace(c.text).empty()) texts.push_back(std::move(c.text));
      }
      sink.line(str::Join(texts, "\t"));
    }
  };
  for (sheet& s : sheets) {
    if (sink.full()) break;
    if (s.name) sink.line("Sheet: " + *s.name);
    write(s.rows);
  }
  write(loose);
  if (unread > 0) {
    out.warnings.push_back(fmt::format("{} text cell{} could not be read (damaged or of an unknown layout)", unread,
                                       unread == 1 ? "" : "s"));
  }
  return out;
}

int64_t walkPPTRecords(std::string_view b, textSink& sink, int depth) {
  if (depth > kMaxPPTDepth) return 0;
  int64_t count = 0;
  pptText pending;
  auto flush = [&] {
    if (pending.flush(sink)) ++count;
  };
  size_t off = 0;
  while (b.size() - off >= 8 && !sink.full()) {
    const uint16_t verInst = u16(b, off);
    const uint16_t type = u16(b, off + 2);
    const uint32_t len = u32(b, off + 4);
    if (b[off] == '\0' && !plausiblePPTHeader(b, off)) {
      // Incremental saves pad between records with zeros, in runs of any
      // length, so a header read there is nonsense.
      off = pastPadding(b, off);
      continue;
    }
    off += 8;
    if (len > b.size() - off) break;
    const std::string_view body = b.substr(off, len);
    off += len;
    if ((verInst & 0x0F) == 0x0F) {
      flush();
      if (type == kHeadersFooters) {
        count += headersFooters(body, sink);
      } else if (type != kProgTags && !(type == kShapeContainer && masterPrompt(body))) {
        // Programmable tags hold add-in names and data, never shown text.
        count += walkPPTRecords(body, sink, depth + 1);
      }
    } else if (type == kTextCharsAtom || type == kTextBytesAtom) {
      flush();
      pending.set(type == kTextBytesAtom, body);
    } else if (type == kTextHeaderAtom) {
      flush();
    } else if (isMetaCharacter(type) && len >= 4) {
      pending.fields.push_back(u32(body, 0));
    }
    // A CString outside headers and footers is a name (a tag, an OLE
    // program id, a media file's path, a theme), not text a slide shows.
  }
  flush();
  return count;
}

int64_t readPresentation(std::string_view stream, std::string_view currentUser, textSink& sink) {
  if (auto live = readLivePresentation(stream, currentUser, sink); live && (*live > 0 || sink.full())) return *live;
  // No usable edit chain, or nothing read through it: every record in turn.
  return walkPPTRecords(stream, sink, 0);
}

Extraction extractLegacy(const Context& ctx, std::string_view base, std::string_view ext,
                         std::string_view data) {
  auto f = openCFB(data);
  if (!f) {
    if (f.error().Is(ErrNotCompoundFile)) {
      return Fail(Error::Wrap(fmt::format("legacyoffice: {}: {} -- {} is an OLE2 compound file and this is not one",
                                          base, f.error().Message(), officeFormatNoun(ext)),
                              f.error()));
    }
    return Fail(Wrapf(f.error(), "legacyoffice: {}", base));
  }
  if (f->encryptedPackage()) return Fail(Wrapf(encryptedPackageError(), "legacyoffice: {}", base));
  textSink sink(kTextLimit, &ctx);
  workbookRead read;
  if (ext == ".ppt") {
    auto count = extractPPT(*f, sink);
    if (!count) return Fail(Wrapf(count.error(), "legacyoffice: {}", base));
    read.sheets = *count;
  } else if (ext == ".xls") {
    auto wb = extractXLS(*f, sink);
    if (!wb) return Fail(Wrapf(wb.error(), "legacyoffice: {}", base));
    read = std::move(*wb);
  } else {
    return Failf("legacyoffice: {}: {} is not a legacy Office format this runner reads", base, ext);
  }
  // Text that could not be read is never passed over in silence: a warning
  // beside what was read, or the reason nothing was.
  const std::string why = read.warnings.empty() ? officeFormatNoun(ext) + " carries no text" : str::Join(read.warnings, "; ");
  Extraction r = sinkResult("legacyoffice", base, sink, read.sheets, why);
  if (r) {
    for (const std::string& w : read.warnings) r->Warnings.push_back(fmt::format("legacyoffice: {}: {}", base, w));
  }
  return r;
}

}  // namespace detail

Extraction LegacyOffice::Extract(const Context& ctx, const std::string& p) const {
  const std::string ext = lowerExt(p);
  const std::string base = path::Base(p);
  auto data = detail::readCapped(p, detail::kLegacyMaxFile);
  if (!data) return Fail(Wrapf(data.error(), "legacyoffice: {}", base));
  return detail::extractLegacy(ctx, base, ext, *data);
}

std::string LegacyOffice::detail() const {
  return "built in; reads " + detail::joinExts(legacyExts) + " (OLE2 compound files) with no external tool";
}

}  // namespace tavro::ocr
