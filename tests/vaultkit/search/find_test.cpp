#include <atomic>

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace tavro::search {
namespace {

using testing::RelPaths;
using testing::Vault;
using Strings = std::vector<std::string>;

// A vault whose facts live in names, sidecars and tags, in equal measure.
class FindTest : public ::testing::Test {
 protected:
  explicit FindTest(const std::string& yaml = "") : v(yaml) {
    v.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf");
    v.Tags("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf", {"active", "jonah"});
    v.File("Financial/_Shared/FY 2026/Bank-Statement_Nina-Vesk_Acme-Corp_2026_march.pdf");
    v.Tags("Financial/_Shared/FY 2026/Bank-Statement_Nina-Vesk_Acme-Corp_2026_march.pdf",
           {"tax-return", "Home-Office"});
    v.File("Inbox/scan001.pdf");
    v.Sidecar("Inbox/scan001.pdf", {.DocType = "Bank Statement",
                                    .Owners = {"Nina Vesk"},
                                    .Identifier = "Globex",
                                    .Year = 2025,
                                    .Fields = {{"amount", "1,234.00"}},
                                    .Text = "Statement from ACME savings"});
    v.File("Inbox/notes.txt");
    v.Tags("Inbox/notes.txt", {"acme-corp", "tax"});
  }

  Strings Run(const Query& q) {
    auto r = v.NewSearcher().Find(Context(), q);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r ? RelPaths(*r) : Strings{};
  }

  Vault v;
  const std::string pass = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf";
  const std::string bank = "Financial/_Shared/FY 2026/Bank-Statement_Nina-Vesk_Acme-Corp_2026_march.pdf";
  const std::string scan = "Inbox/scan001.pdf";
  const std::string notes = "Inbox/notes.txt";
};

TEST_F(FindTest, Filters) {
  struct Case {
    const char* what;
    Query q;
    Strings want;
  };
  const std::vector<Case> cases = {
      {"empty query", {}, {bank, pass, notes, scan}},
      {"blank text", {.Text = "   "}, {bank, pass, notes, scan}},
      {"tag ignores case", {.Tags = {"TAX"}}, {notes}},
      {"tags are not slugged", {.Tags = {"tax return"}}, {}},
      {"all tags required", {.Tags = {"tax-return", "home-office"}}, {bank}},
      {"active", {.Active = true}, {pass}},
      {"area is slugged", {.Area = "Home Office"}, {bank}},
      {"doctype from name or sidecar", {.DocType = "Bank Statement"}, {bank, scan}},
      {"person by tag: owners, sidecar owners, tags, folder", {.Person = "jonah"}, {pass}},
      {"person by name", {.Person = "nina vesk"}, {bank, scan}},
      {"unknown person by folder word", {.Person = "inbox"}, {notes, scan}},
      {"company by tag or identifier", {.Company = "ACME Corp"}, {bank, notes}},
      {"company from sidecar identifier", {.Company = "globex"}, {scan}},
      {"company that slugs to nothing", {.Company = "!!"}, {}},
      {"text in sidecar text", {.Text = "acme"}, {bank, notes, scan}},
      {"text in a field value", {.Text = "1,234"}, {scan}},
      {"text as substring of a name", {.Text = "X12345"}, {pass}},
      {"period: documents without a year never match", {.Period = "2026"}, {bank}},
      {"period overlapping a sidecar year", {.Period = "2025-06"}, {scan}},
      {"filters combine", {.Text = "statement", .Person = "Nina Vesk", .Period = "FY2026"}, {bank}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.q), c.want) << c.what;
}

TEST_F(FindTest, MalformedPeriodFailsBeforeScanning) {
  auto s = v.NewSearcher();
  std::atomic<int> reads = 0;
  s.ReadTags = [&](const std::string&) -> Result<Strings> {
    ++reads;
    return Strings{};
  };
  auto r = s.Find(Context(), {.Period = "someday"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "unrecognised period \"someday\"");
  EXPECT_EQ(reads, 0);
}

TEST_F(FindTest, CancellationIsReturned) {
  Context ctx;
  ctx.Cancel();
  auto r = v.NewSearcher().Find(ctx, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(ErrCanceled));
}

// A finder that answers with whatever it is told to, or fails.
class FakeFinder final : public Finder {
 public:
  std::vector<std::string> paths;
  bool answered = true;
  bool fail = false;
  mutable int calls = 0;
  bool Available() const override { return true; }
  Result<Narrowed> Narrow(const Context&, const std::string&, const Query&) const override {
    ++calls;
    if (fail) return Failf("mdfind exploded");
    return Narrowed{paths, answered};
  }
};

TEST_F(FindTest, SpotlightNeverChangesTheResult) {
  const Query q{.Text = "acme"};
  const Strings want = {bank, notes, scan};
  auto stale = std::make_shared<FakeFinder>();
  stale->paths = {v.Abs(scan), v.Abs(scan), v.Abs(notes), "/elsewhere/x.pdf", "relative/y.pdf"};
  auto failing = std::make_shared<FakeFinder>();
  failing->fail = true;
  auto silent = std::make_shared<FakeFinder>();
  silent->answered = false;
  for (const auto& f : {stale, failing, silent}) {
    auto s = v.NewSearcher();
    s.Spotlight = f;
    auto r = s.Find(Context(), q);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(RelPaths(*r), want);
    EXPECT_EQ(f->calls, 1);
    // The prefetched sidecar is attached as if read during the walk.
    for (const auto& d : *r) {
      if (d.RelPath == scan) {
        EXPECT_TRUE(d.HasSidecar);
        EXPECT_EQ(d.Meta->Identifier, "Globex");
      }
    }
  }
  // Filters Spotlight cannot express never ask it.
  auto s = v.NewSearcher();
  s.Spotlight = stale;
  EXPECT_EQ(RelPaths(*s.Find(Context(), {.Person = "jonah"})), Strings{pass});
  EXPECT_EQ(stale->calls, 1);
}

class AprilFindTest : public FindTest {
 protected:
  AprilFindTest() : FindTest("fiscal_year:\n  start_month: 4\n") {}
};

// April fiscal years: FY 2025 runs 2025-04..2026-03 and FY 2026 from
// 2026-04, so the calendar year 2026 touches both.
TEST_F(AprilFindTest, CalendarYearOverlapsTwoFiscalYears) {
  EXPECT_EQ(Run({.Period = "2026"}), (Strings{bank, scan}));
  EXPECT_EQ(Run({.Period = "2026-05"}), Strings{bank});
  EXPECT_EQ(Run({.Period = "2025-05"}), Strings{scan});
}

}  // namespace
}  // namespace tavro::search
