/*
 * Runs the linter over small vaults built on disk and compares what it reports with exact expected
 * values. A typical test sets up a Vault, writes documents, sidecars and tags below its root,
 * calls Run and first asserts the "rule path" summary, so that the later checks by index are known
 * to hit the intended finding. Those checks then pin the message, the severity and the Repair, if
 * there is one. Findings come back ordered by path and then rule, not in the order the files were
 * written. Two tests go on to pass the fixable findings to Fix and read the result back from disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/sha256.hpp"
#include "fixture.hpp"

namespace tavro::lint {
namespace {

using testing::OfRule;
using testing::Summary;
using testing::Vault;

// The opening shared by name-grammar messages. What follows it depends on whether a sidecar can
// supply the facts for a rename.
constexpr const char* kGrammar =
    "filename does not match the vault grammar \"{DocType}_{Names}_{Identifier}[_{Year}][_{Modifier}]\"";

// Pins the whole rule table in one list: ids in byte order, the severity of each and whether --fix
// may act on it. A new rule has to be added here at its sorted place.
TEST(Rules, SortedByIdWithTheirSeverities) {
  auto rules = Rules();
  std::vector<std::string> got;
  for (const auto& r : rules) got.push_back(r.ID + " " + r.Severity + (r.Fixable ? " fixable" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "case-clash info", "conflict-copy warning", "dropped-letters warning fixable",
                     "foreign-sidecar warning", "lost-tag warning fixable", "missing-lifecycle-tag warning fixable",
                     "multiple-active error", "name-grammar error fixable", "name-normalization warning fixable",
                     "orphan-sidecar info", "password-in-filename error", "portable-name info",
                     "stale-sidecar warning",
                     "unfiled warning", "unknown-doctype warning", "unknown-tag warning",
                     "unrecorded-tag warning", "wrong-folder warning fixable"}));
  // The index counts from zero in the sorted list, so orphan-sidecar is at 9. A rule whose id
  // sorts before it moves this index.
  EXPECT_EQ(rules[9].Description, "a sidecar whose document is not present");
}

// The token comes back as the name spells it, so "Otp" stays "Otp" and "PIN" stays "PIN". It has
// to be a whole word: "spinnaker" and "pin1234" contain "pin" and do not count, and neither does
// the extension in "report.pwd".
TEST(PasswordToken, FindsWholeTokensOnly) {
  struct Case {
    std::string name;
    std::optional<std::string> want;
  };
  // Position decides between label and reference code. In "Bank-PIN-2024" the label stands inside
  // a hyphenated word and is found; in "Statement_PIN-2024-07" it opens the part after the
  // underscore and only digits follow, so it reads as a code. Letters in what follows turn it back
  // into a secret, as in "Bank_pin-1234x" and "Router_PW-88213-admin".
  for (const auto& c : std::vector<Case>{{"Bank-PIN-2024.pdf", "PIN"},
                                         {"spinnaker.pdf", std::nullopt},
                                         {"pin1234.pdf", std::nullopt},
                                         {"Notes-pw.txt", "pw"},
                                         {"my Passwords & Secrets.txt", "Passwords"},
                                         {"report.pwd", std::nullopt},
                                         {"Otp", "Otp"},
                                         // A secret's label as a word of its own trips the rule...
                                         {"Wifi-Password-hunter2.txt", "Password"},
                                         {"Bank_pin-1234x.txt", "pin"},
                                         {"Router_PW-88213-admin.txt", "PW"},
                                         {"Notes-pw-12.txt", "pw"},
                                         {"pwd 4411.txt", "pwd"},
                                         // ...a reference code that opens with one does not.
                                         {"Invoice_Acme_PW-88213_2026.txt", std::nullopt},
                                         {"Statement_PIN-2024-07.pdf", std::nullopt},
                                         {"OTP-7.pdf", std::nullopt},
                                         {"Receipt_Otp-7 Pw-12.pdf", std::nullopt}}) {
    // The name is streamed because all the cases share this one line; without it a failure would
    // not say which case broke.
    EXPECT_EQ(passwordToken(c.name), c.want) << c.name;
  }
}

// What a copy to exFAT or FAT would lose: a name it refuses, and one of two
// names that differ only in case.
TEST(Check, NamesACopyToACommonDiskWouldLose) {
  // The two passport names differ only in case, so both files can exist only where the disk keeps
  // case apart. "Notes?.txt" and "notes.txt" differ by the question mark as well, so they are no
  // clash, and only the first is refused as a name.
  Vault v;
  v.File("Identity/Passport_Jonah-Vesk_X1.pdf");
  v.File("Identity/passport_jonah-vesk_x1.pdf");
  v.File("Financial/Receipt 09.10.2026 14:32.jpg");
  v.File("Financial/Notes?.txt");
  v.File("Financial/notes.txt");
  std::vector<std::string> got;
  // These files break other rules too, such as wrong-folder for a passport lying directly in
  // Identity, so only the two rules under test are kept.
  for (const auto& f : v.Run()) {
    if (f.Rule == "portable-name" || f.Rule == "case-clash") got.push_back(f.Rule + " " + f.Path);
  }
  // Run orders by path first, which would put the Financial entries ahead. Sorting the joined
  // strings groups them by rule instead, to match the list below.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"case-clash Identity/Passport_Jonah-Vesk_X1.pdf",
                                           "case-clash Identity/passport_jonah-vesk_x1.pdf",
                                           "portable-name Financial/Notes?.txt",
                                           "portable-name Financial/Receipt 09.10.2026 14:32.jpg"}));
}

// The root folder exists but holds nothing, so this also shows that a missing category folder is
// not itself a finding.
TEST(Check, EmptyVaultHasNoFindings) {
  Vault v;
  EXPECT_TRUE(v.Run().empty());
}

// Compares the JSON byte for byte, which fixes the key order and the escaping of quotes in the
// message. A finding without a repair has no repair key at all, and the absolute path stays out of
// the JSON although the Finding carries it.
TEST(Check, FindingJSONLeavesOutAbsentRepair) {
  Vault v;
  // "scan" has none of the fields the grammar asks for. The file already sits in a category
  // folder, so name-grammar is the only finding.
  v.File("Identity/Jonah-Vesk/scan.pdf");
  auto fs = v.Run();
  ASSERT_EQ(fs.size(), 1u);
  json::Writer w;
  WriteJSON(w, fs[0]);
  const std::string want =
      R"j({"rule":"name-grammar","severity":"error","path":"Identity/Jonah-Vesk/scan.pdf",)j"
      R"j("message":"filename does not match the vault grammar \"{DocType}_{Names}_{Identifier}[_{Year}][_{Modifier}]\"; )j"
      R"j(no sidecar supplies the missing facts, so --fix leaves it alone (rename it yourself, or re-ingest it)",)j"
      R"j("fixable":false})j";
  EXPECT_EQ(w.str(), want);
  EXPECT_EQ(fs[0].AbsPath, v.Abs("Identity/Jonah-Vesk/scan.pdf"));
}

// A rename is offered only when doctype, owner and identifier can all be taken from the sidecar.
// Year and modifier are optional in the grammar, so their absence does not block it.
TEST(Check, NameGrammarRepairOnlyFromACompleteSidecar) {
  Vault v;
  v.File("Identity/Jonah-Vesk/scan.pdf");
  // Passport, Jonah Vesk and X9 give Passport_Jonah-Vesk_X9.pdf, with the space in the owner's
  // name turned into a hyphen. The empty SourceSHA neither blocks the repair nor makes the sidecar
  // count as stale.
  v.Sidecar("Identity/Jonah-Vesk/scan.pdf",
            {.DocType = "Passport", .Owners = {"Jonah Vesk"}, .Identifier = "X9", .SourceSHA = ""});
  v.File("Identity/Jonah-Vesk/other.pdf");
  // "unclassified" fills the field but does not count as a doctype, so this file gets the finding
  // without a repair.
  v.Sidecar("Identity/Jonah-Vesk/other.pdf", {.DocType = "unclassified", .Owners = {"Jonah Vesk"}, .Identifier = "X9"});
  auto fs = v.Run();
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"name-grammar Identity/Jonah-Vesk/other.pdf",
                                                   "name-grammar Identity/Jonah-Vesk/scan.pdf"}));
  // other.pdf sorts before scan.pdf, so index 0 is the unclassified one even though it was written
  // last.
  EXPECT_FALSE(fs[0].Repair);
  ASSERT_TRUE(fs[1].Repair);
  EXPECT_TRUE(fs[1].Fixable);
  EXPECT_EQ(fs[1].Repair->MoveTo, "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X9.pdf");
  EXPECT_EQ(fs[1].Message, std::string(kGrammar) +
                               "; its sidecar supplies every field, so --fix can rename it to "
                               "Passport_Jonah-Vesk_X9.pdf");
}

// When a file has both a wrong name and a wrong folder, the two findings carry the same final
// path. Applying either one therefore does the rename and the move together, and the second has
// nothing different to ask for.
TEST(Check, PlacementFindingsShareOneTarget) {
  Vault v;
  v.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf");  // canonical: clean
  v.File("Identity/Passport_Jonah-Vesk_X2.pdf");             // right name, wrong folder
  v.File("Identity/passport_jonah-vesk_X3.pdf");             // wrong name and folder
  auto fs = v.Run();
  // Capital letters sort before small ones in byte order, so "Passport_..." comes ahead of
  // "passport_...".
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"wrong-folder Identity/Passport_Jonah-Vesk_X2.pdf",
                                                   "name-normalization Identity/passport_jonah-vesk_X3.pdf",
                                                   "wrong-folder Identity/passport_jonah-vesk_X3.pdf"}));
  EXPECT_EQ(fs[0].Message, "a passport belongs in Identity/Jonah-Vesk for this owner and period, not Identity");
  // The first field of a Repair is the new path below the root and the second is a tag to put on.
  // A move leaves the tag empty, and a tag repair leaves the path empty.
  EXPECT_EQ(fs[0].Repair, (Repair{"Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf", ""}));
  EXPECT_EQ(fs[1].Message,
            "filename is not the grammar's rendering of its own facts; the canonical name is "
            "\"Passport_Jonah-Vesk_X3.pdf\"");
  EXPECT_EQ(fs[1].Repair, (Repair{"Identity/Jonah-Vesk/Passport_Jonah-Vesk_X3.pdf", ""}));
  EXPECT_EQ(fs[2].Repair, fs[1].Repair);
}

TEST(Check, UnknownDoctypeUnfiledAndPasswordMessages) {
  Vault v("lint:\n  forbid_passwords_in_filenames: true\n");
  // With a doctype the catalog lacks, there is no folder or canonical name to compare with, so
  // unknown-doctype is the only finding here.
  v.File("Identity/Jonah-Vesk/Gizmo_Jonah-Vesk_X1.pdf");
  // One file that breaks three rules at once: PIN stands as the identifier, Inbox is not a
  // category folder, and a passport has its own place elsewhere.
  v.File("Inbox/Passport_Jonah-Vesk_PIN.pdf");
  auto fs = v.Run();
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"unknown-doctype Identity/Jonah-Vesk/Gizmo_Jonah-Vesk_X1.pdf",
                                                   "password-in-filename Inbox/Passport_Jonah-Vesk_PIN.pdf",
                                                   "unfiled Inbox/Passport_Jonah-Vesk_PIN.pdf",
                                                   "wrong-folder Inbox/Passport_Jonah-Vesk_PIN.pdf"}));
  EXPECT_EQ(fs[0].Message,
            "doctype \"gizmo\" is not in this vault's catalog; add it under doctypes: in vault.yaml, or rename the file");
  EXPECT_EQ(fs[1].Severity, "error");
  EXPECT_EQ(fs[1].Message,
            "filename contains a password-looking token \"PIN\"; a secret belongs in the Keychain, never in a "
            "filename (rename the file, then remove the secret from wherever it came from)");
  EXPECT_EQ(fs[2].Message,
            "file is outside every configured category folder; file it under one of company, financial, identity, "
            "insurance, legal, medical, personal, property, travel, utility, vehicles (`tavro ingest` proposes a "
            "place for it)");
  // The move changes the folder and keeps the name, PIN included; getting rid of the secret is
  // left to the person, as the password message says.
  EXPECT_EQ(fs[3].Repair, (Repair{"Identity/Jonah-Vesk/Passport_Jonah-Vesk_PIN.pdf", ""}));

  Vault off;  // the password rule is opt-in
  off.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_PIN.pdf");
  EXPECT_TRUE(off.Run().empty());
}

// The form an earlier tavro wrote with letters dropped is taken for the
// name it came from only when one name gave it, and a person's tag only when
// tavro chose it from the name; anything else stays unknown.
TEST(Check, DroppedLettersOnlyWhereOneNameGaveTheOldForm) {
  // The text starts with two more people because the fixture's own yaml ends inside the people
  // list; any other key placed first would close that list. Paweł has no tag of his own, so his is
  // made from the name, while Łukasz has one set by hand.
  Vault v("  - name: Paweł Nowak\n  - name: Łukasz Ząbek\n    tag: lukasz\n"
          "doctypes:\n"
          "  - {name: Wyciąg, category: financial, match: {keywords: [wyciąg]}}\n"
          "  - {name: Nómina, category: financial, match: {keywords: [nómina]}}\n"
          "  - {name: Nímina, category: financial, match: {keywords: [nímina]}}\n");
  const std::string dir = "Financial/Jonah-Vesk/FY 2019/";
  // Both Nómina and Nímina lose their accented letter and become "N-Mina", so the old form has two
  // possible sources and the doctype is reported as unknown.
  v.File(dir + "N-Mina_Jonah-Vesk_Acme_2019.pdf");
  // Only Wyciąg gives "Wyci-G", so this one can be traced back. The current rendering turns ą into
  // a plain a, hence "Wyciag" in the repair.
  v.File(dir + "Wyci-G_Jonah-Vesk_Acme_2019.pdf");
  // "pawe-nowak" is what was left of Paweł Nowak. "ukasz-z-bek" would fit Łukasz Ząbek in the same
  // way, but his tag is "lukasz" from the vault.yaml, so tavro never derived one from his name.
  v.Tags(dir + "Wyci-G_Jonah-Vesk_Acme_2019.pdf", {"pawe-nowak", "ukasz-z-bek"});
  auto fs = v.Run();
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"unknown-doctype " + dir + "N-Mina_Jonah-Vesk_Acme_2019.pdf",
                                                   "dropped-letters " + dir + "Wyci-G_Jonah-Vesk_Acme_2019.pdf",
                                                   "dropped-letters " + dir + "Wyci-G_Jonah-Vesk_Acme_2019.pdf",
                                                   "unknown-tag " + dir + "Wyci-G_Jonah-Vesk_Acme_2019.pdf"}));
  EXPECT_EQ(fs[1].Repair, (Repair{dir + "Wyciag_Jonah-Vesk_Acme_2019.pdf", "", ""}));
  // A third field names the tag to take off, so the old tag is replaced rather than kept beside
  // the new one.
  EXPECT_EQ(fs[2].Repair, (Repair{"", "pawel-nowak", "pawe-nowak"}));
  EXPECT_EQ(fs[2].Message,
            "Finder tag \"pawe-nowak\" is a person's tag as an earlier tavro wrote it, with the letters outside ASCII "
            "dropped; --fix puts \"pawel-nowak\" in its place");
  EXPECT_NE(fs[3].Message.find("\"ukasz-z-bek\""), std::string::npos);
}

TEST(Check, TagsAndLifecycle) {
  Vault v("lint:\n  require_lifecycle_tag: true\n");
  const std::string dir = "Identity/Jonah-Vesk/";
  v.File(dir + "Passport_Jonah-Vesk_A.pdf");
  // "active" satisfies the lifecycle rule, which leaves only the unknown tag to report. The
  // message gives that tag in small letters, "blue-ish".
  v.Tags(dir + "Passport_Jonah-Vesk_A.pdf", {"Blue-Ish", "active"});
  v.File(dir + "Passport_Jonah-Vesk_B.pdf");
  // Spaces, capitals and a stray separator are cleaned away before the value is matched, so "
  // Active ;" still yields "active" as the repair.
  v.Sidecar(dir + "Passport_Jonah-Vesk_B.pdf", {.DocType = "passport", .Fields = {{"lifecycle", " Active ;"}}});
  v.File(dir + "Passport_Jonah-Vesk_C.pdf");
  // Two lifecycle values leave no single answer, so nothing is offered. The same holds for D
  // below, whose "blue" is not a lifecycle tag.
  v.Sidecar(dir + "Passport_Jonah-Vesk_C.pdf", {.DocType = "passport", .Fields = {{"lifecycle", "active, superseded"}}});
  v.File(dir + "Passport_Jonah-Vesk_D.pdf");
  v.Sidecar(dir + "Passport_Jonah-Vesk_D.pdf", {.DocType = "passport", .Fields = {{"lifecycle", "blue"}}});
  auto fs = v.Run();
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"unknown-tag " + dir + "Passport_Jonah-Vesk_A.pdf",
                                                   "missing-lifecycle-tag " + dir + "Passport_Jonah-Vesk_B.pdf",
                                                   "missing-lifecycle-tag " + dir + "Passport_Jonah-Vesk_C.pdf",
                                                   "missing-lifecycle-tag " + dir + "Passport_Jonah-Vesk_D.pdf"}));
  EXPECT_EQ(fs[0].Message,
            "Finder tag \"blue-ish\" is not in this vault's vocabulary; add it to tags: in vault.yaml, or remove it "
            "from the file");
  EXPECT_EQ(fs[1].Repair, (Repair{"", "active"}));
  EXPECT_EQ(fs[1].Message,
            "no lifecycle tag (lint.require_lifecycle_tag is set); the sidecar records lifecycle \"active\", so "
            "--fix can apply it");
  EXPECT_FALSE(fs[2].Repair);
  EXPECT_EQ(fs[2].Message,
            "no lifecycle tag (lint.require_lifecycle_tag is set); nothing records which one applies, so --fix "
            "leaves it alone (use `tavro tag`)");
  EXPECT_FALSE(fs[3].Repair);
}

// The setting spells the doctype "Passport" and the message says "passport", so the case used in
// vault.yaml does not matter. Documents are counted per doctype and owner, and each of the three
// in the group gets its own finding with the same full list of paths.
TEST(Check, MultipleActivePerDoctypeAndOwner) {
  Vault v("lint:\n  single_active_per_doctype_per_person:\n    - Passport\n");
  const std::string dir = "Identity/Jonah-Vesk/";
  for (std::string id : {"A", "B", "C"}) {
    v.File(dir + "Passport_Jonah-Vesk_" + id + ".pdf");
    v.Tags(dir + "Passport_Jonah-Vesk_" + id + ".pdf", {"active"});
  }
  v.File("Identity/Nina-Vesk/Passport_Nina-Vesk_A.pdf");  // alone for its owner
  v.Tags("Identity/Nina-Vesk/Passport_Nina-Vesk_A.pdf", {"active"});
  auto fs = v.Run();
  auto active = OfRule(fs, "multiple-active");
  ASSERT_EQ(Summary(active), (std::vector<std::string>{"multiple-active " + dir + "Passport_Jonah-Vesk_A.pdf",
                                                       "multiple-active " + dir + "Passport_Jonah-Vesk_B.pdf",
                                                       "multiple-active " + dir + "Passport_Jonah-Vesk_C.pdf"}));
  for (const auto& f : active) {
    EXPECT_EQ(f.Message,
              "3 documents are tagged active for doctype \"passport\" and jonah-vesk (" + dir +
                  "Passport_Jonah-Vesk_A.pdf, " + dir + "Passport_Jonah-Vesk_B.pdf, " + dir +
                  "Passport_Jonah-Vesk_C.pdf); if one replaces another, mark the old one with `tavro supersede`; "
                  "if each is live, take \"passport\" out of lint.single_active_per_doctype_per_person in "
                  "vault.yaml");
    EXPECT_EQ(f.Severity, "error");
  }
}

// A renewed passport or licence has a new number, a second policy of one
// person another: the identifiers never decide which road is offered.
TEST(Check, MultipleActiveNamesBothRoadsWhateverTheIdentifiers) {
  const std::string dir = "Insurance/Jonah-Vesk/";
  const std::string advice =
      "if one replaces another, mark the old one with `tavro supersede`; if each is live, take "
      "\"insurance-policy\" out of lint.single_active_per_doctype_per_person in vault.yaml";
  // The sets are a renewal under one identifier, two policies in the same year, and a mix of both.
  // Names stand in path order because the message lists them that way.
  for (const auto& names : std::vector<std::vector<std::string>>{
           {"Insurance-Policy_Jonah-Vesk_Car-1_2024.pdf", "Insurance-Policy_Jonah-Vesk_Car-1_2025.pdf"},
           {"Insurance-Policy_Jonah-Vesk_Car-1_2025.pdf", "Insurance-Policy_Jonah-Vesk_Car-2_2025.pdf"},
           {"Insurance-Policy_Jonah-Vesk_Car-1_2024.pdf", "Insurance-Policy_Jonah-Vesk_Car-1_2025.pdf",
            "Insurance-Policy_Jonah-Vesk_Home-7_2025.pdf"},
       }) {
    // A new Vault for each set keeps the files of the previous one out of the count.
    Vault v("lint:\n  single_active_per_doctype_per_person:\n    - insurance-policy\n");
    std::vector<std::string> paths;
    for (const auto& name : names) {
      v.File(dir + name);
      v.Tags(dir + name, {"active"});
      paths.push_back(dir + name);
    }
    auto active = OfRule(v.Run(), "multiple-active");
    ASSERT_EQ(active.size(), names.size()) << names.back();
    EXPECT_EQ(active[0].Message, fmt::format("{} documents are tagged active for doctype \"insurance-policy\" and "
                                             "jonah-vesk ({}); {}",
                                             names.size(), str::Join(paths, ", "), advice));
  }
}

// The plus sign joins owners in a filename. Counting once per owner named would put this single
// file into Jonah's group twice and report it against itself.
TEST(Check, OneDocumentNamingAnOwnerTwiceIsNotTwoActiveDocuments) {
  Vault v("lint:\n  single_active_per_doctype_per_person:\n    - passport\n");
  v.File("Identity/_Shared/Passport_Jonah-Vesk+Jonah-Vesk_A.pdf");
  v.Tags("Identity/_Shared/Passport_Jonah-Vesk+Jonah-Vesk_A.pdf", {"active"});
  EXPECT_TRUE(OfRule(v.Run(), "multiple-active").empty());
}

TEST(Check, StaleAndOrphanSidecars) {
  Vault v;
  const std::string doc = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf";
  v.File(doc, "bytes");
  v.Sidecar(doc, {.DocType = "passport", .SourceSHA = hash::SHA256Hex("older bytes")});
  v.File("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf", "same");
  v.Sidecar("Identity/Jonah-Vesk/Passport_Jonah-Vesk_X2.pdf", {.DocType = "passport", .SourceSHA = hash::SHA256Hex("same")});
  // Written as a plain file because a sidecar's name is the document's with a leading dot and
  // ".meta.yaml" behind it. No Gone.pdf exists beside it, which makes it an orphan.
  v.File("Identity/Jonah-Vesk/.Gone.pdf.meta.yaml", "doctype: passport\n");
  auto fs = v.Run();
  // X2 is missing from the list because its recorded digest matches the hash of "same". The orphan
  // comes first since a dot sorts before "P".
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"orphan-sidecar Identity/Jonah-Vesk/.Gone.pdf.meta.yaml",
                                                   "stale-sidecar " + doc}));
  EXPECT_EQ(fs[0].Severity, "info");
  EXPECT_EQ(fs[0].Message,
            "sidecar has no document; if a sync tool keeps this vault, the document may still be arriving from "
            "another computer (wait for the sync to finish); otherwise delete it yourself, or restore the document "
            "it describes");
  // The message shows the first 12 hex digits of each digest, followed by an ellipsis character.
  EXPECT_EQ(fs[1].Message, "sidecar was extracted from different bytes (sidecar " +
                               hash::SHA256Hex("older bytes").substr(0, 12) + "\u2026, file " +
                               hash::SHA256Hex("bytes").substr(0, 12) +
                               "\u2026); re-extract with `tavro ingest --reindex`");
}

// Tags the sidecar records and the file lacks were lost on the way here (a
// copy or a sync tool that drops extended attributes): restorable when the
// sidecar was made from the file's very bytes. Tags on the file that the
// record lacks are named, never restored into it. A sidecar that records
// no tags (one written before) says nothing of them.
TEST(Check, TagsTheFileLostOrTheSidecarDoesNotRecord) {
  Vault v;
  const std::string dir = "Identity/Jonah-Vesk/";
  // Four files, one per situation: tags lost with a matching digest, a tag lost with a digest of
  // other bytes, a tag the sidecar does not list, and a sidecar with no tag list.
  const std::string lost = dir + "Passport_Jonah-Vesk_X1.pdf", stale = dir + "Passport_Jonah-Vesk_X2.pdf",
                    extra = dir + "Passport_Jonah-Vesk_X3.pdf", before = dir + "Passport_Jonah-Vesk_X4.pdf";
  v.File(lost, "one");
  v.Sidecar(lost, {.DocType = "passport", .Tags = std::vector<std::string>{"active", "confidential"},
                   .SourceSHA = hash::SHA256Hex("one")});
  v.File(stale, "two");
  v.Sidecar(stale, {.DocType = "passport", .Tags = std::vector<std::string>{"confidential"},
                    .SourceSHA = hash::SHA256Hex("other")});
  v.File(extra, "three");
  v.Tags(extra, {"active", "confidential"});
  v.Sidecar(extra, {.DocType = "passport", .Tags = std::vector<std::string>{"active"},
                    .SourceSHA = hash::SHA256Hex("three")});
  v.File(before, "four");
  v.Tags(before, {"active"});
  // Tags is left unset here, which is not the same as a list that lacks "active": the file's tag
  // brings no unrecorded-tag finding.
  v.Sidecar(before, {.DocType = "passport", .SourceSHA = hash::SHA256Hex("four")});
  auto fs = v.Run();
  // There is one finding per tag, so the first file appears twice, with "active" at index 0 and
  // "confidential" at index 1. The second file is reported both for its tag and for its digest.
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"lost-tag " + lost, "lost-tag " + lost, "lost-tag " + stale,
                                                   "stale-sidecar " + stale, "unrecorded-tag " + extra}));
  EXPECT_EQ(fs[1].Message,
            "Finder tag \"confidential\" is recorded in the sidecar but not on the file (a copy or a sync tool that "
            "drops extended attributes lost it); --fix restores it");
  EXPECT_EQ(fs[1].Repair, (Repair{"", "confidential"}));
  EXPECT_FALSE(fs[2].Repair);
  EXPECT_EQ(fs[2].Message,
            "Finder tag \"confidential\" is recorded in the sidecar but not on the file (a copy or a sync tool that "
            "drops extended attributes lost it); the sidecar's digest does not prove it is this file's, so --fix "
            "leaves it alone (`tavro tag --add` restores it)");
  EXPECT_FALSE(fs[4].Repair);
  EXPECT_EQ(fs[4].Message,
            "Finder tag \"confidential\" is on the file but not among the tags its sidecar records (taken off on "
            "another computer, or set by a program other than tavro), so tavro goes by the sidecar; `tavro tag "
            "--add` keeps it, `tavro tag --remove` takes it off the file");

  // The repair puts the lost tags on the file and leaves the sidecar as it was.
  const std::string sidecarBefore = test::ReadFile(sidecar::Path(v.Abs(lost)));
  // The findings came from another linter inside v.Run(), so Fix has to work from the findings
  // themselves and not from anything a linter remembers of its scan.
  auto l = v.NewLinter();
  std::vector<Finding> fixable;
  for (const auto& f : fs) {
    if (f.Fixable) fixable.push_back(f);
  }
  auto out = l.Fix(fixable);
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(Summary(out.Result.Fixed), (std::vector<std::string>{"lost-tag " + lost, "lost-tag " + lost}));
  EXPECT_EQ(tags::Read(v.Abs(lost)).value(), (std::vector<std::string>{"active", "confidential"}));
  EXPECT_EQ(test::ReadFile(sidecar::Path(v.Abs(lost))), sidecarBefore);
  // A second scan confirms the repair on disk: the two restored tags are gone from the report, and
  // the findings without a repair remain.
  EXPECT_EQ(Summary(v.Run()), (std::vector<std::string>{"lost-tag " + stale, "stale-sidecar " + stale,
                                                        "unrecorded-tag " + extra}));
}

// A hand edit or another computer's sidecar may record tags that `tavro
// tag` refuses: they are named, never put on the file.
TEST(Check, LostTagsOutsideTheVocabularyAreNamedNotRestored) {
  Vault v;
  const std::string doc = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_X1.pdf";
  v.File(doc, "one");
  // The digest matches, so the vocabulary alone decides which of the five tags may be restored.
  // Only "active" is in it.
  v.Sidecar(doc, {.DocType = "passport",
                  .Tags = std::vector<std::string>{"active", "\x1b[31mred", "bell\a", "../x", "not-a-company"},
                  .SourceSHA = hash::SHA256Hex("one")});
  std::vector<std::string> fixable, named;
  for (const auto& f : OfRule(v.Run(), "lost-tag")) (f.Fixable ? fixable : named).push_back(f.Message);
  EXPECT_EQ(fixable, (std::vector<std::string>{
                         "Finder tag \"active\" is recorded in the sidecar but not on the file (a copy or a sync tool "
                         "that drops extended attributes lost it); --fix restores it"}));
  ASSERT_EQ(named.size(), 4u);
  // The escape byte is printed as the four visible characters \x1b, so a tag cannot send control
  // codes to the terminal that shows the message. Thirty characters reach just past the quoted
  // tag.
  EXPECT_EQ(named[0].substr(0, 30), "Finder tag \"\\x1b[31mred\" is re");
  // Findings for one file follow the byte order of the tags, not the sidecar's order, so "../x"
  // comes before "bell\a".
  EXPECT_EQ(named[1],
            "Finder tag \"../x\" is recorded in the sidecar but not on the file (a copy or a sync tool that drops "
            "extended attributes lost it); it is not in this vault's vocabulary, so --fix leaves it alone, as `tavro "
            "tag` would (add it to tags: in vault.yaml, then run --fix again)");
  auto l = v.NewLinter();
  const auto found = l.Run(Context()).value();
  std::vector<Finding> repairs;
  for (const auto& f : found) {
    if (f.Fixable) repairs.push_back(f);
  }
  ASSERT_TRUE(l.Fix(repairs).Ok());
  EXPECT_EQ(tags::Read(v.Abs(doc)).value(), std::vector<std::string>{"active"});
}

// A FIFO must not hang the hash, and neither a FIFO nor a link may be
// offered for a move.
TEST(Check, NonRegularFilesAreNeverHashedNorMoved) {
  Vault v;
  v.File("target.pdf");
  ::mkdir(v.Abs("Identity").c_str(), 0755);
  // Opening a FIFO to read waits until something opens it to write, and nothing here does. If the
  // linter tried to hash it, the test would never finish.
  ASSERT_EQ(::mkfifo(v.Abs("Identity/Passport_Jonah-Vesk_F.pdf").c_str(), 0644), 0);
  // A recorded digest is what would prompt the linter to hash the file. No stale-sidecar finding
  // is expected, since there are no bytes to compare.
  v.Sidecar("Identity/Passport_Jonah-Vesk_F.pdf", {.DocType = "passport", .SourceSHA = hash::SHA256Hex("x")});
  // The link points at a regular file in the same vault, so it would look like an ordinary
  // document if the linter followed it.
  ASSERT_EQ(::symlink(v.Abs("target.pdf").c_str(), v.Abs("Identity/Passport_Jonah-Vesk_L.pdf").c_str()), 0);
  auto fs = v.Run();
  ASSERT_EQ(Summary(fs), (std::vector<std::string>{"wrong-folder Identity/Passport_Jonah-Vesk_F.pdf",
                                                   "wrong-folder Identity/Passport_Jonah-Vesk_L.pdf",
                                                   "name-grammar target.pdf", "unfiled target.pdf"}));
  EXPECT_FALSE(fs[0].Fixable);
  EXPECT_FALSE(fs[0].Repair);
  EXPECT_FALSE(fs[1].Repair);
}

// The log's name does not fit the grammar, so it would be reported if it were scanned like a
// document. It is recognised by its configured path, also when that lies below a category folder.
TEST(Check, AuditLogInASubFolderIsNotADocument) {
  Vault v("confidential:\n  audit_log: Personal/logs/vault.log\n");
  v.File("Personal/logs/vault.log", "{}\n");
  EXPECT_TRUE(v.Run().empty());
}

TEST(Check, FindingsSortedByPathThenRule) {
  Vault v("lint:\n  forbid_passwords_in_filenames: true\n");
  // Written in reverse order on purpose, so the expected list cannot come from the order of
  // creation.
  v.File("b/pw.txt");
  v.File("a/x.txt");
  auto fs = v.Run();
  EXPECT_EQ(Summary(fs), (std::vector<std::string>{"name-grammar a/x.txt", "unfiled a/x.txt",
                                                   "name-grammar b/pw.txt", "password-in-filename b/pw.txt",
                                                   "unfiled b/pw.txt"}));
}

// The context is cancelled before Run starts. Run must then return the error, because an empty
// list of findings would look the same as a vault with nothing wrong.
TEST(Check, ScanCancellationFailsRun) {
  Vault v;
  v.File("a/x.txt");
  Context ctx;
  ctx.Cancel();
  auto l = v.NewLinter();
  auto r = l.Run(ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(ErrCanceled));
}

}  // namespace
}  // namespace tavro::lint
