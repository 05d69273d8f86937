#include <functional>

#include <gtest/gtest.h>

#include "office_fixture.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr {
namespace {

using namespace testing;
using detail::openCFB;

std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

uint32_t MiniFATSector(const std::string& f) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(f[60 + i]);
  return v;
}

// The message of opening `file` and reading the stream `name` ("" when it worked).
std::string StreamError(const std::string& file, const std::string& name) {
  auto f = openCFB(file);
  if (!f) return f.error().Message();
  auto s = f->stream(name);
  return s ? "" : s.error().Message();
}

TEST(CompoundFile, ReadsStreamsBigAndSmall) {
  const std::string small = Bytes(100, 'a'), big = Bytes(5000, 'b'), huge = Bytes(8 << 20, 'c');
  for (uint16_t shift : {9, 12}) {
    // 8 MiB in 512-byte sectors needs more FAT sectors than the header lists: DIFAT.
    const std::string file = MakeCFB({{"WORKBOOK", small}, {"Big", big}, {"Huge", huge}}, shift);
    auto f = openCFB(file);
    ASSERT_TRUE(f) << f.error().Message();
    auto s = f->stream("Workbook");  // case-insensitive
    ASSERT_TRUE(s) << s.error().Message();
    EXPECT_EQ(*s, small);
    EXPECT_EQ(*f->stream("big"), big);
    EXPECT_EQ(*f->stream("Huge"), huge);
    EXPECT_TRUE(f->hasStream("workbook"));
    EXPECT_FALSE(f->hasStream("Root Entry"));  // the root is a storage, not a stream
  }
}

TEST(CompoundFile, HeaderRefusals) {
  const std::string good = MakeCFB({{"Book", "x"}});
  auto patched = [&](size_t off, uint16_t v) {
    std::string f = good;
    SetU16(f, off, v);
    return f;
  };
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {good.substr(0, 511), "not a compound file (OLE2) container (the file is 511 bytes, shorter than the 512-byte header)"},
      {good.substr(0, 512), "not a compound file (OLE2) container (the file is truncated: no sectors follow the header)"},
      {"PK" + good.substr(2), "not a compound file (OLE2) container"},
      {patched(30, 6), "compound file: sector shift 6 is out of range"},
      {patched(30, 21), "compound file: sector shift 21 is out of range"},
      {patched(32, 9), "compound file: mini sector shift 9 is out of range"},
      {patched(32, 1), "compound file: mini sector shift 1 is out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(StreamError(c.file, "Book"), c.message);
  EXPECT_TRUE(openCFB(good.substr(0, 511)).error().Is(ErrNotCompoundFile));
  EXPECT_TRUE(openCFB(good.substr(0, 512)).error().Is(ErrNotCompoundFile));
  EXPECT_EQ(StreamError(patched(32, 2), "Book"), "");  // mini sectors are read as 64 bytes whatever it says
}

TEST(CompoundFile, MiniCutoffOutsideItsRangeIs4096) {
  const std::string small = Bytes(100, 'a'), big = Bytes(5000, 'b');
  for (uint32_t cutoff : {0u, 2000000u}) {
    std::string file = MakeCFB({{"Small", small}, {"Big", big}});
    SetU32(file, 56, cutoff);
    auto f = openCFB(file);
    ASSERT_TRUE(f) << f.error().Message();
    EXPECT_EQ(*f->stream("Small"), small) << cutoff;
    EXPECT_EQ(*f->stream("Big"), big) << cutoff;
  }
}

TEST(CompoundFile, BrokenChains) {
  CFBLayout lay;
  const std::string base = MakeCFB({{"Big", Bytes(5000, 'b')}, {"Small", Bytes(200, 's')}}, 9, &lay);
  const uint32_t big = lay.starts["Big"];
  struct Case {
    const char* what;
    std::function<void(std::string&)> patch;
    std::string stream;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"FAT cycle", [&](std::string& f) { SetU32(f, lay.FATEntry(big + 3), big + 1); }, "Big",
       fmt::format("compound file: the FAT chain is cyclic at sector {}", big + 1)},
      {"FAT past the end", [&](std::string& f) { SetU32(f, lay.FATEntry(big + 1), 100000); }, "Big",
       "compound file: sector 100000 is past the end of the file"},
      {"end of chain early is no error", [&](std::string& f) { SetU32(f, lay.FATEntry(big + 1), kEnd); }, "Big", ""},
      {"free ends a chain too", [&](std::string& f) { SetU32(f, lay.FATEntry(big + 1), kFree); }, "Big", ""},
      {"mini cycle", [&](std::string& f) { SetU32(f, lay.SectorOffset(MiniFATSector(f)) + 4 * 2, 1); }, "Small",
       "compound file: the mini-FAT chain is cyclic at sector 1"},
      {"mini past the stream", [&](std::string& f) { SetU32(f, lay.SectorOffset(MiniFATSector(f)) + 4 * 1, 500); },
       "Small", "compound file: mini sector 500 is past the end of the mini stream"},
      {"missing stream", [](std::string&) {}, "Book", "compound file: no \"Book\" stream"},
      {"empty stream", [&](std::string& f) { SetU32(f, lay.DirEntry(1) + 120, 0); }, "Big",
       "compound file: the \"Big\" stream is empty"},
      {"nothing readable", [&](std::string& f) { SetU32(f, lay.DirEntry(1) + 116, kEnd); }, "Big",
       "compound file: the \"Big\" stream could not be read"},
      {"no directory", [&](std::string& f) { SetU32(f, 48, kEnd); }, "Big",
       "compound file: the directory is empty or unreadable"},
      {"no FAT", [&](std::string& f) { SetU32(f, 76, kFree); }, "Big",
       "compound file: the file allocation table is empty or unreadable"},
      {"DIFAT past the end",
       [&](std::string& f) {
         SetU32(f, 76, kFree);
         SetU32(f, 68, 70000);
       },
       "Big", "compound file: DIFAT sector 70000 is past the end of the file"},
  };
  for (const Case& c : cases) {
    std::string f = base;
    c.patch(f);
    EXPECT_EQ(StreamError(f, c.stream), c.message) << c.what;
  }
}

TEST(CompoundFile, CyclicDIFAT) {
  // More sectors than one FAT sector maps, the header naming only the first
  // FAT sector, and a DIFAT sector that lists nothing and points to itself.
  CFBLayout lay;
  std::string f = MakeCFB({{"Big", Bytes(100000, 'b')}}, 9, &lay);
  ASSERT_GE(lay.fatSectors.size(), 2u);
  SetU32(f, 76 + 4, kFree);
  const uint32_t d = lay.starts["Big"];
  for (uint32_t i = 0; i < 128; ++i) SetU32(f, lay.SectorOffset(d) + 4 * i, kFree);
  SetU32(f, lay.SectorOffset(d) + 508, d);
  SetU32(f, 68, d);
  EXPECT_EQ(StreamError(f, "Big"), "compound file: the DIFAT chain is cyclic");
}

TEST(CompoundFile, SizesAreCappedAndCut) {
  CFBLayout lay;
  const std::string data = Bytes(5000, 'b');
  std::string f = MakeCFB({{"Big", data}, {"Small", Bytes(100, 's')}}, 9, &lay);
  // A declared size far past the file reads the chain and nothing more.
  std::string huge = f;
  SetU32(huge, lay.DirEntry(1) + 120, 0xFFFFFF00);
  auto cf = openCFB(huge);
  ASSERT_TRUE(cf);
  auto s = cf->stream("Big");
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(*s, data + std::string(5120 - 5000, '\0'));
  // A declared size shorter than the chain cuts it.
  std::string shorter = f;
  SetU32(shorter, lay.DirEntry(1) + 120, 4100);
  EXPECT_EQ(*openCFB(shorter)->stream("Big"), data.substr(0, 4100));
  // 100 bytes from the mini stream: two mini sectors, cut to 100.
  EXPECT_EQ(openCFB(f)->stream("Small")->size(), 100u);
}

// Writers that do not pad the file leave the last sector short; it reads as
// if padded with zeros.
TEST(CompoundFile, ShortLastSector) {
  const std::string data = Bytes(5000, 'w');
  CFBLayout lay;
  std::string f = MakeCFB({{"Workbook", data}}, 9, &lay);
  // Move the stream's last sector (392 bytes used) to the end of the file, unpadded.
  const uint32_t last = lay.starts["Workbook"] + 9;
  const uint32_t moved = static_cast<uint32_t>((f.size() - lay.headerSize) / 512);
  const std::string tail = f.substr(lay.SectorOffset(last), 5000 - 9 * 512);
  SetU32(f, lay.FATEntry(last - 1), moved);
  SetU32(f, lay.FATEntry(last), kFree);
  SetU32(f, lay.FATEntry(moved), kEnd);
  f += tail;
  auto cf = openCFB(f);
  ASSERT_TRUE(cf) << cf.error().Message();
  auto s = cf->stream("Workbook");
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(*s, data);
}

// Streams are the root storage's own: an embedded object's stream of the
// same name is neither found nor taken.
TEST(CompoundFile, StreamsAreTheRootsOwn) {
  auto cf = openCFB(MakeCFB({{"ObjectPool/_7/1Table", "embedded"}, {"ObjectPool/_7/Only", "inner"}, {"1Table", "own"}}));
  ASSERT_TRUE(cf) << cf.error().Message();
  EXPECT_EQ(*cf->stream("1Table"), "own");
  EXPECT_FALSE(cf->hasStream("Only"));
  std::vector<std::pair<std::string, bool>> entries;
  for (const auto& e : cf->entries()) entries.emplace_back(e.Name, e.AtRoot);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{
                         {"Root Entry", false}, {"ObjectPool", true}, {"_7", false}, {"1Table", false},
                         {"Only", false}, {"1Table", true}}));

  // A storage's own streams are found through it; those of storages inside it are not.
  auto dual = openCFB(MakeCFB({{"Copy/Doc", "copy"}, {"Copy/Inner/Doc", "deeper"}, {"Doc", "own"}}));
  ASSERT_TRUE(dual) << dual.error().Message();
  EXPECT_EQ(*dual->stream("copy", "Doc"), "copy");
  EXPECT_EQ(*dual->stream("Doc"), "own");
  EXPECT_FALSE(dual->hasStream("Inner", "Doc"));
  EXPECT_EQ(dual->stream("Copy", "Inner").error().Message(), "compound file: no \"Inner\" stream in the \"Copy\" storage");
}

TEST(CompoundFile, DirectoryEntries) {
  CFBLayout lay;
  std::string f = MakeCFB({{"A", "aa"}, {"B", "bb"}, {"C", "cc"}, {"D", "dd"}}, 9, &lay);
  f[lay.DirEntry(1) + 66] = 0;           // unallocated
  SetU16(f, lay.DirEntry(2) + 64, 1);     // name length 1
  SetU16(f, lay.DirEntry(3) + 64, 66);    // name length 66
  SetU16(f, lay.DirEntry(4), 0xD800);     // a lone high surrogate
  auto cf = openCFB(f);
  ASSERT_TRUE(cf);
  std::vector<std::string> names;
  for (const auto& e : cf->entries()) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Root Entry", "\uFFFD"}));
}

}  // namespace
}  // namespace tavro::ocr
