/*
 * Tests the demo vault from its smallest parts up to whole runs: escaping text for a PDF, laying
 * out the PDF, deriving tags from the built-in records, then writing everything into a temporary
 * folder. In the whole runs a vault.yaml is generated and loaded, and writeDemoVault fills a
 * DemoResult with a count, paths and warnings. The tests compare that result with what is on disk:
 * documents, sidecars, tags and the audit log. Later cases disturb the folder, the tag store or
 * the context first, to show what is skipped and what is left alone.
 */
#include "cli/demo.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "cli/init.hpp"
#include "support/support.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::cli {
namespace {

using Strings = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Output is one byte per character: U+00E9 becomes the byte E9, and U+00FF becomes FF. Parentheses
// and backslashes gain a backslash because they delimit or escape PDF strings. Tab, newline and
// carriage return turn into spaces, the other control bytes in the table are dropped, both dashes
// become a hyphen, and the euro sign becomes a question mark.
TEST(EscapePDFText, Table) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"(a)\\b", "\\(a\\)\\\\b"},
      {"a\tb\nc\rd", "a b c d"},
      {std::string("x\x01y\x1f", 4), "xy"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE2\x82\xAC 5", "? 5"},
      {"A \xE2\x80\x94 B \xE2\x80\x93 C", "A - B - C"},
      {"\x7F\xC3\xBF", "\x7F\xFF"},
      {"bad \xFF byte", "bad ? byte"},  // an invalid byte is U+FFFD
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escapePDFText(c.in), c.want) << c.in;
}

// The cross-reference table must point at each object's number, and
// startxref at the table: readers seek by these offsets.
TEST(RenderPDF, OffsetsAndLayout) {
  const std::string pdf = renderPDF("Tax-Return \xE2\x80\x94 Revenue (Service)", {"one", "", "two \\ three"});
  // The four high bytes in the second line are the usual PDF hint that the file holds binary data.
  ASSERT_TRUE(pdf.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
  ASSERT_TRUE(pdf.ends_with("\n%%EOF\n"));

  std::string startxref;
  ASSERT_TRUE(RE2::PartialMatch(pdf, R"(startxref\n(\d+)\n%%EOF\n$)", &startxref));
  const size_t xref = std::stoul(startxref);
  // "0 6" announces six entries starting at object 0: the five real objects and the reserved entry
  // 0.
  ASSERT_EQ(pdf.substr(xref, 12), "xref\n0 6\n000");
  size_t entry = xref + std::string("xref\n0 6\n").size();
  // Every entry is exactly 20 bytes: ten digits, a space, five digits, a space, a letter, and a
  // two-byte line end. That fixed width is what lets the loop below jump to an entry, so object 3
  // is found at entry + 60.
  EXPECT_EQ(pdf.substr(entry, 20), "0000000000 65535 f \n");
  for (int obj = 1; obj <= 5; ++obj) {
    const std::string line = pdf.substr(entry + 20 * obj, 20);
    ASSERT_TRUE(line.ends_with(" 00000 n \n")) << line;
    const size_t off = std::stoul(line.substr(0, 10));
    // The added 6 is the length of " 0 obj", so for object 1 the seven bytes "1 0 obj" must start
    // at the recorded offset.
    EXPECT_EQ(pdf.substr(off, std::to_string(obj).size() + 6), std::to_string(obj) + " 0 obj") << obj;
  }
  EXPECT_NE(pdf.find("trailer\n<< /Size 6 /Root 1 0 R >>\n"), std::string::npos);

  // The empty body line still produces "() Tj" and a T*, which keeps its blank row on the page.
  const std::string content =
      "BT\n/F1 14 Tf\n64 708 Td\n20 TL\n(Tax-Return - Revenue \\(Service\\)) Tj\nT*\n/F1 11 Tf\n14 TL\nT*\n"
      "(one) Tj\nT*\n() Tj\nT*\n(two \\\\ three) Tj\nT*\nET\n";
  // Length counts the content alone, not the extra newline placed before endstream; a reader uses
  // it to find the end of the stream.
  EXPECT_NE(pdf.find(fmt::format("4 0 obj\n<< /Length {} >>\nstream\n{}\nendstream\nendobj\n", content.size(),
                                 content)),
            std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 612 792]"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /Helvetica /Encoding /WinAnsiEncoding"), std::string::npos);
}

// Returns a reference into the record table, so demoRecords() must refer to storage that outlives
// this call. A miss marks the test as failed but still returns the first record, because the
// caller needs something valid to refer to.
const demoRecord& record(std::string_view doctype, int64_t year) {
  for (const auto& r : demoRecords())
    if (r.DocType == doctype && r.Year == year) return r;
  ADD_FAILURE() << "no demo record " << doctype;
  return demoRecords().front();
}

TEST(DemoData, VocabulariesAndTags) {
  ASSERT_EQ(demoRecords().size(), 18u);
  EXPECT_EQ(collectDemoTags(demoCompanyTags),
            (Strings{"acme-corp", "city-power", "corvid-airways", "globex", "grand-hotel", "initech",
                     "northwind-bank", "northwind-insurance"}));
  EXPECT_EQ(collectDemoTags(demoAreaTags), (Strings{"tax", "warranty"}));
  // The argument is the month in which the fiscal year starts. January gives plain years such as
  // fy2014, and April gives split ones such as fy14-15. Month 13 gives the same list as January.
  EXPECT_EQ(demoFiscalYearTags(1),
            (Strings{"fy2014", "fy2021", "fy2022", "fy2023", "fy2024", "fy2025", "fy2026"}));
  const Strings split = {"fy14-15", "fy21-22", "fy22-23", "fy23-24", "fy24-25", "fy25-26", "fy26-27"};
  EXPECT_EQ(demoFiscalYearTags(4), split);
  EXPECT_EQ(demoFiscalYearTags(13), demoFiscalYearTags(1));

  // Tags come back sorted, whatever they derive from: status, company or area, fiscal year and
  // owners. The fiscal year's form follows the layout string, so {yyyy1} gives fy2026 while
  // {yy1}-{yy2} gives fy26-27.
  EXPECT_EQ(demoTags(1, "FY {yyyy1}", record("boarding-pass", 2026)),
            (Strings{"active", "corvid-airways", "fy2026", "nina-vesk"}));
  EXPECT_EQ(demoTags(7, "FY {yy1}-{yy2}", record("hotel-booking", 2026)),
            (Strings{"active", "fy26-27", "grand-hotel", "jonah-vesk", "nina-vesk"}));
  EXPECT_EQ(demoTags(1, "FY {yyyy1}", record("tax-return", 2025)),
            (Strings{"active", "confidential", "fy2025", "jonah-vesk", "tax"}));

  const demoRecord& tax = record("tax-return", 2025);
  EXPECT_EQ(demoTitle(tax), "Tax-Return \xE2\x80\x94 Revenue Service");
  const std::string pdf = renderPDF(demoTitle(tax), tax.Body);
  // The title holds an em dash, which the PDF can only show as the hyphen that escapePDFText puts
  // in its place.
  EXPECT_NE(pdf.find("(Tax-Return - Revenue Service) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(INCOME TAX RETURN - SELF ASSESSMENT) Tj"), std::string::npos);
}

// A tag backend that fails every call with one errno.
class FailingBackend final : public tags::Backend {
 public:
  // The errno decides how the failure is reported: EIO gives a warning for each document, while a
  // store without attribute support gives a single one.
  explicit FailingBackend(int err) : err_(err) {}
  Result<std::string> Get(const std::string& p, const char*) const override {
    return Fail(Error::FromErrno(err_, "getxattr", p));
  }
  Status Set(const std::string& p, const char*, std::string_view) const override {
    return Fail(Error::FromErrno(err_, "setxattr", p));
  }
  Status Remove(const std::string& p, const char*) const override {
    return Fail(Error::FromErrno(err_, "removexattr", p));
  }

 private:
  int err_;
};

class WriteDemoVault : public ::testing::Test {
 protected:
  // A new demo vault.yaml as init writes it, loaded.
  config::Config NewVault(int64_t startMonth = 1) {
    const std::string file = dir_.Sub("vault.yaml");
    test::WriteFile(file, vaultYAML("", startMonth, true, demoVocabulary(startMonth)));
    auto cfg = config::LoadFile(file);
    // ASSERT macros return void and cannot be used in a helper that returns a value, so a failed
    // load is recorded here and an empty Config is returned.
    EXPECT_TRUE(cfg) << cfg.error().Message();
    return cfg ? *cfg : config::Config{};
  }
  Strings PDFs() const {
    Strings out;
    for (const auto& e : stdfs::recursive_directory_iterator(dir_.Path()))
      if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    // Directory iteration has no fixed order, so the list is sorted before tests compare it.
    std::sort(out.begin(), out.end());
    return out;
  }
  test::TempDir dir_;
};

TEST_F(WriteDemoVault, WritesEighteenDocumentsWithSidecarsTagsAndOneAuditLine) {
  const config::Config cfg = NewVault();
  DemoResult res;
  ASSERT_TRUE(writeDemoVault(Context(), cfg, res));
  EXPECT_EQ(res.Documents, 18);
  EXPECT_EQ(res.Warnings, Strings{});
  ASSERT_EQ(res.Paths.size(), 18u);
  // A copy is sorted because res.Paths has to stay in record order: the loop below pairs Paths[i]
  // with demoRecords()[i], which works only when no document was skipped.
  Strings sorted = res.Paths;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(PDFs(), sorted);

  for (size_t i = 0; i < res.Paths.size(); ++i) {
    const std::string& p = res.Paths[i];
    const demoRecord& r = demoRecords()[i];
    EXPECT_EQ(test::ReadFile(p), renderPDF(demoTitle(r), r.Body));
    EXPECT_EQ(::access(p.c_str(), F_OK), 0);
    // The permissions must be exactly 0644: the owner reads and writes, everyone else reads.
    EXPECT_EQ(stdfs::status(p).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read |
                  stdfs::perms::others_read);
    auto meta = sidecar::Read(p);
    // Two checks are needed: the read itself can fail, or succeed without finding a sidecar.
    ASSERT_TRUE(meta && *meta) << p;
    EXPECT_EQ((*meta)->Classifier, "demo");
    EXPECT_EQ((*meta)->OCREngine, "demo");
    EXPECT_EQ((*meta)->Confidence, 1);
    EXPECT_EQ((*meta)->DocType, r.DocType);
    EXPECT_EQ((*meta)->Owners, r.Owners);
    EXPECT_EQ((*meta)->Text, demoText(r));
    EXPECT_EQ((*meta)->SourceSHA.size(), 64u);
    auto t = tags::Read(p);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, demoTags(1, "FY {yyyy1}", r)) << p;
  }

  const std::string boarding = dir_.Sub("Travel/Nina-Vesk");
  // Without this flag the loop would pass even if no path lay under the folder.
  bool found = false;
  for (const auto& p : res.Paths) {
    if (!p.starts_with(boarding)) continue;
    found = true;
    EXPECT_EQ(*tags::Read(p), (Strings{"active", "corvid-airways", "fy2026", "nina-vesk"}));
  }
  EXPECT_TRUE(found);

  // The vault's own doctype extracts its field from the demo text.
  auto warranty = sidecar::Read(res.Paths[17]);
  ASSERT_TRUE(warranty && *warranty);
  EXPECT_EQ((*warranty)->Fields.at("purchase_date"), "02/12/2024");

  auto entries = audit::Open(cfg.AuditLogPath()).Tail(0);
  ASSERT_TRUE(entries);
  // The whole run is logged as one entry listing all the paths, not as one entry per document.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].Op, "init-demo");
  EXPECT_EQ((*entries)[0].Paths, res.Paths);
  EXPECT_EQ((*entries)[0].Detail, (std::map<std::string, std::string>{{"documents", "18"}}));
}

TEST_F(WriteDemoVault, WithoutExtendedAttributesWarnsOnce) {
  const config::Config cfg = NewVault();
  DemoResult res;
  // The injected store makes each tag write fail as unsupported. The documents are still written,
  // and the 18 identical failures are folded into one warning.
  ASSERT_TRUE(writeDemoVault(Context(), cfg, res, DemoEnv{tags::Store(tags::UnsupportedBackend())}));
  EXPECT_EQ(res.Documents, 18);
  EXPECT_EQ(res.Warnings,
            Strings{"this filesystem does not support extended attributes; the demo vault has no Finder tags"});
  for (const auto& p : res.Paths) EXPECT_EQ(*tags::Read(p), Strings{}) << p;
}

TEST_F(WriteDemoVault, OtherTagFailuresWarnPerDocument) {
  const config::Config cfg = NewVault();
  DemoResult res;
  ASSERT_TRUE(writeDemoVault(Context(), cfg, res, DemoEnv{tags::Store(std::make_shared<FailingBackend>(EIO))}));
  EXPECT_EQ(res.Documents, 18);
  ASSERT_EQ(res.Warnings.size(), 18u);
  EXPECT_TRUE(res.Warnings[0].starts_with(path::Base(res.Paths[0]) + ": tags not applied: ")) << res.Warnings[0];
}

// Nothing already in the folder is replaced: not a document, not a sidecar,
// and not the target of a link planted at a demo path.
TEST_F(WriteDemoVault, KeepsExistingFiles) {
  const config::Config cfg = NewVault();
  DemoResult first;
  ASSERT_TRUE(writeDemoVault(Context(), cfg, first));
  ASSERT_EQ(first.Documents, 18);

  test::TempDir other;
  const std::string mine = other.Sub("mine.txt");
  test::WriteFile(mine, "mine");
  const std::string doc0 = first.Paths[0], doc1 = first.Paths[1], doc2 = first.Paths[2];
  // Three kinds of conflict are set up: doc0 exists without its sidecar, doc1 has a sidecar but no
  // document, and doc2 is a link to a file outside the vault with no sidecar.
  test::WriteFile(doc0, "user's own bytes");
  ASSERT_EQ(::unlink(sidecar::Path(doc0).c_str()), 0);
  ASSERT_EQ(::unlink(doc1.c_str()), 0);  // the sidecar of doc1 stays
  const std::string side1 = test::ReadFile(sidecar::Path(doc1));
  ASSERT_EQ(::unlink(doc2.c_str()), 0);
  ASSERT_EQ(::unlink(sidecar::Path(doc2).c_str()), 0);
  ASSERT_EQ(::symlink(mine.c_str(), doc2.c_str()), 0);
  // Clearing the remaining 15 documents and their sidecars leaves the three conflicts as the only
  // reason to skip, so the second run must write 18 - 3 = 15.
  for (size_t i = 3; i < first.Paths.size(); ++i) {
    ASSERT_EQ(::unlink(first.Paths[i].c_str()), 0);
    ASSERT_EQ(::unlink(sidecar::Path(first.Paths[i]).c_str()), 0);
  }

  DemoResult again;
  ASSERT_TRUE(writeDemoVault(Context(), cfg, again));
  EXPECT_EQ(again.Documents, 15);
  EXPECT_EQ(again.Warnings,
            (Strings{doc0 + " already exists; kept it and skipped that demo document",
                     sidecar::Path(doc1) + " already exists; kept it and skipped that demo document",
                     doc2 + " already exists; kept it and skipped that demo document"}));
  EXPECT_EQ(test::ReadFile(doc0), "user's own bytes");
  // A document and its sidecar are written together or not at all. A new sidecar here would
  // describe the demo text rather than the user's bytes, and a new doc1 would be paired with an
  // old sidecar.
  EXPECT_FALSE(fs::Exists(sidecar::Path(doc0)));
  EXPECT_FALSE(fs::Exists(doc1));
  EXPECT_EQ(test::ReadFile(sidecar::Path(doc1)), side1);
  EXPECT_EQ(test::ReadFile(mine), "mine");
  EXPECT_FALSE(fs::Exists(sidecar::Path(doc2)));
  auto entries = audit::Open(cfg.AuditLogPath()).Tail(0);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].Detail.at("documents"), "15");
}

// A --force run over a folder whose category folder leads out of it writes
// nothing there.
TEST_F(WriteDemoVault, WritesNothingThroughALinkOutOfTheRoot) {
  const config::Config cfg = NewVault();
  test::TempDir outside;
  std::string linked;
  // Picks a category folder that sits directly under the root, so the link can be made without
  // creating parent folders first. If several qualify, the last one visited is used.
  for (const auto& [key, cat] : cfg.Structure) {
    if (cat.Path.find('/') == std::string::npos) linked = cat.Path;
  }
  ASSERT_FALSE(linked.empty());
  ASSERT_EQ(::symlink(outside.Path().c_str(), dir_.Sub(linked).c_str()), 0);
  DemoResult res;
  ASSERT_TRUE(writeDemoVault(Context(), cfg, res));
  // Records filed under the linked folder are skipped and the others are still written, so the
  // count lies strictly between 0 and 18, with one warning for each skipped document.
  EXPECT_GT(res.Documents, 0);
  EXPECT_LT(res.Documents, 18);
  EXPECT_EQ(res.Warnings.size(), 18u - static_cast<size_t>(res.Documents));
  for (const auto& w : res.Warnings) {
    EXPECT_TRUE(w.find("is outside the vault (" + dir_.Sub(linked) + ": a link on the way); skipped that demo "
                       "document") != std::string::npos)
        << w;
  }
  EXPECT_TRUE(stdfs::is_empty(outside.Path()));
}

TEST_F(WriteDemoVault, CanceledContextWritesNothing) {
  const config::Config cfg = NewVault();
  Context ctx;
  // The context is cancelled before the call, so the run must stop before its first document, and
  // no audit log may appear for a run that did nothing.
  ctx.Cancel();
  DemoResult res;
  auto s = writeDemoVault(ctx, cfg, res);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Is(ErrCanceled));
  EXPECT_EQ(res.Documents, 0);
  EXPECT_EQ(PDFs(), Strings{});
  EXPECT_FALSE(fs::Exists(cfg.AuditLogPath()));
}

TEST_F(WriteDemoVault, DoctypeMissingFromCatalogIsSkipped) {
  // A plain vault.yaml has no warranty-card entry.
  const std::string file = dir_.Sub("vault.yaml");
  test::WriteFile(file, vaultYAML("", 4, false));
  auto cfg = config::LoadFile(file);
  ASSERT_TRUE(cfg);
  DemoResult res;
  ASSERT_TRUE(writeDemoVault(Context(), *cfg, res));
  // A missing doctype costs just its own record: 18 - 1 = 17 documents are written and the run
  // still succeeds.
  EXPECT_EQ(res.Documents, 17);
  EXPECT_EQ(res.Warnings, Strings{"demo doctype \"warranty-card\" is not in the catalog; skipped"});
  // Split fiscal years reach the folder layout.
  EXPECT_TRUE(fs::Exists(dir_.Sub("Financial/Jonah-Vesk/FY 26-27"))) << "layout";
}

}  // namespace
}  // namespace tavro::cli
