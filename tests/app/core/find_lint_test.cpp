// Find and lint from the app: the argument lists, the payload records and
// what the runs hand to a fake tavro.
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {
namespace {

using test::readRecord;
using test::waitForFinished;

// Follows find and lint from the typed request to the command line, and from the JSON answer to
// the records. findArguments is tested alone, then the runs show what is added to such a list on
// its way to the program: the vault in front and --json. The payload tests need no run; they
// decode JSON text with readRecord and look at the record or at the failure it names. Ids of lint
// findings are joined with the separator named here, and the last test rebuilds them by hand.
const QChar US = kIdentitySeparator;

// The options come in a fixed order, whatever the query holds. A limit of 0 or below and empty
// strings are left out, while a tag of one space is kept. The text goes last, behind "--", so that
// "-x" is searched for and not taken as an option.
TEST(FindArguments, Table) {
  const struct {
    FindQuery query;
    QStringList arguments;
  } cases[] = {
      {{}, {"find"}},
      {{.text = "X", .tag = "T", .active = true, .doctype = "D", .limit = 5},
       {"find", "--active", "--tag", "T", "--doctype", "D", "--limit", "5", "--", "X"}},
      {{.limit = 1}, {"find", "--limit", "1"}},
      {{.limit = 0}, {"find"}},
      {{.limit = -1}, {"find"}},
      {{.tag = " "}, {"find", "--tag", " "}},
      {{.text = "", .tag = "", .doctype = ""}, {"find"}},
      {{.text = "-x"}, {"find", "--", "-x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TavroCLI::findArguments(c.query), c.arguments) << c.arguments.join(' ').toStdString();
  }
}

TEST(FindLintRuns, ArgumentsAndKinds) {
  // The fake gives this lint answer to the find run as well, so for find only the kind and the
  // arguments are checked.
  test::FakeTavro fake(test::printEnvelope("lint", R"("fixable": 0)"));
  auto cli = fake.cli(QStringLiteral("/v/vault.yaml"));

  auto found = cli->find({.text = "-x", .limit = 1});
  EXPECT_EQ(found.run().kind(), CommandKind::query);
  ASSERT_TRUE(waitForFinished(found.run()));
  // --json has to go in front of "--"; behind it, it would be one more search word.
  EXPECT_EQ(fake.lastArguments(), (QStringList{"--vault", "/v/vault.yaml", "find", "--limit", "1",
                                               "--json", "--", "-x"}));

  auto linted = cli->lint();
  EXPECT_EQ(linted.run().kind(), CommandKind::query);
  ASSERT_TRUE(waitForFinished(linted.run()));
  EXPECT_EQ(fake.lastArguments(), (QStringList{"--vault", "/v/vault.yaml", "lint", "--json"}));

  // Clearing the vault removes --vault from the runs that follow, which the last argument list
  // shows.
  cli->setVault(std::nullopt);
  auto fixed = cli->lintFix();
  // lint becomes a mutation once it fixes, and --yes is passed along with --fix.
  EXPECT_EQ(fixed.run().kind(), CommandKind::mutation);
  ASSERT_TRUE(waitForFinished(fixed.run()));
  ASSERT_TRUE(fixed.result().has_value()) << fixed.result().error().description().toStdString();
  EXPECT_EQ(fake.lastArguments(), (QStringList{"lint", "--fix", "--yes", "--json"}));
}

// Builds an answer with one result; extra must be a string literal that is empty or begins with a
// comma. A key repeated in extra overrides the earlier one, which is how the doctype becomes null
// below. Each raw string is closed before the end of its line, since a backslash and line break
// inside it would become part of the text.
#define RESULT(extra)                                                                       \
  R"({"results": [{"path": "/v/a.pdf", "rel_path": "a.pdf", "name": "a.pdf", "category": )" \
  R"("tax", "doctype": "invoice")" extra "}]}"

TEST(FindPayload, Records) {
  const struct {
    const char* json;
    const char* failure;
  } failures[] = {
      {R"({"results": [{"path": "/v/a.pdf", "name": "a.pdf", "category": "tax",
           "doctype": "invoice"}]})",
       "results[0].rel_path: required but missing"},
      {RESULT(R"(, "doctype": null)"), "results[0].doctype: required but null"},
      {RESULT(R"(, "year": "2026")"), "results[0].year: expected a whole number"},
      {R"({"count": "3"})", "count: expected a whole number"},
  };
  for (const auto& c : failures) {
    EXPECT_EQ(readRecord<FindPayload>(c.json).second, c.failure) << c.json;
  }

  // The count is taken as given and not from the list: 3 stands beside no results.
  const auto [only, onlyFailure] = readRecord<FindPayload>(R"({"count": 3})");
  EXPECT_EQ(onlyFailure, "");
  EXPECT_EQ(only.count, 3);
  EXPECT_FALSE(only.truncated);
  EXPECT_TRUE(only.results.isEmpty());
  EXPECT_EQ(only.vaultRoot, std::nullopt);

  const auto [bare, bareFailure] = readRecord<FindPayload>(RESULT(""));
  ASSERT_EQ(bareFailure, "");
  ASSERT_EQ(bare.results.size(), 1);
  // Refers into bare, so it is valid only as long as that record is.
  const FindResult& r = bare.results[0];
  EXPECT_EQ(r.id(), "/v/a.pdf");
  EXPECT_TRUE(r.owners.isEmpty());
  EXPECT_TRUE(r.tags.isEmpty());
  EXPECT_EQ(r.year, std::nullopt);
  EXPECT_EQ(r.modTime, std::nullopt);
  EXPECT_FALSE(r.parsed);

  const auto [full, fullFailure] = readRecord<FindPayload>(RESULT(
      R"(, "owners": ["Ana"], "year": 2026, "tags": ["active"], "size": 12, "has_sidecar": true,
         "identifier": "X-1", "mod_time": "2026-01-02T03:04:05Z")"));
  ASSERT_EQ(fullFailure, "");
  EXPECT_EQ(full.results[0].year, 2026);
  EXPECT_EQ(full.results[0].owners, QStringList{"Ana"});
  EXPECT_EQ(full.results[0].size, 12);
  EXPECT_TRUE(full.results[0].hasSidecar);
  EXPECT_EQ(full.results[0].identifier, "X-1");
}

#undef RESULT

TEST(LintPayload, Records) {
  // A finding must say whether it is fixable; the key has no default.
  EXPECT_EQ(readRecord<LintPayload>(R"({"findings": [{"rule": "r", "severity": "info", "path": "p",
                                 "message": "m"}]})")
                .second,
            "findings[0].fixable: required but missing");
  EXPECT_EQ(readRecord<LintPayload>(R"({"counts": {"error": "2"}})").second,
            "counts.error: expected a whole number");

  // A severity missing from counts reads as 0.
  const auto [counted, countedFailure] = readRecord<LintPayload>(R"({"counts": {"error": 2}})");
  ASSERT_EQ(countedFailure, "");
  EXPECT_EQ(counted.errorCount(), 2);
  EXPECT_EQ(counted.warningCount(), 0);
  EXPECT_EQ(counted.infoCount(), 0);

  // Four findings share the rule "unknown-tag", three of them also the path a.pdf. Those three get
  // the plain id, then the suffixes 2 and 3, in the order of the list. The one for b.pdf and the
  // one with another rule do not advance that number.
  const auto [p, failure] = readRecord<LintPayload>(R"({
    "findings": [
      {"rule": "unknown-tag", "severity": "warning", "path": "a.pdf", "message": "x",
       "fixable": false},
      {"rule": "wrong-folder", "severity": "warning", "path": "a.pdf", "message": "m",
       "fixable": true, "repair": {}},
      {"rule": "unknown-tag", "severity": "warning", "path": "a.pdf", "message": "y",
       "fixable": false},
      {"rule": "unknown-tag", "severity": "warning", "path": "b.pdf", "message": "z",
       "fixable": false},
      {"rule": "unknown-tag", "severity": "warning", "path": "a.pdf", "message": "w",
       "fixable": false, "repair": {"move_to": "T/a.pdf", "add_tag": "active"}}
    ],
    "fixed": [{"rule": "unknown-tag", "severity": "warning", "path": "a.pdf", "message": "y",
               "fixable": true}],
    "manifest": "/v/manifests/m.csv"
  })");
  ASSERT_EQ(failure, "");
  EXPECT_EQ(p.errorCount() + p.warningCount() + p.infoCount(), 0);  // the lists are not counted
  ASSERT_EQ(p.findings.size(), 5);
  const QString a = QString("unknown-tag") + US + "a.pdf";
  EXPECT_EQ(p.findings[0].id, a);
  EXPECT_EQ(p.findings[1].id, QString("wrong-folder") + US + "a.pdf");
  EXPECT_EQ(p.findings[2].id, a + US + "2");
  EXPECT_EQ(p.findings[3].id, QString("unknown-tag") + US + "b.pdf");
  EXPECT_EQ(p.findings[4].id, a + US + "3");
  EXPECT_EQ(p.findings[0].repair.has_value(), false);
  // An empty repair object is still a repair, with neither field set; only a missing key, as in
  // the first finding, leaves it unset.
  ASSERT_TRUE(p.findings[1].repair.has_value());
  EXPECT_EQ(p.findings[1].repair->moveTo, std::nullopt);
  EXPECT_EQ(p.findings[1].repair->addTag, std::nullopt);
  EXPECT_EQ(p.findings[4].repair->moveTo, "T/a.pdf");
  EXPECT_EQ(p.findings[4].repair->addTag, "active");
  ASSERT_EQ(p.fixed.size(), 1);
  EXPECT_EQ(p.fixed[0].id, a);  // numbered within its own list
  // Not worked out from the findings: one of them is fixable, but the answer has no top-level
  // "fixable".
  EXPECT_EQ(p.fixable, 0);
  EXPECT_EQ(p.manifest, "/v/manifests/m.csv");
}

}  // namespace
}  // namespace tavro::app
