/*
 * Exercises Execute, the step that files analysed proposals into a vault, against real files,
 * extended attributes and processes. The usual path is loose files written by the fixture, Analyze
 * or AnalyzeWith to get proposals, a change to the proposals, the disk or the engine, then
 * Execute. Its outcome carries an optional error next to a result, so a batch that stopped still
 * tells what it filed, skipped and warned about. The checks then compare that result with the
 * disk: documents, sidecars, tags, the manifest and the audit log. The last test also kills a
 * filing process and has a later lock holder finish its work.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/move/move.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"
#include "fixture.hpp"
#include "vaultkit/move/hook_backend.hpp"

namespace tavro::ingest {
namespace {

using testing::Vault;

// The date puts the document in 2024, which tests see as "FY 2024" in the folder, "_2024" in the
// name and the tag fy2024. The text ends in a newline, so a test can append a line such as
// "april\n" to get different bytes with the same number, owner and year, and thus the same
// conventional name.
std::string Invoice(const std::string& number, const std::string& owner) {
  return "TAX INVOICE\nInvoice No: " + number + "\nInvoice Number: " + number +
         "\nDate: 2024-03-15\nBill to: " + owner + "\n";
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. On an error it gives back an empty vector, and it is the caller's
// ASSERT on the size that ends the test before any index is used.
std::vector<Proposal> Analyzed(const Pipeline& pl, const std::vector<std::string>& paths) {
  auto got = pl.Analyze(Context(), paths);
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message());
  return got ? std::move(*got) : std::vector<Proposal>{};
}

// Jonah's invoices INV-1..3 as a.txt, b.txt and c.txt, analysed.
std::tuple<std::vector<Proposal>, std::string, std::string, std::string> ThreeInvoices(const Vault& v,
                                                                                      const Pipeline& pl) {
  // The three differ only in their number, so they share one folder but get three different
  // destinations. The proposals come back in the order a, b, c, which callers rely on when they
  // pair props[1] with b.
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  std::string b = v.Loose("b.txt", Invoice("INV-2", "Jonah Vesk"));
  std::string c = v.Loose("c.txt", Invoice("INV-3", "Jonah Vesk"));
  return {Analyzed(pl, {a, b, c}), a, b, c};
}

// A vault where nothing was logged has to give an empty list here and not an error, since the test
// of a source that cannot be retired checks for exactly that.
std::vector<audit::Entry> AuditLines(const Vault& v) {
  auto got = audit::Log(v.Cfg().AuditLogPath()).Tail(0);
  EXPECT_TRUE(got.has_value());
  return got ? *got : std::vector<audit::Entry>{};
}

// A batch with nothing to do succeeds and leaves no trace. The move result is still present but
// empty, so callers may look into it without a special case for the empty batch.
TEST(Execute, NothingToMove) {
  Vault v;
  auto pl = v.NewPipeline();
  auto empty = pl.Execute(Context(), {});
  EXPECT_FALSE(empty.Err.has_value());
  ASSERT_TRUE(empty.Result.Move.has_value());
  EXPECT_TRUE(empty.Result.Move->Moved.empty());
  EXPECT_EQ(empty.Result.ManifestPath(), "");

  Proposal skipped;
  skipped.Source = v.Inbox("a.txt");
  skipped.Skip = true;
  // Skip stays false here; equal Source and Dest alone must be enough to leave the document alone.
  // It is counted with the skipped one, which gives the 2 below.
  Proposal inPlace;
  inPlace.Source = inPlace.Dest = v.Root() + "/Financial/a.txt";
  auto none = pl.Execute(Context(), {skipped, inPlace});
  EXPECT_FALSE(none.Err.has_value());
  EXPECT_EQ(none.Result.Skipped.size(), 2u);
  EXPECT_EQ(none.Result.ManifestPath(), "");
  // The log is not even created, so a run that moves nothing cannot be mistaken for an ingest in
  // the history.
  EXPECT_FALSE(fs::Exists(v.Cfg().AuditLogPath()));
}

// The plain successful run, followed through to everything it writes: two invoices are filed, and
// a text that matches no document type is skipped without stopping them.
TEST(Execute, FilesTheBatch) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  std::string b = v.Loose("b.txt", Invoice("INV-2", "Nina Vesk"));
  std::string c = v.Loose("c.txt", "nothing to see");
  // One tag that filing keeps and one that it drops. Of these two only "acme" is among the filed
  // document's tags below, beside the ones filing adds itself.
  ASSERT_TRUE(tags::Write(a, {"acme", "random"}).has_value());
  auto pl = v.NewPipeline();
  // The folder is passed instead of single paths, so the analysis has to list its files. The
  // checks below expect a.txt to come first among them.
  auto props = Analyzed(pl, {v.Inbox()});
  ASSERT_EQ(props.size(), 3u);

  auto out = pl.Execute(Context(), props);
  // The message after << is evaluated only when the assertion fails, so reading Err here, or
  // Warnings[0] below, does no harm when there is no error or warning.
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  const auto& res = out.Result;
  ASSERT_EQ(res.Filed.size(), 2u);
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Source, c);
  EXPECT_TRUE(res.Warnings.empty()) << res.Warnings[0];

  const Proposal& fa = res.Filed[0];
  // The path is built from the analysis: category, person, fiscal year, then type, person, number
  // and year joined by underscores. Spaces within the person's name become hyphens in both the
  // folder and the file name.
  EXPECT_EQ(fa.Dest, v.Root() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1_2024.txt");
  EXPECT_TRUE(fs::Exists(fa.Dest));
  EXPECT_FALSE(fs::Exists(a));
  EXPECT_EQ(res.Sidecars, (std::vector<std::string>{sidecar::Path(fa.Dest), sidecar::Path(res.Filed[1].Dest)}));
  // The result has two layers: the outer one is empty when reading failed, the inner one when the
  // document has no sidecar. Both must hold a value before the double dereference below.
  auto meta = sidecar::Read(fa.Dest);
  ASSERT_TRUE(meta.has_value() && meta->has_value());
  EXPECT_EQ((*meta)->DocType, "invoice");
  EXPECT_EQ((*meta)->Classifier, "rules");
  EXPECT_EQ((*meta)->SourceSHA, fa.SourceSHA);
  EXPECT_EQ((*meta)->Identifier, "INV-1");
  EXPECT_EQ((*meta)->Text, Invoice("INV-1", "Jonah Vesk"));
  auto filedTags = tags::Read(fa.Dest);
  ASSERT_TRUE(filedTags.has_value());
  // The comparison is on order too, so the tags have to be stored sorted.
  EXPECT_EQ(*filedTags, (std::vector<std::string>{"acme", "active", "fy2024", "jonah-vesk"}));

  // One manifest, one audit line naming what was filed.
  ASSERT_NE(res.ManifestPath(), "");
  auto manifest = move::ReadManifest(res.ManifestPath());
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->Rows.size(), 2u);
  auto lines = AuditLines(v);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Op, "ingest");
  EXPECT_EQ(lines[0].Paths, (std::vector<std::string>{fa.Dest, res.Filed[1].Dest}));
  EXPECT_EQ(lines[0].Manifest, res.ManifestPath());
  // Numbers are logged as text, and the skipped count appears beside the documents although the
  // skipped file itself is not named in Paths.
  EXPECT_EQ(lines[0].Detail, (std::map<std::string, std::string>{{"documents", "2"}, {"skipped", "1"}}));
}

// A bad destination is an error for the whole batch, unlike a bad source, which is only left out.
// The fault is placed in the second proposal so that a.txt would already have moved if checking
// and moving were done one document at a time.
TEST(Execute, DestinationChecksStopTheBatchFirst) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  std::string b = v.Loose("b.txt", Invoice("INV-2", "Jonah Vesk"));
  ASSERT_TRUE(fs::MkdirAll(v.Root() + "/Financial/dir").has_value());
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, {a, b});
  ASSERT_EQ(props.size(), 2u);
  const std::string root = v.Root();
  // The first case begins with the root as a string yet resolves to its parent, so a plain prefix
  // test would let it through. The root itself also counts as outside, since a document needs a
  // name below it. The relative path is refused even though it would be valid if joined to the
  // root.
  const std::pair<std::string, std::string> cases[] = {
      {root + "/../out.txt", "is outside the vault root"},
      {root, "is outside the vault root"},
      {"/etc/x.txt", "is outside the vault root"},
      {"Financial/x.txt", "is not an absolute path"},
      {root + "/manifests/x.txt", "which Tavro reserves for its own bookkeeping"},
      {root + "/_To-Delete-After-Verification", "which Tavro reserves for its own bookkeeping"},
      {root + "/Financial/.x.txt.meta.yaml", "is a sidecar path; sidecars travel with their document"},
      {root + "/Financial/dir", "is an existing directory"},
  };
  for (const auto& [dest, want] : cases) {
    // Each case starts from a fresh copy; otherwise the destination of the case before would still
    // be in the batch.
    auto batch = props;
    batch[1].Dest = dest;
    auto out = pl.Execute(Context(), batch);
    ASSERT_TRUE(out.Err.has_value()) << dest;
    // rfind with position 0 is a prefix test: the message must open with the name of the document
    // at fault, b.txt, and not the first of the batch.
    EXPECT_EQ(out.Err->Message().rfind("ingest: b.txt: destination ", 0), 0u) << out.Err->Message();
    EXPECT_NE(out.Err->Message().find(want), std::string::npos) << out.Err->Message();
    EXPECT_TRUE(fs::Exists(a)) << "nothing may move before every destination is checked";
  }
}

// Next month's bill renders last month's name: a different document there,
// in the vault or earlier in the batch, gives it the first free modifier and
// says why; the same bytes are not filed again, and say where they are.
TEST(Execute, AnotherDocumentOnTheNameGetsTheFirstFreeModifier) {
  Vault v;
  const std::string dir = v.Root() + "/Financial/Jonah-Vesk/FY 2024/";
  // The conventional name and its modifier 2 are both occupied by other documents before the
  // analysis, which makes 3 the first free modifier.
  const std::string name = dir + "Invoice_Jonah-Vesk_INV-1_2024.txt";
  test::WriteFile(name, "January's bill");
  test::WriteFile(dir + "Invoice_Jonah-Vesk_INV-1_2024_2.txt", "February's bill");
  std::string march = v.Loose("a-march.txt", Invoice("INV-1", "Jonah Vesk"));
  std::string april = v.Loose("b-april.txt", Invoice("INV-1", "Jonah Vesk") + "april\n");
  std::string twin = v.Loose("c-march-again.txt", Invoice("INV-1", "Jonah Vesk"));
  std::string february = v.Loose("d-february.txt", "February's bill");
  auto pl = v.NewPipeline();
  // The overrides fix type, person, number and year for the whole folder, so all four files render
  // the same name. Without them "February's bill" could not be read as an invoice at all, and it
  // is needed to show that equal bytes are found under a modifier.
  auto props = pl.AnalyzeWith(Context(), {v.Inbox()}, Overrides{"invoice", {"Jonah Vesk"}, "INV-1", 2024});
  ASSERT_TRUE(props.has_value()) << props.error().Message();
  ASSERT_EQ(props->size(), 4u);

  struct Want {
    std::string dest;
    std::string why;   // "" when the conventional name was kept
    std::string skip;  // "" when it is to be filed
  };
  // In folder order: a-march finds the plain name and 2 taken by other bytes and gets 3. b-april
  // differs from that one too and gets 4. c-march-again has the bytes of a-march, so it is skipped
  // and points to 3. d-february has the bytes already lying at 2, so it is skipped and points
  // there.
  const std::vector<Want> want = {
      {dir + "Invoice_Jonah-Vesk_INV-1_2024_3.txt",
       "\"Invoice_Jonah-Vesk_INV-1_2024.txt\" is the conventional name, but it holds a different document (a "
       "document already in the vault), so this one is named with the modifier 3, the first free one", ""},
      {dir + "Invoice_Jonah-Vesk_INV-1_2024_4.txt",
       "\"Invoice_Jonah-Vesk_INV-1_2024.txt\" is the conventional name, but it holds a different document (a "
       "document already in the vault), so this one is named with the modifier 4, the first free one", ""},
      {dir + "Invoice_Jonah-Vesk_INV-1_2024_3.txt", "",
       "the same content as a-march.txt, which this batch files at " + dir + "Invoice_Jonah-Vesk_INV-1_2024_3.txt"},
      {dir + "Invoice_Jonah-Vesk_INV-1_2024_2.txt", "",
       "already filed: the same content is at " + dir + "Invoice_Jonah-Vesk_INV-1_2024_2.txt"},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    const Proposal& p = (*props)[i];
    EXPECT_EQ(p.Skip, !want[i].skip.empty()) << p.Source << ": " << p.SkipReason;
    EXPECT_EQ(p.SkipReason, want[i].skip) << p.Source;
    // WouldFile has to agree with the skip reason, as a skipped proposal keeps a destination and
    // could otherwise look ready to file.
    EXPECT_FALSE(WouldFile(p) && !want[i].skip.empty()) << p.Source;
    EXPECT_EQ(p.Dest, want[i].dest) << p.Source;
    if (want[i].why.empty()) continue;
    ASSERT_TRUE(p.Why.Destination.has_value()) << p.Source;
    // Takes the one character before ".txt": for "..._2024_3.txt" that is "3". This works for
    // modifiers of a single digit and extensions of three letters, as used here.
    EXPECT_EQ(p.Why.Destination->Value, p.Dest.substr(p.Dest.size() - 5, 1));
    EXPECT_EQ(p.Why.Destination->Detail, want[i].why);
    // The reason for the modifier is the last line of the explanation shown to the user.
    EXPECT_EQ(p.Explain().back(), want[i].why);
  }
  // A skipped copy points at an existing document; no modifier was picked for it, so there is
  // nothing to explain.
  EXPECT_FALSE((*props)[3].Why.Destination.has_value());

  auto out = pl.Execute(Context(), *props);
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  ASSERT_EQ(out.Result.Filed.size(), 2u);
  EXPECT_EQ(out.Result.Filed[0].Source, march);
  EXPECT_EQ(out.Result.Filed[1].Source, april);
  // The document that held the name first must be untouched, byte for byte.
  EXPECT_EQ(test::ReadFile(name), "January's bill");
  EXPECT_EQ(test::ReadFile(dir + "Invoice_Jonah-Vesk_INV-1_2024_4.txt"), Invoice("INV-1", "Jonah Vesk") + "april\n");
  ASSERT_EQ(out.Result.Skipped.size(), 2u);
  EXPECT_EQ(out.Result.Skipped[0].Source, twin);
  EXPECT_EQ(out.Result.Skipped[1].SkipReason, "already filed: the same content is at " + (*props)[3].Dest);
  EXPECT_TRUE(fs::Exists(february));

  // Once filed under a modifier, the document is at its conventional path.
  auto again = Analyzed(pl, {dir + "Invoice_Jonah-Vesk_INV-1_2024_4.txt"});
  // The bytes, not the name, decide here: the overrides are gone and the plain name belongs to
  // January's bill, yet the file at modifier 4 is recognised as already in its place and is not
  // renamed on every new run.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].Skip);
  EXPECT_EQ(again[0].SkipReason, kAlreadyFiled);
}

// A name an earlier proposal held at analysis is free again when that
// proposal is not filed with the others; a copy of one left out files itself.
TEST(Execute, NamesHeldOnlyByProposalsLeftOutAreFree) {
  Vault v;
  const std::string dir = v.Root() + "/Financial/Jonah-Vesk/FY 2024/";
  v.Loose("a-march.txt", Invoice("INV-1", "Jonah Vesk"));
  v.Loose("b-april.txt", Invoice("INV-1", "Jonah Vesk") + "april\n");
  v.Loose("c-march-again.txt", Invoice("INV-1", "Jonah Vesk"));
  auto pl = v.NewPipeline();
  auto props = pl.AnalyzeWith(Context(), {v.Inbox()}, Overrides{"invoice", {"Jonah Vesk"}, "INV-1", 2024});
  ASSERT_TRUE(props.has_value()) << props.error().Message();
  ASSERT_EQ(props->size(), 3u);
  // Starting point for the cases: a-march holds the plain name, so b-april has modifier 2 and the
  // copy of a-march is skipped. Each of these depends on a-march being filed.
  ASSERT_EQ((*props)[1].Dest, dir + "Invoice_Jonah-Vesk_INV-1_2024_2.txt");
  ASSERT_TRUE((*props)[2].Skip);

  struct Case {
    // Positions count from 1, as a user would type them: 2 stands for props[1], b-april.
    std::vector<int> chosen;
    std::vector<std::string> dests;  // "" for one that stays skipped
  };
  // Without a-march the plain name goes to the first one chosen. With 2 and 3, b-april takes it,
  // and the copy, no longer a copy of anything in the batch, gets modifier 2. With 1 and 3 the
  // original is there again and the copy stays skipped.
  const Case cases[] = {
      {{2}, {dir + "Invoice_Jonah-Vesk_INV-1_2024.txt"}},
      {{2, 3}, {dir + "Invoice_Jonah-Vesk_INV-1_2024.txt", dir + "Invoice_Jonah-Vesk_INV-1_2024_2.txt"}},
      {{3}, {dir + "Invoice_Jonah-Vesk_INV-1_2024.txt"}},
      {{1, 3}, {dir + "Invoice_Jonah-Vesk_INV-1_2024.txt", ""}},
  };
  for (const auto& c : cases) {
    auto chosen = Select(*props, c.chosen);
    // Reclaim works in place on the chosen proposals, giving names out afresh and lifting skips
    // that no longer apply. It has to run after the selection, since the result depends on who is
    // left in it.
    pl.Reclaim(chosen);
    ASSERT_EQ(chosen.size(), c.dests.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
      EXPECT_EQ(chosen[i].Skip, c.dests[i].empty()) << c.chosen[0] << ": " << chosen[i].Source;
      if (c.dests[i].empty()) continue;
      EXPECT_EQ(chosen[i].Dest, c.dests[i]) << c.chosen[0] << ": " << chosen[i].Source;
      // A reason left over from the analysis must vanish once a document gets its plain name, and
      // a new one must appear for a document that now has a modifier.
      EXPECT_EQ(chosen[i].Why.Destination.has_value(), c.dests[i].ends_with("_2.txt"));
    }
  }
}

// Filing still refuses two proposals of one name that reach it together
// (the analysis no longer makes them): the first is filed, the second is
// reported.
TEST(Execute, SecondProposalForTheSameDestinationIsNotFiled) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  std::string b = v.Loose("b.txt", Invoice("INV-1", "Jonah Vesk") + "again\n");
  std::string c = v.Loose("c.txt", Invoice("INV-3", "Jonah Vesk"));
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, {v.Inbox()});
  ASSERT_EQ(props.size(), 3u);
  ASSERT_NE(props[0].Dest, props[1].Dest);
  // The analysis gave the two different names, as just checked, so the clash is forced by hand.
  props[1].Dest = props[0].Dest;

  auto out = pl.Execute(Context(), props);
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  ASSERT_EQ(out.Result.Filed.size(), 2u);
  EXPECT_EQ(out.Result.Filed[0].Source, a);
  EXPECT_EQ(out.Result.Filed[1].Source, c);
  ASSERT_EQ(out.Result.Skipped.size(), 1u);
  const Proposal& dup = out.Result.Skipped[0];
  EXPECT_EQ(dup.Source, b);
  EXPECT_TRUE(dup.Skip);
  // The reason names the document that won the destination, so the user can tell which of the two
  // was filed.
  EXPECT_EQ(dup.SkipReason, "\"" + props[1].Dest + "\" is also the destination of a.txt in this batch, "
                            "which is filed there");
  ASSERT_EQ(out.Result.Warnings.size(), 1u);
  // The same reason is reported twice on purpose: on the skipped proposal and as a warning that
  // starts with the source's name.
  EXPECT_EQ(out.Result.Warnings[0], "b.txt: not filed: " + dup.SkipReason);
  EXPECT_TRUE(fs::Exists(b));
}

TEST(Execute, TagsAreRecheckedAtFilingTime) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, {a});
  ASSERT_EQ(props.size(), 1u);
  // The vault drops the person's tag between analysis and filing.
  config::Config changed = v.Cfg();
  changed.People[0].Tag = "jv";
  // Only the pipeline's vocabulary is replaced; the proposals still carry the tag jonah-vesk from
  // the analysis. Execute has to compare them with the vocabulary as it is now.
  pl.Vocab = tags::NewVocabulary(changed);
  auto out = pl.Execute(Context(), props);
  ASSERT_FALSE(out.Err.has_value());
  const Proposal& f = out.Result.Filed.at(0);
  // The new tag "jv" does not appear either: the recheck takes tags away but does not work out new
  // ones for the document.
  EXPECT_EQ(f.TagsAfter, (std::vector<std::string>{"active", "fy2024"}));
  EXPECT_EQ(f.DroppedTags.back(),
            (DroppedTag{"jonah-vesk",
                        "not in the vault's tag vocabulary at execution time; add it to vault.yaml to use it"}));
  EXPECT_EQ(*tags::Read(f.Dest), f.TagsAfter);
}

// The final path can differ from the proposed one. The sidecar and tags are tied to the document's
// path, so they must be written from where it ended up and not from the proposal.
TEST(Execute, CollisionRenameCarriesSidecarAndTags) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, {a});
  ASSERT_EQ(props.size(), 1u);
  test::WriteFile(props[0].Dest, "someone else's file");
  pl.Engine->OnCollision = move::CollisionSuffix;
  auto out = pl.Execute(Context(), props);
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  const std::string renamed = v.Root() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1_2024_2.txt";
  EXPECT_EQ(out.Result.Filed.at(0).Dest, renamed);
  EXPECT_EQ(out.Result.Sidecars, std::vector<std::string>{sidecar::Path(renamed)});
  EXPECT_TRUE(fs::Exists(sidecar::Path(renamed)));
  // A sidecar at the proposed path would describe the other file that lies there.
  EXPECT_FALSE(fs::Exists(sidecar::Path(props[0].Dest)));
  EXPECT_EQ(*tags::Read(renamed), (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
  EXPECT_EQ(test::ReadFile(props[0].Dest), "someone else's file");
}

TEST(Execute, NoExtendedAttributesIsAWarning) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  auto pl = v.NewPipeline();
  // The pipeline and its move engine hold separate tag stores, so both are replaced; otherwise one
  // of them would still reach the real attributes.
  pl.Tags = tags::Store(tags::UnsupportedBackend());
  pl.Engine->Tags = pl.Tags;
  auto out = pl.Execute(Context(), Analyzed(pl, {a}));
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  // Tags are an extra: the document counts as filed without them, and the loss is reported in a
  // single warning.
  ASSERT_EQ(out.Result.Filed.size(), 1u);
  ASSERT_EQ(out.Result.Warnings.size(), 1u);
  EXPECT_EQ(out.Result.Warnings[0],
            "Invoice_Jonah-Vesk_INV-1_2024.txt: tags not applied: extended attributes are not supported on "
            "this filesystem (Finder tags are unavailable on this filesystem)");
}

TEST(Execute, TagsAreNotWrittenThroughAFolderSwappedAfterTheMove) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  ASSERT_TRUE(tags::Write(a, {"acme"}));
  const std::string folder = v.Root() + "/Financial/Jonah-Vesk/FY 2024";
  const std::string outside = v.Sub("outside");
  // The file has the name of the filed document, so a write that simply followed the path again
  // would succeed, and would land on it.
  test::WriteFile(outside + "/Invoice_Jonah-Vesk_INV-1_2024.txt", "theirs");
  auto pl = v.NewPipeline();
  // Once the copy is in place, its folder becomes a link to one outside
  // holding a file of the same name.
  pl.Engine->Tags = tags::Store(std::make_shared<move::testing::HookBackend>([&] {
    // The real folder moves aside with the document in it, and a link takes over its name. Only
    // the engine's tag store carries this hook; the pipeline's own store, which applies the final
    // tags afterwards, remains the usual one.
    std::filesystem::rename(folder, folder + ".real");
    std::filesystem::create_directory_symlink(outside, folder);
  }));
  auto out = pl.Execute(Context(), Analyzed(pl, {a}));
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  ASSERT_EQ(out.Result.Filed.size(), 1u);
  // Neither tags nor a sidecar may arrive beyond the link. The document stays filed, as it was
  // already in place when the folder changed.
  EXPECT_EQ(*tags::Read(outside + "/Invoice_Jonah-Vesk_INV-1_2024.txt"), std::vector<std::string>{});
  EXPECT_FALSE(fs::Exists(outside + "/.Invoice_Jonah-Vesk_INV-1_2024.txt.meta.yaml"));
  const std::string notApplied =
      "Invoice_Jonah-Vesk_INV-1_2024.txt: tags not applied: " + folder + ": a link on the way";
  // Searches for the one warning instead of comparing the list, because the swap may give rise to
  // others beside it.
  EXPECT_NE(std::find(out.Result.Warnings.begin(), out.Result.Warnings.end(), notApplied), out.Result.Warnings.end())
      << ::testing::PrintToString(out.Result.Warnings);
}

TEST(Execute, OneBadSourceNeverFailsTheBatch) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  std::string b = v.Loose("b.txt", Invoice("INV-2", "Jonah Vesk"));
  std::string c = v.Loose("c.txt", Invoice("INV-3", "Jonah Vesk"));
  // A tab is a legal byte in a file name but a control character, so this file is refused at
  // analysis and never reaches the checks made at filing.
  std::string tab = v.Loose("t\tab.txt", Invoice("INV-4", "Jonah Vesk"));
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, {a, b, c, tab});
  ASSERT_EQ(props.size(), 4u);
  EXPECT_TRUE(props[3].Skip);
  EXPECT_TRUE(props[3].SkipReason.starts_with("its path holds a control character")) << props[3].SkipReason;
  // At the prompt one source becomes a folder and another a FIFO.
  ASSERT_EQ(::unlink(b.c_str()), 0);
  // Both replacements exist under the old names, so a test for existence alone would pass them.
  // Opening a FIFO for reading normally waits for a writer, so the kind has to be checked before
  // the content is read, or the batch would hang.
  ASSERT_EQ(::mkdir(b.c_str(), 0755), 0);
  ASSERT_EQ(::unlink(c.c_str()), 0);
  ASSERT_EQ(::mkfifo(c.c_str(), 0644), 0);
  auto out = pl.Execute(Context(), props);
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  ASSERT_EQ(out.Result.Filed.size(), 1u);
  EXPECT_EQ(out.Result.Filed[0].Source, a);
  // Only the two that changed since the analysis give warnings; the tab file was already skipped
  // in the proposals.
  EXPECT_EQ(out.Result.Warnings,
            (std::vector<std::string>{"b.txt: not filed: no longer a regular file since it was analysed; run ingest again",
                                      "c.txt: not filed: no longer a regular file since it was analysed; run ingest again"}));
  EXPECT_EQ(fs::LstatKind(tab), fs::Kind::regular);
}

// A destination taken since the proposal (another computer's document that
// a sync tool brought, say) is filed under the next free name, as the
// proposal would have named it, before the batch begins or while it runs;
// its own bytes there are already filed. The rest of the batch is filed,
// and the answer says so.
TEST(Execute, ADestinationTakenMeanwhileTakesTheNextFreeName) {
  // Builds the expected name by cutting the four bytes of ".txt" and adding the modifier:
  // "INV-1_2024.txt" becomes "INV-1_2024_2.txt".
  const auto modified = [](const std::string& dest) {
    return dest.substr(0, dest.size() - 4) + "_2.txt";
  };
  {
    SCOPED_TRACE("before the batch");
    Vault v;
    auto pl = v.NewPipeline();
    auto [props, a, b, c] = ThreeInvoices(v, pl);
    ASSERT_EQ(props.size(), 3u);
    // Two ways of being taken: other bytes at the first destination lead to a modifier, the same
    // bytes at the third lead to a skip.
    test::WriteFile(props[0].Dest, "another document");
    test::WriteFile(props[2].Dest, Invoice("INV-3", "Jonah Vesk"));  // this very document, filed before
    auto out = pl.Execute(Context(), props);
    ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
    ASSERT_EQ(out.Result.Filed.size(), 2u);
    EXPECT_EQ(out.Result.Filed[0].Dest, modified(props[0].Dest));
    EXPECT_EQ(test::ReadFile(modified(props[0].Dest)), Invoice("INV-1", "Jonah Vesk"));
    EXPECT_EQ(test::ReadFile(props[0].Dest), "another document");
    ASSERT_EQ(out.Result.Skipped.size(), 1u);
    EXPECT_EQ(out.Result.Skipped[0].SkipReason, "already filed: the same content is at " + props[2].Dest);
    EXPECT_EQ(out.Result.Warnings,
              (std::vector<std::string>{
                  "a.txt: filed as \"" + std::filesystem::path(modified(props[0].Dest)).filename().string() +
                      "\": \"" + props[0].Dest +
                      "\" was taken by another file since it was proposed (a sync tool may have brought it from "
                      "another computer)",
                  "c.txt: not filed: already filed: the same content is at " + props[2].Dest}));
    // The audit line has to name the path really used, not the one proposed, and leave out the
    // document that was already there.
    EXPECT_EQ(AuditLines(v).at(0).Paths, (std::vector<std::string>{modified(props[0].Dest), props[1].Dest}));
  }
  {
    SCOPED_TRACE("while the batch runs");
    Vault v;
    auto pl = v.NewPipeline();
    auto [props, a, b, c] = ThreeInvoices(v, pl);
    ASSERT_EQ(props.size(), 3u);
    // While the first document is moved, another arrives where the second
    // is to go.
    pl.Engine->Tags = tags::Store(std::make_shared<move::testing::HookBackend>(
        [&, dest = props[1].Dest] { test::WriteFile(dest, "another computer's document"); }));
    auto out = pl.Execute(Context(), props);
    ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
    ASSERT_EQ(out.Result.Filed.size(), 3u);
    EXPECT_EQ(out.Result.Filed[1].Dest, modified(props[1].Dest));
    EXPECT_EQ(test::ReadFile(modified(props[1].Dest)), Invoice("INV-2", "Jonah Vesk"));
    EXPECT_EQ(test::ReadFile(props[1].Dest), "another computer's document");
    EXPECT_TRUE(sidecar::Read(modified(props[1].Dest))->has_value());
    auto m = move::ReadManifest(out.Result.ManifestPath());
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->Rows.size(), 3u);
    // The manifest records where the document is now. Undoing the batch from the proposed path
    // would pick up the other computer's document instead.
    EXPECT_EQ(m->Rows[1].CurrentPath, modified(props[1].Dest));
    EXPECT_EQ(out.Result.Warnings.size(), 1u) << ::testing::PrintToString(out.Result.Warnings);
  }
}

// A batch stopped between two files (Ctrl-C) files what it reached, says of
// the rest that they were not filed, and names the manifest to reverse.
TEST(Execute, StoppedBatchReportsWhatItFiled) {
  Vault v;
  std::vector<std::string> paths;
  for (int i = 1; i <= 3; ++i) paths.push_back(v.Loose(fmt::format("{}.txt", i), Invoice(fmt::format("INV-{}", i), "Jonah Vesk")));
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, paths);
  ASSERT_EQ(props.size(), 3u);
  Context ctx;
  // The first source is retired into staging; the signal arrives just then.
  pl.Engine->Rename = [&ctx](const std::string& from, const std::string& to) -> Status {
    // Cancels before doing the real rename, so the first document is in the middle of its move
    // when the stop arrives. It must still be completed; the stop takes effect before the second
    // one.
    ctx.Cancel();
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(Error::FromErrno(errno, "rename", from));
    return {};
  };
  auto out = pl.Execute(ctx, props);
  ASSERT_TRUE(out.Err.has_value());
  // The error tells a cancelled batch from a failed one, while the result beside it still holds
  // what was done.
  EXPECT_TRUE(out.Err->Is(ErrCanceled)) << out.Err->Message();
  ASSERT_EQ(out.Result.Filed.size(), 1u);
  EXPECT_EQ(out.Result.Filed[0].Source, paths[0]);
  EXPECT_EQ(out.Result.Sidecars.size(), 1u);
  ASSERT_EQ(out.Result.Skipped.size(), 2u);
  for (const auto& p : out.Result.Skipped) {
    EXPECT_TRUE(p.Skip);
    EXPECT_TRUE(p.SkipReason.starts_with("not filed: the batch stopped: ")) << p.SkipReason;
    EXPECT_TRUE(fs::Exists(p.Source));
  }
  ASSERT_NE(out.Result.ManifestPath(), "");
  auto lines = AuditLines(v);
  // A stopped batch is logged like a finished one, with just the document it filed, so the history
  // matches the vault.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Paths, std::vector<std::string>{out.Result.Filed[0].Dest});
  EXPECT_EQ(lines[0].Manifest, out.Result.ManifestPath());
}

// A file that changed or went between analysis and filing is not filed
// with what was analysed of it; the rest of the batch is.
TEST(Execute, FileNoLongerAsAnalysedIsNotFiled) {
  Vault v;
  auto pl = v.NewPipeline();
  auto [props, a, b, c] = ThreeInvoices(v, pl);
  ASSERT_EQ(props.size(), 3u);
  // The file stays a valid invoice but with another number and owner; filing it under the old
  // analysis would give it a wrong name and sidecar.
  test::WriteFile(a, Invoice("INV-9", "Nina Vesk"));
  ::unlink(b.c_str());
  auto out = pl.Execute(Context(), props);
  ASSERT_FALSE(out.Err.has_value()) << out.Err->Message();
  ASSERT_EQ(out.Result.Filed.size(), 1u);
  EXPECT_EQ(out.Result.Filed[0].Source, c);
  ASSERT_EQ(out.Result.Skipped.size(), 2u);
  // The missing source is listed ahead of the changed one although a.txt comes first in the batch,
  // so the order of Skipped is not that of the proposals.
  EXPECT_EQ(out.Result.Skipped[0].Source, b);
  EXPECT_EQ(out.Result.Skipped[0].SkipReason, "gone since it was analysed; run ingest again");
  EXPECT_EQ(out.Result.Skipped[1].Source, a);
  EXPECT_EQ(out.Result.Skipped[1].SkipReason, "changed since it was analysed; run ingest again");
  EXPECT_EQ(out.Result.Warnings,
            (std::vector<std::string>{"b.txt: not filed: gone since it was analysed; run ingest again",
                                      "a.txt: not filed: changed since it was analysed; run ingest again"}));
  EXPECT_EQ(test::ReadFile(a), Invoice("INV-9", "Nina Vesk"));
  EXPECT_FALSE(fs::Exists(props[0].Dest));
}

// A source that cannot be retired (its folder read-only, the staging folder
// full) is not filed: its copy leaves the vault again and the proposal says
// why; no sidecar, tag or audit line is written for it.
TEST(Execute, SourceThatCannotBeRetiredIsNotFiled) {
  Vault v;
  std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
  auto pl = v.NewPipeline();
  auto props = Analyzed(pl, {a});
  ASSERT_EQ(props.size(), 1u);
  // Closes both ways of retiring the source. Renaming reports a read-only file system, and the
  // staging folder cannot be made because its parent "full" is a plain file. The expected reason
  // below is the one from the mkdir.
  pl.Engine->Rename = [](const std::string& from, const std::string&) -> Status {
    return Fail(Error::FromErrno(EROFS, "rename", from));
  };
  test::WriteFile(v.Sub("full"), "");
  pl.Engine->StagingDir = v.Sub("full/staging");
  auto out = pl.Execute(Context(), props);
  // Unlike a source that changed or went, this ends the batch with an error.
  ASSERT_TRUE(out.Err.has_value());
  EXPECT_TRUE(out.Result.Filed.empty());
  ASSERT_EQ(out.Result.Skipped.size(), 1u);
  EXPECT_EQ(out.Result.Skipped[0].SkipReason,
            "not filed: the batch stopped: " + a + " -> " + props[0].Dest + ": cannot retire the source: mkdir " +
                v.Sub("full") + ": not a directory; the copy was removed, the source is untouched");
  // No document was filed, so there is no manifest to offer for undoing.
  EXPECT_EQ(out.Result.ManifestPath(), "");
  EXPECT_TRUE(fs::Exists(a));
  EXPECT_FALSE(fs::Exists(props[0].Dest));
  EXPECT_FALSE(fs::Exists(sidecar::Path(props[0].Dest)));
  EXPECT_TRUE(AuditLines(v).empty());
}

TEST(Execute, NameTooLongForTheFileSystemIsSkippedAtAnalysis) {
  struct Case {
    size_t identifier;  // "Invoice_Jonah-Vesk_<identifier>_2024.txt" is 28 bytes more
    std::string wantEnd;
  };
  // A sidecar's name is the document's with "." in front and ".meta.yaml" behind, 11 bytes more.
  // The first case gives 222 + 28 = 250, which fits, but its sidecar would need 261. The second
  // gives 240 + 28 = 268 and is too long by itself. The longest name that fits both is 244 bytes.
  const std::vector<Case> cases = {
      {222, "is 250 bytes: its sidecar's name would be longer than the file system allows (255 bytes)"},
      {240, "is 268 bytes, longer than the file system allows (255 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    Vault v;
    std::string a = v.Loose("a.txt", Invoice("INV-1", "Jonah Vesk"));
    auto pl = v.NewPipeline();
    Overrides ov;
    ov.Identifier = std::string(c.identifier, '7');
    auto props = pl.AnalyzeWith(Context(), {a}, ov);
    ASSERT_TRUE(props.has_value()) << props.error().Message();
    ASSERT_EQ(props->size(), 1u);
    const Proposal& p = (*props)[0];
    ASSERT_TRUE(p.Skip);
    EXPECT_TRUE(p.SkipReason.starts_with("no conventional path could be built: \"Invoice_Jonah-Vesk_777"))
        << p.SkipReason;
    EXPECT_TRUE(p.SkipReason.ends_with(c.wantEnd)) << p.SkipReason;
    // Nothing to file, so nothing stops the batch at filing.
    auto out = pl.Execute(Context(), *props);
    EXPECT_FALSE(out.Err.has_value());
  }
}

TEST(Execute, LongTextIsCutInTheSidecar) {
  Vault v;
  // The filler alone is as long as the limit, so the invoice in front of it puts the text over by
  // exactly its own length. The invoice comes first so that its fields are still found and the
  // kept part begins with it.
  std::string text = Invoice("INV-1", "Jonah Vesk") + std::string(sidecar::kMaxText, 'y');
  std::string a = v.Loose("a.txt", text);
  auto pl = v.NewPipeline();
  auto out = pl.Execute(Context(), Analyzed(pl, {a}));
  ASSERT_FALSE(out.Err.has_value());
  auto meta = sidecar::Read(out.Result.Filed.at(0).Dest);
  ASSERT_TRUE(meta.has_value() && meta->has_value());
  EXPECT_TRUE((*meta)->TextTrunc);
  EXPECT_EQ((*meta)->Text, text.substr(0, sidecar::kMaxText));
}

// The tags of the system's backend, except that the process is killed as
// the `nth` tag write begins.
class KillingTagBackend final : public tags::Backend {
 public:
  explicit KillingTagBackend(int nth) : left_(nth) {}
  tavro::Result<std::string> Get(const std::string& p, const char* n) const override {
    return tags::SystemBackend()->Get(p, n);
  }
  Status Set(const std::string& p, const char* n, std::string_view v) const override {
    // The count drops before the write, so the nth write itself does not happen: with 2, the first
    // goes through and the process dies at the start of the second. SIGKILL cannot be caught, so
    // no destructor or cleanup runs, as in a real crash.
    if (--left_ == 0) ::raise(SIGKILL);
    return tags::SystemBackend()->Set(p, n, v);
  }
  Status Remove(const std::string& p, const char* n) const override {
    return tags::SystemBackend()->Remove(p, n);
  }

 private:
  // Mutable because Set is const in the interface but has to count its calls.
  mutable int left_;
};

// A filing killed part-way, while moving or while writing what follows the
// moves, is finished by the next holder of the vault's lock: each document
// it moved gets its sidecar and tags, and the run one audit line, also when
// that holder is itself killed after writing the line. A record that cannot
// be read leaves each moved document named with the repair that is left.
TEST(Execute, KilledFilingIsFinishedByTheNextHolderOfTheLock) {
  struct Case {
    const char* name;
    bool atMoves;       // killed as the third source is retired, else at the second tag write
    bool damageRecord;  // the record of what was left to write is unreadable
    size_t filed;
  };
  // Dying as the third source is retired leaves two documents moved. Dying at the second tag write
  // comes after the moves, so all three are in the vault and only sidecars and tags are
  // incomplete.
  const Case cases[] = {
      {"killed while moving", true, false, 2},
      {"killed after the moves", false, false, 3},
      {"record damaged", true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vault v;
    auto pl = v.NewPipeline();
    auto [props, a, b, c3] = ThreeInvoices(v, pl);
    ASSERT_EQ(props.size(), 3u);
    // The record lies in the staging folder under a name holding this computer's tag.
    const std::string record = v.Cfg().StagingDir() + "/" + FilingRecordName(move::ThisComputer(v.Cfg().VaultRoot).Tag);

    // The kill has to hit a separate process, so that this one survives to play the next holder of
    // the lock.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto lock = move::LockVault(*pl.Engine);
      if (!lock) ::_exit(2);
      // The child takes the lock itself and hands it to the engine. It keeps it through the moves
      // and the writes that follow, so the lock is still held at the moment of death.
      pl.Engine->Held = &*lock;
      int retired = 0;
      if (c.atMoves) {
        pl.Engine->Rename = [&retired](const std::string& from, const std::string& to) -> Status {
          // Dies before the rename, so the third source is still at its old place.
          if (++retired == 3) ::raise(SIGKILL);
          // RENAME_NOREPLACE makes the call fail when the target exists, instead of overwriting a
          // file already in staging.
          if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            return Fail(Error::FromErrno(errno, "rename", from));
          }
          return {};
        };
      } else {
        pl.Tags = tags::Store(std::make_shared<KillingTagBackend>(2));
      }
      (void)pl.Execute(Context(), props);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Rules out the two ordinary exits of the child: 2 when it got no lock and 0 when Execute came
    // to its end without being killed.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(fs::Exists(record));
    if (c.damageRecord) test::WriteFile(record, "{\"documents\": [");
    // Read after the damage, so the second recovery further down gets the same record as the
    // first, broken or whole.
    const std::string kept = test::ReadFile(record);

    move::Engine next = move::New(v.Cfg());
    audit::Log log(v.Cfg().AuditLogPath());
    std::string manifest;
    std::vector<std::string> warnings;
    // The engine calls this when it finds a run left unfinished. It keeps the manifest's path and
    // the warnings for the checks, and passes the rest of the work to FinishKilledFiling.
    next.Finish = [&](const move::Recovered& r) -> Status {
      manifest = r.Manifest.Path;
      warnings = FinishKilledFiling(v.Cfg(), r, &log, tags::Store());
      return {};
    };
    // Taking the lock is what sets the recovery off, and it is complete when the call returns: the
    // manifest is known and the record is gone.
    ASSERT_TRUE(move::LockVault(next));
    ASSERT_NE(manifest, "");
    EXPECT_FALSE(fs::Exists(record));

    std::vector<std::string> filed;
    for (const Proposal& p : props) {
      if (!fs::Exists(p.Dest)) {
        // A document is in one place or the other: without a file at the destination, the source
        // must still be there.
        EXPECT_TRUE(fs::Exists(p.Source)) << p.Source;
        continue;
      }
      filed.push_back(p.Dest);
      auto meta = sidecar::Read(p.Dest);
      ASSERT_TRUE(meta.has_value());
      auto got = tags::Read(p.Dest);
      ASSERT_TRUE(got.has_value());
      if (c.damageRecord) {
        // Without a readable record nothing is known of the analysis, so no sidecar is made up;
        // the document only gets a warning.
        EXPECT_FALSE(meta->has_value());
        continue;
      }
      ASSERT_TRUE(meta->has_value()) << p.Dest;
      EXPECT_EQ((*meta)->Identifier, p.Identifier);
      EXPECT_EQ((*meta)->SourceSHA, p.SourceSHA);
      EXPECT_EQ((*meta)->Text, p.Text);
      EXPECT_EQ(*got, (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
    }
    ASSERT_EQ(filed.size(), c.filed);
    // The skipped count comes from the record, so it is missing from the line when the record is
    // damaged. Otherwise it is written even when it is zero: 3 - 2 gives "1", 3 - 3 gives "0".
    std::map<std::string, std::string> detail = {{"documents", std::to_string(c.filed)}};
    if (c.damageRecord) {
      ASSERT_EQ(warnings.size(), c.filed);
      for (size_t i = 0; i < c.filed; ++i) {
        EXPECT_TRUE(warnings[i].starts_with("finishing an interrupted ingest (" + manifest + "): " +
                                            std::filesystem::path(filed[i]).filename().string() +
                                            ": filed, but the record of its sidecar and tags cannot be read"))
            << warnings[i];
        EXPECT_TRUE(warnings[i].ends_with("`tavro ingest --reindex '" + filed[i] + "'` writes its sidecar"))
            << warnings[i];
      }
    } else {
      EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
      detail["skipped"] = std::to_string(3 - c.filed);
    }
    // Killed again after its audit line: finished once more, logged once.
    test::WriteFile(record, kept);
    {
      // Plays a holder that noted the manifest in the lock and went away without finishing. The
      // braces end its life before the next call asks for the same lock.
      auto dead = move::LockVault(move::New(v.Cfg()));
      ASSERT_TRUE(dead);
      ASSERT_TRUE(dead->Note(manifest));
    }
    ASSERT_TRUE(move::LockVault(next));
    auto lines = AuditLines(v);
    // The recovery ran twice over the same record, but the line of the first pass is recognised
    // and not written again.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Op, "ingest");
    EXPECT_EQ(lines[0].Paths, filed);
    EXPECT_EQ(lines[0].Manifest, manifest);
    EXPECT_EQ(lines[0].Detail, detail);
  }
}

}  // namespace
}  // namespace tavro::ingest
