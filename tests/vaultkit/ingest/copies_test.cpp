// Files whose bytes are already in the vault, or twice in one batch: one
// document is filed once, and the others say where it is.

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/sidecar/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "fixture.hpp"

namespace tavro::ingest {
namespace copies {

using testing::Vault;

std::string Invoice(const std::string& number) {
  return "TAX INVOICE\nInvoice No: " + number + "\nInvoice Number: " + number +
         "\nDate: 2024-03-15\nBill to: Jonah Vesk\n";
}

std::string Conventional(const Vault& v, const std::string& number) {
  return v.Root() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_" + number + "_2024.txt";
}

// A document placed in the vault under a name of the person's choosing, with
// the sidecar that records its bytes.
std::string Placed(const Vault& v, const std::string& rel, const std::string& bytes) {
  const std::string doc = v.Root() + "/" + rel;
  test::WriteFile(doc, bytes);
  sidecar::Meta m;
  m.DocType = "invoice";
  m.SourceSHA = *hash::SHA256File(doc);
  EXPECT_TRUE(sidecar::Write(doc, m).has_value());
  return doc;
}

std::vector<Proposal> Analyzed(const Pipeline& pl, const std::vector<std::string>& paths) {
  auto got = pl.Analyze(Context(), paths);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message());
  return got ? std::move(*got) : std::vector<Proposal>{};
}

// The same bytes filed under another name are found by the digest its
// sidecar records, wherever in the vault that is; a sidecar whose document
// has changed since speaks for nothing.
TEST(FiledCopies, AreAlreadyFiledWhereverTheVaultHoldsThem) {
  Vault v;
  const std::string receipt = Placed(v, "Financial/Receipt_Nina-Vesk_Globex_2026.txt", Invoice("R-108"));
  const std::string changed = Placed(v, "Financial/Old/Invoice_edited.txt", Invoice("INV-7"));
  test::WriteFile(changed, Invoice("INV-7") + "edited after filing\n");
  const std::string again = v.Loose("receipt.txt", Invoice("R-108"));
  const std::string seven = v.Loose("seven.txt", Invoice("INV-7"));
  auto pl = v.NewPipeline();

  auto props = Analyzed(pl, {again, seven});
  ASSERT_EQ(props.size(), 2u);
  EXPECT_TRUE(props[0].Skip);
  EXPECT_EQ(props[0].SkipReason, "already filed: the same content is at " + receipt);
  EXPECT_EQ(props[0].Dest, receipt);
  EXPECT_FALSE(props[1].Skip) << props[1].SkipReason;
  EXPECT_EQ(props[1].Dest, Conventional(v, "INV-7"));

  // A vault document is not a copy of itself (as a reindex reads it), and a
  // reindex looks for no copies at all.
  auto self = Analyzed(pl, {receipt});
  ASSERT_EQ(self.size(), 1u);
  EXPECT_FALSE(str::HasPrefix(self[0].SkipReason, kAlreadyFiledIdentical)) << self[0].SkipReason;
  pl.FindFiledCopies = false;
  auto off = Analyzed(pl, {again});
  ASSERT_EQ(off.size(), 1u);
  EXPECT_FALSE(off[0].Skip) << off[0].SkipReason;
}

// Of several filed documents holding the bytes, the one a walk of the vault
// meets first is named: folders and sidecars in the order of their names (a
// folder named "- old" before any sidecar, ".a b.txt.meta.yaml" before
// ".a.txt.meta.yaml"). A sidecar that records the bytes for a document of
// another size speaks for nothing.
TEST(FiledCopies, TheFirstTheVaultsWalkMeetsIsNamed) {
  Vault v;
  const std::string bytes = Invoice("R-7");
  (void)Placed(v, "Financial/a.txt", bytes);
  const std::string first = Placed(v, "Financial/a b.txt", bytes);
  (void)Placed(v, "Financial/Zeta/c.txt", bytes);
  const std::string lying = Placed(v, "Financial/- a/lie.txt", bytes);
  test::WriteFile(lying, bytes + "more\n");
  const std::string again = v.Loose("again.txt", bytes);
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, {again});
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].SkipReason, "already filed: the same content is at " + first);

  const std::string older = Placed(v, "Financial/- old/x.txt", bytes);
  props = Analyzed(pl, {again});
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].SkipReason, "already filed: the same content is at " + older);
}

// The copy was found when it was analysed (under another name, or at its
// own conventional name); the filed document it matched changed or went
// before filing, so filing it is no longer a duplicate.
TEST(FiledCopies, AreCheckedAgainWhenFiled) {
  struct Case {
    std::string what;
    std::string placed;  // beneath the vault
    std::function<void(const std::string&)> change;
    std::string filedAs;  // the number the new document's name ends in, if any
  };
  const auto rewrite = [](const std::string& doc) { test::WriteFile(doc, "another document now\n"); };
  const auto remove = [](const std::string& doc) { ASSERT_EQ(::unlink(doc.c_str()), 0); };
  const std::string conventional = "Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_R-108_2024.txt";
  const std::vector<Case> cases = {
      {"changed at its name", conventional, rewrite, "_2"},
      {"removed from its name", conventional, remove, ""},
      {"changed elsewhere", "Financial/Receipt_Globex_2026.txt", rewrite, ""},
      {"removed elsewhere", "Financial/Receipt_Globex_2026.txt", remove, ""},
  };
  for (const auto& c : cases) {
    Vault v;
    const std::string receipt = Placed(v, c.placed, Invoice("R-108"));
    const std::string again = v.Loose("receipt.txt", Invoice("R-108"));
    auto pl = v.NewPipeline();
    auto props = Analyzed(pl, {again});
    ASSERT_EQ(props.size(), 1u);
    ASSERT_EQ(props[0].SkipReason, "already filed: the same content is at " + receipt) << c.what;

    auto kept = props;
    pl.Reclaim(kept);
    EXPECT_TRUE(kept[0].Skip) << c.what << ": the filed document is still the same";

    c.change(receipt);
    pl.Reclaim(props);
    EXPECT_FALSE(props[0].Skip) << c.what << ": " << props[0].SkipReason;
    std::string want = Conventional(v, "R-108");
    want.insert(want.size() - 4, c.filedAs);
    EXPECT_EQ(props[0].Dest, want) << c.what;
    auto out = pl.Execute(Context(), props);
    ASSERT_FALSE(out.Err.has_value()) << c.what << ": " << out.Err->Message();
    ASSERT_EQ(out.Result.Filed.size(), 1u) << c.what;
    EXPECT_EQ(test::ReadFile(want), Invoice("R-108")) << c.what;
  }
}

// A sidecar's digest is read from its line among the leading keys, however
// the record was written and however far the fields before it run; reading
// stops once past where that line can stand, and looks at each byte once.
TEST(RecordedDigest, IsReadFromTheLeadingKeysAndNoFurther) {
  test::TempDir dir;
  const std::string sha(64, 'a');
  sidecar::Meta written;
  written.DocType = "invoice";
  written.Owners = {"Jonah Vesk"};
  written.Fields = {{"invoice_number", "INV-7"}, {"date", "2024-03-15"}};
  written.SourceSHA = sha;
  written.Text = std::string(sidecar::kMaxText, 'x');
  const std::string line = "source_sha256: " + sha + "\n";
  sidecar::Meta crowded = written;
  for (int i = 0; i < 500; ++i) crowded.Fields[fmt::format("line_item_{}", i)] = "Consulting, March, 12 hours";
  crowded.Owners = {"Jonah Vesk", "Ann Marie Okafor-Lindqvist", "Ann"};
  // One field of a line 70 KB long, as a vault doctype may capture.
  sidecar::Meta longField = written;
  longField.Fields["remarks"] = std::string(70000, 'r');
  std::string older;
  sidecar::internal::EncodeTo(older, longField, sidecar::internal::Layout::digestAfterFields);
  const std::vector<std::pair<std::string, std::string>> found = {
      {"as written", sidecar::Encode(written)},
      {"as written, with many fields", sidecar::Encode(crowded)},
      {"as written, with a long field", sidecar::Encode(longField)},
      {"written before, the digest after a long field", older},
      {"quoted", "doctype: invoice\nsource_sha256: \"" + sha + "\"\n"},
      {"without a last line feed", "doctype: invoice\nsource_sha256: " + sha},
      {"hand-edited", "# note\n\n---\ndoctype: invoice\nowners:\n- Jonah Vesk\nnote: kept\nfields:\n  date: 2024\n" + line},
  };
  for (const auto& [what, text] : found) {
    const std::string file = dir.Sub("." + what + ".meta.yaml");
    test::WriteFile(file, text);
    DigestReadCost cost;
    EXPECT_EQ(recordedSHA(file, &cost), sha) << what;
    EXPECT_LE(cost.Searched, cost.Read) << what;
  }
  // Written now, the digest is found in the first read whatever follows.
  DigestReadCost first;
  EXPECT_EQ(recordedSHA(dir.Sub(".as written, with a long field.meta.yaml"), &first), sha);
  EXPECT_LE(first.Read, kDigestChunk);
  EXPECT_LT(first.Searched, 256u);

  const std::vector<std::pair<std::string, std::string>> none = {
      {"after the text", "doctype: invoice\ntext: \"x\"\n" + line},
      {"after a truncation mark", "doctype: invoice\ntext_truncated: true\n" + line},
      {"after a line no record holds", "doctype: invoice\n\x01\x02 junk\n" + line},
      {"not hexadecimal", "source_sha256: " + std::string(64, 'z') + "\n"},
  };
  for (const auto& [what, text] : none) {
    const std::string file = dir.Sub("." + what + ".meta.yaml");
    test::WriteFile(file, text);
    EXPECT_EQ(recordedSHA(file), "") << what;
  }

  // Planted files: one of junk, or of bytes that are no line at all, is
  // left at its first line; one of nothing but leading keys, or of one key
  // with no end, is read to its end once; one larger than any sidecar is
  // read as far as a sidecar may go, and a digest past that is not looked
  // for.
  const size_t big = 1 << 20;
  std::string junk;
  while (junk.size() < big) junk += "no key on this line at all\n";
  const std::string zeros(big, '\0');
  std::string keys = "fields:\n";
  while (keys.size() < big) keys += "  k: v\n";
  const std::string junkFile = dir.Sub(".junk.meta.yaml");
  for (const std::string* planted : std::vector<const std::string*>{&junk, &zeros}) {
    test::WriteFile(junkFile, *planted);
    DigestReadCost cost;
    EXPECT_EQ(recordedSHA(junkFile, &cost), "");
    EXPECT_LE(cost.Read, kDigestChunk);
    EXPECT_LE(cost.Searched, 32u);
  }
  const std::string keysFile = dir.Sub(".keys.meta.yaml");
  const std::string longKeyFile = dir.Sub(".long-key.meta.yaml");
  test::WriteFile(keysFile, keys);
  test::WriteFile(longKeyFile, std::string(big, 'k'));
  for (const std::string& file : {keysFile, longKeyFile}) {
    DigestReadCost cost;
    EXPECT_EQ(recordedSHA(file, &cost), "") << file;
    EXPECT_EQ(cost.Read, fs::ReadFile(file)->size()) << file;
    EXPECT_EQ(cost.Searched, cost.Read) << file;
  }
  test::WriteFile(keysFile, keys + line);
  EXPECT_EQ(recordedSHA(keysFile), sha);
  while (keys.size() < sidecar::kMaxSidecarBytes) keys += "  k: v\n";
  test::WriteFile(keysFile, keys + line);
  DigestReadCost cost;
  EXPECT_EQ(recordedSHA(keysFile, &cost), "");
  EXPECT_EQ(cost.Read, sidecar::kMaxSidecarBytes);
}

TEST(DownloadCopyName, KnowsTheCopiesBrowsersAndFileManagersMake) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/in/payslip (1).pdf", true},   {"/in/bill (2).txt", true},     {"/in/bill - Copy.txt", true},
      {"/in/bill - Copy (2).txt", true}, {"/in/bill copy.txt", true},  {"/in/bill copy 2.txt", true},
      {"/in/Bill COPY.PDF", true},     {"/in/payslip.pdf", false},     {"/in/bill 2.txt", false},
      {"/in/Accounts (2024).pdf", false}, {"/in/copy.txt", false},     {"/in/photocopy.txt", false},
      {"/in/(1).txt", false},
  };
  for (const auto& [file, copy] : cases) EXPECT_EQ(downloadCopyName(file), copy) << file;
}

// Of a download and its copy the download is filed, whichever sorts first,
// and the copy says whose copy it is.
TEST(BatchCopies, TheOriginalIsFiledAndTheCopyNamedAsItsCopy) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"payslip.txt", "payslip (1).txt"}, {"bill.txt", "bill (2).txt"}, {"bill.txt", "bill - Copy.txt"}};
  for (const auto& [original, copy] : cases) {
    Vault v;
    const std::string a = v.Loose(original, Invoice("INV-1"));
    const std::string b = v.Loose(copy, Invoice("INV-1"));
    auto pl = v.NewPipeline();
    auto props = Analyzed(pl, {v.Inbox()});
    ASSERT_EQ(props.size(), 2u);
    const Proposal& first = props[0].Source == a ? props[0] : props[1];
    const Proposal& second = props[0].Source == a ? props[1] : props[0];
    EXPECT_TRUE(WouldFile(first)) << original << ": " << first.SkipReason;
    EXPECT_EQ(first.Dest, Conventional(v, "INV-1"));
    EXPECT_TRUE(second.Skip) << copy;
    EXPECT_EQ(second.SkipReason,
              "the same content as " + original + ", which this batch files at " + Conventional(v, "INV-1"));

    // Chosen together, the same holds at filing; the copy alone is filed itself.
    auto both = props;
    pl.Reclaim(both);
    EXPECT_EQ(std::count_if(both.begin(), both.end(), WouldFile), 1) << copy;
    EXPECT_TRUE(WouldFile(both[0].Source == a ? both[0] : both[1])) << original;
    std::vector<Proposal> alone = {second};
    pl.Reclaim(alone);
    EXPECT_TRUE(WouldFile(alone[0])) << alone[0].SkipReason;
  }
}

// Documents no rule recognises are named as copies too: of each pair one
// keeps its reason (the first whose name is not a copy's), and the other
// says whose copy it is. A declined copy of what the batch files is that
// one's copy.
TEST(BatchCopies, DeclinedDocumentsAreNamedAsCopiesToo) {
  const std::string note = "Quarterly thing\nAmount 120.00\nReference 7781\n";
  const std::string gutschrift = "Gutschrift Nr. 2019-044\nBetrag 57,90 EUR\nDatum 03.04.2019\n";
  struct Case {
    std::string kept, copy, text;
  };
  const std::vector<Case> cases = {
      {"IMG_2041.txt", "IMG_2041 copy.txt", note},
      {"Gutschrift 2019.txt", "scan0003.txt", gutschrift},
      {"note.txt", "note copy.txt", note},  // the copy's name sorts first
  };
  for (const auto& c : cases) {
    Vault v;
    const std::string kept = v.Loose(c.kept, c.text);
    const std::string copy = v.Loose(c.copy, c.text);
    const std::string other = v.Loose("other.txt", "Something else entirely\n");
    auto props = Analyzed(v.NewPipeline(), {v.Inbox()});
    ASSERT_EQ(props.size(), 3u);
    std::map<std::string, Proposal> by;
    for (const auto& p : props) by[p.Source] = p;
    EXPECT_TRUE(by[kept].Skip);
    EXPECT_TRUE(str::HasPrefix(by[kept].SkipReason, "the document type could not be determined")) << by[kept].SkipReason;
    EXPECT_TRUE(by[copy].Skip);
    EXPECT_EQ(by[copy].SkipReason, "the same content as " + c.kept + ", which is left out too, for the reason it gives");
    EXPECT_EQ(by[copy].Dest, "");
    EXPECT_TRUE(str::HasPrefix(by[other].SkipReason, "the document type could not be determined")) << c.kept;
  }

  // Read as an invoice, but with no name to be filed under: no owner, and
  // the category has no shared folder.
  {
    Vault v(std::string(testing::kVaultYAML) + "structure:\n  financial:\n    path: Financial\n");
    const std::string unowned = "TAX INVOICE\nInvoice No: INV-9\nInvoice Number: INV-9\nDate: 2024-03-15\n";
    const std::string kept = v.Loose("bill.txt", unowned);
    const std::string copy = v.Loose("bill (1).txt", unowned);
    auto props = Analyzed(v.NewPipeline(), {kept, copy});
    ASSERT_EQ(props.size(), 2u);
    const Proposal& named = props[0].Source == copy ? props[0] : props[1];
    const Proposal& left = props[0].Source == copy ? props[1] : props[0];
    EXPECT_TRUE(str::HasPrefix(left.SkipReason, "no conventional path could be built")) << left.SkipReason;
    EXPECT_EQ(named.SkipReason, "the same content as bill.txt, which is left out too, for the reason it gives");
  }

  // The same bytes read as an invoice in one file and not at all in the
  // other (a tier that did not answer for it).
  class ByName final : public Classifier {
   public:
    classify::Classification Classify(const Context&, const classify::Request& req) const override {
      classify::Result r;
      r.Engine = "rules";
      r.DocType = str::Contains(req.Path, "scan") ? std::string(doctypes::kUnclassified) : "invoice";
      r.Category = r.DocType == "invoice" ? "financial" : "";
      r.Confidence = r.Category.empty() ? 0 : 0.9;
      return r;
    }
  };
  Vault v;
  const std::string invoice = v.Loose("invoice.txt", Invoice("INV-1"));
  const std::string scan = v.Loose("scan0001.txt", Invoice("INV-1"));
  auto pl = v.NewPipeline();
  pl.Classifier = std::make_shared<const ByName>();
  auto props = Analyzed(pl, {invoice, scan});
  ASSERT_EQ(props.size(), 2u);
  EXPECT_TRUE(WouldFile(props[0])) << props[0].SkipReason;
  EXPECT_EQ(props[1].SkipReason, "the same content as invoice.txt, which this batch files at " + props[0].Dest);
}

}  // namespace copies
}  // namespace tavro::ingest
