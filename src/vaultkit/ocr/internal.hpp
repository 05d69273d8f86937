// Package-private pieces of the Office readers (office.cpp, cfb.cpp,
// legacyoffice.cpp, sheetdates.cpp), open to their tests and fuzz drivers.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr::detail {

inline constexpr int64_t kMiB = 1 << 20;

// Little-endian integers at `off`; the caller has checked the bounds.
inline uint16_t u16(std::string_view b, size_t off) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[off]) | static_cast<unsigned char>(b[off + 1]) << 8);
}
inline uint32_t u32(std::string_view b, size_t off) {
  return static_cast<uint32_t>(u16(b, off)) | static_cast<uint32_t>(u16(b, off + 2)) << 16;
}

// Where a ZIP archive of `size` bytes ends: just past the comment of its last
// end of central directory record whose directory lies before it, read
// through `read` (the bytes at an offset, as many as there are up to the
// count); none when there is no such record, as in an archive cut short.
std::optional<uint64_t> zipEnd(uint64_t size, const std::function<std::string(uint64_t at, size_t n)>& read);

// Extensions joined with ", ", for the tiers' details.
std::string joinExts(std::span<const std::string_view> exts);

// A reader tier's outcome from its filled sink: the context's error when it
// ended the read, ErrNoText ("<tier>: <base>: no text extracted (<why>)")
// when the trimmed text is empty, else the text with `count` pages (at least 1).
Extraction sinkResult(std::string_view tier, std::string_view base, const textSink& sink, int64_t count,
                      std::string_view why);

// ---------------------------------------------------------------------------
// Dates in workbooks: a date is a number whose cell format shows a date

// What a cell's number format shows of a date serial.
enum class dateShown : uint8_t { none, date, dateTime };

// How a workbook reads its numbers as dates: the shape of each cell format
// (by its index in the workbook's format list) and the date system.
struct sheetDates {
  std::vector<dateShown> formats;
  bool date1904 = false;
};

// What a built-in number format id shows: 14-17 a date, 18-22 and 45-47 a
// time of day or a date with one.
dateShown builtinDateShown(int64_t id);
// What a format code shows: date letters (d, m, y, h, s) outside quoted text,
// brackets and escapes in its first section; a time when h or s is among them.
dateShown formatCodeDateShown(std::string_view code);
// A date serial as "YYYY-MM-DD", with " HH:MM" when `shown` has a time, in
// the 1900 or 1904 date system; nothing for a serial that is no date (negative,
// past 9999, or the 1900 system's 29 February 1900). A serial below one day in
// the 1900 system is a time alone, "HH:MM".
std::optional<std::string> serialDate(double serial, bool date1904, dateShown shown);
// A stored number cell's text as the workbook shows it: the ISO date when its
// format `xf` shows a date, else the text unchanged.
std::string cellDate(std::string text, const sheetDates& dates, std::optional<size_t> xf);

// ---------------------------------------------------------------------------
// Office Open XML

inline const Sentinel errLegacyOffice{"legacy binary Office format is not supported"};
inline const Sentinel errXMLTooDeep{"XML nesting is deeper than any document needs"};

inline constexpr int64_t kOfficeMaxFile = 64 * kMiB;
inline constexpr int64_t kOfficeMaxEntries = 8192;
inline constexpr int64_t kOfficeBudget = 64 * kMiB;
inline constexpr int kOfficeMaxDepth = 4096;
inline constexpr size_t kOfficeMaxStrings = 524288;
inline constexpr int64_t kTextLimit = 1 * kMiB;

// The trailing number of a part's file name (sheet12.xml -> 12), if any.
std::optional<int64_t> partIndex(std::string_view name);
// Numbered parts first, by number; the rest by name.
bool partLess(std::string_view a, std::string_view b);

// The ceilings of one document's read; tests lower them to reach them cheaply.
struct officeLimits {
  int64_t budget = kOfficeBudget;       // decompressed bytes of all parts read
  size_t maxStrings = kOfficeMaxStrings;  // shared strings kept
};

// The office tier over a document already read into memory; `base` names
// the document in messages, `ext` is its lower-cased extension.
Extraction extractOffice(const Context& ctx, std::string_view base, std::string_view ext,
                         std::string data, const officeLimits& limits = {});

// The per-part readers, each over one part's XML; `doc` and `part` name the
// document and the part in messages.
tavro::Status extractDocxPart(std::string_view doc, std::string_view part, std::string_view xml,
                       textSink& sink);
// A workbook's shared strings in one buffer: a table of many short items
// costs the bytes they hold, not an allocation and a string object each.
class StringTable {
 public:
  StringTable() = default;
  StringTable(std::initializer_list<std::string_view> items) {
    for (auto s : items) push(s);
  }
  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  void push(std::string_view s) {
    text_ += s;
    ends_.push_back(text_.size());
  }
  // Set when the part held more strings than were kept.
  bool cut = false;

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

// Past `maxStrings` the part is read no further and the table is marked cut.
tavro::Result<StringTable> readSharedStrings(std::string_view doc, std::string_view part, std::string_view xml,
                                             textSink& sink, size_t maxStrings = kOfficeMaxStrings);
tavro::Status extractSheet(std::string_view doc, std::string_view part, std::string_view xml,
                    const StringTable& table, textSink& sink, const sheetDates& dates = {});
// The cell formats of xl/styles.xml and the date system of xl/workbook.xml;
// either part may be absent. A part that does not parse reads as absent.
sheetDates readSheetDates(std::string_view styles, std::string_view workbook);
tavro::Status extractSlide(std::string_view doc, std::string_view part, std::string_view xml,
                    textSink& sink);

// ---------------------------------------------------------------------------
// Compound files

inline constexpr uint64_t kCFBMaxStream = 64 * kMiB;

struct cfbEntry {
  std::string Name;
  uint8_t Type = 0;  // 1 storage, 2 stream, 5 root storage
  uint32_t Start = 0;
  uint64_t Size = 0;
  bool AtRoot = false;  // directly under the root storage, not inside an embedded object
  std::string Storage;  // the storage under the root that holds it, if any
};

// One parsed compound file over the caller's bytes, which must outlive it.
class cfbFile {
 public:
  // The bytes of the stream named `name` (compared case-insensitively)
  // directly under the root storage.
  tavro::Result<std::string> stream(std::string_view name) const;
  bool hasStream(std::string_view name) const;
  // The same for a stream of the storage named `storage` under the root.
  tavro::Result<std::string> stream(std::string_view storage, std::string_view name) const;
  bool hasStream(std::string_view storage, std::string_view name) const;
  // An Office Open XML document saved with a password: its package is
  // encrypted inside a compound file.
  bool encryptedPackage() const;
  const std::vector<cfbEntry>& entries() const { return entries_; }

 private:
  friend tavro::Result<cfbFile> openCFB(std::string_view data);

// The refusal of a compound file that holds an encrypted Office Open XML package.
Error encryptedPackageError();
  struct chainRead {
    std::string bytes;
    std::optional<Error> err;
  };
  std::optional<std::string_view> sector(uint32_t n) const;
  chainRead readChain(uint32_t first, uint64_t limit) const;
  chainRead readMiniChain(uint32_t first, uint64_t limit) const;
  tavro::Status readFAT();
  void readMiniFAT();
  tavro::Status readDirectory();
  void readMiniStream();
  const cfbEntry* find(std::string_view storage, std::string_view name) const;

  std::string_view data_;
  int64_t sectorSize_ = 0;
  uint32_t miniCutoff_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFAT_;
  std::vector<cfbEntry> entries_;
  std::string miniStream_;
  std::string lastSector_;  // a short last sector, padded with zeros
  // Derived from the header and the file's length.
  int64_t headerSize_ = 0;
  uint32_t sectorCount_ = 0;
};

tavro::Result<cfbFile> openCFB(std::string_view data);

// The refusal of a compound file that holds an encrypted Office Open XML package.
Error encryptedPackageError();

// ---------------------------------------------------------------------------
// Code pages

}  // namespace tavro::ocr::detail
struct UConverter;
namespace tavro::ocr::detail {

// Bytes of a Windows, Mac or DOS code page (by its Windows number) to
// UTF-8; converters are opened once per code page. Windows-1252, and a code
// page ICU does not know, read as Windows-1252.
class codePages {
 public:
  codePages();
  ~codePages();
  codePages(const codePages&) = delete;
  codePages& operator=(const codePages&) = delete;
  void decode(int cp, std::string_view bytes, std::string& out);

 private:
  struct closer {
    void operator()(UConverter* c) const;
  };
  void decodeWith(int cp, std::string_view bytes, std::string& out);
  UConverter* converter(int cp);
  std::map<int, std::unique_ptr<UConverter, closer>> open_;
};

// ---------------------------------------------------------------------------
// Legacy Office

inline constexpr int64_t kLegacyMaxFile = 64 * kMiB;

// The legacyoffice tier over a file already read into memory.
Extraction extractLegacy(const Context& ctx, std::string_view base, std::string_view ext,
                         std::string_view data);

// What reading a workbook stream gave beside its text.
struct workbookRead {
  int64_t sheets = 0;
  std::vector<std::string> warnings;  // what could not be read
};
// A workbook stream's text into `sink`.
tavro::Result<workbookRead> readWorkbook(std::string_view stream, textSink& sink);
// A PowerPoint record sequence's text into `sink`; the number of text records.
// Only shown text counts: text atoms (without the stand-ins of their
// fields) outside the masters' title, body and notes placeholders, and the
// headers and footers their flags show. Zero padding between records is skipped.
int64_t walkPPTRecords(std::string_view bytes, textSink& sink, int depth);
// A presentation's text into `sink`: the newest copy of each object its
// Current User stream's edit chain names (slides in the deck's order), or,
// without a usable chain, every record of the stream in turn. The number of
// text records.
int64_t readPresentation(std::string_view stream, std::string_view currentUser, textSink& sink);

// Windows-1252 (0x0B and 0x0D as line breaks, undefined bytes as U+FFFD).
char32_t cp1252Rune(unsigned char c);
double rkValue(uint32_t rk);
std::string decodeRK(uint32_t rk);
std::string formatNumber(double v);
std::string decodeUTF16LE(std::string_view bytes);
std::string decodeCP1252(std::string_view bytes);

// ---------------------------------------------------------------------------
// Word-processing documents (the textutil tier)

// Each over a document already read into memory; `base` names it in messages.
Extraction extractODT(const Context& ctx, std::string_view base, std::string data);
Extraction extractWordML(const Context& ctx, std::string_view base, std::string_view xml);
Extraction extractWordDoc(const Context& ctx, std::string_view base, std::string_view data);
Extraction extractRTF(const Context& ctx, std::string_view base, std::string_view data);

// The readers below them, for tests and fuzz drivers.
tavro::Status extractOpenDocumentPart(std::string_view doc, std::string_view part, std::string_view xml,
                                      textSink& sink);
// What could not be read of a document that was still read goes to `warnings`.
tavro::Status readWordDocument(const cfbFile& f, textSink& sink, std::vector<std::string>* warnings = nullptr);
tavro::Status readRTF(std::string_view data, textSink& sink);

}  // namespace tavro::ocr::detail
