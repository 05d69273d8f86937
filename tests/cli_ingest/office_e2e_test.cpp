// Office documents through `tavro ingest`: built here byte by byte, and saved
// by LibreOffice (committed files).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/support.hpp"
#include "vaultkit/ocr/office_fixture.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using namespace ocr::testing;

const std::vector<std::string> kInvoiceLines = {"TAX INVOICE", "Invoice No: INV-42", "Invoice Number: INV-42",
                                           "Date: 2024-03-15", "Bill to: Jonah Vesk"};

// GoogleTest builds a new fixture object for each test, so the vault, the inbox `in` and the run's
// `world` folder all hang off that test's own dir_. A file a test writes to the inbox is therefore
// proposed only in that test.
class OfficeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected results rest on this configuration: the rules engine decides the doctype, and
    // the one listed person supplies the Jonah-Vesk part of the destinations checked below.
    test::WriteFile(Vault() + "/vault.yaml", "version: 1\nvault_root: " + Vault() +
                                                 "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n"
                                                 "classify:\n  engine: rules\n");
  }
  std::string Vault() const { return dir_.Sub("vault"); }
  std::string In(const std::string& name) const { return dir_.Sub("in/" + name); }

  // The proposals and guidance of a propose-only run over the inbox, by file name.
  json Propose() const {
    test::RunOptions o;
    o.root = dir_.Sub("world");
    test::RunResult r = test::RunTavro({"--vault", Vault(), "ingest", dir_.Sub("in"), "--propose-only", "--json"}, o);
    // An ASSERT needs a function returning void, so a failed run is only recorded here and the
    // parsing below still goes ahead.
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    json j = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    json out = json::object();
    // The key is what follows the inbox prefix, so <dir>/in/invoice.docx is stored under
    // invoice.docx. A source shorter than that prefix would make substr throw.
    for (const json& p : j["proposals"]) out[p["source"].get<std::string>().substr(dir_.Sub("in/").size())] = p;
    // A run with no guidance may leave the key out, and the default empty array covers that. This
    // loop has to follow the one above, which assigns whole entries and would overwrite guidance
    // already attached. A file with guidance but no proposal still gets an entry, holding the
    // guidance alone.
    for (const json& g : j.value("guidance", json::array())) {
      out[g["source"].get<std::string>().substr(dir_.Sub("in/").size())]["guidance"] = g;
    }
    return out;
  }

  test::TempDir dir_;
};

// One run takes five files: two real containers holding the same invoice lines, and three plain
// texts under office extensions. The first two must be classified without guidance, the others
// must be explained.
TEST_F(OfficeE2E, DocumentsBuiltByHandIngestWithTheirText) {
  test::WriteFile(In("invoice.docx"), Docx(DocumentXML(Paragraphs(kInvoiceLines))));
  std::string sst, cells;
  std::string strings;
  for (size_t i = 0; i < kInvoiceLines.size(); ++i) {
    strings += SSTString(kInvoiceLines[i]);
    // Line i becomes the cell in row i, column 0, and points at entry i of the shared strings.
    // Both strings are therefore built in the same loop: for i = 1 the cell refers to "Invoice No:
    // INV-42".
    cells += LabelSST(static_cast<uint16_t>(i), 0, static_cast<uint32_t>(i));
  }
  test::WriteFile(In("invoice.xls"), Xls(BoundSheet("Invoice") + SST(kInvoiceLines.size(), {strings}) + cells));
  test::WriteFile(In("report.xls"), "name,amount\nrent,900\n");
  test::WriteFile(In("letter.docx"), "Dear Jonah,\n");
  // Not the letter's bytes, which would make it the letter's copy.
  test::WriteFile(In("memo.odt"), "Dear Nina,\n");

  json p = Propose();
  for (const char* name : {"invoice.docx", "invoice.xls"}) {
    EXPECT_EQ(p[name]["doctype"], "invoice") << name << p[name].dump();
    EXPECT_FALSE(p[name].contains("guidance")) << name;
  }
  // Both files carry the same text and get the same doctype, so only the engine name shows which
  // reader handled each container.
  EXPECT_EQ(p["invoice.docx"]["ocr_engine"], "office");
  EXPECT_EQ(p["invoice.xls"]["ocr_engine"], "legacyoffice");

  // Files whose bytes are not what their names say get the wrong-container cause.
  EXPECT_EQ(p["report.xls"]["guidance"]["cause"],
            "this .xls is not an OLE2 compound file (which is what a .xls or .ppt is) inside, whatever its name says, so "
            "there was nothing to extract; the tier that reads .xls ran and found some other format's bytes -- give the "
            "file the extension it actually is, or re-save it from the app that made it");
  EXPECT_EQ(p["letter.docx"]["guidance"]["cause"],
            "this .docx is not a ZIP of XML parts (which is what a .docx, .xlsx or .pptx is) inside, whatever its name "
            "says, so there was nothing to extract; the tier that reads .docx ran and found some other format's bytes -- "
            "give the file the extension it actually is, or re-save it from the app that made it");
  EXPECT_EQ(p["memo.odt"]["guidance"]["cause"],
            "this .odt is not a ZIP of XML parts (which is what a .odt is) inside, whatever its name says, so there was "
            "nothing to extract; the tier that reads .odt ran and found some other format's bytes -- give the file the "
            "extension it actually is, or re-save it from the app that made it");
}

// Word-processing files LibreOffice saved (committed fixtures) are read by
// the textutil tier and proposed with their identifier and date.
TEST_F(OfficeE2E, WordProcessingFilesSavedByLibreOffice) {
  const std::string fixtures = test::SourceDir() + "/tests/vaultkit/ocr/testdata/";
  for (const char* ext : {".odt", ".doc", ".rtf", ".wordml"}) {
    // The four copies share the stem "invoice", so their entries in the result differ by extension
    // alone.
    test::WriteFile(In(std::string("invoice") + ext), test::ReadFile(fixtures + "invoice" + ext));
  }
  json p = Propose();
  for (const char* ext : {".odt", ".doc", ".rtf", ".wordml"}) {
    const json& one = p[std::string("invoice") + ext];
    EXPECT_EQ(one["ocr_engine"], "textutil") << ext << one.dump();
    EXPECT_EQ(one["doctype"], "invoice") << ext << one.dump();
    EXPECT_EQ(one["identifier"], "AC-2026-0184") << ext;
    EXPECT_EQ(one["year"], 2026) << ext;
    // The year alone would not prove its source, since a copy written during 2026 has that year in
    // its file time too. The detail pins it to the date in the text.
    EXPECT_EQ(one["why"]["year"]["detail"], "year 2026: from the extracted date field (\"12/03/2026\")") << ext;
    EXPECT_EQ(one["dest"], Vault() + "/Financial/Jonah-Vesk/FY 2026/Invoice_Jonah-Vesk_AC-2026-0184_2026" + ext) << ext;
    EXPECT_FALSE(one.contains("guidance")) << ext;
  }
}

// Workbooks LibreOffice saved with the invoice date as a date cell: the
// document's year is that date's, not the file's.
TEST_F(OfficeE2E, ADateCellGivesTheYear) {
  for (const char* name : {"invoice1900.xlsx", "invoice1904.xls"}) {
    test::WriteFile(In(name), test::ReadFile(test::SourceDir() + "/tests/vaultkit/ocr/testdata/" + name));
  }
  test::RunOptions o;
  o.root = dir_.Sub("world");
  // Propose has no way to pass --set-doctype. Fixing the doctype here leaves the date as the thing
  // under test.
  test::RunResult r = test::RunTavro(
      {"--vault", Vault(), "ingest", dir_.Sub("in"), "--set-doctype", "invoice", "--propose-only", "--json"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const json j = json::parse(r.out);
  // Without this count, an empty list would skip the loop and pass.
  ASSERT_EQ(j["proposals"].size(), 2u);
  for (const json& p : j["proposals"]) {
    // Workbooks count days from a 1900 or a 1904 base, 1462 days apart. Reading a serial with the
    // wrong base would turn 2025-11-15 into 2021-11-14 or 2029-11-16, so the year check would fail
    // as well.
    EXPECT_EQ(p["fields"]["date"], "2025-11-15") << p.dump();
    EXPECT_EQ(p["year"], 2025) << p.dump();
  }
}

// Files LibreOffice saved (made once from testdata/invoice.fodt and .fods).
TEST_F(OfficeE2E, FilesSavedByLibreOffice) {
  // Each extension is paired with the engine expected to read it: the two ZIP-based formats share
  // one, the OLE2 .xls has another.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"docx", "office"}, {"xlsx", "office"}, {"xls", "legacyoffice"}};
  for (const auto& [ext, engine] : files) {
    test::WriteFile(In("invoice." + ext),
                    test::ReadFile(test::SourceDir() + "/tests/cli_ingest/testdata/invoice." + ext));
  }
  json p = Propose();
  for (const auto& [ext, engine] : files) {
    const json& one = p["invoice." + ext];
    EXPECT_EQ(one["ocr_engine"], engine) << ext << one.dump();
    EXPECT_EQ(one["doctype"], "invoice") << ext << one.dump();
  }
}

}  // namespace
}  // namespace tavro
