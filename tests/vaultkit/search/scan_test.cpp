#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::search {
namespace {

using testing::RelPaths;
using testing::Vault;
using Strings = std::vector<std::string>;

Tree MustScan(const Searcher& s) {
  auto t = s.Scan(Context());
  EXPECT_TRUE(t.has_value()) << t.error().Message();
  return t ? std::move(*t) : Tree{};
}

const Document* Find(const Tree& t, std::string_view rel) {
  for (const auto& d : t.Documents) {
    if (d.RelPath == rel) return &d;
  }
  return nullptr;
}

// One vault with every kind of entry the scan must pass over or treat
// specially.
TEST(Scan, SkipRulesPlaceholdersAndOrphans) {
  Vault v;
  for (const char* n : {"INDEX.md", "README.md", "AGENTS.md", "vault.yaml", "vault.log"}) v.File(n);
  v.File("Identity/INDEX.md");
  v.File("Identity/vault.log");
  v.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf", "passport");
  v.File(".git/config");
  v.File("manifests/20260101-000000.csv");
  v.File("Financial/manifests/old.csv");
  v.File("Financial/_To-Delete-After-Verification/copy.pdf");
  v.File("Financial/.hidden.pdf");
  v.File("loose.pdf");
  // Evicted with no local copy, with a sidecar; evicted with a local copy.
  v.File("Financial/.x.pdf.icloud");
  v.Sidecar("Financial/x.pdf", {.DocType = "Bank Statement", .Year = 2025});
  v.File("Financial/..icloud");  // names no document
  v.File("Financial/.both.pdf.icloud");
  v.File("Financial/both.pdf", "12345");
  // A sidecar whose document is gone, and one that does not parse.
  v.File("Financial/.gone.pdf.meta.yaml", "doctype: invoice\n");
  v.File("Financial/bad.pdf");
  v.File("Financial/.bad.pdf.meta.yaml", "doctype: [unclosed\n");

  auto s = v.NewSearcher();
  Tree t = MustScan(s);
  EXPECT_EQ(RelPaths(t.Documents),
            (Strings{"Financial/bad.pdf", "Financial/both.pdf", "Financial/x.pdf",
                     "Identity/INDEX.md", "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf",
                     "Identity/vault.log", "loose.pdf"}));
  EXPECT_EQ(t.OrphanSidecars, Strings{"Financial/.gone.pdf.meta.yaml"});
  EXPECT_TRUE(t.Warnings.empty()) << t.Warnings[0];

  const Document* x = Find(t, "Financial/x.pdf");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->Evicted);
  EXPECT_EQ(x->Size, 0);
  EXPECT_FALSE(x->ModTime.has_value());
  EXPECT_TRUE(x->HasSidecar);
  EXPECT_EQ(x->DocType(), "bank-statement");
  EXPECT_EQ(x->Year(), 2025);
  EXPECT_EQ(x->Path, v.Abs("Financial/x.pdf"));
  EXPECT_EQ(x->SidecarPath, v.Abs("Financial/.x.pdf.meta.yaml"));

  const Document* both = Find(t, "Financial/both.pdf");
  ASSERT_NE(both, nullptr);
  EXPECT_TRUE(both->Evicted);
  EXPECT_EQ(both->Size, 5);
  EXPECT_TRUE(both->ModTime.has_value());

  const Document* bad = Find(t, "Financial/bad.pdf");
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(bad->HasSidecar);
  EXPECT_EQ(bad->Meta, nullptr);

  const Document* pass = Find(t, "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1234567.pdf");
  ASSERT_NE(pass, nullptr);
  EXPECT_TRUE(pass->Parsed);
  EXPECT_EQ(pass->Doc.DocType, "passport");
  EXPECT_EQ(pass->Doc.Category, "identity");  // from the catalog
  EXPECT_EQ(pass->Category, "identity");
  EXPECT_EQ(pass->Owners(), Strings{"Jonah Vesk"});
  EXPECT_EQ(pass->Size, 8);
  EXPECT_EQ(Find(t, "loose.pdf")->Category, "");

  // An unchanged vault scans to the same tree.
  Tree again = MustScan(s);
  EXPECT_EQ(RelPaths(again.Documents), RelPaths(t.Documents));
  EXPECT_EQ(again.OrphanSidecars, t.OrphanSidecars);
}

// Every sidecar without its document is listed, also two whose names lead
// to the same document, and whatever order the folder lists them in.
TEST(Scan, EveryOrphanSidecarIsListed) {
  Vault v;
  for (const char* n : {"a/.meta.yaml", "a/.meta.yaml.meta.yaml", "a/..meta.yaml", "a/...meta.yaml",
                        "b/.meta.yaml", "b/.meta.yaml.meta.yaml", "b/meta.yaml"}) {
    v.File(n, "doctype: invoice\n");
  }
  Tree t = MustScan(v.NewSearcher());
  EXPECT_EQ(t.OrphanSidecars, (Strings{"a/...meta.yaml", "a/..meta.yaml", "a/.meta.yaml",
                                       "a/.meta.yaml.meta.yaml"}));
  EXPECT_EQ(RelPaths(t.Documents), Strings{"b/meta.yaml"});
}

// The audit log is the vault's own wherever it is kept; only its own file
// is left out, not every file of that name.
TEST(Scan, AuditLogInASubFolderIsNotADocument) {
  Vault v("confidential:\n  audit_log: logs/audit.jsonl\n");
  v.File("logs/audit.jsonl", "{}\n");
  v.File("audit.jsonl");           // the log's name at the root
  v.File("vault.log");             // no longer the log's name
  v.File("Personal/audit.jsonl");  // the same name elsewhere
  Tree t = MustScan(v.NewSearcher());
  EXPECT_EQ(RelPaths(t.Documents), (Strings{"Personal/audit.jsonl", "vault.log"}));
}

TEST(Scan, MissingRootIsEmptyAndHiddenRootIsWalked) {
  Vault v;
  v.MutableConfig().VaultRoot = v.Root() + "/nowhere";
  Tree t = MustScan(v.NewSearcher());
  EXPECT_TRUE(t.Documents.empty());
  EXPECT_TRUE(t.Warnings.empty());

  Vault hidden("", ".vault");
  hidden.File("a.pdf");
  hidden.File(".git/b.pdf");
  EXPECT_EQ(RelPaths(MustScan(hidden.NewSearcher()).Documents), Strings{"a.pdf"});
}

TEST(Scan, LongestCategoryFolderWins) {
  Vault v(
      "structure:\n"
      "  finance: {path: Finance}\n"
      "  tax: {path: Finance/Tax}\n"
      "  b-twin: {path: Twin}\n"
      "  a-twin: {path: Twin}\n"
      "  prefix: {path: Fin}\n");
  v.File("Finance/Tax/2026/a.pdf");
  v.File("Finance/b.pdf");
  v.File("Twin/c.pdf");
  v.File("Finance2/d.pdf");
  Tree t = MustScan(v.NewSearcher());
  EXPECT_EQ(Find(t, "Finance/Tax/2026/a.pdf")->Category, "tax");
  EXPECT_EQ(Find(t, "Finance/b.pdf")->Category, "finance");
  EXPECT_EQ(Find(t, "Twin/c.pdf")->Category, "a-twin");
  EXPECT_EQ(Find(t, "Finance2/d.pdf")->Category, "");  // a name prefix is not a folder
}

TEST(Scan, TagsAreNormalisedAndUnsupportedIsMarked) {
  Vault v;
  v.File("a.pdf");
  v.Tags("a.pdf", {" Active\nred", "tax", "TAX", ""});
  auto s = v.NewSearcher();
  Tree t = MustScan(s);
  EXPECT_EQ(t.Documents[0].Tags, (Strings{"active", "tax"}));
  EXPECT_TRUE(t.Documents[0].HasTag("  ACTIVE "));
  EXPECT_FALSE(t.Documents[0].HasTag("act"));

  tags::Store store(tags::UnsupportedBackend());
  s.ReadTags = [store](const std::string& p) { return store.Read(p); };
  t = MustScan(s);
  EXPECT_TRUE(t.Documents[0].TagsUnsupported);
  EXPECT_TRUE(t.Documents[0].Tags.empty());

  // Any other read failure is no tags and nothing reported.
  s.ReadTags = [](const std::string&) -> Result<Strings> { return Failf("decode Finder tags: x"); };
  t = MustScan(s);
  EXPECT_FALSE(t.Documents[0].TagsUnsupported);
  EXPECT_TRUE(t.Warnings.empty());
}

TEST(Scan, CanceledContextFails) {
  Vault v;
  for (int i = 0; i < 20; ++i) v.File(fmt::format("d{}/a.pdf", i));
  Context ctx;
  ctx.Cancel();
  auto t = v.NewSearcher().Scan(ctx);
  ASSERT_FALSE(t.has_value());
  EXPECT_TRUE(t.error().Is(ErrCanceled));

  // Canceled part-way (tags are read on several workers): still no partial tree.
  Context mid;
  std::atomic<int> calls = 0;
  auto s = v.NewSearcher();
  s.ReadTags = [&](const std::string&) -> Result<Strings> {
    if (++calls == 5) mid.Cancel();
    return Strings{};
  };
  t = s.Scan(mid);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().Message(), "context canceled");
}

// Special files never hang the scan: a FIFO or a device behind a sidecar
// name is not read, and a FIFO document is listed without being opened.
TEST(Scan, SpecialFilesDoNotHang) {
  Vault v;
  ASSERT_EQ(::mkfifo(v.Abs("pipe.pdf").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(v.Abs(".pipe.pdf.meta.yaml").c_str(), 0644), 0);
  v.File("zero.pdf");
  ASSERT_EQ(::symlink("/dev/zero", v.Abs(".zero.pdf.meta.yaml").c_str()), 0);
  // A link to a folder is an entry like a file, never followed.
  v.File("real/inside.pdf");
  ASSERT_EQ(::symlink(v.Abs("real").c_str(), v.Abs("link").c_str()), 0);

  Tree t = MustScan(v.NewSearcher());
  EXPECT_EQ(RelPaths(t.Documents), (Strings{"link", "pipe.pdf", "real/inside.pdf", "zero.pdf"}));
  for (const auto& d : t.Documents) EXPECT_FALSE(d.HasSidecar) << d.RelPath;
  // Only a regular file counts as one; a link or a FIFO never does.
  EXPECT_FALSE(Find(t, "link")->Regular);
  EXPECT_FALSE(Find(t, "pipe.pdf")->Regular);
  EXPECT_TRUE(Find(t, "real/inside.pdf")->Regular);
}

// A document is evicted when its placeholder exists, links followed: a
// placeholder that is a dangling link does not count.
TEST(Scan, PlaceholderKindsDecideEviction) {
  Vault v;
  v.File("target");
  struct Case {
    std::string doc;
    std::string placeholderLinkTo;  // empty: a plain file; "-": no placeholder
    bool evicted;
  };
  const Case cases[] = {
      {"plain.pdf", "", true},
      {"none.pdf", "-", false},
      {"dangling.pdf", "nowhere", false},
      {"linked.pdf", "target", true},
  };
  for (const auto& c : cases) {
    v.File("d/" + c.doc);
    const std::string placeholder = v.Abs("d/." + c.doc + ".icloud");
    if (c.placeholderLinkTo.empty()) {
      v.File("d/." + c.doc + ".icloud");
    } else if (c.placeholderLinkTo != "-") {
      ASSERT_EQ(::symlink(v.Abs(c.placeholderLinkTo).c_str(), placeholder.c_str()), 0);
    }
  }
  Tree t = MustScan(v.NewSearcher());
  for (const auto& c : cases) {
    const Document* d = Find(t, "d/" + c.doc);
    ASSERT_NE(d, nullptr) << c.doc;
    EXPECT_EQ(d->Evicted, c.evicted) << c.doc;
  }
}

// A non-UTF-8 file name is still a document, with its bytes as they are.
TEST(Scan, NonUTF8NamesAreListed) {
  Vault v;
  v.File("caf\xe9.pdf");
  Tree t = MustScan(v.NewSearcher());
  ASSERT_EQ(t.Documents.size(), 1u);
  EXPECT_EQ(t.Documents[0].Name, "caf\xe9.pdf");
}

// The sidecar's text is matched during a scan but not kept on the document.
TEST(Scan, SidecarTextIsNotHeld) {
  Vault v;
  v.File("a.pdf");
  v.Sidecar("a.pdf", {.DocType = "invoice", .Text = "a long extracted text"});
  auto s = v.NewSearcher();
  std::string seen;
  auto t = s.scan(Context(), nullptr, [&](const Document&, std::string_view text) {
    seen = text;
    return true;
  });
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(seen, "a long extracted text");
  ASSERT_TRUE(t->Documents[0].Meta);
  EXPECT_EQ(t->Documents[0].Meta->Text, "");
  EXPECT_EQ(t->Documents[0].Meta->DocType, "invoice");
}

TEST(Scan, DocumentAccessorsPreferTheName) {
  Document d;
  d.Parsed = true;
  d.Doc.DocType = "passport";
  d.Doc.Owners = {"Jonah Vesk"};
  d.Doc.Year = 2026;
  auto m = std::make_shared<sidecar::Meta>();
  m->DocType = "Bank Statement";
  m->Owners = {"Nina Vesk"};
  m->Year = 2020;
  d.Meta = m;
  EXPECT_EQ(d.DocType(), "passport");
  EXPECT_EQ(d.Owners(), Strings{"Jonah Vesk"});
  EXPECT_EQ(d.Year(), 2026);
  d.Parsed = false;
  EXPECT_EQ(d.DocType(), "bank-statement");
  EXPECT_EQ(d.Owners(), Strings{"Nina Vesk"});
  EXPECT_EQ(d.Year(), 2020);
  d.Meta = nullptr;
  EXPECT_EQ(d.DocType(), "");
  EXPECT_TRUE(d.Owners().empty());
  EXPECT_EQ(d.Year(), 0);
}

TEST(Placeholder, Names) {
  EXPECT_EQ(PlaceholderPath("/v/a/report.pdf"), "/v/a/.report.pdf.icloud");
  EXPECT_EQ(documentForPlaceholder("/v/a/.report.pdf.icloud"), "/v/a/report.pdf");
  EXPECT_EQ(documentForPlaceholder("/v/a/x.icloud"), "/v/a/x");
  EXPECT_TRUE(isPlaceholder(".a.icloud"));
  EXPECT_FALSE(isPlaceholder("a.icloud"));
  EXPECT_FALSE(isPlaceholder(".a.pdf"));
}

}  // namespace
}  // namespace tavro::search
