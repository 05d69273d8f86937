/*
 * Builds small vaults around one confidential passport, scans them and asks a Gate whether a given
 * document needs confirmation, and for what reason. Each case in the table alters the vault first,
 * then two fresh gates judge the same scan. One observes everything and calls Decide; the other
 * asks Local first and goes on to Prepare and Bytes if that finds nothing. Both must give the same
 * verdict and the same wording. A second test checks how a scan lists the conflict copies of
 * sidecars.
 */
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/sha256.hpp"
#include "fixture.hpp"

namespace tavro::search {
namespace {

using testing::Vault;
using Strings = std::vector<std::string>;

// Relative to the vault root. The expected reasons are built from this path, as the gate names the
// document it was led to.
constexpr const char* kPassport = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_Passport-Office_2024.pdf";

// The passport's sidecar as tavro writes it: made from `bytes`, recording `tags`.
sidecar::Meta Recorded(const std::string& bytes, Strings tags) {
  // The hash ties the tags to certain bytes. A record made from "another lease" proves nothing
  // about a file holding "lease", while one made from "passport" also speaks for a second file
  // with those bytes.
  return {.DocType = "passport", .Tags = std::move(tags), .SourceSHA = hash::SHA256Hex(bytes)};
}

// A case that stops after `judged` expects no gating, an empty reason and a vault that asks for
// confirmation.
struct GateCase {
  std::string name;
  // Runs before the searcher is made, because NewSearcher copies the tag map and would miss tags
  // set later.
  std::function<void(Vault&)> build;  // the passport is filed already
  std::string judged;                 // vault-relative
  bool gated = false;
  std::string reason;
  bool confirmation = true;  // confidential.require_confirmation_on_resolve_for_send
};

// Every road into the gate, each judged the two ways its callers ask: a
// whole document at once (resolve), and its own records as a scan meets it
// then its bytes once the scan is done (find). The two must agree.
TEST(Gate, EveryRecordOfADocumentAndOfWhatItCopiesOrLeadsTo) {
  // The marker stands between the stem and the extension, so the original's name is what remains
  // once it is cut out.
  const std::string copyName = "Passport_Jonah-Vesk_Passport-Office_2024.sync-conflict-20261217-120000-ABCDEFG.pdf";
  const std::string sidecarCopy =
      "Identity/Jonah-Vesk/.Passport_Jonah-Vesk_Passport-Office_2024.pdf.meta.sync-conflict-20261217-120000-ABCDEFG.yaml";
  const std::vector<GateCase> cases = {
      {"an untagged document", [](Vault& v) { v.File("Legal/Lease_2024.pdf", "lease"); }, "Legal/Lease_2024.pdf"},
      {"its attribute", [](Vault& v) { v.Tags(kPassport, {"Confidential"}); }, kPassport, true, "tagged confidential"},
      {"its attribute dropped as a sync drops it; its sidecar records it", [](Vault&) {}, kPassport, true,
       "tagged confidential"},
      {"a sync tool's conflict copy, no attribute and no sidecar",
       [&](Vault& v) { v.File("Identity/Jonah-Vesk/" + copyName, "passport, edited elsewhere"); },
       "Identity/Jonah-Vesk/" + copyName, true,
       std::string("a sync tool's conflict copy of ") + kPassport + ", which is tagged confidential"},
      {"the Nextcloud form of the copy",
       [](Vault& v) {
         // The bytes differ from the passport's, so only the name can lead back to it.
         v.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_Passport-Office_2024 (conflicted copy 2026-12-17 120000).pdf",
                "other");
       },
       "Identity/Jonah-Vesk/Passport_Jonah-Vesk_Passport-Office_2024 (conflicted copy 2026-12-17 120000).pdf", true,
       std::string("a sync tool's conflict copy of ") + kPassport + ", which is tagged confidential"},
      {"a link to it",
       [](Vault& v) {
         // Written only to create the Legal folder, which symlink does not do; the leading dot
         // keeps it out of the scanned documents.
         v.File("Legal/.keep");
         ASSERT_EQ(::symlink(v.Abs(kPassport).c_str(), v.Abs("Legal/travel-scan.pdf").c_str()), 0);
       },
       "Legal/travel-scan.pdf", true, std::string("a link to ") + kPassport + ", which is tagged confidential"},
      {"the same bytes filed elsewhere", [](Vault& v) { v.File("Legal/scan.pdf", "passport"); }, "Legal/scan.pdf",
       true,
       "the same bytes that Identity/Jonah-Vesk/.Passport_Jonah-Vesk_Passport-Office_2024.pdf.meta.yaml records as "
       "confidential"},
      {"the same bytes as a file tagged on this disk alone",
       [](Vault& v) {
         // The visa has no sidecar, so its tag is known from the attribute alone and the scan must
         // be matched against the file's own bytes.
         v.File("Identity/Nina-Vesk/Visa.pdf", "visa");
         v.Tags("Identity/Nina-Vesk/Visa.pdf", {"confidential"});
         v.File("Legal/visa-scan.pdf", "visa");
       },
       "Legal/visa-scan.pdf", true, "the same bytes as Identity/Nina-Vesk/Visa.pdf, which is tagged confidential"},
      {"moved by hand, its sidecar left behind",
       [](Vault& v) {
         // Again just makes the folder. The rename moves the document without its sidecar, whose
         // recorded hash is then the one link to the new place.
         v.File("Legal/.keep");
         ASSERT_EQ(::rename(v.Abs(kPassport).c_str(), v.Abs("Legal/passport.pdf").c_str()), 0);
       },
       "Legal/passport.pdf", true,
       "the same bytes that Identity/Jonah-Vesk/.Passport_Jonah-Vesk_Passport-Office_2024.pdf.meta.yaml records as "
       "confidential"},
      // Laptop B holds laptop A's passport with B's sidecar (made from B's
      // bytes, without the tag); A's own became a hidden conflict copy.
      {"another computer's sidecar takes no tag away",
       [](Vault& v) {
         v.Tags(kPassport, {"confidential"});
         v.Sidecar(kPassport, Recorded("laptop B's passport", {"active"}));
       },
       kPassport, true, "tagged confidential"},
      {"its own sidecar, now a hidden conflict copy",
       [&](Vault& v) {
         // Must come before the next line, which writes laptop B's record to the same path. The
         // copy then still holds the hash of "passport" and the confidential tag.
         test::WriteFile(v.Abs(sidecarCopy), test::ReadFile(sidecar::Path(v.Abs(kPassport))));
         v.Sidecar(kPassport, Recorded("laptop B's passport", {"active"}));
       },
       kPassport, true,
       "tagged confidential in .Passport_Jonah-Vesk_Passport-Office_2024.pdf.meta.sync-conflict-20261217-120000-"
       "ABCDEFG.yaml, a sync tool's conflict copy of its sidecar made from these very bytes"},
      {"a sidecar made from other bytes proves no tag",
       [](Vault& v) {
         v.File("Legal/Lease_2024.pdf", "lease");
         v.Sidecar("Legal/Lease_2024.pdf", Recorded("another lease", {"confidential"}));
       },
       "Legal/Lease_2024.pdf"},
      {"nothing is gated where the vault asks for no confirmation", [](Vault&) {}, kPassport, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty string leaves the setting out, so the gated cases also rely on confirmation being
    // on by default.
    Vault v(c.confirmation ? "" : "confidential:\n  require_confirmation_on_resolve_for_send: false\n");
    v.File(kPassport, "passport");
    v.Sidecar(kPassport, Recorded("passport", {"active", "confidential"}));
    c.build(v);
    auto s = v.NewSearcher();
    auto tree = s.Scan(Context());
    ASSERT_TRUE(tree);
    // Points into tree->Documents, so the tree must stay alive and unchanged until both gates are
    // done.
    const Document* judged = nullptr;
    for (const auto& d : tree->Documents) {
      if (d.RelPath == c.judged) judged = &d;
    }
    // Stops here if the scan did not list the path, since the pointer is dereferenced below.
    ASSERT_NE(judged, nullptr) << c.judged;

    // Every document is observed before the verdict, as the reason may lie in another one: a
    // conflict copy is gated through the passport's tags.
    Gate whole(v.Config(), s.ReadTags);
    for (const auto& d : tree->Documents) whole.Observe(d);
    whole.ObserveTree(*tree);
    const Gate::Verdict v1 = whole.Decide(*judged);
    EXPECT_EQ(v1.Gated, c.gated);
    EXPECT_EQ(v1.Reason, c.reason);

    // A new gate, so that nothing the first one learned can help the second.
    Gate many(v.Config(), s.ReadTags);
    for (const auto& d : tree->Documents) many.Observe(d);
    // Asked before ObserveTree and Prepare, with only the documents observed. A verdict reached
    // here is final and the bytes are not consulted.
    Gate::Verdict v2 = many.Local(*judged);
    if (!v2.Gated) {
      many.ObserveTree(*tree);
      many.Prepare(Context());
      v2 = many.Bytes(judged->Path);
    }
    // Compared with the first verdict rather than the table, so a failure here means the two ways
    // disagree.
    EXPECT_EQ(v2.Gated, v1.Gated);
    EXPECT_EQ(v2.Reason, v1.Reason);
  }
}

// A scan hands each document the hidden copies a sync tool made of its
// sidecar, and lists every such copy, also one whose document is gone.
TEST(Gate, ScanListsTheCopiesOfSidecars) {
  Vault v;
  v.File("Legal/a.pdf");
  v.File("Legal/.a.pdf.meta.sync-conflict-20261217-120000-ABCDEFG.yaml", "tags: []\n");
  v.File("Legal/.a.pdf.meta (conflicted copy 2026-12-17 120000).yaml", "tags: []\n");
  // No Legal/gone.pdf is written, so this copy can appear in the tree's list but on no document.
  v.File("Legal/.gone.pdf.meta.sync-conflict-20261217-120000-ABCDEFG.yaml", "tags: []\n");
  auto tree = v.NewSearcher().Scan(Context());
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->Documents.size(), 1u);
  // Full paths, in sorted order: the space in ".meta (" comes before the dot in ".meta.sync".
  EXPECT_EQ(tree->Documents[0].SidecarCopies,
            (Strings{v.Abs("Legal/.a.pdf.meta (conflicted copy 2026-12-17 120000).yaml"),
                     v.Abs("Legal/.a.pdf.meta.sync-conflict-20261217-120000-ABCDEFG.yaml")}));
  Strings copies;
  // RelPath is relative to the vault while Document is a full path, given even where that document
  // does not exist.
  for (const auto& c : tree->SidecarCopies) copies.push_back(c.RelPath + " of " + c.Document);
  EXPECT_EQ(copies, (Strings{"Legal/.a.pdf.meta (conflicted copy 2026-12-17 120000).yaml of " + v.Abs("Legal/a.pdf"),
                             "Legal/.a.pdf.meta.sync-conflict-20261217-120000-ABCDEFG.yaml of " + v.Abs("Legal/a.pdf"),
                             "Legal/.gone.pdf.meta.sync-conflict-20261217-120000-ABCDEFG.yaml of " +
                                 v.Abs("Legal/gone.pdf")}));
  // The copy left by gone.pdf is listed as a copy and not a second time as an orphan.
  EXPECT_TRUE(tree->OrphanSidecars.empty());
}

}  // namespace
}  // namespace tavro::search
