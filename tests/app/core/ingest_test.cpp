// Ingest from the app: the argument builders, the human classification and
// the payload records, and what the runs hand to a fake tavro.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {
namespace {

using test::readRecord;
using test::waitForFinished;

// Taken from the app's own constant, so the id expected of a filed record further down follows the
// separator if it changes.
const QChar US = kIdentitySeparator;

// The initialiser trims what goes into owners, identifier and year and drops what is left blank,
// while arguments() prints the fields as it finds them. The doctype is outside this rule: it is
// neither trimmed nor dropped, so --set-doctype is in the list whatever its value.
TEST(HumanClassification, InitialisersTrimOwnersIdentifierAndYearButNotTheDoctype) {
  // " x " becomes the owner "x", the blank second owner vanishes, and "2024\n" becomes the year
  // "2024".
  const HumanClassification c("d", QStringList{" x ", " "}, QString(" "), QString("2024\n"));
  EXPECT_EQ(c.arguments(),
            (QStringList{"--set-doctype", "d", "--set-owner", "x", "--set-year", "2024"}));
  // A blank identifier is stored as no value, not as an empty string, which is why no
  // --set-identifier appears above.
  EXPECT_EQ(c.identifier, std::nullopt);

  const HumanClassification spaced(" d ", QStringList{}, std::nullopt, std::nullopt);
  EXPECT_EQ(spaced.arguments(), (QStringList{"--set-doctype", " d "}));
  const HumanClassification empty("", QStringList{}, std::nullopt, std::nullopt);
  EXPECT_EQ(empty.arguments(), (QStringList{"--set-doctype", ""}));

  // Line separators and a no-break space count as white space too.
  const HumanClassification one("invoice",
                                std::optional<QString>(QStringLiteral("\u00A0Ana Vesk\u2028")),
                                QString("\tINV-7 "), std::nullopt);
  // Trimming touches the ends only: the ordinary space inside "Ana Vesk" stays. This overload
  // takes one optional owner and turns a missing one into an empty list, not into a list with an
  // empty name.
  EXPECT_EQ(one.arguments(), (QStringList{"--set-doctype", "invoice", "--set-owner", "Ana Vesk",
                                          "--set-identifier", "INV-7"}));
  EXPECT_EQ(HumanClassification("x", std::optional<QString>(), std::nullopt, std::nullopt).owners,
            QStringList());

  // Fields assigned afterwards are kept as given.
  HumanClassification assigned = empty;
  // Assigning a member bypasses the trimming in the initialiser, so " y " and the blank year reach
  // the arguments as they are.
  assigned.owners = {" y "};
  assigned.year = " ";
  EXPECT_EQ(assigned.arguments(),
            (QStringList{"--set-doctype", "", "--set-owner", " y ", "--set-year", " "}));
  EXPECT_NE(assigned, empty);
  // Equality compares the values after trimming, so stray spaces make no difference here, but the
  // order of the owners does, as the next check shows.
  EXPECT_EQ(HumanClassification("d", QStringList{"a", "b"}, std::nullopt, std::nullopt),
            HumanClassification("d", QStringList{" a", "b "}, std::nullopt, std::nullopt));
  EXPECT_NE(HumanClassification("d", QStringList{"a", "b"}, std::nullopt, std::nullopt),
            HumanClassification("d", QStringList{"b", "a"}, std::nullopt, std::nullopt));
}

TEST(HumanClassification, CommandPreviewQuotesEveryWordTheCliWay) {
  const HumanClassification c("invoice", QStringList{"Ana Vesk"}, std::nullopt, std::nullopt);
  // A word is quoted only where it needs it: invoice stays bare, and the two words with a space
  // get single quotes. The preview is text for a person, unlike arguments(), whose words stay
  // unquoted.
  EXPECT_EQ(c.commandPreview({"/in/a b.pdf"}),
            "tavro ingest --set-doctype invoice --set-owner 'Ana Vesk' '/in/a b.pdf'");
  // A shell has no escape inside single quotes, so the apostrophe in O'Hara closes them, is
  // written with a backslash, and opens them again. The empty doctype has to show as '' or the
  // option would seem to take the next word as its value.
  const HumanClassification quote("", QStringList{"O'Hara"}, std::nullopt, std::nullopt);
  EXPECT_EQ(quote.commandPreview({"/in/a.pdf"}),
            "tavro ingest --set-doctype '' --set-owner 'O'\\''Hara' /in/a.pdf");
}

TEST(IngestArguments, Builders) {
  EXPECT_EQ(TavroCLI::proposeIngestArguments({"/in/a b.pdf"}),
            (QStringList{"ingest", "--propose-only", "/in/a b.pdf"}));
  const HumanClassification c("d", QStringList{"x"}, std::nullopt, std::nullopt);
  // The overrides come before --propose-only and the paths come last. slowIngest below relies on
  // this: it takes what follows --propose-only as the paths.
  EXPECT_EQ(TavroCLI::proposeIngestArguments({"/a", "/b"}, c),
            (QStringList{"ingest", "--set-doctype", "d", "--set-owner", "x", "--propose-only", "/a",
                         "/b"}));
  // The selection is sorted while the paths keep their order, so {3, 1, 2} prints as 1,2,3.
  // Repeats are not merged: {2, 2} stays 2,2.
  EXPECT_EQ(TavroCLI::executeIngestArguments({"A", "B"}, {3, 1, 2}),
            (QStringList{"ingest", "--select", "1,2,3", "A", "B"}));
  EXPECT_EQ(TavroCLI::executeIngestArguments({"A"}, {2, 2}),
            (QStringList{"ingest", "--select", "2,2", "A"}));
  // The sorting is by number; sorting as text would put 10 before 9.
  EXPECT_EQ(
      TavroCLI::executeIngestArguments({"A"}, {10, 9}, c),
      (QStringList{"ingest", "--set-doctype", "d", "--set-owner", "x", "--select", "9,10", "A"}));
}

// The index a proposal had in its review is not used, because the files are handed over by name
// and numbered afresh. Indexes 7, 2 and 7 become two paths in order of first appearance, selected
// as 1,2, and the repeated /in/b.pdf is dropped.
TEST(IngestArguments, FilingNamesExactlyTheTickedFiles) {
  const QList<Proposal> ticked{{.index = 7, .source = "/in/b.pdf"},
                               {.index = 2, .source = "/in/a.pdf"},
                               {.index = 7, .source = "/in/b.pdf"}};
  EXPECT_EQ(TavroCLI::fileProposalsArguments(ticked),
            (QStringList{"ingest", "--select", "1,2", "/in/b.pdf", "/in/a.pdf"}));
  // The reviewed bytes travel with the filing, once per file.
  const QString sha(64, u'c');
  // Digest and path travel as one argument joined by "=", so the space in the path needs no
  // quoting. /in/a.pdf has no digest and gets no such pair, yet it is still selected.
  const QList<Proposal> reviewed{{.index = 3, .source = "/in/b c.pdf", .sourceSHA = sha},
                                 {.index = 1, .source = "/in/a.pdf"},
                                 {.index = 3, .source = "/in/b c.pdf", .sourceSHA = sha}};
  EXPECT_EQ(TavroCLI::fileProposalsArguments(reviewed),
            (QStringList{"ingest", "--expect-sha256", sha + "=/in/b c.pdf", "--select", "1,2",
                         "/in/b c.pdf", "/in/a.pdf"}));
}

// Past what a command line may carry, the files and their digests go in
// lists; the selection is every file handed over, and what shows while it
// runs names the lists by what they hold.
TEST(IngestArguments, ALongFilingHandsItsFilesInLists) {
  const QString sha(64, u'c');
  const QList<Proposal> few{{.index = 1, .source = "/in/a.pdf", .sourceSHA = sha}};
  EXPECT_FALSE(TavroCLI::filesInLists(few));
  QList<Proposal> many;
  // A path takes up to 78 bytes, so 3000 of them come to some 233 KB before a digest is added.
  // Only odd numbers get a digest, which leaves 1500 digests for 3000 paths and lets the checks
  // below tell the two lists apart.
  for (int n = 1; n <= 3000; ++n) {
    many.append({.index = n, .source = QStringLiteral("/in/%1/scan-%2.pdf").arg(QString(60, u'x')).arg(n),
                 .sourceSHA = n % 2 ? sha : QString()});
  }
  ASSERT_TRUE(TavroCLI::filesInLists(many));
  // The selection is written as a range here, so it stays short however many files there are; the
  // inline form above lists its numbers with commas.
  EXPECT_EQ(TavroCLI::listedFilingArguments(many), (QStringList{"ingest", "--select", "1-3000"}));
  EXPECT_EQ(TavroCLI::reviewedDigests(many).size(), 1500);
  // An entry has the same digest=path form as the inline --expect-sha256 argument.
  EXPECT_EQ(TavroCLI::reviewedDigests(many).first(), sha + "=" + many.first().source);
  TavroCLI cli(BinaryResolver{});
  cli.setVault(QStringLiteral("/v"));
  // The lists show as counts between angle quotation marks, so the preview does not grow with the
  // batch. --json stands before them here, whereas in the short form below it is the last word.
  EXPECT_EQ(cli.previewFiling(many),
            "tavro --vault /v ingest --select 1-3000 --json --expect-sha256-from \u20391500 digests\u203A "
            "--files-from \u20393000 paths\u203A");
  EXPECT_EQ(cli.previewFiling(few), "tavro --vault /v ingest --expect-sha256 " + sha + "=/in/a.pdf --select 1 /in/a.pdf --json");
}

// The limit is 90 seconds a document, held between 300 and 28800 seconds. Three documents come to
// 270 and are raised to 300, four give 360, 320 reach exactly 28800, and 321 stay there.
TEST(IngestArguments, TimeLimitCountsDocuments) {
  const struct {
    qsizetype documents;
    double seconds;
  } cases[] = {{1, 300}, {3, 300}, {4, 360}, {10, 900}, {100, 9000}, {320, 28800}, {321, 28800}};
  for (const auto& c : cases) EXPECT_EQ(Timeout::ingest(c.documents), c.seconds) << c.documents;
}

// Writes `count` empty files named f0, f1… into `dir` (made if needed).
void fill(const QString& dir, int count) {
  // A fatal assertion returns from this helper only, so the calling test goes on with whatever was
  // made. GoogleTest allows such assertions only in functions that return void, so the helper
  // cannot hand back a result.
  ASSERT_TRUE(QDir().mkpath(dir));
  for (int i = 0; i < count; ++i) {
    // Opening the file for writing is enough to create it, and the QFile closes it when it goes
    // out of scope.
    QFile f(QStringLiteral("%1/f%2").arg(dir).arg(i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
}

// ingestTimeout turns the paths into a number of documents and applies the 90-second rule of the
// test above. A file counts as one and a folder as the files in it and its subfolders, leaving out
// hidden files and hidden folders.
TEST(IngestArguments, TimeLimitCountsTheFilesInTheFolders) {
  QTemporaryDir dir;
  const QString d = dir.path();
  fill(d + "/ten", 10);
  fill(d + "/nested/a", 2);
  fill(d + "/nested/a/b", 3);
  // If these 50 files counted, /nested would get 56 x 90 = 5040 seconds instead of 540.
  fill(d + "/nested/.hidden", 50);
  fill(d + "/elsewhere", 60);
  fill(d + "/big", 5000);
  fill(d + "/empty", 0);
  QFile(d + "/nested/.dotfile").open(QIODevice::WriteOnly);
  // A link to a folder is one entry, as tavro collects it; its files are not walked.
  ASSERT_TRUE(QFile::link(d + "/elsewhere", d + "/nested/link"));
  // The paths are added up without looking for overlaps: /ten gives 10, /nested 6, and /ten/f1 one
  // more although it lies in /ten, so 17 x 90 = 1530. An empty folder and a missing path get the
  // floor, not an error.
  const struct {
    QStringList paths;
    double seconds;
  } cases[] = {
      {{d + "/ten/f0"}, 300},
      {{d + "/ten"}, 900},
      {{d + "/nested"}, 540},  // 2 + 3 + the link
      {{d + "/ten", d + "/nested", d + "/ten/f1"}, 1530},
      {{d + "/big"}, 28800},
      {{d + "/empty"}, 300},
      {{d + "/missing"}, 300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TavroCLI::ingestTimeout(c.paths), c.seconds) << c.paths.join(' ').toStdString();
  }
}

// A fake whose ingest takes `perFile` seconds for each file in the folders it
// is given (or hangs with a negative one), then answers.
QString slowIngest(double perFile) {
  // The single arg call fills both %1 markers. --json is taken out of the list because the app
  // puts it after the paths. With 0.03 and 40 files the fake sleeps 1.2 seconds; with -1 it sleeps
  // for an hour.
  return QStringLiteral(
             "import time\n"
             "a = [x for x in sys.argv[1:] if x != '--json']\n"
             "if %1 < 0: time.sleep(3600)\n"
             "n = sum(len(files) for p in a[a.index('--propose-only') + 1:] for _, _, files in os.walk(p))\n"
             "time.sleep(n * %1)\n")
             .arg(perFile) +
         test::printEnvelope("ingest", R"("proposals": [])");
}

TEST(IngestRuns, AFolderOfSlowFilesHasTimeAndAHungRunIsStillStopped) {
  QTemporaryDir dir;
  fill(dir.path() + "/inbox", 40);
  // 400 files at 90 seconds come to 36000, over the ceiling, so this folder gets the full 28800
  // seconds before scaling.
  fill(dir.path() + "/huge", 400);
  {
    // Limits at 1/300: 0.3 s a document, at least 1 s. The run sleeps 1.2 s
    // for its 40 files, past the floor one folder used to get, and well
    // within 12 s however slowly the fake starts.
    test::FakeTavro fake(slowIngest(0.03));
    auto cli = fake.cli();
    cli->setTimeScale(1.0 / 300);
    auto proposed = cli->proposeIngest({dir.path() + "/inbox"});
    ASSERT_TRUE(waitForFinished(proposed.run()));
    ASSERT_TRUE(proposed.result().has_value())
        << proposed.result().error().description().toStdString();
  }
  {
    // The ceiling (eight hours) scaled to one second still stops a hung run.
    test::FakeTavro fake(slowIngest(-1));
    auto cli = fake.cli();
    cli->setTimeScale(1 / Timeout::ingestCeiling);
    QElapsedTimer clock;
    clock.start();
    auto proposed = cli->proposeIngest({dir.path() + "/huge"});
    ASSERT_TRUE(waitForFinished(proposed.run()));
    ASSERT_FALSE(proposed.result().has_value());
    EXPECT_EQ(proposed.result().error().kind, TavroCLIError::Kind::timedOut);
    // At this scale the floor of 300 seconds would be about 10 milliseconds, so a whole second
    // shows that the ceiling was applied. The clock started before the run, so a slow start can
    // only add to it.
    EXPECT_GE(clock.elapsed(), 1000);
  }
}

TEST(IngestRuns, ArgumentsKindsAndTheEmptySelection) {
  test::FakeTavro fake(test::printEnvelope("ingest", R"("executed": true)"));
  auto cli = fake.cli(QStringLiteral("/v/vault.yaml"));

  // Both ways of filing refuse an empty selection without starting tavro. The reply still
  // finishes, so a caller can wait for it as for any other, and it carries a preconditionFailed
  // error.
  auto nothing = cli->executeIngest({"/in"}, {});
  auto noneTicked = cli->fileProposals({});
  ASSERT_TRUE(waitForFinished(nothing.run()));
  ASSERT_TRUE(waitForFinished(noneTicked.run()));
  for (const auto* reply : {&nothing, &noneTicked}) {
    ASSERT_FALSE(reply->result().has_value());
    EXPECT_EQ(reply->result().error().kind, TavroCLIError::Kind::preconditionFailed);
    EXPECT_TRUE(reply->result().error().description().contains("no proposal was selected"));
  }
  // This has to be checked before the next call, which does start the fake.
  EXPECT_TRUE(fake.runs().isEmpty());

  auto proposed = cli->proposeIngest({"/in/a b.pdf"});
  // Proposing only reads and is a query, while the filing below is a mutation. The kind is known
  // as soon as the run exists, before it finishes.
  EXPECT_EQ(proposed.run().kind(), CommandKind::query);
  ASSERT_TRUE(waitForFinished(proposed.run()));
  EXPECT_EQ(fake.lastArguments(), (QStringList{"--vault", "/v/vault.yaml", "ingest",
                                               "--propose-only", "/in/a b.pdf", "--json"}));

  const HumanClassification c("invoice", QStringList{}, std::nullopt, QString("2024"));
  // The reviewed indexes 3 and 1 become 1,2 in the order given, with b.pdf still first. A
  // classification without owners or identifier adds only its doctype and year.
  auto filed = cli->fileProposals(
      {{.index = 3, .source = "/in/x/b.pdf"}, {.index = 1, .source = "/in/a.pdf"}}, c);
  EXPECT_EQ(filed.run().kind(), CommandKind::mutation);
  ASSERT_TRUE(waitForFinished(filed.run()));
  ASSERT_TRUE(filed.result().has_value()) << filed.result().error().description().toStdString();
  EXPECT_TRUE(filed.result()->payload.executed);
  EXPECT_EQ(
      fake.lastArguments(),
      (QStringList{"--vault", "/v/vault.yaml", "ingest", "--set-doctype", "invoice", "--set-year",
                   "2024", "--select", "1,2", "/in/x/b.pdf", "/in/a.pdf", "--json"}));
}

// A filing that left a selected document unfiled fails for a script (exit 1,
// status "error") but is the batch's result for the app; so is a batch that
// stopped part-way (an error with its message), which says why it stopped.
TEST(IngestRuns, AFilingThatLeftADocumentIsItsResult) {
  const QString left = R"("status": "error", "proposals": [{"index": 1, "source": "/in/a.pdf", "skip": true,
                          "skip_reason": "destination already exists: /v/a.pdf"}], "executed": false)";
  {
    // The fake prints a whole answer and then exits with 1. The reply keeps both: the payload as
    // its value and the exit code beside it.
    test::FakeTavro fake(test::printEnvelope("ingest", left) + "\nsys.exit(1)\n");
    auto filed = fake.cli()->fileProposals({{.index = 1, .source = "/in/a.pdf"}});
    ASSERT_TRUE(waitForFinished(filed.run()));
    ASSERT_TRUE(filed.result().has_value()) << filed.result().error().description().toStdString();
    EXPECT_EQ(filed.result()->exitCode, 1);
    ASSERT_EQ(filed.result()->payload.proposals.size(), 1);
    EXPECT_EQ(filed.result()->payload.proposals[0].skipReason, "destination already exists: /v/a.pdf");
    EXPECT_FALSE(filed.result()->payload.stopped);
  }
  // The same answer, with its "executed" entry swapped for a message and a stop reason. The swap
  // looks for that exact text in the string above, so the two have to be changed together.
  test::FakeTavro fake(test::printEnvelope("ingest", QString(left).replace(
                                                          R"("executed": false)",
                                                          R"("message": "a -> b: disk full", "stopped": "failed")")) +
                       "\nsys.exit(1)\n");
  auto stopped = fake.cli()->fileProposals({{.index = 1, .source = "/in/a.pdf"}});
  ASSERT_TRUE(waitForFinished(stopped.run()));
  ASSERT_TRUE(stopped.result().has_value()) << stopped.result().error().description().toStdString();
  // Stop joins two separate JSON keys, "stopped" and "message". The first answer had neither, so
  // its stopped was empty.
  EXPECT_EQ(stopped.result()->payload.stopped, (IngestPayload::Stop{"failed", "a -> b: disk full"}));
}

// --- Records -----------------------------------------------------------------

TEST(IngestPayload, WholePayloadFailures) {
  // Each row breaks one entry, and that is enough to fail the record. The message gives the path
  // in JSON names, with positions counted from 0, and tells a missing key from a null one. Values
  // are not converted: the year "2024", the total 3 and the index 1.5 are all refused.
  const struct {
    const char* json;
    const char* failure;
  } cases[] = {
      {R"({"proposals": [{"source": "/a"}]})", "proposals[0].index: required but missing"},
      {R"({"proposals": [{"index": 1, "source": null}]})",
       "proposals[0].source: required but null"},
      {R"({"proposals": [{"index": 1, "source": "/a",
           "why": {"doctype": {"value": "invoice", "source": "rules"}}}]})",
       "proposals[0].why.doctype.detail: required but missing"},
      {R"({"proposals": [{"index": 1, "source": "/a", "dropped_tags": [{"tag": "t"}]}]})",
       "proposals[0].dropped_tags[0].reason: required but missing"},
      {R"({"proposals": [{"index": 1, "source": "/a",
           "dropped_fields": [{"field": "f", "value": "v"}]}]})",
       "proposals[0].dropped_fields[0].reason: required but missing"},
      {R"({"guidance": [{"source": "/a", "cause": "c"}]})",
       "guidance[0].next_step: required but missing"},
      {R"({"filed": [{"from": "/a"}]})", "filed[0].to: required but missing"},
      {R"({"proposals": [{"index": 1.5, "source": "/a"}]})",
       "proposals[0].index: expected a whole number"},
      {R"({"proposals": [{"index": 1, "source": "/a", "year": "2024"}]})",
       "proposals[0].year: expected a whole number"},
      {R"({"proposals": [{"index": 1, "source": "/a", "fields": {"total": 3}}]})",
       "proposals[0].fields.total: expected text"},
      {R"({"executed": "yes"})", "executed: expected true or false"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readRecord<IngestPayload>(c.json).second, c.failure) << c.json;
  }
}

TEST(IngestPayload, DefaultsAndDerivedValues) {
  // An answer without the payload's own keys is not a failure: it reads as empty lists, false and
  // no manifest.
  const auto [bare, bareFailure] =
      readRecord<IngestPayload>(R"({"command": "ingest", "status": "ok"})");
  EXPECT_EQ(bareFailure, "");
  EXPECT_TRUE(bare.proposals.isEmpty());
  EXPECT_FALSE(bare.executed);
  EXPECT_TRUE(bare.filed.isEmpty());
  EXPECT_EQ(bare.manifest, std::nullopt);
  EXPECT_TRUE(bare.guidance.isEmpty());

  const auto [p, failure] = readRecord<IngestPayload>(R"({
    "proposals": [
      {"index": 1, "source": "/in/scan.pdf", "confidence": 0.874, "doctype": "Unclassified",
       "why": {"doctype": {"value": "", "source": "", "detail": ""},
               "owners": [{"value": "", "source": "rules", "detail": ""},
                          {"value": "Ana", "source": "rules", "detail": "named"}],
               "identifier": {"value": "", "source": "", "detail": "none found"}}},
      {"index": 2, "source": "/in/dir/", "confidence": 0, "doctype": "unclassified", "dest": ""},
      {"index": 3, "source": "/in/c.pdf", "dest": "/v/Tax/FY 2026/c.pdf", "year": 2026,
       "fields": {"total": "3.00"}, "skip": true, "skip_reason": "low"}
    ],
    "guidance": [{"source": "/in/dir/", "cause": "first", "next_step": "a"},
                 {"source": "/in/dir/", "cause": "second", "next_step": "b"}],
    "filed": [{"from": "a", "to": "b"}],
    "selected": [1, 3], "executed": true, "manifest": "/v/manifests/m.csv"
  })");
  ASSERT_EQ(failure, "");
  ASSERT_EQ(p.proposals.size(), 3);
  const Proposal& first = p.proposals[0];
  EXPECT_EQ(first.year, std::nullopt);
  EXPECT_TRUE(first.why.year.isEmpty());
  ASSERT_EQ(first.why.lines().size(), 2);  // the owner with only a source gives no line
  // The doctype is blank in all three parts and gives no line either, while a detail alone is
  // enough for the identifier to have one.
  EXPECT_EQ(first.why.lines()[0].value, "Ana");
  EXPECT_EQ(first.why.lines()[1].detail, "none found");
  EXPECT_EQ(first.confidencePercent(), "87%");
  // The comparison is case-sensitive: "Unclassified" is taken as a doctype of its own, and only
  // the lower-case spelling in the second proposal counts.
  EXPECT_FALSE(first.isUnclassified());
  EXPECT_EQ(first.sourceName(), "scan.pdf");
  EXPECT_EQ(first.destName(), "");
  EXPECT_EQ(first.id(), 1);

  const Proposal& second = p.proposals[1];
  EXPECT_TRUE(second.why.lines().isEmpty());
  EXPECT_EQ(second.confidencePercent(), "0%");
  EXPECT_TRUE(second.isUnclassified());
  // The trailing slash of /in/dir/ is ignored; cutting after the last slash would leave an empty
  // name.
  EXPECT_EQ(second.sourceName(), "dir");
  EXPECT_EQ(second.destName(), "");
  // Guidance is matched to a proposal by its source. Two entries name /in/dir/, and the first one
  // is returned.
  ASSERT_TRUE(p.guidanceFor(second).has_value());
  EXPECT_EQ(p.guidanceFor(second)->cause, "first");
  EXPECT_EQ(p.guidanceFor(first), std::nullopt);

  const Proposal& third = p.proposals[2];
  EXPECT_EQ(third.confidencePercent(), "0%");  // missing
  EXPECT_EQ(third.destName(), "c.pdf");
  EXPECT_EQ(third.year, 2026);
  EXPECT_EQ(third.fields.value("total"), "3.00");
  EXPECT_TRUE(third.skip);

  EXPECT_EQ(p.selected, (QList<qint64>{1, 3}));
  ASSERT_EQ(p.filed.size(), 1);
  // The JSON gives a filed record no id, so it is built from both paths with the separator between
  // them.
  EXPECT_EQ(p.filed[0].id(), QString("a") + US + "b");
  EXPECT_EQ(p.manifest, "/v/manifests/m.csv");
  EXPECT_TRUE(Rationale::empty().lines().isEmpty());
}

// The value times 100 is rounded to the nearest whole number, with ties going to the even one:
// 0.015 is 1.5 and gives 2, and 0.025 is 2.5 and also gives 2, where rounding half up would give
// 3. A small negative value keeps its sign and shows as -0%.
TEST(Proposal, ConfidencePercentRoundsLikePrintf) {
  const struct {
    double confidence;
    const char* shown;
  } cases[] = {{0, "0%"},     {0.874, "87%"}, {1, "100%"},     {0.005, "0%"},
               {0.015, "2%"}, {0.025, "2%"},  {0.996, "100%"}, {-0.001, "-0%"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Proposal{.confidence = c.confidence}.confidencePercent(), c.shown) << c.confidence;
  }
}

}  // namespace
}  // namespace tavro::app
