#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "office_fixture.hpp"
#include "support/support.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr {
namespace {

using namespace testing;

class OfficeTier : public ::testing::Test {
 protected:
  std::string File(const std::string& name, const std::string& bytes) {
    test::WriteFile(dir_.Sub(name), bytes);
    return dir_.Sub(name);
  }
  Extraction Read(const std::string& name, const std::string& bytes) { return Office{}.Extract(ctx_, File(name, bytes)); }
  // The error text of reading `bytes` as `name`; "" when it succeeded.
  std::string Fails(const std::string& name, const std::string& bytes) {
    auto r = Read(name, bytes);
    EXPECT_FALSE(r) << name << " gave " << (r ? r->Text : "");
    return r ? "" : r.error().Message();
  }
  // A sparse file of `size` bytes: large without costing disk or time.
  std::string Sparse(const std::string& name, off_t size) {
    const std::string p = dir_.Sub(name);
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return p;
  }
  test::TempDir dir_;
  Context ctx_;
};

TEST_F(OfficeTier, WordParagraphs) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"br", "<w:p><w:r><w:t>Hello</w:t><w:br/><w:t>World</w:t></w:r></w:p>", "Hello\nWorld"},
      {"tab", "<w:p><w:r><w:t>Net</w:t></w:r><w:r><w:tab/><w:t>42</w:t></w:r></w:p>", "Net\t42"},
      {"runs join, paragraphs split", "<w:p><w:r><w:t>In</w:t></w:r><w:r><w:t>voice</w:t></w:r></w:p>" + Paragraphs({"two"}),
       "Invoice\ntwo"},
      {"table cells are paragraphs",
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>B</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
       "A\nB"},
      {"entities and CDATA", "<w:p><w:r><w:t>A &amp; B &#x20AC;<![CDATA[ <x>]]></w:t></w:r></w:p>", "A & B \u20AC <x>"},
      {"deleted text and field codes add nothing",
       "<w:p><w:r><w:delText>gone</w:delText><w:instrText>PAGE</w:instrText><w:t>kept</w:t></w:r></w:p>", "kept"},
      {"only the text directly inside t", "<w:p><w:r><w:t>a<w:x>hidden</w:x>b</w:t></w:r></w:p>", "ab"},
      {"a prefix rebound inside a run is not Word's there",
       "<w:p><w:r xmlns:w=\"urn:other\"><w:t>no</w:t></w:r><w:r><w:t>yes</w:t></w:r></w:p>", "yes"},
      {"a foreign namespace is not Word's",
       "<w:p><w:r><w:t>yes</w:t><o:t xmlns:o=\"urn:other\">no</o:t></w:r></w:p>", "yes"},
  };
  for (const Case& c : cases) {
    auto r = Read("a.docx", Docx(DocumentXML(c.body)));
    ASSERT_TRUE(r) << c.what << ": " << r.error().Message();
    EXPECT_EQ(r->Text, c.text) << c.what;
    EXPECT_EQ(r->Engine, "office");
    EXPECT_EQ(r->Confidence, 1);
    EXPECT_EQ(r->Pages, 1);
  }
  // The default namespace counts as well as a prefix.
  auto plain = Read("plain.docx", Docx(std::string("<document xmlns=\"") + kWordNS +
                                        "\"><body><p><r><t>plain</t></r></p></body></document>"));
  ASSERT_TRUE(plain) << plain.error().Message();
  EXPECT_EQ(plain->Text, "plain");
  // The strict namespace, and an upper-case extension.
  auto strict = Read("report.DOCX", Docx(DocumentXML(Paragraphs({"strict"}), "http://purl.oclc.org/ooxml/wordprocessingml/main")));
  ASSERT_TRUE(strict) << strict.error().Message();
  EXPECT_EQ(strict->Text, "strict");
}

TEST_F(OfficeTier, Workbooks) {
  const std::string row1 =
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"/><c r="C1"><v>42</v></c></row>)";
  const std::string badIndexes =
      R"(<row r="2"><c t="s"><v>-1</v></c><c t="s"><v>abc</v></c><c t="s"><v>9</v></c><c t="s"><v> 1 </v></c><c t="s"><v>2</v></c></row>)";
  // A phonetic reading (rPh) is not the cell's text, inline or shared.
  const std::string inline_ =
      R"(<row r="3"><c t="inlineStr"><is><r><t>Net</t></r><r><t xml:space="preserve"> Sales</t></r></is></c><c t="b"><v>1</v></c><c><f>SUM(A1)</f><v>7</v></c>)"
      "<c t=\"inlineStr\"><is><t>\u65e5\u672c</t><rPh sb=\"0\" eb=\"2\"><t>\u30cb\u30db\u30f3</t></rPh></is></c></row>";
  const std::string sst = std::string("<sst xmlns=\"") + kSheetNS +
                          R"("><si><t>Total</t></si><si><r><t>Net</t></r><r><t xml:space="preserve"> Sales</t></r><rPh sb="0" eb="3"><t>x</t></rPh></si>)"
                          "<si><t>\u4f1a\u793e\u540d</t><rPh sb=\"0\" eb=\"2\"><t>\u30ab\u30a4\u30b7\u30e3</t></rPh><phoneticPr fontId=\"1\"/></si></sst>";
  auto r = Read("book.xlsx", MakeZip({
                                 {"xl/worksheets/sheet10.xml", SheetXML(R"(<row><c t="inlineStr"><is><t>ten</t></is></c></row>)")},
                                 {"xl/worksheets/extra.xml", SheetXML(R"(<row><c><v>extra</v></c></row>)")},
                                 {"xl/worksheets/sheet2.xml", SheetXML(R"(<row><c><v>two</v></c></row>)")},
                                 {"xl/worksheets/_rels/sheet1.xml.rels", "<not read/>"},
                                 {"xl/worksheets/sheet1.xml", SheetXML(row1 + badIndexes + inline_)},
                                 {"xl/sharedStrings.xml", sst},
                             }));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "Total\t42\nNet Sales\t\u4f1a\u793e\u540d\nNet\t Sales\t1\t7\t\u65e5\u672c\ntwo\nten\nextra");
  EXPECT_EQ(r->Pages, 4);
}

TEST_F(OfficeTier, WorkbookCostsTheBytesItHolds) {
  // Small on disk: one long shared string quoted by thousands of cells, and
  // half a million empty ones. The text is cut at its limit, as ever.
  const std::string longItem(2 << 20, 'x');
  std::string cells;
  for (int i = 0; i < 4000; ++i) cells += R"(<c t="s"><v>0</v></c>)";
  std::string items;
  for (int i = 0; i < 500000; ++i) items += "<si/>";
  const std::string sst = std::string("<sst xmlns=\"") + kSheetNS + "\"><si><t>" + longItem + "</t></si>" + items + "</sst>";
  auto r = Read("wide.xlsx", MakeZip({{"xl/sharedStrings.xml", sst},
                                      {"xl/worksheets/sheet1.xml", SheetXML("<row>" + cells + "</row>")}}));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, std::string(detail::kTextLimit, 'x'));

  // The table keeps no more of one string than the text can use, whether it
  // comes in one run or many; two-byte characters are still cut whole.
  std::string accents;
  for (int i = 0; i < (3 << 19); ++i) accents += "\u00e9";
  const std::string run = "<r><t>" + std::string(1 << 19, 'r') + "</t></r>";
  textSink unused;
  auto table = detail::readSharedStrings(
      "b.xlsx", "xl/sharedStrings.xml",
      std::string("<sst xmlns=\"") + kSheetNS + "\"><si><t>" + longItem + "</t></si><si>" + run + run + run +
          "</si><si><t>" + accents + "</t></si></sst>",
      unused);
  ASSERT_TRUE(table) << table.error().Message();
  ASSERT_EQ(table->size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*table)[i].size(), static_cast<size_t>(detail::kTextLimit) + 1) << i;
  auto cut = Read("accents.xlsx", MakeZip({{"xl/sharedStrings.xml", SharedStringsXML({accents})},
                                           {"xl/worksheets/sheet1.xml", SheetXML(R"(<row><c t="s"><v>0</v></c></row>)")}}));
  ASSERT_TRUE(cut) << cut.error().Message();
  EXPECT_EQ(cut->Text, accents.substr(0, detail::kTextLimit));
}

TEST_F(OfficeTier, Presentations) {
  auto slide = [](const std::string& paras) { return SlideXML(paras); };
  auto r = Read("deck.pptx", MakeZip({
                                 {"ppt/slides/slide2.xml", slide("<a:p><a:r><a:t>Second</a:t></a:r></a:p>")},
                                 {"ppt/slides/slide1.xml",
                                  slide("<a:p><a:r><a:t>Title</a:t></a:r><a:br/><a:r><a:t>Sub</a:t></a:r></a:p>"
                                        "<a:p><a:r><a:t>x</a:t><a:tab/><a:t>y</a:t></a:r></a:p>")},
                                 {"ppt/notesSlides/notesSlide1.xml", slide("<a:p><a:r><a:t>notes</a:t></a:r></a:p>")},
                             }));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "Title\nSub\nxy\nSecond");
  EXPECT_EQ(r->Pages, 2);
}

// The package's main part is the one its officeDocument relationship names,
// wherever it lies; a workbook's sheets and strings and a deck's slides are
// the parts that main part relates to. Without relationships the usual
// names serve.
TEST_F(OfficeTier, MainPartByRelationship) {
  auto rels = [](const std::vector<std::pair<std::string, std::string>>& links) {
    std::string x = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships )"
                    R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    int n = 0;
    for (const auto& [type, target] : links) {
      x += fmt::format(R"(<Relationship Id="rId{}" Type="{}" Target="{}"/>)", ++n, type, target);
    }
    return x + "</Relationships>";
  };
  const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string kStrictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
  const std::string kHyperlink = kRel + "hyperlink";
  struct Case {
    const char* what;
    std::string name;
    std::vector<ZipEntry> entries;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Word Online's document22.xml", "online.docx",
       {{"_rels/.rels", rels({{kRel + "officeDocument", "word/document22.xml"}})},
        {"word/document22.xml", DocumentXML(Paragraphs({"Hello Word Online"}))}},
       "Hello Word Online"},
      {"a strict package, an absolute target", "strict.docx",
       {{"_rels/.rels", rels({{kHyperlink, "word/document.xml"}, {kStrictRel + "officeDocument", "/doc/main.xml"}})},
        {"word/document.xml", DocumentXML(Paragraphs({"stale"}))},
        {"doc/main.xml", DocumentXML(Paragraphs({"main"}))}},
       "main"},
      {"a target that names no part: the usual name", "missing.docx",
       {{"_rels/.rels", rels({{kRel + "officeDocument", "word/gone.xml"}})},
        {"word/document.xml", DocumentXML(Paragraphs({"usual"}))}},
       "usual"},
      {"a workbook, its sheets and strings by relationship", "book.xlsx",
       {{"_rels/.rels", rels({{kRel + "officeDocument", "xl/workbook2.xml"}})},
        {"xl/workbook2.xml", std::string("<workbook xmlns=\"") + kSheetNS + "\"/>"},
        {"xl/_rels/workbook2.xml.rels",
         rels({{kRel + "worksheet", "sheets/s2.xml"}, {kRel + "worksheet", "./sheets/s1.xml"},
               {kRel + "sharedStrings", "../strings/table.xml"}})},
        {"strings/table.xml", SharedStringsXML({"Invoice", "Paid"})},
        {"xl/sheets/s1.xml", SheetXML(R"(<row><c t="s"><v>0</v></c><c><v>42</v></c></row>)")},
        {"xl/sheets/s2.xml", SheetXML(R"(<row><c t="s"><v>1</v></c></row>)")}},
       "Invoice\t42\nPaid"},
      {"a deck's slides by relationship", "deck.pptx",
       {{"_rels/.rels", rels({{kRel + "officeDocument", "ppt/presentation.xml"}})},
        {"ppt/presentation.xml", "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"},
        {"ppt/_rels/presentation.xml.rels",
         rels({{kRel + "slide", "slides/intro.xml"}, {kRel + "slideMaster", "slideMasters/slideMaster1.xml"}})},
        {"ppt/slides/intro.xml", SlideXML("<a:p><a:r><a:t>Agenda</a:t></a:r></a:p>")},
        {"ppt/slideMasters/slideMaster1.xml", SlideXML("<a:p><a:r><a:t>Master prompt</a:t></a:r></a:p>")}},
       "Agenda"},
  };
  for (const Case& c : cases) {
    auto r = Read(c.name, MakeZip(c.entries));
    ASSERT_TRUE(r) << c.what << ": " << r.error().Message();
    EXPECT_EQ(r->Text, c.text) << c.what;
  }
}

TEST(OfficeParts, OrderAndIndex) {
  std::vector<std::string> names = {"xl/worksheets/sheet10.xml", "xl/worksheets/extra.xml", "xl/worksheets/sheet2.xml",
                                    "xl/worksheets/sheet1.xml", "xl/worksheets/data.xml"};
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return detail::partLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                             "xl/worksheets/sheet10.xml", "xl/worksheets/data.xml",
                                             "xl/worksheets/extra.xml"}));
  EXPECT_EQ(detail::partIndex("a/b7/slide12.xml"), 12);
  EXPECT_EQ(detail::partIndex("slide.xml"), std::nullopt);
  EXPECT_EQ(detail::partIndex("s99999999999999999999.xml"), std::nullopt);  // past 64 bits
  EXPECT_EQ(detail::partIndex("s9223372036854775807.xml"), INT64_MAX);
}

TEST(OfficeFormatNoun, Articles) {
  EXPECT_EQ(officeFormatNoun(".xls"), "an Excel 97-2003 workbook");
  EXPECT_EQ(officeFormatNoun(".docx"), "a Word document");
  EXPECT_EQ(officeFormatNoun(".odt"), "an OpenDocument Text document");
  EXPECT_EQ(officeFormatNoun(".zip"), "a .zip file");
}

TEST_F(OfficeTier, Refusals) {
  const std::string notArchive = "office: {}: not a readable Office Open XML (ZIP) archive -- {} is a ZIP of XML parts "
                                 "and this is not one: ";
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"notes.docx", "just some text\n", fmt::format(fmt::runtime(notArchive), "notes.docx", "a Word document") + "not a zip archive"},
      {"old.xls", "x",
       "office: old.xls: legacy binary Office format is not supported by this runner -- a Excel 97-2003 document (.xls) is "
       "an OLE2 compound file, not a ZIP of XML; let tavro choose the extractor (the textutil and legacyoffice tiers read "
       "these), or re-save it as .xlsx"},
      {"odd.docm", Docx(DocumentXML(Paragraphs({"x"}))), "office: odd.docm: .docm is not an Office format this runner reads"},
      {"empty.docx", MakeZip({{"word/other.xml", "<x/>"}}),
       "office: empty.docx: the archive has no word/document.xml, so it is not the document its extension claims"},
      {"b.xlsx", MakeZip({{"xl/worksheets/sub/sheet1.xml", SheetXML("")}}),
       "office: b.xlsx: the archive has no xl/worksheets/, so it is not a workbook"},
      {"d.pptx", MakeZip({{"ppt/slideLayouts/slideLayout1.xml", SlideXML("")}}),
       "office: d.pptx: the archive has no ppt/slides/, so it is not a presentation"},
      {"crc.docx", MakeZip({{"word/document.xml", DocumentXML(Paragraphs({"x"})), true, true}}),
       "office: crc.docx: word/document.xml is corrupt: CRC error"},
      {"blank.docx", Docx(DocumentXML(Paragraphs({"  ", "\t"}))),
       "office: blank.docx: no text extracted (the document carries no text)"},
      {"bad.docx", Docx("<w:document xmlns:w=\"x\"><w:body></w:document>"),
       "office: bad.docx: word/document.xml is not valid XML: line 1, column 35: mismatched tag"},
      {"latin.docx", Docx(R"(<?xml version="1.0" encoding="ISO-8859-1"?><w:document xmlns:w="x"/>)"),
       "office: latin.docx: word/document.xml is not valid XML: encoding \"ISO-8859-1\" declared, but only UTF-8 is read"},
      {"utf16.docx", Docx(std::string("\xFF\xFE<\0d\0/\0>\0", 10)),
       "office: utf16.docx: word/document.xml is not valid XML: the part is UTF-16, but only UTF-8 is read"},
      {"utf16le.docx", Docx(std::string("<\0d\0/\0>\0", 8)),
       "office: utf16le.docx: word/document.xml is not valid XML: the part holds a NUL byte, which UTF-8 XML never does"},
      {"dtd.docx", Docx(R"(<!DOCTYPE d [<!ENTITY a "aaaa">]><d>&a;</d>)"),
       "office: dtd.docx: word/document.xml is not valid XML: a document type declaration is not allowed"},
      {"sst.xlsx", MakeZip({{"xl/sharedStrings.xml", "<sst"}, {"xl/worksheets/sheet1.xml", SheetXML("")}}),
       "office: sst.xlsx: xl/sharedStrings.xml is not valid XML: line 1, column 1: unclosed token"},
      // Saved with a password: the package sits encrypted in a compound file.
      {"locked.xlsx", MakeCFB({{"EncryptionInfo", std::string(200, 'i')}, {"EncryptedPackage", std::string(5000, 'p')}}),
       "office: locked.xlsx: the file is an encrypted Office Open XML document (saved with a password), so its text "
       "cannot be read; save it without a password to have it read"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fails(c.name, c.bytes), c.message) << c.name;

  EXPECT_TRUE(Read("notes.docx", "text").error().Is(ErrNotOfficeArchive));
  EXPECT_TRUE(Read("blank.docx", Docx(DocumentXML(""))).error().Is(ErrNoText));
  EXPECT_TRUE(Read("old.doc", "x").error().Is(detail::errLegacyOffice));

  // A folder is not an archive either.
  ::mkdir(dir_.Sub("x.docx").c_str(), 0755);
  auto folder = Office{}.Extract(ctx_, dir_.Sub("x.docx"));
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().Is(ErrNotOfficeArchive)) << folder.error().Message();
}

TEST_F(OfficeTier, FileSizeAndEntryCeilings) {
  auto big = Office{}.Extract(ctx_, Sparse("big.docx", 64 * detail::kMiB + 1));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(),
            "office: big.docx: the file is 64 MiB, past the 64 MiB this tier reads; it is an archive, not a document");
  // Exactly 64 MiB passes the size test (and then is not an archive).
  auto edge = Office{}.Extract(ctx_, Sparse("edge.docx", 64 * detail::kMiB));
  ASSERT_FALSE(edge);
  EXPECT_TRUE(edge.error().Is(ErrNotOfficeArchive)) << edge.error().Message();

  std::vector<ZipEntry> entries = {{"word/document.xml", DocumentXML(Paragraphs({"fine"}))}};
  while (entries.size() < 8192) entries.push_back({"f/" + std::to_string(entries.size()), "", false});
  auto ok = Read("many.docx", MakeZip(entries));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->Text, "fine");
  entries.push_back({"one-more", "", false});
  EXPECT_EQ(Fails("many.docx", MakeZip(entries)),
            "office: many.docx: the archive declares 8193 entries, over the 8192-entry limit; it is not a document");
}

TEST_F(OfficeTier, DecompressionBudget) {
  // A part that inflates to exactly the budget is read; the budget is then
  // spent, so any later non-empty part fails. One byte more fails at once.
  std::string xml = DocumentXML(Paragraphs({"budget"}));
  xml.resize(static_cast<size_t>(detail::kOfficeBudget), ' ');
  auto exact = Read("exact.docx", Docx(xml));
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_EQ(exact->Text, "budget");

  std::string sheet = SheetXML("<row><c><v>1</v></c></row>");
  std::string sst = SharedStringsXML({"s"});
  sst.resize(static_cast<size_t>(detail::kOfficeBudget), ' ');
  EXPECT_EQ(Fails("spent.xlsx", MakeZip({{"xl/sharedStrings.xml", sst}, {"xl/worksheets/sheet1.xml", sheet}})),
            "office: spent.xlsx: xl/worksheets/sheet1.xml expands past the 64 MiB decompression budget for one "
            "document; it is not a document");

  xml += ' ';
  EXPECT_EQ(Fails("bomb.docx", Docx(xml)),
            "office: bomb.docx: word/document.xml expands past the 64 MiB decompression budget for one document; it "
            "is not a document");
}

TEST_F(OfficeTier, NestingAndStringCeilings) {
  // The deepest element (the t) at level `depth`: document, body, p, the
  // x elements, r and t.
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth - 5; ++i) {
      open += "<w:x>";
      close = "</w:x>" + close;
    }
    return DocumentXML("<w:p>" + open + "<w:r><w:t>deep</w:t></w:r>" + close + "</w:p>");
  };
  auto ok = Read("deep.docx", Docx(nested(4096)));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->Text, "deep");
  auto deep = Read("deep.docx", Docx(nested(4097)));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().Message(), "office: deep.docx: word/document.xml: XML nesting is deeper than any document needs");
  EXPECT_TRUE(deep.error().Is(detail::errXMLTooDeep));

  textSink sink;
  auto sst = [&](size_t n) {
    std::string x = std::string("<sst xmlns=\"") + kSheetNS + "\">";
    x.reserve(n * 5 + 64);
    for (size_t i = 0; i < n; ++i) x += "<si/>";
    return x + "</sst>";
  };
  // Past the ceiling the part is read no further: the table keeps what came
  // first, which is what a large workbook's first rows quote.
  auto exact = detail::readSharedStrings("b.xlsx", "xl/sharedStrings.xml", sst(detail::kOfficeMaxStrings), sink);
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_EQ(exact->size(), detail::kOfficeMaxStrings);
  EXPECT_FALSE(exact->cut);
  auto over = detail::readSharedStrings("b.xlsx", "xl/sharedStrings.xml", sst(detail::kOfficeMaxStrings + 1), sink);
  ASSERT_TRUE(over) << over.error().Message();
  EXPECT_EQ(over->size(), detail::kOfficeMaxStrings);
  EXPECT_TRUE(over->cut);
}

// A ledger of many rows and as many distinct strings (here with the
// ceilings lowered) keeps its first rows' text, says the rest was cut, and
// stops inflating its parts there; only a part that does not end before the
// budget is refused.
TEST_F(OfficeTier, LargeWorkbookKeepsWhatFitsTheTextCap) {
  constexpr int kRows = 60000;
  std::string items = "<si><t>INVOICE 2024-117</t></si><si><t>Bill to: Harbour Supplies GmbH</t></si>";
  std::string rows = R"(<row r="1"><c t="s"><v>0</v></c></row><row r="2"><c t="s"><v>1</v></c></row>)";
  for (int i = 0; i < kRows; ++i) {
    items += "<si><t>ledger entry " + std::to_string(i) + " for stationery</t></si>";
    rows += "<row><c t=\"s\"><v>" + std::to_string(i + 2) + "</v></c><c><v>" + std::to_string(i * 7) + ".5</v></c></row>";
  }
  const std::string sst = std::string("<sst xmlns=\"") + kSheetNS + "\">" + items + "</sst>";
  const std::string book = MakeZip({{"xl/sharedStrings.xml", sst}, {"xl/worksheets/sheet1.xml", SheetXML(rows)}});
  // The parts together inflate past this budget; what the text needs does not.
  const detail::officeLimits limits{.budget = static_cast<int64_t>(sst.size() + SheetXML(rows).size()) * 9 / 10,
                                    .maxStrings = kRows / 2};

  auto r = detail::extractOffice(ctx_, "ledger.xlsx", ".xlsx", book, limits);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(r->Text.starts_with("INVOICE 2024-117\nBill to: Harbour Supplies GmbH\nledger entry 0 for stationery\t0.5\n"))
      << r->Text.substr(0, 200);
  EXPECT_GT(r->Text.size(), static_cast<size_t>(detail::kTextLimit) - 64);
  EXPECT_EQ(r->Warnings, std::vector<std::string>{"office: ledger.xlsx: the workbook holds more text than the 1 MiB "
                                                  "kept; the rows past it were not read"});

  // Strings the kept rows quote past those kept: said, not passed over.
  std::string late = R"(<row><c t="s"><v>0</v></c></row>)";
  for (int i = 0; i < 3; ++i) late += "<row><c t=\"s\"><v>" + std::to_string(kRows - i) + "</v></c></row>";
  auto q = detail::extractOffice(ctx_, "late.xlsx", ".xlsx",
                                 MakeZip({{"xl/sharedStrings.xml", sst}, {"xl/worksheets/sheet1.xml", SheetXML(late)}}),
                                 limits);
  ASSERT_TRUE(q) << q.error().Message();
  EXPECT_EQ(q->Text, "INVOICE 2024-117");
  EXPECT_EQ(q->Warnings, std::vector<std::string>{"office: late.xlsx: only the first 30000 of its shared strings were "
                                                  "read; 3 cells quoting a later one are left empty"});

  // A sheet with no text to fill the cap is still bounded by the budget.
  std::string empty;
  for (int i = 0; i < 3 * kRows; ++i) empty += "<row><c/></row>";
  auto bomb = detail::extractOffice(ctx_, "bomb.xlsx", ".xlsx",
                                    MakeZip({{"xl/worksheets/sheet1.xml", SheetXML(empty)}}), {.budget = detail::kMiB});
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().Message(),
            "office: bomb.xlsx: xl/worksheets/sheet1.xml expands past the 1 MiB decompression budget for one document; "
            "it is not a document");
}

TEST_F(OfficeTier, TextCapAndCancellation) {
  // 2 MiB of three-byte characters: cut below 1 MiB on a character boundary.
  std::string para;
  for (int i = 0; i < 1000; ++i) para += "\u20AC";
  std::vector<std::string> paras(700, para);
  auto r = Read("long.docx", Docx(DocumentXML(Paragraphs(paras))));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_LE(r->Text.size(), static_cast<size_t>(detail::kTextLimit));
  EXPECT_GT(r->Text.size(), static_cast<size_t>(detail::kTextLimit) - 4);
  EXPECT_TRUE(str::ValidUTF8(r->Text));

  Context cancelled = ctx_.WithCancel();
  cancelled.Cancel();
  auto c = Office{}.Extract(cancelled, File("c.docx", Docx(DocumentXML(Paragraphs(std::vector<std::string>(600, "p"))))));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Message(), "office: c.docx: context canceled");
  EXPECT_TRUE(c.error().Is(ErrCanceled));
}

}  // namespace
}  // namespace tavro::ocr
