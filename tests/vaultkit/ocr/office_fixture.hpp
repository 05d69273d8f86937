// Office documents built byte by byte for the reader tests: a small ZIP
// writer (stored or deflated entries, with a way to lie about the CRC), the
// Office Open XML parts around a body, a small compound-file writer, and
// BIFF8 and PowerPoint records. Every limit gets a file just under and just
// over it without committing a single fixture.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::ocr::testing {

inline void PutU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
inline void PutU64(std::string& out, uint64_t v) {
  PutU32(out, static_cast<uint32_t>(v));
  PutU32(out, static_cast<uint32_t>(v >> 32));
}
inline void SetU32(std::string& out, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void SetU16(std::string& out, size_t off, uint32_t v) {
  for (int i = 0; i < 2; ++i) out[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// ---------------------------------------------------------------------------
// ZIP

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
  bool badCRC = false;
};

inline std::string Deflate(std::string_view in) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string MakeZip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())) ^
        (e.badCRC ? 1u : 0u));
    const std::string body = e.deflate ? Deflate(e.data) : e.data;
    const uint32_t offset = static_cast<uint32_t>(out.size());
    auto header = [&](std::string& h, bool isCentral) {
      PutU32(h, isCentral ? 0x02014b50 : 0x04034b50);
      if (isCentral) PutU16(h, 20);  // made by
      PutU16(h, 20);                  // needed
      PutU16(h, 0);                   // flags
      PutU16(h, e.deflate ? 8 : 0);
      PutU16(h, 0);  // time
      PutU16(h, 0x21);  // date
      PutU32(h, crc);
      PutU32(h, static_cast<uint32_t>(body.size()));
      PutU32(h, static_cast<uint32_t>(e.data.size()));
      PutU16(h, static_cast<uint32_t>(e.name.size()));
      PutU16(h, 0);  // extra
      if (isCentral) {
        PutU16(h, 0);  // comment
        PutU16(h, 0);  // disk
        PutU16(h, 0);  // internal attributes
        PutU32(h, 0);  // external attributes
        PutU32(h, offset);
      }
      h += e.name;
    };
    header(out, false);
    out += body;
    header(central, true);
  }
  const uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out += central;
  PutU32(out, 0x06054b50);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, static_cast<uint32_t>(entries.size()));
  PutU16(out, static_cast<uint32_t>(entries.size()));
  PutU32(out, static_cast<uint32_t>(central.size()));
  PutU32(out, cdOffset);
  PutU16(out, 0);
  return out;
}

// ---------------------------------------------------------------------------
// Office Open XML parts

inline constexpr const char* kWordNS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kSheetNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kDrawNS = "http://schemas.openxmlformats.org/drawingml/2006/main";

// word/document.xml around a body of w: elements.
inline std::string DocumentXML(const std::string& body, const std::string& ns = kWordNS) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         "\n<w:document xmlns:w=\"" + ns + "\"><w:body>" + body + "</w:body></w:document>";
}
// One paragraph per entry, each a single run.
inline std::string Paragraphs(const std::vector<std::string>& lines) {
  std::string body;
  for (const auto& l : lines) body += "<w:p><w:r><w:t xml:space=\"preserve\">" + l + "</w:t></w:r></w:p>";
  return body;
}
inline std::string Docx(const std::string& documentXML) {
  return MakeZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", documentXML}});
}

inline std::string SheetXML(const std::string& rows) {
  return std::string("<worksheet xmlns=\"") + kSheetNS + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}
inline std::string SharedStringsXML(const std::vector<std::string>& items) {
  std::string x = std::string("<sst xmlns=\"") + kSheetNS + "\">";
  for (const auto& i : items) x += "<si><t>" + i + "</t></si>";
  return x + "</sst>";
}

inline std::string SlideXML(const std::string& paragraphs) {
  return std::string("<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:a=\"") +
         kDrawNS + "\"><p:cSld><p:spTree><p:sp><p:txBody>" + paragraphs +
         "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// ---------------------------------------------------------------------------
// Compound files

inline constexpr uint32_t kEnd = 0xFFFFFFFE;
inline constexpr uint32_t kFree = 0xFFFFFFFF;
inline constexpr uint32_t kFATSect = 0xFFFFFFFD;
inline constexpr uint32_t kDIFATSect = 0xFFFFFFFC;

struct CFBStream {
  std::string name;
  std::string data;
};

// Where MakeCFB put things, for tests that then break them.
struct CFBLayout {
  uint32_t sectorSize = 512;
  size_t headerSize = 512;
  std::vector<uint32_t> fatSectors;
  uint32_t dirStart = 0;
  std::map<std::string, uint32_t> starts;  // stream name -> first (mini) sector
  size_t SectorOffset(uint32_t n) const { return headerSize + static_cast<size_t>(n) * sectorSize; }
  // Byte offset of FAT entry `n`.
  size_t FATEntry(uint32_t n) const {
    return SectorOffset(fatSectors[n / (sectorSize / 4)]) + 4 * (n % (sectorSize / 4));
  }
  size_t DirEntry(size_t i) const { return SectorOffset(dirStart) + 128 * i; }
};

// A compound file holding `streams`, each under the root, or inside the
// storages its name gives ("ObjectPool/_1/1Table"); the entries of one
// storage are siblings in the order first named. Streams below the
// 4096-byte cutoff live in the mini stream. Sectors are 2^shift bytes; more
// than 109 FAT sectors spill into DIFAT sectors.
inline std::string MakeCFB(const std::vector<CFBStream>& streams, uint16_t shift = 9,
                           CFBLayout* layoutOut = nullptr) {
  CFBLayout lay;
  const uint32_t ss = 1u << shift;
  lay.sectorSize = ss;
  lay.headerSize = std::max<size_t>(512, ss);
  const uint32_t perFAT = ss / 4;
  auto sectorsFor = [&](size_t bytes) { return static_cast<uint32_t>((bytes + ss - 1) / ss); };

  std::string mini;
  std::vector<uint32_t> miniFAT;
  std::vector<uint32_t> bigStart(streams.size(), kEnd), miniStart(streams.size(), kEnd);
  for (size_t i = 0; i < streams.size(); ++i) {
    const auto& d = streams[i].data;
    if (d.empty() || d.size() >= 4096) continue;
    const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
    const uint32_t n = static_cast<uint32_t>((d.size() + 63) / 64);
    for (uint32_t k = 0; k < n; ++k) miniFAT.push_back(k + 1 < n ? first + k + 1 : kEnd);
    mini += d;
    mini.resize(mini.size() + (64 - d.size() % 64) % 64, '\0');
    miniStart[i] = first;
  }

  std::vector<uint32_t> fat;
  std::string body;  // sector contents after the header
  auto place = [&](const std::string& bytes) {
    if (bytes.empty()) return kEnd;
    const uint32_t first = static_cast<uint32_t>(fat.size());
    const uint32_t n = sectorsFor(bytes.size());
    for (uint32_t k = 0; k < n; ++k) fat.push_back(k + 1 < n ? first + k + 1 : kEnd);
    body += bytes;
    body.resize(static_cast<size_t>(fat.size()) * ss, '\0');
    return first;
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].data.size() >= 4096) bigStart[i] = place(streams[i].data);
  }
  const uint32_t miniContainer = place(mini);
  std::string miniFATBytes;
  for (uint32_t v : miniFAT) PutU32(miniFATBytes, v);
  const uint32_t miniFATStart = place(miniFATBytes);

  std::string dir;
  auto dirEntry = [&](const std::string& name, uint8_t type, uint32_t child, uint32_t right, uint32_t start,
                      uint64_t size) {
    std::string e;
    std::u16string units;
    for (char c : name) units += static_cast<char16_t>(static_cast<unsigned char>(c));
    for (char16_t u : units) PutU16(e, u);
    PutU16(e, 0);
    e.resize(64, '\0');
    PutU16(e, static_cast<uint32_t>(2 * units.size() + 2));
    e += static_cast<char>(type);
    e += static_cast<char>(1);  // black
    PutU32(e, kFree);           // left
    PutU32(e, right);
    PutU32(e, child);
    e.resize(116, '\0');
    PutU32(e, start);
    PutU64(e, size);
    dir += e;
  };
  // The directory tree: entry 0 the root, storages made as names need them.
  struct node {
    std::string name;
    uint8_t type;
    uint32_t start;
    uint64_t size;
    std::vector<uint32_t> kids;
  };
  std::vector<node> nodes = {{"Root Entry", 5, miniContainer, mini.size(), {}}};
  for (size_t i = 0; i < streams.size(); ++i) {
    uint32_t parent = 0;
    std::string_view rest = streams[i].name;
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
      const std::string part(rest.substr(0, slash));
      auto& kids = nodes[parent].kids;
      auto it = std::find_if(kids.begin(), kids.end(), [&](uint32_t k) { return nodes[k].name == part; });
      if (it != kids.end()) {
        parent = *it;
        continue;
      }
      nodes.push_back({part, 1, 0, 0, {}});
      nodes[parent].kids.push_back(static_cast<uint32_t>(nodes.size() - 1));
      parent = static_cast<uint32_t>(nodes.size() - 1);
    }
    const uint32_t start = streams[i].data.size() >= 4096 ? bigStart[i] : miniStart[i];
    lay.starts[streams[i].name] = start;
    nodes.push_back({std::string(rest), 2, start, streams[i].data.size(), {}});
    nodes[parent].kids.push_back(static_cast<uint32_t>(nodes.size() - 1));
  }
  std::vector<uint32_t> right(nodes.size(), kFree);
  for (const node& n : nodes) {
    for (size_t k = 0; k + 1 < n.kids.size(); ++k) right[n.kids[k]] = n.kids[k + 1];
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    const node& n = nodes[i];
    dirEntry(n.name, n.type, n.kids.empty() ? kFree : n.kids[0], right[i], n.start, n.size);
  }
  lay.dirStart = place(dir);

  // FAT and DIFAT sectors cover every sector, themselves included.
  uint32_t nFAT = 1, nDIFAT = 0;
  while (true) {
    const uint32_t total = static_cast<uint32_t>(fat.size()) + nFAT + nDIFAT;
    const uint32_t needFAT = (total + perFAT - 1) / perFAT;
    const uint32_t needDIFAT = needFAT > 109 ? (needFAT - 109 + perFAT - 2) / (perFAT - 1) : 0;
    if (needFAT == nFAT && needDIFAT == nDIFAT) break;
    nFAT = needFAT;
    nDIFAT = needDIFAT;
  }
  const uint32_t firstFAT = static_cast<uint32_t>(fat.size());
  for (uint32_t k = 0; k < nFAT; ++k) {
    fat.push_back(kFATSect);
    lay.fatSectors.push_back(firstFAT + k);
  }
  const uint32_t firstDIFAT = static_cast<uint32_t>(fat.size());
  for (uint32_t k = 0; k < nDIFAT; ++k) fat.push_back(kDIFATSect);
  fat.resize(static_cast<size_t>(nFAT) * perFAT, kFree);
  for (uint32_t v : fat) PutU32(body, v);
  for (uint32_t k = 0; k < nDIFAT; ++k) {
    std::string s;
    for (uint32_t j = 0; j < perFAT - 1; ++j) {
      const size_t idx = 109 + static_cast<size_t>(k) * (perFAT - 1) + j;
      PutU32(s, idx < lay.fatSectors.size() ? lay.fatSectors[idx] : kFree);
    }
    PutU32(s, k + 1 < nDIFAT ? firstDIFAT + k + 1 : kEnd);
    body += s;
  }

  std::string h = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  h.resize(24, '\0');
  PutU16(h, 0x3E);
  PutU16(h, shift == 12 ? 4 : 3);
  PutU16(h, 0xFFFE);
  PutU16(h, shift);
  PutU16(h, 6);
  h.resize(44, '\0');
  PutU32(h, nFAT);
  PutU32(h, lay.dirStart);
  PutU32(h, 0);
  PutU32(h, 4096);
  PutU32(h, miniFATStart);
  PutU32(h, static_cast<uint32_t>((miniFATBytes.size() + ss - 1) / ss));
  PutU32(h, nDIFAT ? firstDIFAT : kEnd);
  PutU32(h, nDIFAT);
  for (uint32_t k = 0; k < 109; ++k) PutU32(h, k < nFAT ? lay.fatSectors[k] : kFree);
  h.resize(lay.headerSize, '\0');
  if (layoutOut) *layoutOut = lay;
  return h + body;
}

// ---------------------------------------------------------------------------
// BIFF8 and PowerPoint records

inline std::string Record(uint16_t type, const std::string& body) {
  std::string r;
  PutU16(r, type);
  PutU16(r, static_cast<uint32_t>(body.size()));
  return r + body;
}

// BOUNDSHEET8 with an 8-bit name.
inline std::string BoundSheet(const std::string& name) {
  std::string b(6, '\0');
  b += static_cast<char>(name.size());
  b += '\0';
  return Record(0x0085, b + name);
}

// An SST record and its CONTINUE records from ready-made blocks.
inline std::string SST(uint32_t unique, const std::vector<std::string>& blocks) {
  std::string first;
  PutU32(first, unique);
  PutU32(first, unique);
  std::string out = Record(0x00FC, first + blocks.at(0));
  for (size_t i = 1; i < blocks.size(); ++i) out += Record(0x003C, blocks[i]);
  return out;
}
// One 8-bit shared string as the SST stores it.
inline std::string SSTString(const std::string& s) {
  std::string b;
  PutU16(b, static_cast<uint32_t>(s.size()));
  b += '\0';
  return b + s;
}

inline std::string CellHead(uint16_t row, uint16_t col) {
  std::string b;
  PutU16(b, row);
  PutU16(b, col);
  PutU16(b, 0);  // format index
  return b;
}
inline std::string LabelSST(uint16_t row, uint16_t col, uint32_t idx) {
  std::string b = CellHead(row, col);
  PutU32(b, idx);
  return Record(0x00FD, b);
}
inline std::string Number(uint16_t row, uint16_t col, double v) {
  std::string b = CellHead(row, col);
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  PutU64(b, bits);
  return Record(0x0203, b);
}
inline std::string RK(uint16_t row, uint16_t col, uint32_t rk) {
  std::string b = CellHead(row, col);
  PutU32(b, rk);
  return Record(0x027E, b);
}
inline std::string Label(uint16_t row, uint16_t col, const std::string& s) {
  std::string b = CellHead(row, col);
  PutU16(b, static_cast<uint32_t>(s.size()));
  b += '\0';
  return Record(0x0204, b + s);
}

// Excel 5.0/95 (BIFF5): the globals' BOF, the code page of 8-bit strings,
// and sheet names and LABEL or RSTRING cells with no flags byte.
inline std::string BOF(uint16_t version) {
  std::string b;
  PutU16(b, version);
  PutU16(b, 0x0005);  // workbook globals
  b.resize(8, '\0');
  return Record(0x0809, b);
}
inline std::string CodePage(uint16_t cp) {
  std::string b;
  PutU16(b, cp);
  return Record(0x0042, b);
}
inline std::string BoundSheet5(const std::string& name) {
  std::string b(6, '\0');
  b += static_cast<char>(name.size());
  return Record(0x0085, b + name);
}
inline std::string Label5(uint16_t row, uint16_t col, const std::string& bytes, uint16_t type = 0x0204) {
  std::string b = CellHead(row, col);
  PutU16(b, static_cast<uint32_t>(bytes.size()));
  b += bytes;
  if (type == 0x00D6) b += std::string("\0\0", 2);  // RSTRING: no formatting runs
  return Record(type, b);
}

// A compound file holding one workbook stream.
inline std::string Xls(const std::string& records, const std::string& streamName = "Workbook") {
  return MakeCFB({{streamName, records}});
}

// ---------------------------------------------------------------------------
// Word documents

// One piece of a piece table: `chars` characters at byte `fc` of the
// WordDocument stream, 8-bit when `compressed`.
struct WordPiece {
  uint32_t chars;
  uint32_t fc;
  bool compressed = true;
};

// A Clx holding only the piece table (PlcPcd) of `pieces`, in character order.
inline std::string WordClx(const std::vector<WordPiece>& pieces, bool word6 = false) {
  std::string plc;
  uint32_t cp = 0;
  PutU32(plc, cp);
  for (const auto& p : pieces) PutU32(plc, cp += p.chars);
  for (const auto& p : pieces) {
    PutU16(plc, 0);
    PutU32(plc, word6 || !p.compressed ? p.fc : (p.fc * 2) | 0x40000000u);
    PutU16(plc, 0);
  }
  std::string clx(1, '\x02');
  PutU32(clx, static_cast<uint32_t>(plc.size()));
  return clx + plc;
}

// A Word 97-2003 document: a file information block, then `text` (8-bit)
// at byte 1024 of the WordDocument stream, read through `pieces` (one piece
// over all of `text` when empty) whose Clx is in the 1Table stream. `more`
// streams (embedded objects, say) are added to the compound file first.
inline std::string WordDoc(const std::string& text, std::vector<WordPiece> pieces = {},
                           std::vector<CFBStream> more = {}) {
  constexpr uint32_t kTextAt = 1024;
  if (pieces.empty()) pieces.push_back({static_cast<uint32_t>(text.size()), 0});
  uint64_t ccp = 0;
  for (auto& p : pieces) {
    p.fc += kTextAt;
    ccp += p.chars;
  }
  const std::string clx = WordClx(pieces);
  std::string wd;
  PutU16(wd, 0xA5EC);
  PutU16(wd, 0x00C1);
  wd.resize(0x0A, '\0');
  PutU16(wd, 0x0200);  // the table stream is 1Table
  wd.resize(0x20, '\0');
  PutU16(wd, 14);  // csw
  wd.resize(wd.size() + 28, '\0');
  PutU16(wd, 22);  // cslw
  const size_t rgLw = wd.size();
  wd.resize(rgLw + 88, '\0');
  SetU32(wd, rgLw + 3 * 4, static_cast<uint32_t>(std::min<uint64_t>(ccp, UINT32_MAX)));
  PutU16(wd, 93);  // cbRgFcLcb
  const size_t rgFcLcb = wd.size();
  wd.resize(rgFcLcb + 93 * 8, '\0');
  SetU32(wd, rgFcLcb + 33 * 8, 0);
  SetU32(wd, rgFcLcb + 33 * 8 + 4, static_cast<uint32_t>(clx.size()));
  wd.resize(kTextAt, '\0');
  wd += text;
  more.push_back({"WordDocument", wd});
  more.push_back({"1Table", clx});
  return MakeCFB(more);
}

// A Word 6.0/95 document: `text` (8-bit, in the code page of language
// `lid`) at byte 512 of the WordDocument stream, in one run or, fast-saved,
// through `pieces` (offsets from byte 512) whose Clx is in that stream too.
inline std::string Word6Doc(const std::string& text, uint16_t lid = 0x0409, std::vector<WordPiece> pieces = {}) {
  constexpr uint32_t kTextAt = 512;
  uint64_t ccp = pieces.empty() ? text.size() : 0;
  for (auto& p : pieces) {
    p.fc += kTextAt;
    ccp += p.chars;
  }
  std::string wd;
  PutU16(wd, 0xA5DC);
  PutU16(wd, 0x0065);
  PutU16(wd, 0);
  PutU16(wd, lid);
  wd.resize(0x0A, '\0');
  PutU16(wd, pieces.empty() ? 0 : 0x0004);  // fast-saved: text through a piece table
  wd.resize(0x18, '\0');
  PutU32(wd, kTextAt);  // fcMin
  PutU32(wd, kTextAt + static_cast<uint32_t>(text.size()));
  wd.resize(0x34, '\0');
  PutU32(wd, static_cast<uint32_t>(ccp));
  wd.resize(kTextAt, '\0');
  wd += text;
  if (!pieces.empty()) {
    const std::string clx = WordClx(pieces, true);
    SetU32(wd, 0x160, static_cast<uint32_t>(wd.size()));
    SetU32(wd, 0x164, static_cast<uint32_t>(clx.size()));
    wd += clx;
  }
  return MakeCFB({{"WordDocument", wd}});
}

// ---------------------------------------------------------------------------
// PowerPoint records

inline std::string PPTRecord(uint16_t verInst, uint16_t type, const std::string& body) {
  std::string r;
  PutU16(r, verInst);
  PutU16(r, type);
  PutU32(r, static_cast<uint32_t>(body.size()));
  return r + body;
}
inline std::string PPTContainer(const std::string& body) { return PPTRecord(0x000F, 0x03E8, body); }
// A TextCharsAtom of ASCII text.
inline std::string TextChars(const std::string& s) {
  std::string b;
  for (char c : s) PutU16(b, static_cast<unsigned char>(c));
  return PPTRecord(0, 0x0FA0, b);
}
inline std::string TextBytes(const std::string& s) { return PPTRecord(0, 0x0FA8, s); }
inline std::string Ppt(const std::string& records) { return MakeCFB({{"PowerPoint Document", records}}); }

// A PowerPoint stream saved incrementally: each Save appends the objects it
// changed, a persist directory for them and a user edit atom chained to the
// previous one. Current() is the Current User stream naming the newest edit.
class PptSaves {
 public:
  // Appends `container` as the newest copy of persist object `id`.
  void Put(uint32_t id, const std::string& container) {
    pending_[id] = static_cast<uint32_t>(stream_.size());
    stream_ += container;
  }
  void Pad(size_t zeros) { stream_.append(zeros, '\0'); }
  // Ends a save: its persist directory and user edit atom, which names the
  // encryption record's persist id when there is one.
  void Save(uint32_t documentId = 1, std::optional<uint32_t> encryptSession = std::nullopt) {
    std::string dir;
    for (const auto& [id, off] : pending_) {
      PutU32(dir, id | 1u << 20);
      PutU32(dir, off);
    }
    pending_.clear();
    const uint32_t dirOff = static_cast<uint32_t>(stream_.size());
    stream_ += PPTRecord(0, 0x1772, dir);
    std::string edit;
    PutU32(edit, 256);  // last slide viewed
    PutU32(edit, 3);    // version, minor and major
    PutU32(edit, lastEdit_);
    PutU32(edit, dirOff);
    PutU32(edit, documentId);
    PutU32(edit, 16);  // persist id seed
    PutU32(edit, 1);   // last view
    if (encryptSession) PutU32(edit, *encryptSession);
    lastEdit_ = static_cast<uint32_t>(stream_.size());
    stream_ += PPTRecord(0, 0x0FF5, edit);
  }
  std::string Current() const { return CurrentUser(lastEdit_); }
  static std::string CurrentUser(uint32_t editOffset) {
    std::string b;
    PutU32(b, 20);
    PutU32(b, 0xE391C05F);
    PutU32(b, editOffset);
    PutU16(b, 0);      // user name length
    PutU16(b, 0x03F4);  // file version
    PutU32(b, 3);      // major, minor
    return PPTRecord(0, 0x0FF6, b);
  }
  std::string& Stream() { return stream_; }
  uint32_t LastEdit() const { return lastEdit_; }

 private:
  std::string stream_;
  std::map<uint32_t, uint32_t> pending_;
  uint32_t lastEdit_ = 0;
};

// A DocumentContainer whose slide list names `slides` (persist ids) in order.
inline std::string PPTDocument(const std::vector<uint32_t>& slides, const std::string& more = "") {
  std::string list;
  for (uint32_t id : slides) {
    std::string atom;
    PutU32(atom, id);
    atom.append(16, '\0');
    list += PPTRecord(0, 0x03F3, atom);
  }
  return PPTRecord(0x000F, 0x03E8, PPTRecord(0x000F, 0x0FF0, list) + more);
}
inline std::string PPTSlide(const std::string& text) { return PPTRecord(0x000F, 0x03EE, TextChars(text)); }

}  // namespace tavro::ocr::testing
