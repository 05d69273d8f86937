/*
 * Drives the ingest pipeline against temporary vaults and pins what it proposes, skips and
 * refuses. A test writes loose files through the fixture, builds a pipeline from the vault's
 * configuration and calls Analyze or AnalyzeWith, which either returns proposals in path order or
 * fails as a whole batch. Some tests swap the pipeline's extractor, classifier, tag store or
 * vocabulary between calls, so the state of that one pipeline object matters from step to step.
 * Others call the tag, folder, JSON and preview helpers directly. Execute runs in one test only,
 * after the folder tree has been changed behind the analysis.
 */
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/json.hpp"
#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"
#include "fixture.hpp"

namespace tavro::ingest {
namespace {

using testing::FakeClassifier;
using testing::FakeExtractor;
using testing::Vault;

// Shared input for many tests. The owner (Jonah Vesk), the year (2024) and the identifier
// (INV-1001) expected in paths, tags and reasons below are read from this text, so changing a line
// here changes those expectations too.
const std::string kInvoice =
    "TAX INVOICE\nInvoice No: INV-1001\nInvoice Number: INV-1001\nDate: 2024-03-15\n"
    "Bill to: Jonah Vesk\n";

// Keeps the order of the proposals, so comparing its result checks the sorting as well as which
// files were found.
std::vector<std::string> Sources(const std::vector<Proposal>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) out.push_back(p.Source);
  return out;
}

// Separates what the folder walk passes over (hidden names, the manifests and to-delete folders,
// .git) from what a caller gets by naming it outright.
TEST(Analyze, CollectsSortsAndNumbers) {
  Vault v;
  v.Loose("b.txt", kInvoice);
  v.Loose("a.txt", kInvoice);
  v.Loose("sub/c.txt", kInvoice);
  v.Loose(".hidden.txt", kInvoice);
  v.Loose(".a.txt.meta.yaml", "doctype: invoice\n");
  v.Loose("manifests/m.txt", kInvoice);
  v.Loose("_To-Delete-After-Verification/s.txt", kInvoice);
  v.Loose(".git/g.txt", kInvoice);
  // The link is expected under its own path beside a.txt. Duplicates are therefore recognised by
  // the path once its spelling is tidied, not by the file a link leads to.
  ASSERT_EQ(::symlink(v.Inbox("a.txt").c_str(), v.Inbox("z-link.txt").c_str()), 0);
  auto pl = v.NewPipeline();

  // The folder, a file in it again by another spelling, and a hidden file
  // named directly (which is analysed although the walk passes it over).
  auto got = pl.Analyze(Context(), {v.Inbox("sub/../a.txt"), v.Inbox(), v.Inbox(".hidden.txt")});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The order is that of the path strings: "." sorts before "a", so the hidden file comes first.
  // a.txt appears once, although it was named as sub/../a.txt and also found by the walk.
  EXPECT_EQ(Sources(*got), (std::vector<std::string>{v.Inbox(".hidden.txt"), v.Inbox("a.txt"),
                                                     v.Inbox("b.txt"), v.Inbox("sub/c.txt"),
                                                     v.Inbox("z-link.txt")}));
  // Numbers start at 1 and follow the sorted order, not the order of the arguments.
  for (size_t i = 0; i < got->size(); ++i) EXPECT_EQ((*got)[i].Index, static_cast<int64_t>(i + 1));

  // A reserved folder named as the argument is walked.
  auto reserved = pl.Analyze(Context(), {v.Inbox("manifests")});
  ASSERT_TRUE(reserved.has_value());
  EXPECT_EQ(Sources(*reserved), std::vector<std::string>{v.Inbox("manifests/m.txt")});

  // No paths is a successful run with no proposals, not an error.
  auto empty = pl.Analyze(Context(), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// The full trace for one document: the text gives type, owner, year and identifier, and those four
// build the folder, the file name and the tags.
TEST(Analyze, ProposesAConventionalHome) {
  Vault v;
  std::string src = v.Loose("acme.txt", kInvoice);
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  const Proposal& p = (*got)[0];
  EXPECT_FALSE(p.Skip) << p.SkipReason;
  EXPECT_EQ(p.DocType, "invoice");
  EXPECT_EQ(p.Category, "financial");
  EXPECT_EQ(p.Classifier, "rules");
  EXPECT_EQ(p.OCREngine, "plaintext");
  // A SHA-256 digest written in hexadecimal has 64 digits.
  EXPECT_EQ(p.SourceSHA.size(), 64u);
  EXPECT_EQ(p.Size, static_cast<int64_t>(kInvoice.size()));
  EXPECT_EQ(p.Owners, std::vector<std::string>{"Jonah Vesk"});
  EXPECT_EQ(p.Year, 2024);
  // The year comes from the Date line of the text. The file was written just now, so a year taken
  // from its modification time would carry a different source.
  EXPECT_EQ(p.Why.Year.Source, "extracted-field");
  EXPECT_EQ(p.Identifier, "INV-1001");
  // The owner and the identifier appear in the file name with spaces turned into hyphens, while
  // the year folder keeps its space. The extension is that of the source file.
  EXPECT_EQ(p.Dest, v.Root() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-1001_2024.txt");
  EXPECT_EQ(p.Tags, (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
  EXPECT_EQ(p.TagsAfter, p.Tags);
  // The identifier yields a tag candidate in lower case, but the vocabulary does not list it, so
  // it is reported here instead of being applied.
  ASSERT_EQ(p.DroppedTags.size(), 1u);
  EXPECT_EQ(p.DroppedTags[0],
            (DroppedTag{"inv-1001",
                        "proposed from identifier INV-1001, but it is not in the vault's tag vocabulary; "
                        "add it to vault.yaml to use it"}));
  EXPECT_EQ(p.Why.DocType.Source, "classifier");
  EXPECT_TRUE(p.Warnings.empty());
}

// What a reader could not read of a document it still read is said beside it.
TEST(Analyze, ReaderWarningsReachTheProposal) {
  Vault v;
  std::string src = v.Loose("acme.txt", kInvoice);
  auto pl = v.NewPipeline();
  auto fake = std::make_shared<FakeExtractor>();
  // The fake is keyed by path and returns the same text the file holds, so only the warning and
  // the engine name differ from an ordinary run.
  fake->texts[src] = kInvoice;
  fake->warnings[src] = {"legacyoffice: acme.xls: 1 text cell could not be read"};
  pl.Extractor = fake;
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].OCREngine, "fake");
  // The reader's message is passed on word for word, even though it names a different file from
  // the one analysed.
  EXPECT_EQ((*got)[0].Warnings, std::vector<std::string>{"legacyoffice: acme.xls: 1 text cell could not be read"});
}

// Three files fail at different stages: README yields no text, notes.txt yields text of no known
// type, and the pipe cannot be hashed. A skipped file still gets a proposal, and the batch
// succeeds.
TEST(Analyze, SkipsWhatCannotBeFiled) {
  Vault v;
  std::string noext = v.Loose("README", "just some words");
  std::string junk = v.Loose("notes.txt", "nothing recognisable here");
  // Opening a FIFO for reading blocks until a writer appears, and none does here, so code that
  // opened it would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(v.Inbox("pipe.txt").c_str(), 0644), 0);
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {v.Inbox()});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);

  // The fixed positions rely on byte order, where upper case sorts before lower case: README,
  // notes.txt, pipe.txt.
  const Proposal& readme = (*got)[0];
  EXPECT_EQ(readme.Source, noext);
  EXPECT_TRUE(readme.Skip);
  EXPECT_EQ(readme.OCREngine, "none");
  ASSERT_EQ(readme.Warnings.size(), 1u);
  EXPECT_NE(readme.Warnings[0].find("no text extracted"), std::string::npos);
  EXPECT_EQ(readme.DocType, "unclassified");

  const Proposal& notes = (*got)[1];
  EXPECT_TRUE(notes.Skip);
  EXPECT_EQ(notes.SkipReason,
            "the document type could not be determined, so no destination is proposed; filing it under "
            "a guessed category would be inventing one. Say what it is with `tavro ingest --set-doctype "
            "<name>`, file it by hand with `tavro move`, or add a doctype to vault.yaml.");
  EXPECT_EQ(notes.Why.DocType.Detail,
            "no tier reached the confidence threshold; the rules tier returned unclassified -- no doctype's keywords "
            "or patterns occur in the text");

  // A FIFO is never opened for reading: it is skipped at the hash.
  const Proposal& pipe = (*got)[2];
  EXPECT_TRUE(pipe.Skip);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message is not checked beyond that.
  EXPECT_EQ(pipe.SkipReason.rfind("cannot hash the file: ", 0), 0u) << pipe.SkipReason;
  // Hashing comes before extraction, so no engine name was set. README did reach extraction and
  // has "none" instead.
  EXPECT_EQ(pipe.OCREngine, "");
}

TEST(Analyze, DegradedClassifierSaysSo) {
  Vault v;
  std::string src = v.Loose("x.txt", "text");
  auto pl = v.NewPipeline();
  auto fake = std::make_shared<FakeClassifier>();
  fake->answer.DocType = "unclassified";
  fake->answer.Engine = "rules";
  // Both parts show up in the messages: the tier that failed and its reason. The reader thus
  // learns that only the rules looked at the document.
  fake->answer.Degraded = classify::Degradation{"apple", "helper crashed"};
  pl.Classifier = fake;
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)[0].SkipReason.rfind("the apple tier did not answer (helper crashed), so only the rules "
                                       "tier read this document, and it matched nothing.",
                                       0),
            0u);
  EXPECT_EQ((*got)[0].Why.DocType.Detail,
            "the apple tier did not answer (helper crashed); the rules tier ran in its place and "
            "returned unclassified");
}

// Each override is given in an untidy form to show that it is normalised before use, and that it
// outranks both the classifier and the text.
TEST(Analyze, StatedFactsWin) {
  Vault v;
  std::string src = v.Loose("acme.txt", "Invoice Number: INV-77\nsomething for Nina");
  auto pl = v.NewPipeline();
  auto fake = std::make_shared<FakeClassifier>();
  fake->answer.DocType = "unclassified";
  fake->answer.Engine = "rules";
  // The classifier's invoice_number conflicts with the one in the text. The text's INV-77 replaces
  // "WRONG", while "note", which the text does not supply, is kept.
  fake->answer.Fields = {{"note", "kept"}, {"invoice_number", "WRONG"}};
  pl.Classifier = fake;
  Overrides ov;
  ov.DocType = " Invoice ";
  // A person's tag and full name refer to the same owner, so the two entries collapse into one.
  ov.Owners = {"jonah-vesk", "Jonah Vesk"};
  ov.Identifier = " Acme Corp ";
  ov.Year = 2019;
  auto got = pl.AnalyzeWith(Context(), {src}, ov);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  const Proposal& p = (*got)[0];
  EXPECT_FALSE(p.Skip) << p.SkipReason;
  EXPECT_EQ(p.DocType, "invoice");
  EXPECT_EQ(p.Category, "financial");
  EXPECT_EQ(p.Classifier, "human");
  // A type stated by a person carries no score, so confidence stays 0 and the classifier reads
  // "human".
  EXPECT_EQ(p.Confidence, 0);
  // The extracted invoice number stays among the fields even though the stated identifier, Acme
  // Corp, is the one used for the document.
  EXPECT_EQ(p.Fields, (std::map<std::string, std::string>{{"invoice_number", "INV-77"}, {"note", "kept"}}));
  EXPECT_EQ(p.Why.DocType.Detail,
            "doctype \"invoice\": you specified it with --set-doctype, so it was not inferred (the rules "
            "tier had answered \"unclassified\"); the category \"financial\" comes from the vault's "
            "doctype catalog, not from the flag");
  EXPECT_EQ(p.Owners, std::vector<std::string>{"Jonah Vesk"});
  EXPECT_EQ(p.Why.Owners[0].Source, "human");
  EXPECT_EQ(p.Year, 2019);
  EXPECT_EQ(p.Why.Year, (Reason{"2019", "human",
                                "year 2019: you specified it with --set-year, so no year was inferred "
                                "from the document or the file's date"}));
  EXPECT_EQ(p.Identifier, "Acme Corp");
  EXPECT_EQ(p.Why.Identifier.Source, "human");
}

// Covers the failures that end a whole batch, and the one setting that turns a missing file into a
// skip. The pipeline is reused throughout, so each change to it has to be undone before the next
// case.
TEST(Analyze, BatchFailures) {
  Vault v;
  std::string src = v.Loose("a.txt", kInvoice);
  auto pl = v.NewPipeline();

  // A bad override is reported before any path is looked at.
  Overrides ov;
  ov.Year = 99;
  // The path is missing as well, so getting the message about the year shows which check comes
  // first.
  auto bad = pl.AnalyzeWith(Context(), {v.Inbox("missing.txt")}, ov);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "--set-year 99 is not a four-digit year");

  // One missing named file fails the batch, although the other file could have been analysed.
  auto missing = pl.Analyze(Context(), {src, v.Inbox("missing.txt")});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(),
            "ingest: stat " + v.Inbox("missing.txt") + ": no such file or directory");
  // Filing what was proposed earlier: a named file gone since keeps its
  // place among the others, left out with its reason.
  pl.NamedMayBeGone = true;
  auto gone = pl.Analyze(Context(), {v.Inbox("missing.txt"), src});
  // Reset at once, because the calls below use the same pipeline and expect the strict behaviour.
  pl.NamedMayBeGone = false;
  ASSERT_TRUE(gone.has_value()) << gone.error().Message();
  ASSERT_EQ(gone->size(), 2u);
  // src was passed second but comes first, since a.txt sorts before missing.txt. The missing file
  // is sorted and numbered like the rest.
  EXPECT_EQ((*gone)[0].Source, src);
  EXPECT_FALSE((*gone)[0].Skip);
  EXPECT_EQ((*gone)[1].Source, v.Inbox("missing.txt"));
  EXPECT_EQ((*gone)[1].Index, 2);
  EXPECT_TRUE((*gone)[1].Skip);
  EXPECT_EQ((*gone)[1].SkipReason, "no longer there: another run may have filed it, or it was moved or deleted");
  EXPECT_TRUE((*gone)[1].Dest.empty());

  Context ctx;
  ctx.Cancel();
  auto canceled = pl.Analyze(ctx, {src});
  ASSERT_FALSE(canceled.has_value());
  EXPECT_TRUE(canceled.error().Is(ErrCanceled));
  EXPECT_EQ(canceled.error().Message(), "ingest: context canceled");

  // Ctrl-C while the last file is read: the extraction fails for it, and
  // the run ends cancelled rather than with a proposal built on that.
  struct CancellingExtractor final : ocr::TextExtractor {
    ocr::Extraction Extract(const Context& c, const std::string& path) const override {
      c.Cancel();
      return Fail(Error(ErrCanceled).Context(path));
    }
  };
  pl.Extractor = std::make_shared<CancellingExtractor>();
  Context last;
  auto cut = pl.Analyze(last, {src});
  ASSERT_FALSE(cut.has_value());
  // The message lacks the path that the extractor added, so the error comes from the batch
  // noticing the cancellation and not from the failed extraction.
  EXPECT_EQ(cut.error().Message(), "ingest: context canceled");
  // A fresh pipeline drops the cancelling extractor, which would otherwise end the next run too.
  pl = v.NewPipeline();

  auto fake = std::make_shared<FakeClassifier>();
  fake->err = Error("classify.engine \"x\" is not one of apple, mlx, ollama, rules");
  pl.Classifier = fake;
  // The classifier's error means the setup is wrong rather than one file, so it ends the batch,
  // and its message arrives unchanged.
  auto failed = pl.Analyze(Context(), {src, v.Loose("b.txt", kInvoice)});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), fake->err->Message());
  // Only a lower bound holds: with several workers, the second file may or may not have been
  // classified before the first failure stops the run.
  EXPECT_GE(fake->calls, 1);
}

// Answers from the rules, except that it fails on the files whose names are
// listed (naming the file) and cancels the context on one of them. Files are
// analysed on several workers, so it is asked from several threads.
class TroubleClassifier final : public Classifier {
 public:
  explicit TroubleClassifier(classify::Chain chain) : chain_(std::move(chain)) {}
  // Set this and the two members below before the run starts. Classify reads them from several
  // threads without a lock and changes none of them.
  std::set<std::string> failOn;
  std::string cancelOn;
  Context toCancel;
  classify::Classification Classify(const Context& ctx, const classify::Request& req) const override {
    // Takes the part after the last slash. Without a slash, rfind returns npos and adding 1 wraps
    // to 0, so the whole path is the name.
    const std::string name = req.Path.substr(req.Path.rfind('/') + 1);
    // Cancelling does not return early: this file still gets its answer from the rules, so the
    // batch itself has to notice the cancellation. An empty cancelOn matches no file name.
    if (name == cancelOn) toCancel.Cancel();
    if (failOn.count(name)) return Failf("classify: {} cannot be classified", name);
    return chain_.Classify(ctx, req);
  }

 private:
  classify::Chain chain_;
};

// Whatever the number of workers, the outcome is that of analysing the files
// one after another: the first failing file in path order is reported and
// the whole batch is discarded; a cancellation ends the batch the same way.
TEST(Analyze, FirstFailureInOrderDecides) {
  Vault v;
  std::vector<std::string> files;
  // Zero padding makes string order equal to numeric order; without it, f10 would sort before f2
  // and the final comparison with files would fail.
  for (int i = 0; i < 40; ++i) files.push_back(v.Loose(fmt::format("f{:02}.txt", i), kInvoice));
  auto pl = v.NewPipeline();
  // Builds a new classifier for each run, so no list of failing names carries over. It borrows the
  // vault's configuration, which outlives it here.
  auto classifier = [&] {
    return std::make_shared<TroubleClassifier>(classify::New(&v.Cfg(), pl.Catalog));
  };

  struct Case {
    std::set<std::string> failOn;
    std::string cancelOn;
    std::string want;
  };
  // In the second case four files fail and f07 must win, whichever worker finishes first. Its
  // neighbour f08 makes a close race likely.
  const std::vector<Case> cases = {
      {{"f07.txt"}, "", "classify: f07.txt cannot be classified"},
      {{"f31.txt", "f07.txt", "f19.txt", "f08.txt"}, "", "classify: f07.txt cannot be classified"},
      {{"f39.txt"}, "", "classify: f39.txt cannot be classified"},
      {{}, "f05.txt", "ingest: context canceled"},
  };
  for (const auto& c : cases) {
    // Thread timing differs from run to run, so each case is repeated to give a wrong choice
    // several chances to show.
    for (int round = 0; round < 5; ++round) {
      auto trouble = classifier();
      trouble->failOn = c.failOn;
      trouble->cancelOn = c.cancelOn;
      Context ctx;
      // This is a copy, yet cancelling it must also stop the run that was given ctx, so the test
      // relies on copies sharing their cancelled state. A new context per round keeps one
      // cancellation out of the next.
      trouble->toCancel = ctx;
      pl.Classifier = trouble;
      auto got = pl.Analyze(ctx, {v.Inbox()});
      ASSERT_FALSE(got.has_value()) << c.want;
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }

  // Without trouble every file gets its proposal, numbered in path order.
  pl.Classifier = classifier();
  auto got = pl.Analyze(Context(), {v.Inbox()});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(Sources(*got), files);
  for (size_t i = 0; i < got->size(); ++i) EXPECT_EQ((*got)[i].Index, static_cast<int64_t>(i + 1));
}

TEST(Analyze, AlreadyFiledStillShowsTags) {
  Vault v;
  std::string src = v.Loose("acme.txt", kInvoice);
  auto pl = v.NewPipeline();
  auto first = pl.Analyze(Context(), {src});
  ASSERT_TRUE(first.has_value());
  std::string dest = (*first)[0].Dest;
  // Puts the document exactly where the first analysis proposed, so that the second analysis
  // proposes the path the file already has.
  test::WriteFile(dest, kInvoice);

  auto again = pl.Analyze(Context(), {dest});
  ASSERT_TRUE(again.has_value());
  const Proposal& p = (*again)[0];
  EXPECT_TRUE(p.Skip);
  EXPECT_EQ(p.SkipReason, "already filed at its conventional path");
  // The skip happens after the destination and tags are worked out, so both are still filled in,
  // unlike for a file that could not be read.
  EXPECT_EQ(p.Dest, dest);
  EXPECT_EQ(p.TagsAfter, (std::vector<std::string>{"active", "fy2024", "jonah-vesk"}));
}

TEST(Analyze, SourceTagsAreCheckedAgainstTheVocabulary) {
  Vault v;
  std::string src = v.Loose("acme.txt", kInvoice);
  ASSERT_TRUE(tags::Write(src, {"Acme", "random", "active"}).has_value());
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value());
  const Proposal& p = (*got)[0];
  // Tags read from the source come back in lower case and sorted: "Acme" is now "acme".
  EXPECT_EQ(p.TagsBefore, (std::vector<std::string>{"acme", "active", "random"}));
  EXPECT_EQ(p.TagsAfter, (std::vector<std::string>{"acme", "active", "fy2024", "jonah-vesk"}));
  ASSERT_EQ(p.DroppedTags.size(), 2u);
  // The first entry is the tag from the identifier, dropped as for any copy of this invoice. Drops
  // from the source file come after those from the proposal.
  EXPECT_EQ(p.DroppedTags[1],
            (DroppedTag{"random",
                        "already on the source file, but it is not in the vault's tag vocabulary; it is not "
                        "carried into the vault (the source keeps it in staging). Add it to vault.yaml to "
                        "keep it"}));

  // Without extended attributes the source simply has no tags.
  pl.Tags = tags::Store(tags::UnsupportedBackend());
  auto bare = pl.Analyze(Context(), {src});
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE((*bare)[0].TagsBefore.empty());
}

// A file filed under one year, rolled back and filed under another still
// carries the first year's tag: a document has one fiscal year, so that tag
// gives way to the year it is filed under, and the others stay.
TEST(Analyze, ASourceTagOfAnotherFiscalYearIsReplaced) {
  Vault v;
  std::string src = v.Loose("acme.txt", kInvoice);
  // Of these four, fy2026 gives way, fy2024 matches the proposed tag and is listed once, and acme
  // and superseded are carried over.
  ASSERT_TRUE(tags::Write(src, {"fy2026", "fy2024", "acme", "superseded"}).has_value());
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value());
  const Proposal& p = (*got)[0];
  ASSERT_EQ(p.Year, 2024);
  EXPECT_EQ(p.TagsAfter, (std::vector<std::string>{"acme", "active", "fy2024", "jonah-vesk", "superseded"}));
  EXPECT_NE(std::find(p.DroppedTags.begin(), p.DroppedTags.end(),
                      DroppedTag{"fy2026",
                                 "already on the source file, but it is the tag of another fiscal year; the "
                                 "document is filed under fy2024, which replaces it"}),
            p.DroppedTags.end());

  // With no year to file it under, no fiscal-year tag is replaced.
  auto none = resultingTags(pl, {"fy2026"}, {"active"}, {}, 0);
  EXPECT_EQ(none.Tags, (std::vector<std::string>{"active", "fy2026"}));
  EXPECT_TRUE(none.Dropped.empty());
  // An April vault's year tag (fy24-25) replaces a January-style one it knows as a fiscal year.
  Vault april(R"(version: 1
vault_root: {ROOT}
fiscal_year:
  start_month: 4
tags:
  fiscal_years: [fy2023]
classify:
  engine: rules
)");
  auto apl = april.NewPipeline();
  // With an April start, 2024 becomes fy24-25. fy23-24 has that same form, while fy2023 counts as
  // a fiscal year because the configuration lists it. Both go, in the order they were given.
  auto moved = resultingTags(apl, {"fy2023", "fy23-24"}, {"fy24-25"}, {}, 2024);
  EXPECT_EQ(moved.Tags, std::vector<std::string>{"fy24-25"});
  ASSERT_EQ(moved.Dropped.size(), 2u);
  EXPECT_EQ(moved.Dropped[0].Tag, "fy2023");
  EXPECT_EQ(moved.Dropped[1].Tag, "fy23-24");
}

// The vocabulary here knows the two people and "superseded" but not "active", so the starting tag
// is itself dropped. The year tag is accepted without being listed.
TEST(ProposeTags, CandidatesAndDrops) {
  Vault v(R"(version: 1
vault_root: {ROOT}
fiscal_year:
  start_month: 4
people:
  - name: Jonah Vesk
    tag: jonah-vesk
  - name: Nina Vesk
    tag: nina-vesk
tags:
  lifecycle: [superseded]
classify:
  engine: rules
)");
  auto pl = v.NewPipeline();
  Proposal p;
  p.Owners = {"Jonah Vesk", "Nina Vesk"};
  p.Year = 2024;
  // Nothing in this identifier can form a tag, so it leaves neither a tag nor an entry among the
  // drops.
  p.Identifier = "!!!";
  auto got = proposeTags(pl, p);
  EXPECT_EQ(got.Tags, (std::vector<std::string>{"fy24-25", "jonah-vesk", "nina-vesk"}));
  ASSERT_EQ(got.Dropped.size(), 1u);
  EXPECT_EQ(got.Dropped[0].Tag, "active");
  EXPECT_EQ(got.Dropped[0].Reason,
            "proposed from newly ingested documents start as active, but it is not in the vault's tag "
            "vocabulary; add it to vault.yaml to use it");

  pl.Vocab.reset();  // without a vocabulary every tag is kept
  // An empty proposal has no owner, year or identifier, which leaves just the starting tag.
  EXPECT_EQ(proposeTags(pl, Proposal{}).Tags, std::vector<std::string>{"active"});
}

TEST(Analyze, UnownedDocumentGetsTheSharedNameNote) {
  Vault v;
  // "Acme" is not a person known to the vault, so the document is billed to somebody but has no
  // owner.
  std::string src = v.Loose("acme.txt", "TAX INVOICE\nInvoice No: INV-9\nInvoice Number: INV-9\nDate: 2024-01-02\nBill to: Acme\n");
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value());
  const Proposal& p = (*got)[0];
  EXPECT_TRUE(p.Owners.empty());
  ASSERT_EQ(p.Why.Owners.size(), 2u) << p.Dest;
  EXPECT_EQ(p.Why.Owners[1].Source, "none");
  EXPECT_EQ(p.Why.Owners[1].Detail,
            "no owner matched, and this vault's filename pattern requires a name, so the file name uses "
            "\"Shared\"; the folder is still the category's shared/unowned location. Set an owner before "
            "approving if that is wrong.");
}

TEST(Analyze, DestinationThroughALinkOutOfTheVaultIsRefused) {
  Vault v;
  std::string src = v.Loose("acme.txt", kInvoice);
  ::mkdir(v.Root().c_str(), 0755);
  ::mkdir(v.Sub("elsewhere").c_str(), 0755);
  // The target folder exists, so the refusal is about where the link leads and not about a broken
  // link. Invoices go under Financial, which puts the link on the proposed path.
  ASSERT_EQ(::symlink(v.Sub("elsewhere").c_str(), (v.Root() + "/Financial").c_str()), 0);
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  // The refusal concerns one file: the batch succeeds and the proposal carries the reason.
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE((*got)[0].Skip);
  EXPECT_EQ((*got)[0].SkipReason.rfind("no conventional path could be built: destination \"" + v.Root() +
                                           "/Financial/",
                                       0),
            0u)
      << (*got)[0].SkipReason;
  EXPECT_NE((*got)[0].SkipReason.find("is outside the vault root"), std::string::npos);
}

// A run resolves each folder once; what it finds is what the system's own
// resolution finds, through links in and out, a dangling link, a file in
// the way and folders not made yet, and with the root reached through a
// link.
TEST(RealFolders, ResolveAsTheSystemDoes) {
  test::TempDir dir;
  const std::string root = dir.Sub("vault");
  for (const char* d : {"vault/A/B", "outside/C"}) std::filesystem::create_directories(dir.Sub(d));
  test::WriteFile(root + "/file", "x");
  ASSERT_EQ(::symlink((root + "/A").c_str(), (root + "/in").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Sub("outside").c_str(), (root + "/out").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Sub("nowhere").c_str(), (root + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink(root.c_str(), dir.Sub("vlink").c_str()), 0);
  // A relative link is read from the folder that holds it, so this leads to vault/A. The path
  // out/back/x.pdf therefore leaves the vault by one link and comes back in by another.
  ASSERT_EQ(::symlink("../vault/A", dir.Sub("outside/back").c_str()), 0);
  const std::vector<std::string> tails = {
      "x.pdf",          "A/x.pdf",       "A/B/x.pdf",       "A/new/deeper/x.pdf", "in/x.pdf",   "in/B/x.pdf",
      "in/new/x.pdf",   "out/x.pdf",     "out/C/x.pdf",     "out/new/x.pdf",      "dangling/x", "file/x.pdf",
      "file",           "A",             "A/../out/x.pdf",  "out/back/x.pdf",     "",
  };
  for (const std::string& base : {root, dir.Sub("vlink")}) {
    RealFolders folders;
    // The second round asks again once folders have been remembered, so a remembered answer must
    // equal a freshly resolved one.
    for (int round = 0; round < 2; ++round) {
      for (const std::string& tail : tails) {
        // The empty tail stands for the base folder itself, without a trailing slash.
        const std::string p = tail.empty() ? base : base + "/" + tail;
        EXPECT_EQ(folders.Inside(base, p), fs::ResolvesInside(base, p)) << p;
        // When base is vlink, the path and the root are spelled differently but name the same
        // place, so comparing the text alone would give the wrong answer.
        EXPECT_EQ(folders.Inside(root, p), fs::ResolvesInside(root, p)) << p;
        EXPECT_EQ(folders.Of(path::Dir(p)), fs::ResolveExisting(path::Dir(p))) << p;
      }
    }
  }
}

// A folder resolved while proposing is never taken on trust when filing:
// one swapped for a link out of the vault after the analysis takes nothing
// there.
TEST(RealFolders, AreNotTrustedWhenFiling) {
  Vault v;
  std::string src = v.Loose("acme.txt", kInvoice);
  ::mkdir(v.Root().c_str(), 0755);
  const std::string outside = v.Sub("elsewhere");
  ::mkdir(outside.c_str(), 0755);
  ::mkdir((v.Root() + "/Financial").c_str(), 0755);
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value());
  // The proposal has to be fileable at this point; otherwise Execute would leave it out and the
  // checks below would prove nothing about the swap.
  ASSERT_TRUE(WouldFile((*got)[0])) << (*got)[0].SkipReason;
  // rmdir removes only an empty folder, so this also shows that the analysis created nothing
  // inside it.
  ASSERT_EQ(::rmdir((v.Root() + "/Financial").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (v.Root() + "/Financial").c_str()), 0);
  // The proposals are moved into Execute, so got must not be read afterwards.
  auto out = pl.Execute(Context(), std::move(*got));
  ASSERT_TRUE(out.Err.has_value());
  EXPECT_NE(out.Err->Message().find("is outside the vault root"), std::string::npos) << out.Err->Message();
  EXPECT_TRUE(out.Result.Filed.empty());
  // The refused filing must leave the source in place and unchanged.
  EXPECT_EQ(test::ReadFile(src), kInvoice);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST(Analyze, VaultRootNotCreatedYetIsStillTheVault) {
  // The 6 is the length of "{ROOT}". The placeholder is put back with a subfolder behind it, so
  // the configured root lies one level below v.Root() and does not exist.
  Vault v(std::string(testing::kVaultYAML).replace(std::string(testing::kVaultYAML).find("{ROOT}"), 6,
                                                   "{ROOT}/not-yet"));
  std::string src = v.Loose("acme.txt", kInvoice);
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE((*got)[0].Skip) << (*got)[0].SkipReason;
  EXPECT_EQ((*got)[0].Dest.rfind(v.Root() + "/not-yet/Financial/", 0), 0u) << (*got)[0].Dest;
}

TEST(Analyze, KeepsOnlyWhatTheSidecarNeedsOfTheText) {
  Vault v;
  // The filler takes the text well past the sidecar's limit, while the words that identify an
  // invoice stay at the front.
  std::string big = kInvoice + std::string(600000, 'x');
  std::string src = v.Loose("big.txt", big);
  auto pl = v.NewPipeline();
  auto got = pl.Analyze(Context(), {src});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)[0].DocType, "invoice");
  // Four bytes beyond the limit are kept, so text that was longer can still be told from text that
  // fits exactly.
  EXPECT_EQ((*got)[0].Text.size(), sidecar::kMaxText + 4);
  EXPECT_EQ((*got)[0].Text, big.substr(0, sidecar::kMaxText + 4));
}

TEST(ProposalJSON, SkippedKeepsTheRequiredKeys) {
  Proposal p;
  p.Index = 1;
  p.Source = "/in/a<b>.pdf";
  p.Skip = true;
  p.SkipReason = "cannot read the file: stat /in/a: permission denied";
  json::Writer w;
  p.WriteJSON(w);
  // Keys such as index, size and why are written even when empty, while the destination, owners,
  // tags and warnings are left out. An unset modification time prints as the first instant of year
  // 1.
  EXPECT_EQ(w.str(),
            R"({"index":1,"source":"/in/a\u003cb\u003e.pdf","source_sha256":"","mod_time":"0001-01-01T00:00:00Z",)"
            R"("size":0,"doctype":"","category":"","confidence":0,"classifier":"","ocr_engine":"",)"
            R"("why":{"doctype":{"value":"","source":"","detail":""},"year":{"value":"","source":"","detail":""},)"
            R"("identifier":{"value":"","source":"","detail":""}},"skip":true,)"
            R"("skip_reason":"cannot read the file: stat /in/a: permission denied"})");
}

// The whole layout is compared as text, so column widths and line order are part of what is
// pinned.
TEST(Preview, Lines) {
  Proposal p;
  p.Index = 2;
  p.Source = "/in/a.pdf";
  p.Dest = "/v/Financial/x.pdf";
  p.DocType = "invoice";
  p.Category = "financial";
  p.Classifier = "human";
  p.OCREngine = "pdftotext";
  p.Year = 2024;
  p.Identifier = "Acme";
  p.TagsBefore = {"old"};
  p.DroppedTags = {{"old", "gone"}};
  // The quote inside the value must come out escaped, because the preview prints the value between
  // quotes.
  p.DroppedFields = {{"total", "1\"0", "not in text"}};
  p.Why.DocType.Detail = "stated";
  // The identifier's reason has no detail, so the preview shows two "why" lines and no blank third
  // one.
  p.Why.Year.Detail = "from mtime";
  p.Warnings = {"careful"};
  EXPECT_EQ(p.Preview(),
            "2. /in/a.pdf\n"
            "   ->    /v/Financial/x.pdf\n"
            "   type  invoice (financial, assigned by you, ocr pdftotext)\n"
            "   owner (none -- shared/unowned)\n"
            "   year  2024\n"
            "   ident Acme\n"
            "   tags  old -> (none)\n"
            "   tag?  old not applied: gone\n"
            "   field total=\"1\\\"0\" not recorded: not in text\n"
            "   why   stated\n"
            "   why   from mtime\n"
            "   warn  careful\n");

  p.Classifier = "rules";
  // Confidence is rounded to two decimals, so 0.756 prints as 0.76. It replaces "assigned by you"
  // because the classifier is no longer "human".
  p.Confidence = 0.756;
  p.Owners = {"Jonah Vesk", "Nina Vesk"};
  // With no earlier tags there is no change to show, so the line lists the resulting tags without
  // an arrow.
  p.TagsBefore.clear();
  p.TagsAfter = {"active", "fy2024"};
  std::string text = p.Preview();
  EXPECT_NE(text.find("   type  invoice (financial, confidence 0.76, classifier rules, ocr pdftotext)\n"),
            std::string::npos);
  EXPECT_NE(text.find("   owner Jonah Vesk, Nina Vesk\n"), std::string::npos);
  EXPECT_NE(text.find("   tags  active, fy2024\n"), std::string::npos);

  // The other fields are still set, yet a skipped proposal prints only its source, the reason and
  // the warnings.
  p.Skip = true;
  p.SkipReason = "no";
  EXPECT_EQ(p.Preview(), "2. /in/a.pdf\n   SKIP  no\n   warn  careful\n");
}

}  // namespace
}  // namespace tavro::ingest
