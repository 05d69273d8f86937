// The textutil tier: word-processing files saved by LibreOffice (the .fodt
// sources beside them in testdata/ made them, through soffice --convert-to),
// and the hostile or unusual inputs each reader must survive.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "office_fixture.hpp"
#include "base/strings.hpp"
#include "support/support.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr {
namespace {

using testing::MakeCFB;
using testing::WordDoc;
using testing::WordPiece;
using testing::Word6Doc;

std::string WordFixture(const std::string& name) { return test::SourceDir() + "/tests/vaultkit/ocr/testdata/" + name; }

const std::string kSavedInvoice =
    "ACME CORP\n123 Industrial Way, Springfield\nTAX INVOICE\nInvoice Number: AC-2026-0184\n"
    "Invoice Date: 12/03/2026\nDue Date: 11/04/2026\nBill To:\tJonah Vesk\n"
    "Ref:    M\u00fcller & S\u00f8n \u2014 caf\u00e9\n"
    "Consulting services, February 2026\t2,400.00\nPlatform subscription\t180.00\n"
    "Total: 2580.00\nPayment received with thanks.";

// LibreOffice's Word 2003 XML export drops the tab and puts each table cell
// in a paragraph of its own (as .docx does, read the same way).
const std::string kSavedInvoiceWordML = [] {
  std::string s = kSavedInvoice;
  for (auto [from, to] : {std::pair{"To:\t", "To:"}, {"2026\t", "2026\n"}, {"subscription\t", "subscription\n"}}) {
    s.replace(s.find(from), std::string_view(from).size(), to);
  }
  return s;
}();

// Blank lines and indents carry no meaning for the classifier; formats
// differ in where they put them (RTF numbers a heading with a tab).
std::string WithoutBlankLines(std::string_view s) {
  std::string out;
  for (std::string_view line : str::Split(s, "\n")) {
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    if (str::TrimSpace(line).empty()) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

TEST(TextUtilTier, ReadsWhatLibreOfficeSaved) {
  for (const char* ext : {".odt", ".doc", ".rtf", ".wordml"}) {
    auto r = TextUtil().Extract(Context(), WordFixture(std::string("invoice") + ext));
    ASSERT_TRUE(r) << ext << ": " << r.error().Message();
    EXPECT_EQ(WithoutBlankLines(r->Text), std::string_view(ext) == ".wordml" ? kSavedInvoiceWordML : kSavedInvoice)
        << ext;
    EXPECT_EQ(r->Engine, "textutil");
    EXPECT_EQ(r->Pages, 1);
    EXPECT_EQ(r->Confidence, 1);
  }
}

// Scripts beyond Latin-1, a character outside the BMP, and what is not the
// body's text: a comment is dropped; a footnote and a field's shown value
// (not its instruction) kept.
TEST(TextUtilTier, KeepsEveryScriptAndOnlyTheBody) {
  for (const char* ext : {".odt", ".doc", ".rtf", ".wordml"}) {
    auto r = TextUtil().Extract(Context(), WordFixture(std::string("letter") + ext));
    ASSERT_TRUE(r) << ext << ": " << r.error().Message();
    const std::string& t = r->Text;
    EXPECT_NE(t.find("\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440. "
                     "\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5 \u03ba\u03cc\u03c3\u03bc\u03b5. "
                     "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8."),
              std::string::npos)
        << ext << ": " << t;
    EXPECT_NE(t.find("Smile \U0001F600 done."), std::string::npos) << ext << ": " << t;
    // The page number as each format saved it.
    EXPECT_TRUE(str::Contains(t, "Page 0 of the letter.") || str::Contains(t, "Page 1 of the letter.")) << ext << ": " << t;
    EXPECT_EQ(t.find("PAGE"), std::string::npos) << ext << ": " << t;
    EXPECT_NE(t.find("The footnote text."), std::string::npos) << ext << ": " << t;
    EXPECT_EQ(t.find("A comment."), std::string::npos) << ext << ": " << t;
    EXPECT_EQ(t.find("Reviewer"), std::string::npos) << ext << ": " << t;
  }
}

TEST(TextUtilTier, RtfdBundleReadsItsTxtRtf) {
  test::TempDir dir;
  const std::string bundle = dir.Sub("Invoice.RTFD");
  test::WriteFile(bundle + "/TXT.rtf", test::ReadFile(WordFixture("invoice.rtf")));
  auto r = TextUtil().Extract(Context(), bundle);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(WithoutBlankLines(r->Text), kSavedInvoice);

  // A link in the bundle is not followed out of it.
  const std::string linked = dir.Sub("linked.rtfd");
  ASSERT_EQ(::mkdir(linked.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(WordFixture("invoice.rtf").c_str(), (linked + "/TXT.rtf").c_str()), 0);
  auto l = TextUtil().Extract(Context(), linked);
  ASSERT_FALSE(l);
  EXPECT_TRUE(l.error().Message().starts_with("textutil: linked.rtfd: open " + linked + "/TXT.rtf: "))
      << l.error().Message();
}

TEST(TextUtilTier, Failures) {
  test::TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::string want;  // the message's beginning
    const Sentinel* is;
  };
  const Case cases[] = {
      {"letter.doc", "plain words", "textutil: letter.doc: not a compound file (OLE2) container (", &ErrNotCompoundFile},
      {"letter.odt", "plain words",
       "textutil: letter.odt: not a readable OpenDocument (ZIP) archive -- an OpenDocument Text document is a ZIP of "
       "XML parts and this is not one: ",
       &ErrNotOpenDocumentArchive},
      {"letter.rtf", "plain words", "textutil: letter.rtf: not a Rich Text document (it does not begin with {\\rtf)",
       nullptr},
      {"blank.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\par\\par }",
       "textutil: blank.rtf: no text extracted (the document carries no text)", &ErrNoText},
      {"deep.rtf", "{\\rtf1 " + std::string(5000, '{') + "x", "textutil: deep.rtf: its groups are nested deeper",
       nullptr},
      {"letter.wordml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><w:wordDocument/>",
       "textutil: letter.wordml: the document is not valid XML: encoding \"ISO-8859-1\" declared", nullptr},
      {"empty.odt", "", "textutil: empty.odt: the archive has no content.xml, so it is not the document its extension "
                        "claims",
       nullptr},
  };
  for (const auto& c : cases) {
    const std::string p = dir.Sub(c.name);
    test::WriteFile(p, c.bytes);
    auto r = TextUtil().Extract(Context(), p);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().Message().starts_with(c.want)) << c.name << ": " << r.error().Message();
    if (c.is) {
      EXPECT_TRUE(r.error().Is(*c.is)) << c.name;
    }
  }
  auto fifo = dir.Sub("pipe.rtf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto r = TextUtil().Extract(Context(), fifo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "textutil: pipe.rtf: " + fifo + ": not a regular file");
}

TEST(TextUtilTier, KeepsAtMostOneMebibyteAndHonoursItsLimit) {
  std::string body = "{\\rtf1\\ansi x";
  for (int i = 0; i < 300000; ++i) body += "yyyyyyy\\line ";
  body += "}";
  test::TempDir dir;
  test::WriteFile(dir.Sub("big.rtf"), body);
  auto r = TextUtil().Extract(Context(), dir.Sub("big.rtf"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_LE(r->Text.size(), 1u << 20);
  EXPECT_GT(r->Text.size(), (1u << 20) - 16);
  EXPECT_EQ(r->Text.substr(0, 9), "xyyyyyyy\n");

  TextUtil slow;
  slow.Timeout = std::chrono::milliseconds(0);
  auto late = slow.Extract(Context(), dir.Sub("big.rtf"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(),
            "textutil: big.rtf: the conversion did not finish within 0s and was stopped; the file is very large "
            "or malformed enough to wedge textutil");
}

// Word documents built by hand: what LibreOffice does not write.
TEST(WordDocReader, TakesTheDocumentsOwnTableStream) {
  // An embedded object's storage holds a 1Table of its own, named before the document's.
  const std::string doc = WordDoc("Body text.\r", {}, {{"ObjectPool/_1/1Table", "x"}, {"ObjectPool/_1/WordDocument", "y"}});
  auto r = detail::extractWordDoc(Context(), "embed.doc", doc);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "Body text.");
}

TEST(WordDocReader, ReadsWord6And95) {
  struct Case {
    const char* what;
    std::string doc;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"in one run", Word6Doc("The quick brown fox\rcaf\xe9\r"), "The quick brown fox\ncaf\u00e9"},
      {"in the code page of its language (Russian)", Word6Doc("\xcf\xf0\xe8\xe2\xe5\xf2\r", 0x0419),
       "\u041f\u0440\u0438\u0432\u0435\u0442"},
      {"fast-saved, through its piece table", Word6Doc("world hello ", 0x0409, {{6, 6}, {6, 0}}), "hello world"},
  };
  for (const Case& c : cases) {
    auto r = detail::extractWordDoc(Context(), "old.doc", c.doc);
    ASSERT_TRUE(r) << c.what << ": " << r.error().Message();
    EXPECT_EQ(r->Text, c.text) << c.what;
  }
}

// Word's fast save rewrites the compound file's directory in place and may
// leave junk in the upper half of a stream's size, which a version 3
// compound file does not use: its small table stream is still in the mini
// stream, and the document is read through its piece table.
TEST(WordDocReader, FastSavedWithJunkInTheUpperHalfOfStreamSizes) {
  std::string doc = WordDoc("world hello \r", {{6, 6}, {6, 0}, {1, 12}});
  const std::vector<std::pair<std::u16string_view, uint32_t>> junk = {{u"1Table", 0x005C0048}, {u"WordDocument", 0x00520000}};
  for (const auto& [name, high] : junk) {
    std::string utf16;
    for (char16_t u : name) testing::PutU16(utf16, u);
    const size_t entry = doc.find(utf16 + std::string(2, '\0'));
    ASSERT_NE(entry, std::string::npos);
    testing::SetU32(doc, entry + 124, high);
  }
  auto r = detail::extractWordDoc(Context(), "fastsaved.doc", doc);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "hello world");
  EXPECT_TRUE(r->Warnings.empty());
}

// However the piece table repeats the document's bytes, no more characters
// are read than the stream holds: the text that fits, or a refusal.
TEST(WordDocReader, PieceTableCannotAmplifyTheText) {
  const std::string words = "repeated words ";
  std::vector<WordPiece> again(2000, WordPiece{static_cast<uint32_t>(words.size()), 0});
  auto r = detail::extractWordDoc(Context(), "loop.doc", WordDoc(words, again));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_LE(r->Text.size(), 1024 + words.size());  // the WordDocument stream's size
  EXPECT_TRUE(r->Text.starts_with(words));
  EXPECT_EQ(r->Warnings, std::vector<std::string>{"textutil: loop.doc: its piece table asks for more text than the "
                                                  "document holds; the text was cut there"});

  // Characters that show nothing, asked for over and over.
  const std::string marks(4000, '\x01');
  std::vector<WordPiece> marksAgain(1000, WordPiece{4000, 0});
  auto none = detail::extractWordDoc(Context(), "marks.doc", WordDoc(marks, marksAgain));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(),
            "textutil: marks.doc: its piece table asks for more text than the document holds (a damaged or hostile "
            "file), and what it holds carries no text");
}

// Saved with a password, an OpenDocument's parts are encrypted; its manifest
// says how, and the refusal says so rather than what the bytes look like.
TEST(TextUtilTier, EncryptedOpenDocumentIsNamed) {
  const std::string manifest =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
      R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
      R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml" manifest:size="3021">)"
      R"(<manifest:encryption-data manifest:checksum-type="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#sha256-1k" )"
      R"(manifest:checksum="c2hh"><manifest:algorithm manifest:algorithm-name="http://www.w3.org/2001/04/xmlenc#aes256-cbc" )"
      R"(manifest:initialisation-vector="aXY="/></manifest:encryption-data></manifest:file-entry></manifest:manifest>)";
  const std::string sealed("\x8f\x00\x13\xd2\x00\x7f\xee", 7);
  test::TempDir dir;
  const std::string p = dir.Sub("sealed.odt");
  test::WriteFile(p, testing::MakeZip({{"mimetype", "application/vnd.oasis.opendocument.text", false},
                                       {"META-INF/manifest.xml", manifest},
                                       {"content.xml", sealed, false}}));
  auto r = TextUtil().Extract(Context(), p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "textutil: sealed.odt: the document is encrypted (saved with a password), so its text cannot be read; save "
            "it without a password to have it read");
}

TEST(WordDocReader, EncryptedPackageIsNamed) {
  auto r = detail::extractWordDoc(Context(), "locked.doc", MakeCFB({{"EncryptionInfo", "i"}, {"EncryptedPackage", "p"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "textutil: locked.doc: the file is an encrypted Office Open XML document (saved with a password), so its "
            "text cannot be read; save it without a password to have it read");
}

// The RTF reader's own cases, beyond what LibreOffice writes.
TEST(RTFReader, ControlWordsEscapesAndCodePages) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string want;
  };
  const Case cases[] = {
      {"escapes and symbols", "{\\rtf1\\ansi a\\{b\\}c\\\\d\\~e\\-f\\_g\\tab h\\line i\\emdash j}",
       "a{b}c\\d\u00a0ef\u2011g\th\ni\u2014j\n"},
      {"cp1252 hex", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "caf\u00e9 \u20ac\n"},
      {"document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
       "\u041f\u0440\u0438\u0432\u0435\u0442\n"},
      {"font charset, double byte",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'93\\'fa\\'96\\'7b\\f0  ok}",
       "\u65e5\u672c ok\n"},
      {"unicode with fallback", "{\\rtf1\\uc1 \\u20320?\\u22909\\'3f!\\uc0\\u-10179\\u-8704 x}",
       "\u4f60\u597d!\U0001F600x\n"},
      {"skipped destinations",
       "{\\rtf1{\\info{\\title T}}{\\*\\generator G;}{\\header H}{\\*\\unknown U}{\\field{\\*\\fldinst PAGE}{\\fldrslt "
       "7}} body\\par}",
       "7 body\n"},
      {"table rows", "{\\rtf1\\trowd a\\cell b\\cell\\row c\\cell d\\cell\\row}", "a\tb\nc\td\n"},
      {"empty cells add no tab", "{\\rtf1\\trowd \\cell b\\cell\\cell d\\cell\\row}", "b\td\n"},
      // A nested row's \nestrow sits in its properties, after its cells; the
      // fallback paragraph for older readers is not text.
      {"nested table cells and rows",
       "{\\rtf1\\trowd Outer\\cell\\pard\\intbl\\itap2 {A}\\nestcell B\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\nestrow}"
       "{\\nonesttables\\par}C\\nestcell D\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\nestrow}{\\nonesttables\\par}"
       "\\cell\\row after\\par}",
       "Outer\tA\tB\nC\tD\nafter\n"},
      // Some writers put a nested row's cells, text and all, in its properties.
      {"text inside a nested row's properties",
       "{\\rtf1\\ansi\\ansicpg1251\\trowd\\cellx900\\intbl\\itap2{\\*\\nesttableprops\\trowd\\cellx400\\itap2 "
       "\\'c8.\\'cf\\'e5\\'f2\\'f0\\'ee\\'e2\\par \\'c0.\\'d1\\'e8\\'e4\\'ee\\'f0\\'ee\\'e2\\nestcell\\nestrow}"
       "\\itap1 Total\\cell\\row}",
       "\u0418.\u041f\u0435\u0442\u0440\u043e\u0432\n\u0410.\u0421\u0438\u0434\u043e\u0440\u043e\u0432\nTotal\n"},
      {"a nested row mark where text is skipped", "{\\rtf1{\\header{\\*\\nesttableprops\\nestrow}H}a\\nestrow b}", "a\nb\n"},
      // A text box's paragraphs and table are shown where its shape lies;
      // the shape's properties and the copy for readers that cannot draw
      // shapes are not text.
      {"a text box",
       "{\\rtf1 Before\\par{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt First para.\\par"
       "\\trowd A\\cell B\\cell\\row Last para.\\par}{\\sp{\\sn posh}{\\sv 2}}}{\\shprslt{\\pard First para.\\par}}}"
       "After\\par}",
       "Before\nFirst para.\nA\tB\nLast para.\nAfter\n"},
      {"a shape without a text box",
       "{\\rtf1{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv{\\pict\\pngblip 89}}}}{\\shprslt Picture}} x}", "Picture x\n"},
      {"a text box where text is skipped",
       "{\\rtf1{\\header{\\shp{\\*\\shpinst{\\shptxt H}}}}{\\shp{\\*\\shpinst{\\*\\unknown{\\shptxt U}}}} body}",
       " body\n"},
      {"binary data is skipped", "{\\rtf1 a{\\pict\\bin4 }}{}b} c}", "a c\n"},
      {"unclosed groups keep their text", "{\\rtf1 kept {\\b bold", "kept bold\n"},
  };
  for (const auto& c : cases) {
    textSink sink;
    auto s = detail::readRTF(c.rtf, sink);
    ASSERT_TRUE(s) << c.name << ": " << s.error().Message();
    EXPECT_EQ(sink.String(), c.want) << c.name;
  }
}

// A run's bytes are in its font's character set; the document's code page
// stands in only where the font names none (or "default").
TEST(RTFReader, BytesAreReadInTheirFontsCharacterSet) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string want;
  };
  const Case documents[] = {
      {"a Western font in a Big5 document",
       "{\\rtf1\\ansi\\ansicpg950{\\fonttbl\\f0\\fnil\\fcharset0 LucidaGrande;\\f1\\fnil\\fcharset136 PMingLiU;}"
       "\\f0 Copyright \\'a9 2004 \\f1\\'a4\\'a4\\'a4\\'e5}",
       "Copyright \u00a9 2004 \u4e2d\u6587\n"},
      {"a Mac Japanese document",
       "{\\rtf1\\ansi\\ansicpg10001{\\fonttbl\\f0\\fnil\\fcharset78 HiraMinPro-W3;\\f1\\fswiss\\fcharset77 Helvetica;}"
       "\\f0 \\'93\\'fa\\'96\\'7b\\'8c\\'ea\\'fd \\f1 caf\\'8e}",
       "\u65e5\u672c\u8a9e\u00a9 caf\u00e9\n"},
      {"the document's code page where the font names none or the default",
       "{\\rtf1\\ansi\\ansicpg10001{\\fonttbl{\\f0 Osaka;}{\\f1\\fcharset1 Arial;}}\\f0\\'82\\'a0\\f1\\'82\\'a2}",
       "\u3042\u3044\n"},
      {"text before any \\f is in the default font",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset204 Arial Cyr;}}\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
       "\u041f\u0440\u0438\u0432\u0435\u0442\n"},
      {"a font's code page over its charset",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\cpg1251\\fcharset0 Arial;}}\\f0\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
       "\u041f\u0440\u0438\u0432\u0435\u0442\n"},
      {"a symbol font's bytes do not join a double-byte document's text",
       "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Mincho;}{\\f2\\fcharset2 Symbol;}}\\f0\\'93\\'fa\\f2\\'b7\\f0\\'96\\'7b}",
       "\u65e5\u00b7\u672c\n"},
      {"KOI8-R", "{\\rtf1\\ansi\\ansicpg20866 \\'f0\\'d2\\'c9\\'d7\\'c5\\'d4}", "\u041f\u0440\u0438\u0432\u0435\u0442\n"},
  };
  // One font of each character set in an otherwise Western document.
  const std::pair<int, std::pair<std::string, std::string>> charsets[] = {
      {81, {"\\'a4\\'a4\\'fd\\'ff", "\u4e2d\u00a9\u2026"}},  // Mac Big5: its own single bytes
      {80, {"\\'d6\\'d0\\'fe", "\u4e2d\u2122"}},           // Mac GB2312
      {79, {"\\'b0\\'a1", "\uac00"}},                       // Mac Korean
      {85, {"\\'e1", "\u03b1"}},                            // Mac Greek
      {86, {"\\'de\\'df", "\u015e\u015f"}},                 // Mac Turkish
      {88, {"\\'84\\'88", "\u0104\u0105"}},                 // Mac Central European
      {89, {"\\'8f\\'f0\\'e8\\'e2\\'e5\\'f2", "\u041f\u0440\u0438\u0432\u0435\u0442"}},  // Mac Cyrillic
      {161, {"\\'e1", "\u03b1"}},
      {177, {"\\'e0", "\u05d0"}},
      {178, {"\\'c7", "\u0627"}},
      {222, {"\\'a1", "\u0e01"}},
      {238, {"\\'b3", "\u0142"}},
      {255, {"\\'82", "\u00e9"}},  // OEM: the PC's code page 437
  };
  std::vector<Case> cases(std::begin(documents), std::end(documents));
  for (const auto& [charset, text] : charsets) {
    cases.push_back({"", fmt::format("{{\\rtf1\\ansi\\ansicpg1252{{\\fonttbl{{\\f1\\fcharset{} F;}}}}\\f1 {}}}", charset, text.first),
                     text.second + "\n"});
  }
  for (const auto& c : cases) {
    textSink sink;
    auto s = detail::readRTF(c.rtf, sink);
    ASSERT_TRUE(s) << c.rtf << ": " << s.error().Message();
    EXPECT_EQ(sink.String(), c.want) << c.name << " " << c.rtf;
  }
}

}  // namespace
}  // namespace tavro::ocr
