/*
 * Checks that sync tools' conflict copies are recognised by name and matched to the file they
 * copy. ConflictOf reads a bare name and gives the original name and the tool, or nothing when the
 * name fits no known form. ConflictCopiesOf takes the path of a file and lists the copies beside
 * it on disk. The first two tests need names only; the last writes real files into a temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/support.hpp"
#include "vaultkit/conventions/conventions.hpp"

namespace tavro::conventions {
namespace {

TEST(ConflictCopies, EachToolsFormNamesTheFileItCopies) {
  struct Case {
    std::string name, original, tool;
  };
  const Case cases[] = {
      {"Passport_Jonah-Vesk_X1.sync-conflict-20261217-093822-ABCDEFG.pdf", "Passport_Jonah-Vesk_X1.pdf", "Syncthing"},
      {"vault.sync-conflict-20261217-093822-ABCDEFG.yaml", "vault.yaml", "Syncthing"},
      // Syncthing before it named the device; a file without an extension.
      {"notes.sync-conflict-20261217-093822.txt", "notes.txt", "Syncthing"},
      {"Makefile.sync-conflict-20261217-093822-ABCDEFG", "Makefile", "Syncthing"},
      {"20261217-093822_ingest.sync-conflict-20261217-093901-QWERTY7.csv", "20261217-093822_ingest.csv",
       "Syncthing"},
      {"Lease_Shared_Unit-4B_2025 (conflicted copy 2026-12-17 093822).pdf", "Lease_Shared_Unit-4B_2025.pdf",
       "Nextcloud"},
      {"vault (conflicted copy nina 2026-12-17 093822).log", "vault.log", "Nextcloud"},
      {"vault_conflict-20261217-093822.yaml", "vault.yaml", "ownCloud"},
      {"Tax-Return_Nina-Vesk_HMRC_2019 (Nina's conflicted copy 2026-12-17).pdf",
       "Tax-Return_Nina-Vesk_HMRC_2019.pdf", "Dropbox"},
      {"INDEX (Jonah\u2019s MacBook\u2019s conflicted copy 2026-12-17 (1)).md", "INDEX.md", "Dropbox"},
      {"scan (SFConflict nina@example.org 2026-12-17-09-38-22).pdf", "scan.pdf", "Seafile"},
      // A copy of a copy copies the first file.
      {"vault.sync-conflict-20261217-093822-AAAAAAA.sync-conflict-20261218-101010-BBBBBBB.yaml", "vault.yaml",
       "Syncthing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ConflictOf(c.name);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Original, c.original);
    EXPECT_EQ(got->Tool, c.tool);
  }
}

TEST(ConflictCopies, ConventionalNamesAndNearMissesAreNoCopies) {
  // The near misses fail on a detail: a seven-digit date, parentheses without a date, a device
  // part in lower case, or nothing in front of the marker to be the original's name.
  for (const char* name : {"Invoice_Acme_INV-0042_Final.pdf", "Bill_Shared_conflict-resolution_2026.pdf",
                           "notes.sync-conflict-2026121-093822-ABC.txt", "report (conflicted copy).pdf",
                           "vault.sync-conflict-20261217-093822-abcdefg.yaml", ".sync-conflict-20261217-093822-A.pdf",
                           "scan (SFConflict 2026-12-17).pdf"}) {
    EXPECT_FALSE(ConflictOf(name).has_value()) << name;
  }
}

TEST(ConflictCopies, OnlyTheCopiesOfTheFileBesideIt) {
  test::TempDir d;
  for (const char* name :
       {"vault.log", "vault.sync-conflict-20261217-093822-AAAAAAA.log", "vault (conflicted copy 2026-12-17 093822).log",
        "vault.sync-conflict-20261217-093822-AAAAAAA.yaml", "other.sync-conflict-20261217-093822-AAAAAAA.log"}) {
    test::WriteFile(d.Sub(name), "x\n");
  }
  // Full paths come back in name order: the space after "vault" sorts before the dot. The .yaml
  // copy belongs to vault.yaml and the last one to other.log, so neither is listed.
  EXPECT_EQ(ConflictCopiesOf(d.Sub("vault.log")),
            (std::vector<std::string>{d.Sub("vault (conflicted copy 2026-12-17 093822).log"),
                                      d.Sub("vault.sync-conflict-20261217-093822-AAAAAAA.log")}));
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(ConflictCopiesOf(d.Sub("missing/vault.log")).empty());
}

}  // namespace
}  // namespace tavro::conventions
