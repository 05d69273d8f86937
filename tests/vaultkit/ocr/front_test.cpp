#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/pool.hpp"
#include "base/strings.hpp"
#include "fixture.hpp"
#include "office_fixture.hpp"

namespace tavro::ocr {
namespace {

using testing::FakeEnv;
using testing::MakePDF;
using testing::MakeSharedPagePDF;
using testing::PopplerOnly;
using testing::PrintingHelper;
using testing::WriteScript;

// Lines enough for a usable text layer on one page.
std::vector<std::string> Letter() {
  return {
      "Invoice number 2024-117 from Northwind Supplies",
      "Billing period March 2024 for consulting services",
      "Amount due within thirty days of the invoice date",
      "Please transfer the total to the account named below",
      "Thank you for your continued business with our company",
  };
}

constexpr const char* kHelperReply =
    R"({"contract":1,"engine":"vision","blocks":[
        {"text":"second line","bbox":[0.1,0.6],"confidence":0.8,"page":1},
        {"text":"first line","bbox":[0.1,0.2],"confidence":0.6,"page":1}]})";

// The front over a private world: real poppler tools on PATH (or none), a
// fake helper when asked for, Ollama off.
class Front : public ::testing::Test {
 protected:
  Extractor Make(bool poppler, std::optional<std::string> helperScript = std::nullopt,
                 std::vector<std::string> langs = {"en-US"}) {
    std::map<std::string, std::string> vars = {
        {"PATH", poppler ? PopplerOnly(dir_.Sub("poppler")) : dir_.Sub("nothing")}};
    if (helperScript) vars["TAVRO_NATIVA"] = WriteScript(dir_.Sub("helper/tavro-nativa"), *helperScript);
    config::Config cfg;
    cfg.OCR.VisionLanguages = std::move(langs);
    return NewExtractor(cfg, FakeEnv(vars));
  }
  std::string File(const std::string& name, const std::string& bytes) {
    test::WriteFile(dir_.Sub(name), bytes);
    return dir_.Sub(name);
  }
  test::TempDir dir_;
  Context ctx_;
};

TEST_F(Front, TextFilesByExtension) {
  Extractor x = Make(false);
  for (const char* name : {"REPORT.TXT", "notes.Md", ".txt"}) {
    auto r = x.Extract(ctx_, File(name, "hello\n"));
    ASSERT_TRUE(r) << name << ": " << r.error().Message();
    EXPECT_EQ(r->Text, "hello\n");
    EXPECT_EQ(r->Engine, "plaintext");
  }
}

TEST_F(Front, TextLayerPDF) {
  const std::string pdf = File("scan.PDF", MakePDF({Letter()}));
  auto r = Make(true).Extract(ctx_, pdf);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Engine, "pdftotext");
  EXPECT_EQ(r->Confidence, 1);
  EXPECT_EQ(r->Pages, 1);
  // -layout may widen the gaps between words; the words and lines are the letter's.
  std::vector<std::string> lines = str::Split(r->Text, "\n");
  ASSERT_EQ(lines.size(), Letter().size()) << r->Text;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(str::Join(str::Fields(lines[i]), " "), Letter()[i]);
  }
}

TEST_F(Front, RealAndFakePdftotextAgree) {
  const std::string pdf = File("two.pdf", MakePDF({{"Hello from tavro"}, {"Second page"}}));
  PDFToText real;
  real.env = FakeEnv({{"PATH", PopplerOnly(dir_.Sub("poppler"))}});
  auto a = real.Extract(ctx_, pdf);
  ASSERT_TRUE(a) << a.error().Message();

  // The fake prints what pdftotext prints for such a file; no pdfinfo, so the
  // form feeds count the pages.
  const std::string bin = dir_.Sub("fakebin");
  WriteScript(bin + "/pdftotext", "#!/bin/sh\nprintf 'Hello from tavro\\n\\fSecond page\\n\\f'\n");
  PDFToText fake;
  fake.env = FakeEnv({{"PATH", bin}});
  auto b = fake.Extract(ctx_, pdf);
  ASSERT_TRUE(b) << b.error().Message();

  EXPECT_EQ(a->Text, "Hello from tavro\n\nSecond page");
  EXPECT_EQ(b->Text, a->Text);
  EXPECT_EQ(b->Pages, a->Pages);
  EXPECT_EQ(a->Pages, 2);
  EXPECT_EQ(b->Engine, a->Engine);
}

TEST_F(Front, PdftotextThatHangsIsStopped) {
  const std::string bin = dir_.Sub("fakebin");
  const std::string pdf = File("x.pdf", "%PDF-1.4");
  WriteScript(bin + "/pdftotext", "#!/bin/sh\nexec sleep 30\n");
  PDFToText t;
  t.env = FakeEnv({{"PATH", bin}});
  t.TimeLimit = std::chrono::milliseconds(200);
  auto r = t.Extract(ctx_, pdf);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrDeadlineExceeded)) << r.error().Message();
}

TEST_F(Front, PdftotextFailureAndCap) {
  const std::string bin = dir_.Sub("fakebin");
  const std::string pdf = File("x.pdf", "%PDF-1.4 broken");
  PDFToText t;
  t.env = FakeEnv({{"PATH", bin}});
  // A file it could not open is no damaged PDF: the tool's first line says why.
  WriteScript(bin + "/pdftotext",
              "#!/bin/sh\necho \"I/O Error: Couldn't open file 'x.pdf': Permission denied.\" >&2\necho more >&2\nexit 1\n");
  auto r = t.Extract(ctx_, pdf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "pdftotext: exit status 1: I/O Error: Couldn't open file 'x.pdf': Permission denied.");

  // Output past the cap is dropped on a character boundary, and the text
  // kept counts the pages it covers, not the document's.
  WriteScript(bin + "/pdftotext", "#!/bin/sh\nprintf 'ab\\342\\202\\254cd'\n");
  WriteScript(bin + "/pdfinfo", "#!/bin/sh\necho 'Pages: 100000'\n");
  t.MaxOutput = 4;
  r = t.Extract(ctx_, pdf);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "ab");
  EXPECT_EQ(r->Pages, 1);
  WriteScript(bin + "/pdftotext", "#!/bin/sh\nprintf 'one\\ftwo\\fthree\\ffour'\n");
  t.MaxOutput = 10;
  r = t.Extract(ctx_, pdf);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "one\ntwo\nth");
  EXPECT_EQ(r->Pages, 3);
  t.MaxOutput = 100;
  r = t.Extract(ctx_, pdf);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Pages, 100000);

  PDFToText none;
  none.env = FakeEnv({{"PATH", dir_.Sub("nothing")}});
  EXPECT_FALSE(none.Available());
  EXPECT_EQ(none.detail(), "pdftotext not found (install poppler: apt-get install poppler-utils)");
  auto missing = none.Extract(ctx_, pdf);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(errPDFToTextNotFound));
}

// A text layer a stranger made huge (pages that all draw one stream of tiny
// text) costs what a plain-text file of the cap costs: pdftotext is stopped
// once it has given the first MiB, and the layer is judged by the pages that
// text covers, not by all of them.
TEST_F(Front, AHugeTextLayerIsReadToItsCapOnly) {
  const size_t pages = 400;
  const std::string pdf =
      File("shared.pdf", MakeSharedPagePDF(pages, 60, "Statement of account: balance brought forward, payments received"));
  ASSERT_LT(test::ReadFile(pdf).size(), 100u << 10);
  auto r = Make(true).Extract(ctx_, pdf);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Engine, "pdftotext");
  EXPECT_LE(r->Text.size(), size_t{1} << 20);
  EXPECT_GT(r->Text.size(), size_t{1} << 19);
  EXPECT_TRUE(str::ValidUTF8(r->Text));
  EXPECT_GT(r->Pages, 1);
  EXPECT_LT(r->Pages, static_cast<int64_t>(pages));
}

// A file that stops before its own end is said to be cut short before any
// tier reads it, by what its bytes lack for the reader its name leads to; a
// whole file of the same kind, with bytes put behind it or not, or one that
// is damaged otherwise, is read as before. A reader with no end to miss (a
// text file's) reads its file whatever the bytes look like.
TEST_F(Front, AFileCutShortIsSaidToBe) {
  const std::string pdf = MakePDF({Letter()});
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(17, '\0') +
                          std::string("\0\0\0\x04IDATabcd\0\0\0\0", 16) +
                          std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  // SOI, a comment, a scan header, entropy-coded data (a stuffed 0xFF and a
  // restart marker in it), EOI.
  const std::string scan = std::string("\xff\xd8\xff\xfe\0\x04hi\xff\xda\0\x03x", 13) +
                           std::string("\x12\xff\x00\x34\xff\xd0\x56", 7);
  const std::string jpeg = scan + "\xff\xd9";
  // A thumbnail whole inside an APP1 segment ends nothing of the picture.
  const std::string thumb = std::string("\xff\xd8\xff\xe1\0\x06", 6) + "\xff\xd8\xff\xd9" + scan.substr(2);
  const std::string docx = testing::Docx(testing::DocumentXML(testing::Paragraphs(Letter())));
  const struct {
    const char* name;
    std::string bytes;
    std::string lacks;  // empty: whole
  } cases[] = {
      {"half.pdf", pdf.substr(0, pdf.size() / 2), "the PDF stops before its end-of-file marker (%%EOF)"},
      {"almost.pdf", pdf.substr(0, pdf.size() - 3), "the PDF stops before its end-of-file marker (%%EOF)"},
      {"whole.pdf", pdf, ""},
      {"half.png", png.substr(0, png.size() - 12), "the PNG picture stops before its end chunk (IEND)"},
      {"in-a-chunk.png", png.substr(0, 40), "the PNG picture stops before its end chunk (IEND)"},
      {"whole.png", png, ""},
      {"not-really.png", "\x89PNG\r\n\x1a\nnot really an image", ""},
      {"in-its-scan.jpg", scan, "the JPEG picture stops before its end-of-image marker"},
      {"thumbnail.jpg", thumb, "the JPEG picture stops before its end-of-image marker"},
      {"whole.jpg", jpeg, ""},
      {"trailer.jpg", jpeg + "a phone's own trailer, no marker in it", ""},
      {"half.docx", docx.substr(0, docx.size() - 30),
       "the ZIP archive (which an Office or OpenDocument file is) stops before its central directory"},
      {"named-as-text.txt", docx.substr(0, docx.size() / 2), ""},
      {"whole.docx", docx, ""},
      {"appended.docx", docx + std::string(70 << 10, '\0'), ""},
      {"appended.pdf", pdf + std::string(2 << 10, '\0'), ""},
      {"mailed.pdf", pdf + "\n--boundary--\nSent from the scanner's mail gateway\n", ""},
      {"update-cut.pdf", pdf + "\n12 0 obj\n<< /Type /Page /Parent 2 0 R", 
       "the PDF stops inside a revision added after its end-of-file marker (%%EOF)"},
      {"pdf-words.txt", "%PDF-1.7 is the version our archive asks for.\nThe rest of the note.\n", ""},
  };
  Extractor x = Make(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name, c.bytes);
    EXPECT_EQ(cutShort(path).value_or(""), c.lacks);
    auto r = x.Extract(ctx_, path);
    if (c.lacks.empty()) {
      if (!r) {
        EXPECT_FALSE(r.error().Is(ErrCutShort)) << r.error().Message();
      }
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(ErrCutShort));
    EXPECT_EQ(r.error().Message(), c.lacks);
  }
  EXPECT_TRUE(x.Extract(ctx_, dir_.Sub("whole.docx")));
  EXPECT_TRUE(x.Extract(ctx_, dir_.Sub("whole.pdf")));
  // Read as they are, what stands behind them aside.
  for (const char* name : {"appended.docx", "appended.pdf", "mailed.pdf"}) {
    auto r = x.Extract(ctx_, dir_.Sub(name));
    ASSERT_TRUE(r) << name << ": " << r.error().Message();
    EXPECT_EQ(r->Text, x.Extract(ctx_, dir_.Sub(std::string(name).ends_with(".docx") ? "whole.docx" : "whole.pdf"))->Text)
        << name;
  }
  auto words = x.Extract(ctx_, dir_.Sub("pdf-words.txt"));
  ASSERT_TRUE(words) << words.error().Message();
  EXPECT_EQ(words->Text, "%PDF-1.7 is the version our archive asks for.\nThe rest of the note.\n");
}

TEST_F(Front, OptionLikeNamesStayFileNames) {
  // A relative name beginning with "-" reaches the tools as "./-name".
  const std::string bin = dir_.Sub("fakebin"), argsFile = dir_.Sub("args");
  const std::string recorder =
      "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + argsFile + "\nexit 1\n";
  WriteScript(bin + "/pdftotext", recorder);
  WriteScript(bin + "/tavro-nativa", recorder);
  config::Config cfg;
  Extractor x = NewExtractor(cfg, FakeEnv({{"PATH", bin}}));
  EXPECT_FALSE(x.Extract(ctx_, "-layout.pdf"));
  const std::string args = test::ReadFile(argsFile);
  EXPECT_TRUE(args.starts_with("-layout\n-enc\nUTF-8\n./-layout.pdf\n-\nocr\n./-layout.pdf\n--time-limit\n")) << args;
}

TEST_F(Front, PDFWithoutTextLayerGoesToOCR) {
  const std::string pdf = File("scan.pdf", MakePDF({{}}));

  // No helper: nothing produced text and nothing failed.
  auto none = Make(true).Extract(ctx_, pdf);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(ErrNoText));
  EXPECT_EQ(none.error().Message(), "no text extracted");

  // A helper's blocks become the text, in reading order.
  const std::string argsFile = dir_.Sub("args");
  auto r = Make(true, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + argsFile + "\ncat <<'JSON'\n" +
                          kHelperReply + "\nJSON\n")
               .Extract(ctx_, pdf);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "first line\nsecond line");
  EXPECT_EQ(r->Engine, "vision");
  EXPECT_DOUBLE_EQ(r->Confidence, 0.7);
  EXPECT_EQ(r->Pages, 1);
  // The helper reads within what is left of the file's five minutes, with
  // a minute to spare to hand back what it read.
  const std::string args = test::ReadFile(argsFile);
  const std::string head = "ocr\n" + pdf + "\n--langs\nen-US\n--time-limit\n";
  // It reads within the memory it is counted at.
  ASSERT_TRUE(args.starts_with(head) && args.ends_with("\n--memory\n256\n--json\n")) << args;
  const int seconds = std::stoi(args.substr(head.size()));
  EXPECT_GT(seconds, 200) << args;
  EXPECT_LE(seconds, 240) << args;
}

// The whole reading of a file keeps to its time: a text layer that hangs
// takes at most half of it, and the helper is given what is left.
TEST_F(Front, AFilesTimeCoversItsTextLayerAndItsOCR) {
  const std::string bin = dir_.Sub("fakebin"), argsFile = dir_.Sub("args");
  WriteScript(bin + "/pdftotext", "#!/bin/sh\nexec sleep 30\n");
  WriteScript(bin + "/pdfinfo", "#!/bin/sh\nexit 1\n");
  Extractor x = Make(false, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + argsFile + "\ncat <<'JSON'\n" +
                                kHelperReply + "\nJSON\n");
  x.PDF.env = FakeEnv({{"PATH", bin}});
  x.FileTime = std::chrono::seconds(8);
  const auto start = Context::Clock::now();
  auto r = x.Extract(ctx_, File("scan.pdf", MakePDF({{}})));
  const auto took = Context::Clock::now() - start;
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "first line\nsecond line");
  EXPECT_GE(took, std::chrono::seconds(4));
  EXPECT_LT(took, std::chrono::seconds(8));
  const std::string args = test::ReadFile(argsFile);
  const size_t at = args.find("--time-limit\n");
  ASSERT_NE(at, std::string::npos) << args;
  const int seconds = std::stoi(args.substr(at + 13));
  EXPECT_GE(seconds, 1) << args;
  EXPECT_LE(seconds, 3) << args;
}

// A file whose name says one kind and whose bytes another is named as such,
// beside what was read of it or in the failure; a name that agrees with the
// bytes, or bytes of no kind tavro tells, says nothing.
TEST_F(Front, AFileWhoseNameLiesIsSaidToBe) {
  const std::string pdf = MakePDF({{}});
  // Whole files of their kinds, however small.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(17, '\0') +
                          std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  const std::string jpeg("\xff\xd8\xff\xe0\0\x02\xff\xd9", 8);
  const std::string zip = "PK\x03\x04" + std::string(26, '\0') + "PK\x05\x06" + std::string(18, '\0');
  // A picture whose comment holds what begins a PDF is still a picture.
  const std::string commented = jpeg.substr(0, 2) + std::string("\xff\xfe\0\x0b%PDF-1.4\n", 13) + jpeg.substr(2);
  const struct {
    const char* name;
    std::string bytes;
    bool helper;
    std::string said;  // empty: nothing is said
  } cases[] = {
      {"receipt.jpg", pdf, false,
       "receipt.jpg is not a JPEG picture but a PDF document, whatever its name says; rename it to end in .pdf"},
      {"receipt.JPEG", pdf, true,
       "receipt.JPEG is not a JPEG picture but a PDF document, whatever its name says; rename it to end in .pdf"},
      {"scan.pdf", png, true,
       "scan.pdf is not a PDF document but a PNG picture, whatever its name says; rename it to end in .png"},
      {"photo.png", jpeg, false,
       "photo.png is not a PNG picture but a JPEG picture, whatever its name says; rename it to end in .jpg"},
      {"letter.png", zip, false,
       "letter.png is not a PNG picture but a ZIP archive, whatever its name says; if it is an Office or "
       "OpenDocument file, rename it to end in its own extension (.docx, .xlsx, .pptx, .odt)"},
      {"photo.jpg", jpeg, false, ""},
      {"commented.jpg", commented, true, ""},
      {"commented.pdf", commented, false,
       "commented.pdf is not a PDF document but a JPEG picture, whatever its name says; rename it to end in .jpg"},
      {"notes.jpg", "just some words\n", false,
       "notes.jpg is not a JPEG picture but a text file, whatever its name says; rename it to end in .txt"},
      {"page.pdf", "\xef\xbb\xbf\n<!DOCTYPE html>\n<html><body>Your order</body></html>", false,
       "page.pdf is not a PDF document but a web page, whatever its name says; open it in a web browser and print "
       "it to PDF"},
      {"saved.PDF", "<?xml version=\"1.0\"?>\n<!-- saved -->\n<HTML xmlns=\"http://www.w3.org/1999/xhtml\">", false,
       "saved.PDF is not a PDF document but a web page, whatever its name says; open it in a web browser and print "
       "it to PDF"},
      {"binary.jpg", std::string("\x01\x02garbage\0", 10), false, ""},
      {"tiny.heic", "\x89", false, ""},
      {"tiny.webp", "RIFF", false, ""},
  };
  for (const auto& c : cases) {
    Extractor x = c.helper ? Make(false, PrintingHelper(kHelperReply)) : Make(false);
    auto r = x.Extract(ctx_, File(c.name, c.bytes));
    if (c.helper) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
      EXPECT_EQ(r->Text, "first line\nsecond line") << c.name;
      EXPECT_EQ(r->Warnings, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said})
          << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().Is(ErrNoText)) << c.name;
    EXPECT_EQ(r.error().Message(), c.said.empty() ? "no text extracted" : "no text extracted: " + c.said) << c.name;
  }
  // Read by the PDF tool and the helper, a web page is no damaged PDF and a
  // text file no picture of a format the helper lacks: each is said for
  // what it is alone.
  const std::string refused =
      PrintingHelper(R"({"contract":1,"error":"unsupported_format","message":"not a picture it reads"})", 1);
  for (const auto& [name, bytes, is] : {std::tuple{"order.pdf", "<html><body>Your order</body></html>", "a web page"},
                                        std::tuple{"notes.jpg", "just some words\n", "a text file"}}) {
    auto r = Make(true, refused).Extract(ctx_, File(name, bytes));
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(r.error().Is(ErrNoText)) << name;
    EXPECT_TRUE(r.error().Message().starts_with(fmt::format("no text extracted: {} is not", name))) << r.error().Message();
    EXPECT_NE(r.error().Message().find(fmt::format(" but {}, whatever its name says; ", is)), std::string::npos)
        << r.error().Message();
  }
}

// The helper hands back the pages it read by its time limit and names the
// others: the text holds what was read, and the user is told what was not,
// also when a weak layer is kept over OCR's reading.
TEST_F(Front, PagesTheHelperLeftUnreadAreNamed) {
  const std::string unread = "pages 2-3 of 3 not read: reading stops after 4 minutes";
  const auto helper = [&unread](const std::string& line) {
    return PrintingHelper(R"({"contract":1,"blocks":[{"text":")" + line +
                          R"(","bbox":[0.1,0.1],"confidence":0.9,"page":1}],"warnings":[")" + unread + R"("]})");
  };

  auto scan = Make(true, helper("Dear Sir, your order has shipped")).Extract(ctx_, File("scan.pdf", MakePDF({{}, {}, {}})));
  ASSERT_TRUE(scan) << scan.error().Message();
  EXPECT_EQ(scan->Text, "Dear Sir, your order has shipped");
  EXPECT_EQ(scan->Warnings, std::vector<std::string>{"vision: scan.pdf: " + unread});

  // OCR misreads the caption's figure: the caption stays as it is.
  auto layer = Make(true, helper("Scan of page l")).Extract(ctx_, File("memo.pdf", MakePDF({{"Scan of page 1"}, {}, {}})));
  ASSERT_TRUE(layer) << layer.error().Message();
  EXPECT_EQ(layer->Engine, "pdftotext");
  EXPECT_EQ(layer->Text, "Scan of page 1");
  EXPECT_EQ(layer->Warnings, std::vector<std::string>{"vision: memo.pdf: " + unread});

  auto wrong = Make(false, PrintingHelper(R"({"contract":1,"blocks":[],"warnings":"late"})"))
                   .Extract(ctx_, File("photo.heic", "\x89"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message(), "tavro-nativa ocr: decoding response: cannot decode warnings string into a list");
}

// Ingest extracts on several workers at once, and the OCR helper runs for
// several documents at once: each run waits (at most 5 s) until another one
// has started, and says whether it met one.
TEST_F(Front, OCRHelperReadsSeveralDocumentsAtOnce) {
  const std::string arrived = dir_.Sub("arrived"), met = dir_.Sub("met");
  ASSERT_TRUE(fs::MkdirAll(arrived));
  const Extractor x = Make(false, "#!/bin/sh\ntouch " + arrived + "/$$\ni=0\nwhile [ $(ls " + arrived +
                                      " | wc -l) -lt 2 ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
                                      "[ $(ls " + arrived + " | wc -l) -ge 2 ] && echo met >> " + met +
                                      "\ncat <<'JSON'\n" + kHelperReply + "\nJSON\n");
  std::vector<std::string> photos, texts(4);
  for (int i = 0; i < 4; ++i) photos.push_back(File(fmt::format("photo{}.heic", i), "\x89"));
  pool::ForEach(photos.size(), 4, [&](size_t, size_t i) {
    auto r = x.Extract(ctx_, photos[i]);
    texts[i] = r ? r->Text : r.error().Message();
  });
  EXPECT_EQ(texts, std::vector<std::string>(4, "first line\nsecond line"));
  EXPECT_EQ(test::ReadFile(met), "met\nmet\nmet\nmet\n");
}

TEST_F(Front, CascadeOutcomes) {
  const std::string weakPDF = File("weak.pdf", MakePDF({{"Just a short caption"}}));
  const std::string blank = PrintingHelper(R"({"contract":1,"blocks":[{"text":"  ","page":1}]})");
  const std::string failing = PrintingHelper(R"({"contract":1,"error":"no_pages"})", 3);

  // A weak text layer with no OCR: the text layer after all.
  auto weak = Make(true).Extract(ctx_, weakPDF);
  ASSERT_TRUE(weak) << weak.error().Message();
  EXPECT_EQ(weak->Text, "Just a short caption");
  EXPECT_EQ(weak->Engine, "pdftotext");

  // A helper that finds only blank blocks is passed over silently.
  auto silent = Make(false, blank).Extract(ctx_, File("photo.heic", "\x89"));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().Message(), "no text extracted");

  // A failing helper's error is kept when nothing failed before it.
  auto helperErr = Make(false, failing).Extract(ctx_, File("README", "x"));
  ASSERT_FALSE(helperErr);
  EXPECT_EQ(helperErr.error().Message(), "tavro-nativa: no_pages");

  // The first error wins: a broken PDF's pdftotext error hides the helper's.
  auto first = Make(true, failing).Extract(ctx_, File("broken.pdf", "%PDF-1.4\nnot really\n%%EOF\n"));
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().Message().starts_with("pdftotext: broken.pdf: the PDF is damaged"))
      << first.error().Message();
}

// A page OCR could not draw is said beside the text, whichever text is kept:
// the helper's own warning, or its failure when a layer is all there is.
TEST_F(Front, PagesOCRCouldNotReadAreSaid) {
  const std::string caption = File("caption.pdf", MakePDF({{"Scanned invoice"}}));
  const std::string scan = File("scan.pdf", MakePDF({{}, {}}));
  const std::string unread =
      "page 2 was read without a picture on it: the image is a JPEG of 12000 x 12000 pixels whose colours lie in "
      "separate scans";
  const std::string partly = PrintingHelper(
      R"({"contract":1,"blocks":[{"text":"Scanned invoice","bbox":[0.1,0.1],"confidence":0.9,"page":1}],)"
      R"("warnings":[")" + unread + R"("]})");
  const std::string refusing = PrintingHelper(
      R"({"contract":1,"error":"image_too_large","message":"page 1 was read without a picture on it"})", 1);

  auto layer = Make(true, partly).Extract(ctx_, caption);
  ASSERT_TRUE(layer) << layer.error().Message();
  EXPECT_EQ(layer->Engine, "pdftotext");
  EXPECT_EQ(layer->Text, "Scanned invoice");
  EXPECT_EQ(layer->Warnings, std::vector<std::string>{"vision: caption.pdf: " + unread});

  auto ocr = Make(true, partly).Extract(ctx_, scan);
  ASSERT_TRUE(ocr) << ocr.error().Message();
  EXPECT_EQ(ocr->Engine, "vision");
  EXPECT_EQ(ocr->Warnings, std::vector<std::string>{"vision: scan.pdf: " + unread});

  auto refused = Make(true, refusing).Extract(ctx_, caption);
  ASSERT_TRUE(refused) << refused.error().Message();
  EXPECT_EQ(refused->Engine, "pdftotext");
  EXPECT_EQ(refused->Text, "Scanned invoice");
  EXPECT_EQ(refused->Warnings,
            std::vector<std::string>{"only the PDF's text layer was read: tavro-nativa: image_too_large: page 1 was "
                                     "read without a picture on it"});
  // With no layer the refusal is the file's, not "no text".
  auto none = Make(true, refusing).Extract(ctx_, scan);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "tavro-nativa: image_too_large: page 1 was read without a picture on it");
}

// A helper that notes each run in `calls` and reads the given lines, then
// guesses the `guessed` ones.
std::string ReadingHelper(const std::string& calls, const std::vector<std::string>& lines,
                          const std::vector<std::string>& guessed = {}) {
  nlohmann::json blocks = nlohmann::json::array();
  for (size_t i = 0; i < lines.size() + guessed.size(); ++i) {
    const bool sure = i < lines.size();
    blocks.push_back({{"text", sure ? lines[i] : guessed[i - lines.size()]},
                      {"bbox", {0.1, 0.01 * static_cast<double>(i)}},
                      {"confidence", sure ? 0.9 : 0.3},
                      {"page", 1}});
  }
  nlohmann::json reply = {{"contract", 1}, {"blocks", blocks}};
  return "#!/bin/sh\necho run >> " + calls + "\ncat <<'JSON'\n" + reply.dump() + "\nJSON\n";
}

TEST_F(Front, LayerInAScriptOCRCannotReadIsKept) {
  // A page greeting in five scripts, with English labels.
  const std::vector<std::string> layer = {"English:", "Hello World", "Russian:", "Привет, мир",
                                          "Chinese (traditional):", "你好世界", "Japanese:", "こんにちは世界",
                                          "Thai:", "สวัสดีชาวโลก"};
  const std::string pdf = File("hello.pdf", MakePDF({layer}));
  const std::string calls = dir_.Sub("calls");
  const std::string garbage =
      ReadingHelper(calls, {"English:", "Hello World", "Russian:", "MpusBer, mup", "Chinese (traditional):",
                            "fap TE HR", "Japanese:", "CAI BISA", "Thai:", "avaaanlan"});

  // English OCR never runs on it, and the layer comes back whole.
  auto kept = Make(true, garbage).Extract(ctx_, pdf);
  ASSERT_TRUE(kept) << kept.error().Message();
  EXPECT_EQ(kept->Engine, "pdftotext");
  EXPECT_EQ(str::Join(str::Fields(kept->Text), " "),
            str::Join(str::Fields(str::Join(layer, " ")), " "));
  EXPECT_FALSE(fs::Exists(calls));

  // OCR that can read the scripts runs, and still loses to the better layer.
  auto compared = Make(true, garbage, {"en-US", "ru-RU", "zh-Hant"}).Extract(ctx_, pdf);
  ASSERT_TRUE(compared) << compared.error().Message();
  EXPECT_EQ(compared->Engine, "pdftotext");
  EXPECT_EQ(test::ReadFile(calls), "run\n");
}

TEST_F(Front, WeakLayerOrOCRWhicheverReadsBetter) {
  const std::vector<std::string> caption = {"Just a short caption"}, total = {"Total ................. 1,310"};
  struct Case {
    std::string name;
    std::vector<std::string> layer, ocr;
    std::string engine;
    std::vector<std::string> want = {};     // else the winner's lines
    std::vector<std::string> guessed = {};  // OCR's lines read with little confidence
  };
  // What OCR reads from a page's dashed grid, a barcode and a booklet's line art.
  const std::vector<std::string> grid = {
      "\\ | ! | ;", "| | !", "CO \\ | |", "\\ | ! oe", "a an | ) |", "‘ ! los", "| ‘ l J Mo", "oe | } |",
      "‘ Please keep ths sh et with the sig J", "\\ ease i eep this sheet ith the contract! ;", "| \\ ; |",
      "Il | li ! Il", "‘ | ee", "| N ; |", "\\ | ! Il ;", "a ! !", "li | ! an |"};
  const std::vector<std::string> barcode = {"ASNO0125", "Il lI Il li lI", "| || Il ||| li |", "IIl Il lI Il"};
  const std::vector<std::string> lineArt = {"‘ii wl", "Wl oemrers /", "aus aus", "oO) Oa Oa", "{|| ii r TTT",
                                            "Of fru i", "hi anaCar i je", "ra ry oS a cy Bei"};
  const std::vector<Case> cases = {
      {"misread words", caption, {"Jnst a sHort capt1on"}, "pdftotext"},
      {"the same words: the exact layer", caption, {"Just a short caption"}, "pdftotext"},
      {"the scan behind the caption", caption, {"Just a short caption", "Dear Sir, your order has shipped"}, "vision"},
      {"leaders read as letters, a figure misread", total, {"Total eee nee cece ecccceccsse 1,810"}, "pdftotext"},
      {"a layer in a font with no true character map", {"Fobbh qx ldwqcz vkrrvx"}, {"Dear Sir, your order"}, "vision"},
      // The caption stays as it is, and OCR adds the page behind it.
      {"the scan behind a caption, the caption's figure misread", {"Scan of page 1"},
       {"Scan of page l", "Dear Sir, your order has shipped"}, "vision",
       {"Scan of page 1", "Dear Sir, your order has shipped"}},
      // OCR adds only the lines the layer lacks: not its own lines again, misread.
      {"a separator sheet whose layer OCR reads again, misread", {"PATCH T", "ASN00125", "Separator sheet 00125"},
       {"PATCH T", "ASNO0125", "Separat0r sheet OO125", "Place this sheet in front of each document",
        "to start a new document in the archive"},
       "vision",
       {"PATCH T", "ASN00125", "Separator sheet 00125", "Place this sheet in front of each document",
        "to start a new document in the archive"}},
      // What OCR reads from line art is not text: the layer keeps its words and figures.
      {"a sentence over a dashed grid", {"Please keep this sheet with the signed contract!"}, grid, "pdftotext"},
      {"a barcode separator sheet", {"ASN00125"}, barcode, "pdftotext"},
      {"a booklet whose layer is its page numbers", {"1", "2", "3", "4"}, {"1 2 3 4"}, "pdftotext", {}, lineArt},
      // OCR's junk words must not outweigh the figures it lost.
      {"a table whose figures OCR loses",
       {"Thread sizes", "Size  Pitch  Length", "M4  0.70  55", "M5  0.80  65", "M6  1.00  75", "M8  1.25  90"},
       {"Thread sizes", "Size Pitch Length", "M4 0.70 care!", "M5 0.80 ie", "M6 1.00 ie", "M8 1.25 0"}, "pdftotext"},
      {"a sampler whose accented and Greek letters OCR loses",
       {"Standard fonts sampler", "Times-Roman", "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
        "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ", "Symbol",
        "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψω"},
       {"Standard fonts sampler", "Times-Roman", "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
        "A A A CEE E I", "Symbol", "a B y de"},
       "pdftotext"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string pdf = File(fmt::format("weak{}.pdf", i), MakePDF({c.layer}));
    auto r = Make(true, ReadingHelper(dir_.Sub("calls"), c.ocr, c.guessed)).Extract(ctx_, pdf);
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    EXPECT_EQ(r->Engine, c.engine) << c.name;
    std::vector<std::string> read = c.ocr;
    read.insert(read.end(), c.guessed.begin(), c.guessed.end());
    const auto& want = !c.want.empty() ? c.want : c.engine == "vision" ? read : c.layer;
    EXPECT_EQ(str::Join(str::Fields(r->Text), " "), str::Join(str::Fields(str::Join(want, " ")), " ")) << c.name;
  }
}

// A budget table and a contents page: exact layers that are mostly figures
// and dot leaders. OCR reads the leaders as letters and a 3 as an 8; it is
// never asked.
TEST_F(Front, ExactTablesKeepTheirTextLayer) {
  const std::vector<std::string> budget = {
      "Table 4. Adjusted Baseline by Category (in billions of dollars)",
      "                                  2011       2012       2013       2014",
      "Defense ........................   699        709        700        673",
      "Non-defense ....................   600        610        565        546",
      "Subtotal, appropriated ......... 1,300      1,319      1,265      1,310",
      "Social Security ................   725        773        820        867",
      "Medicare .......................   480        478        528        564",
      "Net interest ...................   230        223        246        305",
      "Total outlays .................. 3,603      3,717      3,655      3,807",
  };
  const std::vector<std::string> contents = {
      "Contents",
      "1  Introduction . . . . . . . . . . . . . . . . . . . . . . 3",
      "2  Budget overview . . . . . . . . . . . . . . . . . . . . 7",
      "3  Receipts by source . . . . . . . . . . . . . . . . . . 13",
      "4  Outlays by function  . . . . . . . . . . . . . . . . . 19",
      "5  Federal borrowing and debt . . . . . . . . . . . . . . 23",
      "6  Summary tables . . . . . . . . . . . . . . . . . . . . 33",
      "7  Glossary of budget terms . . . . . . . . . . . . . . . 41",
  };
  for (const auto& page : {budget, contents}) {
    std::vector<std::string> read;
    for (const std::string& line : page) {
      std::string l = str::ReplaceAll(str::ReplaceAll(line, "3", "8"), ". . . . . .", "eee nee cece");
      read.push_back(str::ReplaceAll(l, "........", "ecccceccsse"));
    }
    const std::string calls = dir_.Sub("calls");
    auto r = Make(true, ReadingHelper(calls, read)).Extract(ctx_, File("table.pdf", MakePDF({page})));
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->Engine, "pdftotext") << page[0];
    EXPECT_EQ(str::Join(str::Fields(r->Text), " "), str::Join(str::Fields(str::Join(page, " ")), " "));
    EXPECT_FALSE(fs::Exists(calls)) << page[0];
  }
}

// Opening it needs the password: said so, and OCR is not tried. A PDF that
// only forbids copying opens without one and is read.
TEST_F(Front, PasswordProtectedPDF) {
  const std::string calls = dir_.Sub("calls");
  const std::string helper = ReadingHelper(calls, {"Quarterly statement"});
  const std::string data = test::SourceDir() + "/tests/vaultkit/ocr/testdata/";
  auto locked = Make(true, helper).Extract(ctx_, File("password.pdf", test::ReadFile(data + "password.pdf")));
  ASSERT_FALSE(locked);
  EXPECT_TRUE(locked.error().Is(ErrPDFPassword));
  EXPECT_EQ(locked.error().Message(),
            "pdftotext: password.pdf: the PDF is password-protected, so its text cannot be read; save it without "
            "a password to have it read");
  EXPECT_FALSE(fs::Exists(calls));

  auto restricted = Make(true).Extract(ctx_, File("restricted.pdf", test::ReadFile(data + "copy-restricted.pdf")));
  ASSERT_TRUE(restricted) << restricted.error().Message();
  EXPECT_EQ(restricted->Text, "Quarterly statement for account 4711");
}

// A PDF that will not open is refused in our words, never poppler's: one
// encrypted for a certificate as locked (OCR could not open it either), a
// broken one as damaged.
TEST_F(Front, PDFRefusalsSayWhatIsWrong) {
  const std::string good = MakePDF({{"Quarterly statement"}});
  auto with = [&good](std::string_view from, std::string_view to) {
    std::string pdf = good;
    pdf.replace(pdf.find(from), from.size(), to);
    return pdf;
  };
  const std::string locked =
      "the PDF is encrypted, so it cannot be opened without its certificate or password; save it without "
      "encryption to have it read";
  const std::string damaged =
      "the PDF is damaged, so its text cannot be read; if a PDF viewer still opens it, save it again (or print it "
      "to a new PDF) to have it read";
  struct Case {
    const char* name;
    std::string pdf;
    std::string message;
  };
  const Case cases[] = {
      {"certificate.pdf",
       with("/Root 1 0 R", "/Root 1 0 R /Encrypt << /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 "
                           "/Length 128 >> /ID [<0011> <0011>]"),
       locked},
      {"catalog.pdf", with("/Root 1 0 R", "/Root 9 0 R"), damaged},   // poppler exits 1
      {"pages.pdf", with("/Pages 2 0 R", "/Pages 7 0 R"), damaged},   // it opens with no pages: 99
      {"cut.pdf", good.substr(0, 150) + "\n%%EOF\n", damaged},
  };
  for (const Case& c : cases) {
    const std::string calls = dir_.Sub(std::string("calls-") + c.name);
    auto r = Make(true, ReadingHelper(calls, {})).Extract(ctx_, File(c.name, c.pdf));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), fmt::format("pdftotext: {}: {}", c.name, c.message));
    EXPECT_EQ(r.error().Is(ErrPDFPassword), c.message == locked) << c.name;
    if (c.message == locked) {
      EXPECT_FALSE(fs::Exists(calls));
    }
  }
}

// A TIFF may be a scanner's many pages, read on as many engines as a PDF's:
// it takes a PDF's share of the helpers' memory, whatever it is named, so the
// batch stays within it; a picture takes what reading it takes by the size
// its header says, a PDF's share when it says none; the bytes the helper
// keeps of an image or a TIFF count besides.
TEST_F(Front, HelperShareFollowsTheContent) {
  const std::string tiff("II*\0\x08\0\0\0", 8);
  const auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto png = [&be32](uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + be32(w) + be32(h) + std::string("\x08\x02\0\0\0", 5);
  };
  // A JPEG whose frame header (4000 x 3000) comes after an APP1 segment of
  // 30,000 bytes, as a phone's photo's does.
  const std::string exif = std::string("\xff\xd8\xff\xe1\x75\x30", 6) + std::string(29998, 'x');
  const std::string photo = exif + std::string("\xff\xc0\x00\x11\x08\x0b\xb8\x0f\xa0\x03", 10);
  const struct {
    std::string head;
    uint64_t bytes;
    size_t want;
  } cases[] = {
      {"%PDF-1.7\n", 200 << 20, kHelperPDFMiB},
      {std::string(600, ' ') + "%PDF-1.4", 1, kHelperPDFMiB},
      {tiff, 174 << 20, kHelperPDFMiB + 174},
      {std::string("MM\0*\0\0\0\x08", 8), 1, kHelperPDFMiB + 1},
      {std::string("II+\0\x08\0\0\0", 8), (3 << 20) + 1, kHelperPDFMiB + 4},
      {png(1000, 1000), 5 << 20, kHelperImageMiB + 12 + 5},  // 12 bytes a pixel
      {png(20000, 20000), 0, kHelperPDFMiB},
      {photo, 3 << 20, kHelperImageMiB + 138 + 3},
      {photo.substr(0, 30010), 0, kHelperPDFMiB},  // the frame header cut short
      {exif, 0, kHelperPDFMiB},
      {"\x89PNG\r\n\x1a\n", 5 << 20, kHelperPDFMiB + 5},
      {"\xff\xd8\xff\xe0", 0, kHelperPDFMiB},
      // A JPEG whose comment holds "%PDF-" is read as a picture.
      {std::string("\xff\xd8\xff\xfe\0\x0b%PDF-1.4\n", 15) + photo.substr(2), 3 << 20, kHelperImageMiB + 138 + 3},
  };
  for (const auto& c : cases) EXPECT_EQ(helperShareMiB(c.head, c.bytes), c.want) << c.head.substr(0, 8);
  EXPECT_EQ(helperShareOf(File("photo.jpg", photo + std::string(1 << 20, 'y'))), kHelperImageMiB + 138 + 2);

  // A 20-page scan named as a picture, and a picture named as a scan.
  EXPECT_EQ(helperShareOf(File("scan.png", tiff + std::string((2 << 20) - 8, '\0'))), kHelperPDFMiB + 2);
  EXPECT_EQ(helperShareOf(File("photo.tif", "\x89PNG\r\n\x1a\n")), kHelperPDFMiB + 1);
  EXPECT_EQ(helperShareOf(dir_.Sub("missing.png")), kHelperImageMiB);

  // Every language past the first takes its data in each engine the helper
  // runs: one for a picture, two for a file of pages. A tag given twice is
  // one language.
  const std::vector<std::string> five = {"en-US", "de-DE", "fr-FR", "pl-PL", "es-ES", "DE-de"};
  EXPECT_EQ(helperLanguages(five), 5u);
  EXPECT_EQ(helperLanguages({}), 1u);
  EXPECT_EQ(helperShareMiB(png(1275, 1650), 1 << 20, 5), kHelperImageMiB + 25 + 4 * kHelperLanguageMiB + 1);
  EXPECT_EQ(helperShareMiB(png(20000, 20000), 0, 3), kHelperPDFMiB + 2 * kHelperLanguageMiB);
  EXPECT_EQ(helperShareMiB("%PDF-1.7\n", 1, 5), kHelperPDFMiB + kHelperEngines * 4 * kHelperLanguageMiB);
  EXPECT_EQ(helperShareMiB(tiff, 1 << 20, 2), kHelperPDFMiB + kHelperEngines * kHelperLanguageMiB + 1);
  EXPECT_EQ(helperShareOf(File("letter.png", png(1275, 1650)), five),
            helperShareMiB(png(1275, 1650), png(1275, 1650).size(), 5));
}

TEST_F(Front, FilesWithoutATierFailWithNoText) {
  Extractor x = Make(true);
  for (const char* name : {"archive.tar.gz", "photo.heic", "README"}) {
    auto r = x.Extract(ctx_, File(name, "data"));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().Message(), "no text extracted") << name;
  }
}

TEST_F(Front, ExtensionTiersNeverFallBackToOCR) {
  // The helper would succeed; the extension tiers' own answers stand.
  Extractor x = Make(true, PrintingHelper(kHelperReply));
  auto docx = x.Extract(ctx_, File("report.docx", "PK"));
  ASSERT_FALSE(docx);
  EXPECT_TRUE(docx.error().Is(ErrNotOfficeArchive)) << docx.error().Message();
  EXPECT_TRUE(docx.error().Message().starts_with("office: report.docx: ")) << docx.error().Message();
  auto xls = x.Extract(ctx_, File("book.XLS", "x"));
  ASSERT_FALSE(xls);
  EXPECT_TRUE(xls.error().Is(ErrNotCompoundFile)) << xls.error().Message();
  EXPECT_TRUE(xls.error().Message().starts_with("legacyoffice: book.XLS: ")) << xls.error().Message();
  auto doc = x.Extract(ctx_, File("letter.doc", "x"));
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().Is(ErrNotCompoundFile)) << doc.error().Message();
  EXPECT_TRUE(doc.error().Message().starts_with("textutil: letter.doc: ")) << doc.error().Message();
  auto txt = x.Extract(ctx_, File("bin.txt", std::string("a\0b", 3)));
  ASSERT_FALSE(txt);
  EXPECT_TRUE(txt.error().Is(ErrNoText));
}

TEST_F(Front, DescribeRows) {
  auto json = [](const std::vector<Status>& rows) {
    json::Writer w;
    w.BeginArray();
    for (const auto& s : rows) s.WriteJSON(w);
    w.EndArray();
    return w.Take();
  };
  const std::string helper = dir_.Sub("helper/tavro-nativa");
  EXPECT_EQ(
      json(Make(true, "#!/bin/sh\n").Describe()),
      R"J([{"name":"plaintext","available":true,"detail":"built in; reads .txt, .md, .markdown, .text with no external tool"},)J"
      R"J({"name":"office","available":true,"detail":"built in; reads .docx, .xlsx, .pptx with no external tool (.doc, .xls, .ppt are handled by the textutil and legacyoffice tiers)"},)J"
      R"J({"name":"textutil","available":true,"detail":"built in; reads .doc (Word 97-2003, from its compound file), .rtf and .rtfd (Rich Text), .odt (OpenDocument, a ZIP of XML) and .wordml (Word 2003 XML) with no external tool"},)J"
      R"J({"name":"legacyoffice","available":true,"detail":"built in; reads .xls, .ppt (OLE2 compound files) with no external tool"},)J"
      R"J({"name":"pdftotext","available":true,"detail":")J" + dir_.Sub("poppler/pdftotext") + R"J("},)J"
      R"J({"name":"vision","available":true,"detail":")J" + helper + R"J( (langs en-US)"},)J"
      R"J({"name":"ollama","available":false,"detail":"not enabled: ocr.ollama.enabled is false, which is also the default; set it to auto or true to send documents to a local vision model"}])J");

  std::vector<Status> bare = Make(false).Describe();
  ASSERT_EQ(bare.size(), 7u);
  EXPECT_EQ(bare[4].JSON(),
            R"J({"name":"pdftotext","available":false,"detail":"pdftotext not found (install poppler: apt-get install poppler-utils)"})J");
  EXPECT_EQ(bare[5].JSON(),
            R"J({"name":"vision","available":false,"detail":"tavro-nativa not found (it is installed beside tavro; set $TAVRO_NATIVA for a local build)"})J");
  EXPECT_EQ((Status{"x", true, ""}).JSON(), R"({"name":"x","available":true})");
}

TEST(NewExtractor, TakesTheConfiguration) {
  config::Config cfg;
  cfg.OCR.VisionLanguages = {"en-US", "de-DE"};
  cfg.OCR.Ollama = {"true", "llava", "http://127.0.0.1:11434"};
  Extractor x = NewExtractor(cfg);
  EXPECT_EQ(x.Vision.Languages, cfg.OCR.VisionLanguages);
  EXPECT_EQ(x.Ollama.Model, "llava");
  EXPECT_EQ(x.Ollama.Endpoint, "http://127.0.0.1:11434");
  EXPECT_EQ(x.Ollama.Enabled, "true");
  const TextExtractor& asInterface = x;
  (void)asInterface;
}

}  // namespace
}  // namespace tavro::ocr
