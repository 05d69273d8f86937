#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "office_fixture.hpp"
#include "support/support.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr {
namespace {

using namespace testing;

// A BIFF8 BOF record starting a substream of `kind` (0x0010 a sheet, 0x0020 a chart).
std::string Bof8(uint16_t kind) {
  std::string b;
  PutU16(b, 0x0600);
  PutU16(b, kind);
  b.resize(16, '\0');
  return Record(0x0809, b);
}

class LegacyTier : public ::testing::Test {
 protected:
  Extraction Read(const std::string& name, const std::string& bytes) {
    test::WriteFile(dir_.Sub(name), bytes);
    return LegacyOffice{}.Extract(ctx_, dir_.Sub(name));
  }
  std::string Text(const std::string& name, const std::string& bytes) {
    auto r = Read(name, bytes);
    EXPECT_TRUE(r) << name << ": " << r.error().Message();
    return r ? r->Text : "";
  }
  std::string Fails(const std::string& name, const std::string& bytes) {
    auto r = Read(name, bytes);
    EXPECT_FALSE(r) << name << " gave " << (r ? r->Text : "");
    return r ? "" : r.error().Message();
  }
  test::TempDir dir_;
  Context ctx_;
};

TEST_F(LegacyTier, Workbooks) {
  struct Case {
    const char* what;
    std::string records;
    std::string text;
  };
  const std::string sst = SST(2, {SSTString("x") + SSTString("y")});
  const std::vector<Case> cases = {
      {"cells outside any sheet's substream come after the sheet names",
       BoundSheet("Q1") + BoundSheet("Q2") + sst + LabelSST(0, 0, 0) + LabelSST(0, 0, 1), "Sheet: Q1\nSheet: Q2\nx\ty"},
      {"columns ordered, blanks dropped, numbers formatted",
       Number(3, 2, 1e20) + RK(3, 0, (12345u << 2) | 3) + Number(3, 1, 3.0) + Label(3, 3, "  ") + Label(3, 4, "lbl"),
       "123.45\t3\t100000000000000000000\tlbl"},
      {"rows in order", Label(9, 0, "later") + Label(2, 0, "first"), "first\nlater"},
      {"a shared-string index past the table gives nothing", sst + LabelSST(0, 0, 2) + LabelSST(0, 1, 1), "y"},
      {"MULRK counts columns up", [] {
         std::string b = CellHead(0, 1).substr(0, 4);
         for (uint32_t rk : {(7u << 2) | 2, (8u << 2) | 2}) {
           PutU16(b, 0);
           PutU32(b, rk);
         }
         PutU16(b, 2);
         return Record(0x00BD, b) + Label(0, 0, "a");
       }(),
       "a\t7\t8"},
      {"an SST that declares more than it holds", SST(5, {SSTString("only")}) + LabelSST(0, 0, 0), "only"},
      {"a CONTINUE block switches to 16-bit characters",
       [] {
         std::string head;
         PutU16(head, 4);
         head += '\0';
         head += "ab";
         std::string cont = "\x01";
         PutU16(cont, 0x0107);  // ć
         PutU16(cont, 'd');
         return SST(1, {head, cont}) + LabelSST(0, 0, 0);
       }(),
       "ab\u0107d"},
      {"a record cut short keeps what remains", Label(0, 0, "whole") + Label(1, 0, "cut").substr(0, 12), "whole"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text("b.xls", Xls(c.records)), c.text) << c.what;

  auto r = Read("book.xls", Xls(BoundSheet("A") + BoundSheet("B") + BoundSheet("C") + Label(0, 0, "t"), "Book"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Engine, "legacyoffice");
  EXPECT_EQ(r->Pages, 3);
  EXPECT_EQ(r->Confidence, 1);
}

// A workbook's sheets each give their own rows under their own name, in the
// order the workbook lists them, wherever their substreams lie; a formula
// gives the value saved with it.
TEST_F(LegacyTier, SheetsKeepTheirOwnRows) {
  const std::string eof = Record(0x000A, "");
  // A FORMULA record whose saved value is `value` (8 bytes), with a formula
  // of one token (not read).
  auto formula = [](uint16_t row, uint16_t col, const std::string& value) {
    std::string b = CellHead(row, col) + value;
    PutU16(b, 0);  // flags
    PutU32(b, 0);
    PutU16(b, 1);
    b += '\x17';
    return Record(0x0006, b);
  };
  auto number = [](double v) {
    std::string b;
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU64(b, bits);
    return b;
  };
  auto special = [](uint8_t kind, uint8_t value) {
    std::string b = {static_cast<char>(kind), '\0', static_cast<char>(value), '\0', '\0', '\0', '\xff', '\xff'};
    return b;
  };
  std::string text = "\x05";  // STRING: five 8-bit characters
  text += std::string("\0\0", 2) + "total";
  const std::string january = Bof8(0x0010) + Label(0, 0, "Rent") + Number(0, 1, 900) + Label(1, 0, "Sum") +
                              formula(1, 1, number(1234.5)) +
                              // An embedded chart's substream lies within its sheet's.
                              Bof8(0x0020) + eof + Label(2, 0, "after the chart") + eof;
  const std::string february = Bof8(0x0010) + Label(0, 0, "Rent") + Number(0, 1, 950) + formula(1, 0, special(0, 0)) +
                               Record(0x0207, text) + formula(1, 1, special(1, 1)) + formula(1, 2, special(2, 0x07)) +
                               formula(1, 3, special(3, 0)) + eof;
  std::string globals = Bof8(0x0005) + BoundSheet("January") + BoundSheet("February") + eof;
  // February's substream is stored first.
  const uint32_t febAt = static_cast<uint32_t>(globals.size()), janAt = febAt + static_cast<uint32_t>(february.size());
  const size_t firstSheet = globals.find(std::string("\x85\0", 2));
  SetU32(globals, firstSheet + 4, janAt);
  SetU32(globals, globals.find(std::string("\x85\0", 2), firstSheet + 1) + 4, febAt);
  auto r = Read("months.xls", Xls(globals + february + january));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text,
            "Sheet: January\nRent\t900\nSum\t1234.5\nafter the chart\n"
            "Sheet: February\nRent\t950\ntotal\tTRUE\t#DIV/0!");
  EXPECT_EQ(r->Pages, 2);
}

// A workbook's records in orders no writer makes: sheet lists after the
// sheets' substreams begin (with a formula's text pending across them),
// repeated, or missing. Every cell is read, and each sheet's cells stay its own.
TEST_F(LegacyTier, SheetRecordsInAnyOrder) {
  const std::string sheetStart = Bof8(0x0010), eof = Record(0x000A, "");
  std::string textFormula = CellHead(0, 1) + std::string("\0\0\0\0\0\0\xff\xff", 8);
  PutU16(textFormula, 0);
  PutU32(textFormula, 0);
  PutU16(textFormula, 0);
  const std::string sum = Record(0x0207, std::string("\x03\0\0sum", 6));
  struct Case {
    const char* what;
    std::string records;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"sheets listed after the first one's substream began",
       BoundSheet("A") + sheetStart + BoundSheet("B") + Label(0, 0, "a1") + Record(0x0006, textFormula) +
           BoundSheet("C") + BoundSheet("D") + sum + eof + sheetStart + Label(0, 0, "b1") + eof,
       "Sheet: A\na1\tsum\nSheet: B\nb1\nSheet: C\nSheet: D"},
      {"a sheet listed twice, and more substreams than sheets",
       BoundSheet("A") + BoundSheet("A") + sheetStart + Label(0, 0, "one") + eof + sheetStart + Label(0, 0, "two") +
           eof + sheetStart + Label(0, 0, "three") + eof,
       "Sheet: A\none\nSheet: A\ntwo\nthree"},
      {"no sheet list, and ends without starts", eof + eof + sheetStart + Label(0, 0, "x") + eof + eof + Label(1, 0, "y"),
       "x\ny"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text("o.xls", Xls(c.records)), c.text) << c.what;
}

// A string whose characters begin exactly at a CONTINUE record: that record
// starts with the flags byte, as it does for a string split mid-characters.
TEST_F(LegacyTier, SharedStringSplitBeforeItsCharacters) {
  auto head = [](uint16_t count) {
    std::string h;
    PutU16(h, count);
    return h + '\0';
  };
  std::string wide = "\x01";
  for (char16_t u : std::u16string(u"\u65e5\u672c")) PutU16(wide, u);
  struct Case {
    const char* what;
    std::string records;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"8-bit", SST(3, {SSTString("alpha") + head(5), std::string(1, '\0') + "bravo" + SSTString("charlie")}),
       "alpha\tbravo\tcharlie"},
      {"16-bit after an 8-bit header", SST(3, {SSTString("alpha") + head(2), wide + SSTString("charlie")}),
       "alpha\t\u65e5\u672c\tcharlie"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text("s.xls", Xls(c.records + LabelSST(0, 0, 0) + LabelSST(0, 1, 1) + LabelSST(0, 2, 2))), c.text)
        << c.what;
  }
}

// Excel 5.0/95 keeps its text in 8-bit strings of the workbook's code page;
// a text cell that cannot be read is said, never passed over.
TEST_F(LegacyTier, Excel95Workbooks) {
  const std::string cyrillic = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет" in Windows-1251
  auto r = Read("95.xls", Xls(BOF(0x0500) + CodePage(1251) + BoundSheet5("Sheet1") + Label5(0, 0, "English") +
                                  Label5(0, 1, cyrillic) + Number(0, 2, 1337) + Label5(1, 0, "rich", 0x00D6),
                              "Book"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "Sheet: Sheet1\nEnglish\t\u041f\u0440\u0438\u0432\u0435\u0442\t1337\nrich");
  EXPECT_TRUE(r->Warnings.empty());
  // Without a CODEPAGE record the strings are Windows-1252.
  EXPECT_EQ(Text("95.xls", Xls(BOF(0x0500) + Label5(0, 0, "caf\xe9"), "Book")), "caf\u00e9");

  // A cell whose string runs past its record.
  std::string overrun = CellHead(1, 0);
  PutU16(overrun, 10);
  const std::string cut = Record(0x0204, overrun + "lost");
  auto partial = Read("cut.xls", Xls(BOF(0x0500) + Label5(0, 0, "kept") + cut, "Book"));
  ASSERT_TRUE(partial) << partial.error().Message();
  EXPECT_EQ(partial->Text, "kept");
  EXPECT_EQ(partial->Warnings,
            std::vector<std::string>{"legacyoffice: cut.xls: 1 text cell could not be read (damaged or of an unknown "
                                     "layout)"});
  EXPECT_EQ(Fails("none.xls", Xls(BOF(0x0500) + cut + cut, "Book")),
            "legacyoffice: none.xls: no text extracted (2 text cells could not be read (damaged or of an unknown "
            "layout))");
}

TEST_F(LegacyTier, Presentations) {
  // Title and a carriage return keep an empty line before the next record.
  EXPECT_EQ(Text("p.ppt", Ppt(PPTContainer(TextChars("Title\r") + TextBytes("Next\x80")) + TextChars("Top"))),
            "Title\n\nNext\u20AC\nTop");

  auto nested = [](int containers) {
    std::string r = TextChars("deep");
    for (int i = 0; i < containers; ++i) r = PPTContainer(r);
    return Ppt(TextChars("top") + r);
  };
  auto ok = Read("deep.ppt", nested(64));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->Text, "top\ndeep");
  EXPECT_EQ(ok->Pages, 2);
  EXPECT_EQ(Text("deep.ppt", nested(65)), "top");

  // A record that overruns its container ends that container's walk only.
  std::string overrun = PPTRecord(0, 0x0FA0, "ab");
  SetU32(overrun, 4, 1000);
  EXPECT_EQ(Text("o.ppt", Ppt(PPTContainer(TextChars("in") + overrun) + TextChars("after"))), "in\nafter");
}

// A deck saved incrementally appends the objects each save changed after
// zero padding: its text is the newest copy of each slide, in the deck's
// order, never a stale one.
TEST_F(LegacyTier, FastSavedPresentations) {
  PptSaves d;
  d.Put(1, PPTDocument({2}));
  d.Put(2, PPTSlide("first draft"));
  d.Put(3, PPTRecord(0x000F, 0x03F8, TextChars("Master title")));
  d.Save();
  d.Pad(13);
  d.Put(2, PPTSlide("final words"));
  d.Put(4, PPTSlide("new opening"));
  d.Put(1, PPTDocument({4, 2}));
  d.Save();
  const std::string& stream = d.Stream();
  auto deck = [&](const std::string& currentUser, const std::string& s) {
    return MakeCFB({{"Current User", currentUser}, {"PowerPoint Document", s}});
  };
  std::string cyclic = stream;
  SetU32(cyclic, d.LastEdit() + 16, d.LastEdit());

  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // Without a usable edit chain every record is read in turn, padding skipped.
  const std::string everything = "first draft\nMaster title\nfinal words\nnew opening";
  const std::vector<Case> cases = {
      {"the newest edit", deck(d.Current(), stream), "new opening\nfinal words\nMaster title"},
      {"an edit chain back to itself", deck(d.Current(), cyclic), "new opening\nfinal words"},
      {"no Current User stream", Ppt(stream), everything},
      {"a Current User naming no edit", deck(PptSaves::CurrentUser(7), stream), everything},
      {"a Current User past the stream", deck(PptSaves::CurrentUser(1u << 30), stream), everything},
  };
  for (const Case& c : cases) EXPECT_EQ(Text("fast.ppt", c.bytes), c.text) << c.what;

  // Padding of any length, before an atom whose header starts with zeros.
  for (size_t n : {1, 2, 3, 7, 8, 13, 4096}) {
    EXPECT_EQ(Text("pad.ppt", Ppt(TextChars("a") + std::string(n, '\0') + TextChars("b") + std::string(n, '\0'))),
              "a\nb")
        << n << " zeros";
  }
}

// A deck's text is what its slides, notes and their headers and footers
// show: not the names its records carry (programmable tags, OLE program
// ids, media paths, the theme), not its masters' prompts, not the '*' a
// field (a date, a slide number) stands on.
TEST_F(LegacyTier, PresentationsShowOnlyTheirText) {
  auto container = [](uint16_t type, const std::string& body, uint16_t instance = 0) {
    return PPTRecord(static_cast<uint16_t>(instance << 4 | 0x0F), type, body);
  };
  auto cstring = [](const std::string& s, uint16_t instance) {
    std::string b;
    for (char c : s) PutU16(b, static_cast<unsigned char>(c));
    return PPTRecord(static_cast<uint16_t>(instance << 4), 0x0FBA, b);
  };
  auto progTags = [&](const std::string& name) {
    return container(0x1388, container(0x138A, cstring(name, 0) + PPTRecord(0, 0x138B, std::string(8, '\x01'))));
  };
  // A shape: its client data (a placeholder of `kind`, or none) and its text.
  auto shape = [&](int kind, const std::string& text) {
    std::string data;
    if (kind >= 0) {
      std::string atom(4, '\xff');
      atom += static_cast<char>(kind);
      atom += std::string(3, '\0');
      data = PPTRecord(0, 0x0BC3, atom);
    }
    return container(0xF004, container(0xF011, data + progTags("___PPT9")) + container(0xF00D, text));
  };
  auto field = [](uint16_t type, uint32_t position) {
    std::string b;
    PutU32(b, position);
    return PPTRecord(0, type, b);
  };
  auto headersFooters = [&](uint16_t flags, uint16_t instance) {
    std::string atom;
    PutU16(atom, 0);
    PutU16(atom, flags);
    return container(0x0FD9,
                     PPTRecord(0, 0x0FDA, atom) + cstring("12 May 2009", 0) + cstring("Quarterly review", 1) +
                         cstring("Harbour Supplies GmbH", 2),
                     instance);
  };
  const std::string document = container(
      0x03E8, container(0x0FC8, container(0x0FCC, cstring("Worksheet", 1) + cstring("Excel.Sheet.8", 2))) +
                  container(0x1007, cstring("C:\\Documents and Settings\\ann\\empty.mp3", 0)) +
                  progTags("___PPT10") + headersFooters(0x20 | 0x01 | 0x04, 3) + headersFooters(0x10, 4));
  const std::string master =
      container(0x03F8, shape(0x01, TextChars("Click to edit Master title style")) +
                            shape(0x02, TextChars("Click to edit Master text styles\rSecond level")) +
                            shape(0x08, TextChars("*") + field(0x0FD8, 0)) + shape(-1, TextChars("Confidential")) +
                            cstring("Office Theme", 2));
  const std::string slide = container(
      0x03EE, shape(0x0F, TextBytes("Now")) + shape(0x10, TextChars("Due * at noon") + field(0x0FF7, 4)) +
                  shape(-1, TextChars("*") + field(0x0FF8, 0)) + shape(-1, TextChars("5 * 3 = 15")));
  const std::string notes = container(0x03F0, shape(0x06, TextChars("Click to edit Master text styles")) +
                                                  shape(0x0C, TextChars("Speaker notes")));
  EXPECT_EQ(Text("autodate.ppt", Ppt(document + master + slide + notes)),
            "12 May 2009\nHarbour Supplies GmbH\nQuarterly review\nConfidential\nNow\nDue  at noon\n5 * 3 = 15\n"
            "Speaker notes");
}

// A PowerPoint 95 deck that PowerPoint 97 saved keeps a 97 copy of itself,
// with its own Current User, in a storage: that copy is the one read.
TEST_F(LegacyTier, PowerPoint95DeckReadFromIts97Copy) {
  PptSaves d;
  d.Put(1, PPTDocument({2}));
  d.Put(2, PPTSlide("Justizportal 2008"));
  d.Save();
  auto r = Read("dual.ppt", MakeCFB({{"PowerPoint Document", std::string(700, '\x03')},
                                     {"Current User", PptSaves::CurrentUser(9)},
                                     {"PP97_DUALSTORAGE/PowerPoint Document", d.Stream()},
                                     {"PP97_DUALSTORAGE/Current User", d.Current()}}));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "Justizportal 2008");

  // An embedded object's storage of another name is not the deck.
  EXPECT_EQ(Fails("embedded.ppt", MakeCFB({{"PowerPoint Document", std::string(700, '\x03')},
                                           {"ObjectPool/PowerPoint Document", Ppt(TextChars("inner"))}})),
            "legacyoffice: embedded.ppt: no text extracted (a PowerPoint 97-2003 presentation carries no text)");
}

TEST_F(LegacyTier, Refusals) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  CFBLayout lay;
  std::string cyclic = MakeCFB({{"Workbook", std::string(5000, 'w')}}, 9, &lay);
  const uint32_t start = lay.starts["Workbook"];
  SetU32(cyclic, lay.FATEntry(start + 1), start);
  const std::string xls = Xls(Label(0, 0, "x"));
  const std::vector<Case> cases = {
      {"zip.xls", MakeZip({{"xl/workbook.xml", std::string(600, ' '), false}}),
       "legacyoffice: zip.xls: not a compound file (OLE2) container -- an Excel 97-2003 workbook is an OLE2 compound "
       "file and this is not one"},
      {"short.xls", xls.substr(0, 511),
       "legacyoffice: short.xls: not a compound file (OLE2) container (the file is 511 bytes, shorter than the 512-byte "
       "header) -- an Excel 97-2003 workbook is an OLE2 compound file and this is not one"},
      {"cyclic.xls", cyclic,
       fmt::format("legacyoffice: cyclic.xls: compound file: the FAT chain is cyclic at sector {}", start)},
      {"locked.xls", Xls(SST(1, {SSTString("secret")}) + Record(0x002F, "\x01\x00") + LabelSST(0, 0, 0)),
       "legacyoffice: locked.xls: the workbook is password-protected, so its text cannot be read"},
      {"nobook.xls", MakeCFB({{"Other", "x"}}), "legacyoffice: nobook.xls: compound file: no \"Book\" stream"},
      {"slides.ppt", xls, "legacyoffice: slides.ppt: compound file: no \"PowerPoint Document\" stream"},
      {"letter.doc", xls, "legacyoffice: letter.doc: .doc is not a legacy Office format this runner reads"},
      {"saved-with-password.xls", MakeCFB({{"EncryptionInfo", "i"}, {"EncryptedPackage", "p"}}),
       "legacyoffice: saved-with-password.xls: the file is an encrypted Office Open XML document (saved with a "
       "password), so its text cannot be read; save it without a password to have it read"},
      {"blank.xls", Xls(Label(0, 0, " \t")), "legacyoffice: blank.xls: no text extracted (an Excel 97-2003 workbook carries no text)"},
      {"locked.ppt", [] {
         // The Current User atom of a deck saved with a password carries the
         // encrypted token; its records are ciphertext.
         std::string cu = PptSaves::CurrentUser(0);
         SetU32(cu, 12, 0xF3D1C4DF);
         return MakeCFB({{"Current User", cu}, {"PowerPoint Document", std::string(600, '\x5a')}});
       }(),
       "legacyoffice: locked.ppt: the presentation is encrypted (saved with a password), so its text cannot be read; "
       "save it without a password to have it read"},
      {"sealed.ppt", [] {
         // Other writers keep the ordinary token and say it only in the
         // newest edit, which names the (unencrypted) encryption record.
         PptSaves d;
         d.Put(1, std::string(64, '\x5a'));
         d.Put(2, PPTRecord(0x000F, 0x2F14, PPTRecord(0, 0x0000, std::string(40, '\x01'))));
         d.Save(1, 2);
         return MakeCFB({{"Current User", d.Current()}, {"PowerPoint Document", d.Stream()}});
       }(),
       "legacyoffice: sealed.ppt: the presentation is encrypted (saved with a password), so its text cannot be read; "
       "save it without a password to have it read"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fails(c.name, c.bytes), c.message) << c.name;
  EXPECT_TRUE(Read("zip.xls", cases[0].bytes).error().Is(ErrNotCompoundFile));
  EXPECT_TRUE(Read("blank.xls", cases[cases.size() - 3].bytes).error().Is(ErrNoText));

  // Past 64 MiB nothing is parsed (a sparse file costs nothing).
  const std::string big = dir_.Sub("big.xls");
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 64 * detail::kMiB + 1), 0);
  ::close(fd);
  auto r = LegacyOffice{}.Extract(ctx_, big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "legacyoffice: big.xls: the file is larger than the 64 MiB this tier reads, so it was not parsed (it is "
            "not corrupt: it is too big)");
}

TEST_F(LegacyTier, TextCapKeepsTheSheetCount) {
  std::string records = BoundSheet("S1") + BoundSheet("S2") + BoundSheet("S3");
  const std::string cell(8000, 'z');
  for (uint16_t row = 0; row < 200; ++row) records += Label(row, 0, cell);
  auto r = Read("big.xls", Xls(records));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Pages, 3);
  EXPECT_LE(r->Text.size(), static_cast<size_t>(detail::kTextLimit));
  EXPECT_GT(r->Text.size(), static_cast<size_t>(detail::kTextLimit) - 8000);
}

TEST(LegacyNumbers, FormatAndDecode) {
  struct Case {
    double v;
    const char* text;
  };
  const std::vector<Case> cases = {
      {3.0, "3"},       {-0.0, "0"},         {1e15, "1000000000000000"}, {0.1, "0.1"},
      {1.5e-7, "0.00000015"}, {-2.5, "-2.5"}, {std::nan(""), ""},        {std::numeric_limits<double>::infinity(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::formatNumber(c.v), c.text) << c.v;
  EXPECT_EQ(detail::decodeRK((12345u << 2) | 3), "123.45");
  EXPECT_EQ(detail::decodeRK((static_cast<uint32_t>(-7) << 2) | 2), "-7");
  // 1.5 as a double's upper 32 bits (0x3FF80000), then divided by 100.
  EXPECT_EQ(detail::decodeRK(0x3FF80000u), "1.5");
  EXPECT_EQ(detail::decodeRK(0x3FF80000u | 1), "0.015");
}

TEST(LegacyText, Decoders) {
  EXPECT_EQ(detail::decodeCP1252(std::string("a\x0b\x0d\x80\x81\x9f\xa0\xff\0", 9)),
            std::string("a\n\n\u20AC\uFFFD\u0178\u00A0\u00FF") + '\0');
  // A pair joined, a lone surrogate replaced, a trailing odd byte ignored.
  EXPECT_EQ(detail::decodeUTF16LE(std::string("\x3D\xD8\x00\xDE\x00\xD8" "A\0\x0d\0x", 11)), "\U0001F600\uFFFDA\n");
}

}  // namespace
}  // namespace tavro::ocr
