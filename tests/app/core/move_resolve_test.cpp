// Move, resolve and the doctype catalog from the app: the argument lists, the
// records, and what the runs hand to a fake tavro.
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {
namespace {

using test::readRecord;
using test::waitForFinished;

// The "--" ends the options, so a target such as -x.pdf is read as a path. The arguments are a
// list, not a shell line, so the space in "a b.pdf" needs no quotes.
TEST(MoveResolveArguments, PathsAndReferencesFollowTheSeparator) {
  EXPECT_EQ(TavroCLI::moveArguments("/v/a b.pdf", "Tax/x.pdf"),
            (QStringList{"move", "--yes", "--", "/v/a b.pdf", "Tax/x.pdf"}));
  EXPECT_EQ(TavroCLI::moveArguments("/v/a.pdf", "-x.pdf"),
            (QStringList{"move", "--yes", "--", "/v/a.pdf", "-x.pdf"}));
  EXPECT_EQ(TavroCLI::resolveForSendConfirmedArguments("/v/a b.pdf"),
            (QStringList{"resolve", "--for-send", "--confirm", "--", "/v/a b.pdf"}));
}

// A reply of any payload, kept alive with its run.
struct Started {
  // A shared_ptr<void> still destroys the object with its real type, so replies with different
  // payloads fit in one struct.
  std::shared_ptr<void> reply;
  // Taken from the reply held above, so it is to be used only while that reply is kept.
  Run* run;
};

// The callers pass temporaries, so the reply is copied to the heap first and the run's address is
// taken from that copy, not from the argument, which is gone once the caller's statement ends.
template <class R>
Started started(const Reply<R>& reply) {
  auto held = std::make_shared<Reply<R>>(reply);
  return {held, &held->run()};
}

// Without the confirmation the reply finishes with preconditionFailed and tavro is not started,
// which the empty list of runs shows. The table then checks the complete argument list and the
// kind of each command.
TEST(MoveResolveRuns, ArgumentsKindsAndTheMissingConfirmation) {
  test::FakeTavro fake(test::printEnvelope("x", R"("path": "a.pdf")"));
  auto cli = fake.cli(QStringLiteral("V"));

  auto notConfirmed = cli->resolveForSendConfirmed("/v/a.pdf", false);
  ASSERT_TRUE(waitForFinished(notConfirmed.run()));
  ASSERT_FALSE(notConfirmed.result().has_value());
  EXPECT_EQ(notConfirmed.result().error().kind, TavroCLIError::Kind::preconditionFailed);
  EXPECT_TRUE(fake.runs().isEmpty());

  // Each row holds a function instead of a reply, so a run starts only when the loop reaches it.
  // Started all at once, the runs would compete for the fake's last arguments. --json comes before
  // "--" in the rows with paths, because after it the word would be read as a path.
  const struct {
    const char* name;
    std::function<Started()> start;
    QStringList arguments;
    CommandKind kind;
  } cases[] = {
      {"move",
       [&] { return started(cli->move("/v/a b.pdf", "-Tax/x.pdf")); },
       {"--vault", "V", "move", "--yes", "--json", "--", "/v/a b.pdf", "-Tax/x.pdf"},
       CommandKind::mutation},
      {"proposeMove",
       [&] { return started(cli->proposeMove("/v/a.pdf", "T/b.pdf")); },
       {"--vault", "V", "move", "--propose-only", "--json", "--", "/v/a.pdf", "T/b.pdf"},
       CommandKind::query},
      {"resolve",
       [&] { return started(cli->resolve("-a")); },
       {"--vault", "V", "resolve", "--json", "--", "-a"},
       CommandKind::query},
      {"resolveForSend",
       [&] { return started(cli->resolveForSend("/v/a.pdf")); },
       {"--vault", "V", "resolve", "--for-send", "--json", "--", "/v/a.pdf"},
       CommandKind::query},
      {"resolveForSendConfirmed",
       [&] { return started(cli->resolveForSendConfirmed("/v/a.pdf", true)); },
       {"--vault", "V", "resolve", "--for-send", "--confirm", "--json", "--", "/v/a.pdf"},
       CommandKind::mutation},
      {"doctypeCatalog",
       [&] { return started(cli->doctypeCatalog()); },
       {"--vault", "V", "doctypes", "--json"},
       CommandKind::query},
  };
  for (const auto& c : cases) {
    const Started started = c.start();
    // Proposing a move and resolving without confirmation are queries; the move itself and the
    // confirmed resolve for sending are mutations.
    EXPECT_EQ(started.run->kind(), c.kind) << c.name;
    ASSERT_TRUE(waitForFinished(*started.run)) << c.name;
    EXPECT_EQ(fake.lastArguments(), c.arguments) << c.name;
  }
}

TEST(MoveResolveRuns, DoctypesInUseCollectsTheFoundDoctypes) {
  // The fake looks for --limit: with it the answer mixes repeats, a blank and "unclassified" with
  // real doctypes, and without it only the blank and "unclassified" are left, so the second call
  // must end up empty.
  test::FakeTavro fake(R"(
doctypes = ["invoice", "", "unclassified", "invoice", "receipt", "Zeta", "\u00e9t\u00e9"]
if '--limit' not in sys.argv:
    doctypes = ["unclassified", ""]
print(json.dumps({"command": "find", "status": "ok", "count": len(doctypes), "results": [
    {"path": "/v/%d" % i, "rel_path": str(i), "name": str(i), "category": "c", "doctype": d}
    for i, d in enumerate(doctypes)]})))");
  auto cli = fake.cli();

  auto some = cli->doctypesInUse(2000);
  ASSERT_TRUE(waitForFinished(some.run()));
  EXPECT_EQ(fake.lastArguments(), (QStringList{"find", "--limit", "2000", "--json"}));
  ASSERT_TRUE(some.result().has_value()) << some.result().error().description().toStdString();
  // Repeats are merged and the rest sorted by character code, so the capital Z comes before the
  // lower-case names and the accented one comes last.
  EXPECT_EQ(*some.result(), (QStringList{"Zeta", "invoice", "receipt", "\u00e9t\u00e9"}));

  // A limit of 0 leaves the option out altogether instead of passing --limit 0.
  auto none = cli->doctypesInUse(0);
  ASSERT_TRUE(waitForFinished(none.run()));
  EXPECT_EQ(fake.lastArguments(), (QStringList{"find", "--json"}));
  ASSERT_TRUE(none.result().has_value());
  EXPECT_TRUE(none.result()->isEmpty());
}

QStringList names(const DoctypeCatalogPayload& catalog) {
  QStringList out;
  for (const DoctypeSpec& d : catalog.doctypes) out.append(d.name);
  return out;
}

// "doctypes" may be a list of objects, a list of plain names, or absent with "names" in its place.
// This part is lenient and falls back without a failure, while "counts" is strict and fails the
// record.
TEST(DoctypeCatalog, ThreeFormsOfDoctypesAndStrictCounts) {
  // An empty "doctypes" list is an answer in itself and hides "names"; null or a missing key does
  // not. One unreadable object spoils its whole list: the text "2" for filed discards x and leaves
  // a from "names", and an entry without a name leaves nothing.
  const struct {
    const char* json;
    QStringList names;
  } forms[] = {
      {R"({"doctypes": [], "names": ["a"]})", {}},
      {R"({"doctypes": null, "names": ["a", "b"]})", {"a", "b"}},
      {R"({"names": ["a", "b"]})", {"a", "b"}},
      {R"({"doctypes": ["x", "y"], "names": ["a"]})", {"x", "y"}},
      {R"({"doctypes": [{"name": "x"}, {"category": "c"}]})", {}},
      {R"({"doctypes": [{"name": "x", "filed": "2"}], "names": ["a"]})", {"a"}},
      {R"({"doctypes": "x", "names": 3})", {}},
      {R"({})", {}},
  };
  for (const auto& c : forms) {
    const auto [catalog, failure] = readRecord<DoctypeCatalogPayload>(c.json);
    EXPECT_EQ(failure, "") << c.json;
    EXPECT_EQ(names(catalog), c.names) << c.json;
  }
  // A name-only spec has nothing else set.
  EXPECT_EQ(readRecord<DoctypeCatalogPayload>(R"({"names": ["a"]})").first.doctypes,
            QList<DoctypeSpec>{DoctypeSpec{.name = "a"}});

  EXPECT_EQ(
      readRecord<DoctypeCatalogPayload>(R"({"doctypes": [{"name": "x"}], "counts": "x"})").second,
      "counts: expected an object");
  EXPECT_EQ(readRecord<DoctypeCatalogPayload>(R"({"counts": {"total": 1.5}})").second,
            "counts.total: expected a whole number");
  // A count that was not sent is no value, which keeps it apart from a count of 0.
  EXPECT_EQ(readRecord<DoctypeCatalogPayload>("{}").first.count("total"), std::nullopt);

  const auto [full, failure] = readRecord<DoctypeCatalogPayload>(R"({
    "doctypes": [{"name": "invoice", "category": "financial", "source": "built-in", "filed": 2},
                 {"name": "permit", "source": "vault", "description": "d"},
                 {"name": "note"}],
    "counts": {"total": 3, "vault": 1, "built_in": 2}})");
  ASSERT_EQ(failure, "");
  EXPECT_EQ(full.count("total"), 3);
  EXPECT_EQ(full.count("built_in"), 2);
  EXPECT_EQ(full.count("other"), std::nullopt);
  ASSERT_EQ(full.doctypes.size(), 3);
  // The answer has three states: "built-in" gives false, "vault" gives true, and a doctype without
  // a source gives no value.
  EXPECT_EQ(full.doctypes[0].isVaultDefined(), false);
  EXPECT_EQ(full.doctypes[1].isVaultDefined(), true);
  EXPECT_EQ(full.doctypes[2].isVaultDefined(), std::nullopt);
  EXPECT_EQ(full.doctypes[1].summary, "d");
  EXPECT_EQ(full.doctypes[0].id(), "invoice");
  // Equality takes in the optional filed count, so specs that differ only in that are not equal.
  DoctypeSpec unfiled = full.doctypes[0];
  unfiled.filed.reset();
  EXPECT_NE(unfiled, full.doctypes[0]);
}

TEST(MoveResolveRecords, DefaultsAndFailures) {
  // The flags and lists have defaults, so a manifest alone is a valid answer. An entry inside
  // "moves" is strict, though, and a missing "to" fails the record.
  const auto [move, moveFailure] = readRecord<MovePayload>(R"({"manifest": "/v/m.csv"})");
  EXPECT_EQ(moveFailure, "");
  EXPECT_TRUE(move.moves.isEmpty() && move.skipped.isEmpty());
  EXPECT_FALSE(move.derived || move.outsideVault);
  EXPECT_EQ(move.manifest, "/v/m.csv");
  EXPECT_EQ(readRecord<MovePayload>(R"({"moves": [{"from": "/v/a"}]})").second,
            "moves[0].to: required but missing");
  EXPECT_EQ(readRecord<MovePayload>(R"({"outside_vault": "no"})").second,
            "outside_vault: expected true or false");

  EXPECT_EQ(readRecord<ResolvePayload>(R"({"gated": true})").second, "path: required but missing");
  // The path is the one key this answer needs. A null "tags" reads as an empty list, unlike a null
  // in a required field.
  const auto [bare, bareFailure] = readRecord<ResolvePayload>(R"({"path": "a.pdf", "tags": null})");
  EXPECT_EQ(bareFailure, "");
  EXPECT_EQ(bare.path, "a.pdf");
  EXPECT_FALSE(bare.forSend || bare.gated || bare.confirmed || bare.materialized);
  EXPECT_TRUE(bare.tags.isEmpty());
  EXPECT_FALSE(bare.resolvedPath || bare.doctype || bare.reason || bare.message);
  // The text "true" is not accepted as a flag, so a wrongly typed "gated" fails the record instead
  // of passing as false.
  EXPECT_EQ(readRecord<ResolvePayload>(R"({"path": "a.pdf", "gated": "true"})").second,
            "gated: expected true or false");
}

}  // namespace
}  // namespace tavro::app
