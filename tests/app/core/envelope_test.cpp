/*
 * Covers the way from the bytes of a finished run to a typed envelope or a worded error, with no
 * process started. decode looks for an envelope on standard output and turns to standard error
 * only if the first stream gives neither a readable answer nor a reported error. The payload is
 * built by the record's static read, which asks a FieldReader for each key. The reader does not
 * throw or stop; it remembers the first failure with its path, and that text ends up in the error
 * of decode.
 */
#include "core/cli/envelope.hpp"

#include <csignal>

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tavro::app {
namespace {

// Shows the three ways to ask for a key: required fails when it is missing or null, optional then
// gives nullopt, and value then gives a default. A value of the wrong type is a failure in each of
// them.
struct Item {
  QString path;
  std::optional<qint64> year;
  QStringList tags;
  static Item read(FieldReader& r) {
    return {.path = r.required<QString>(u"path"),
            .year = r.optional<qint64>(u"year"),
            .tags = r.value<QStringList>(u"tags")};
  }
};

// No key is required, so an envelope with only a header decodes to a count of 0 and no results.
// Failures inside the list come back with its path, as in "results[0].year".
struct FindLike {
  qint64 count = 0;
  QList<Item> results;
  std::optional<QString> vaultRoot;
  static FindLike read(FieldReader& r) {
    return {.count = r.value<qint64>(u"count"),
            .results = r.value<QList<Item>>(u"results"),
            .vaultRoot = r.optional<QString>(u"vault_root")};
  }
};

// The exit code defaults to 0 because it does not decide between answer and error; the status in
// the envelope does.
CommandOutput output(QByteArray out, QByteArray err, int exitCode = 0) {
  return {.arguments = {"find", "--json"},
          .exitCode = exitCode,
          .standardOutput = std::move(out),
          .standardError = std::move(err)};
}

const QByteArray kFind =
    R"({"command":"find","status":"ok","schema_version":1,"count":1,
        "results":[{"path":"/v/a.pdf","year":2024}]})";
// The header is sound and only the payload is wrong, as the year is text. This is the input that
// makes decode go on to standard error.
const QByteArray kFindBadYear =
    R"({"command":"find","status":"ok","schema_version":1,"results":[{"path":"/v/a.pdf","year":"2024"}]})";
const QByteArray kError =
    R"({"command":"find","status":"error","schema_version":1,"message":"no vault","hint":"run `tavro init`"})";
// The bracket stays open on purpose: the reason, the exit code, ")." and then the raw output on a
// new line complete the sentence.
const QString kUndecodable = "tavro produced output this app could not read (";

// Two kinds of failure are told apart. commandFailed means that tavro itself reported an error,
// which ends the search even if the other stream holds a good answer. undecodable means that no
// stream could be read, and the text then quotes standard output.
TEST(Decode, FailuresTable) {
  const struct {
    const char* name;
    CommandOutput output;
    TavroCLIError::Kind kind;
    // The whole text is compared, line breaks included. A hint that is present but empty still
    // adds its line, giving "m\n", and a message that is the number 3 is replaced by a fixed
    // sentence. When both payloads fail, the reason is the one from standard error ("count") while
    // the quoted text is the one from standard output.
    QString description;
  } cases[] = {
      {"human text on stdout, error envelope on stderr",
       output("Found 3 documents\n", kError, 1), TavroCLIError::Kind::commandFailed,
       "no vault\nrun `tavro init`"},
      {"error envelope on stdout: stderr is never read", output(kError, kFind, 1),
       TavroCLIError::Kind::commandFailed, "no vault\nrun `tavro init`"},
      {"an empty hint still adds a line",
       output(R"({"command":"x","status":"error","message":"m","hint":""})", "", 1),
       TavroCLIError::Kind::commandFailed, "m\n"},
      {"an error without a usable message",
       output(R"({"command":"x","status":"error","message":3})", "", 1),
       TavroCLIError::Kind::commandFailed, "tavro reported an error with no message"},
      {"no output", output("", "", 0), TavroCLIError::Kind::undecodable,
       kUndecodable + "no output at all, exit 0).\n"},
      {"neither stream is an envelope", output("hello", "[1]", 2),
       TavroCLIError::Kind::undecodable,
       kUndecodable + "no envelope header (command/status) in the output, exit 2).\nhello"},
      {"a header without status", output(R"({"command":"find"})", "", 0),
       TavroCLIError::Kind::undecodable,
       kUndecodable + "no envelope header (command/status) in the output, exit 0).\n" +
           R"({"command":"find"})"},
      {"a payload of the wrong type", output(kFindBadYear, "", 0),
       TavroCLIError::Kind::undecodable,
       kUndecodable + "the find payload did not match: results[0].year: expected a whole "
                      "number, exit 0).\n" + QString::fromUtf8(kFindBadYear)},
      {"both fail: the last reason, the first raw text",
       output(kFindBadYear, R"({"command":"find","status":"ok","count":"1"})", 0),
       TavroCLIError::Kind::undecodable,
       kUndecodable + "the find payload did not match: count: expected a whole number, exit "
                      "0).\n" + QString::fromUtf8(kFindBadYear)},
      {"raw text that is not UTF-8", output("\xff\xfe", "", 0), TavroCLIError::Kind::undecodable,
       kUndecodable + "no envelope header (command/status) in the output, exit 0).\n<not utf-8>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode<FindLike>(c.output);
    // error() may not be called on a result that holds a value, so a row that decodes ends the
    // test here.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().description(), c.description);
  }
}

// A failure tavro gives a reason code for is said in the app's words, and a
// refusal before anything began is told apart; a code this app does not know
// keeps tavro's sentence. A run a signal ended is said by how it ended.
TEST(Decode, ReasonsAndSignalsInWords) {
  // For a signalled run exitCode holds the signal's number. The flag has to be set with it, or 9
  // would pass for an ordinary exit code.
  CommandOutput killed = output("", "", SIGKILL);
  killed.signalled = true;
  CommandOutput limited = output("partial", "", SIGXFSZ);
  limited.signalled = true;
  const struct {
    const char* name;
    CommandOutput output;
    // Comes from the "refused" key of the answer and is false when the key is absent, as it is for
    // runs that ended without an answer.
    bool refused;
    // The row for the audit log takes the file's path from the "path" key and not out of the
    // message. An unknown reason falls back to message and hint, "finish it there\nh", but still
    // counts as refused. The first row's raw string needs the delimiter j because its text
    // contains a closing bracket followed by a quote.
    QString description;
  } cases[] = {
      {"stopped by a signal it answered",
       output("", R"j({"command":"move","status":"error","reason":"interrupted",
                       "message":"/a -> /v/a: context canceled (manifest: /v/m.csv)"})j", 1),
       false,
       "tavro was asked to stop (as a logout, or kill in a terminal, does) and stopped before it finished. If it "
       "was changing the vault, what it changed stays recorded: the next change to this vault finishes it, and "
       "tavro rollback can undo it."},
      {"a log that cannot take the line",
       output("", R"({"command":"ingest","status":"error","reason":"audit_log_unusable","refused":true,
                      "path":"/v/vault.log",
                      "message":"nothing was changed: the audit log cannot take this change's line: /v/vault.log"})",
              1),
       true,
       "Nothing was changed: the vault\u2019s log of changes, /v/vault.log, is not a file tavro can add this "
       "change to. Put a plain file in its place, or remove it and tavro starts a new one."},
      {"another tavro at work",
       output("", R"({"command":"move","status":"error","message":"another tavro is changing this vault",
                      "reason":"vault_busy","refused":true})", 1),
       true, "Nothing was changed: another tavro is changing this vault now. Try again once it has finished."},
      {"a reason this app does not know",
       output("", R"({"command":"ingest","status":"error","message":"finish it there","hint":"h",
                      "reason":"something_new","refused":true})", 1),
       true, "finish it there\nh"},
      {"killed before it answered", killed, false,
       "tavro was killed (by the system, or with kill in a terminal) before it answered."},
      {"past the file-size limit", limited, false,
       "tavro was stopped by the system, as a file it wrote grew past the size limit set for this session, before "
       "it answered."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode<FindLike>(c.output);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().refused, c.refused);
    EXPECT_EQ(result.error().description(), c.description);
    // These words must not reach the user: the first is in the message of the interrupted move,
    // the others would be SIGKILL (9) and SIGXFSZ (25) shown as exit codes.
    for (const char* word : {"context canceled", "exit 9", "exit 25"}) {
      EXPECT_FALSE(result.error().description().contains(word));
    }
  }
}

// Any status here other than "error" makes an answer, whatever the exit code: "findings" with exit
// 4 decodes like "ok" with 0.
TEST(Decode, EnvelopesTable) {
  const struct {
    const char* name;
    CommandOutput output;
    QString status;
    qint64 schemaVersion;
    QStringList warnings;
    // Also tells which stream was read: 7 occurs only on standard error, in the row whose standard
    // output has the bad year.
    qint64 count;
  } cases[] = {
      {"a plain answer", output(kFind, ""), "ok", 1, {}, 1},
      {"no schema_version reads as 0",
       output(R"({"command":"find","status":"ok","warnings":null})", ""), "ok", 0, {}, 0},
      {"findings with exit 4 is an answer, not a failure",
       output(R"({"command":"lint","status":"findings","schema_version":1,"warnings":["w"]})", "",
              4),
       "findings", 1, {"w"}, 0},
      {"stdout fails the payload, stderr holds the answer",
       output(kFindBadYear, R"({"command":"find","status":"ok","schema_version":1,"count":7})",
              0),
       "ok", 1, {}, 7},
      {"null keys take their defaults, unknown keys are ignored",
       output(R"({"command":"find","status":"ok","schema_version":1,"count":null,
                  "results":null,"vault_root":null,"extra":{"x":[1]}})",
              ""),
       "ok", 1, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = decode<FindLike>(c.output);
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(result->status(), c.status);
    EXPECT_EQ(result->header.schemaVersion, c.schemaVersion);
    // Version 1 is the one this app matches, so an envelope without a version, read as 0, counts
    // as skewed too.
    EXPECT_EQ(result->schemaSkew(), c.schemaVersion != 1);
    EXPECT_EQ(result->warnings(), c.warnings);
    EXPECT_EQ(result->payload.count, c.count);
    EXPECT_EQ(result->exitCode, c.output.exitCode);
  }
  // The table looks only at the count, so the nested results are checked here.
  const auto plain = decode<FindLike>(output(kFind, ""));
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->payload.results.size(), 1);
  EXPECT_EQ(plain->payload.results[0].path, "/v/a.pdf");
  EXPECT_EQ(plain->payload.results[0].year, 2024);
  EXPECT_EQ(plain->payload.vaultRoot, std::nullopt);
}

// Every field kind the payload records use, and each way one can fail.
struct Everything {
  QString text;
  qint64 whole = 0;
  double number = 0;
  bool flag = false;
  QStringList texts;
  QMap<QString, qint64> counts;
  QMap<QString, QString> fields;
  // Keeps an absent or null key (nullopt) apart from a real 0.
  std::optional<qint64> maybe;
  Item item;
  QList<Item> items;
  QString named;

  // Braced initializers are evaluated from left to right, so this order decides which failure
  // comes first. With text 1 and whole "x" the report is about text, although named, read last, is
  // missing as well. The default of item applies to a missing or null key only; an empty object is
  // read as an Item and fails on its path.
  static Everything read(FieldReader& r) {
    return {.text = r.value<QString>(u"text"),
            .whole = r.value<qint64>(u"whole"),
            .number = r.value<double>(u"number"),
            .flag = r.value<bool>(u"flag"),
            .texts = r.value<QStringList>(u"texts"),
            .counts = r.value<QMap<QString, qint64>>(u"counts"),
            .fields = r.value<QMap<QString, QString>>(u"fields"),
            .maybe = r.optional<qint64>(u"maybe"),
            .item = r.value<Item>(u"item", Item{.path = "none"}),
            .items = r.value<QList<Item>>(u"items"),
            .named = r.required<QString>(u"named")};
  }
};

// Text that is not JSON yields an empty object in Qt, so a slip in a test's JSON would show up as
// "named: required but missing". The record is returned even after a failure, and an empty failure
// text is the sign of success.
std::pair<Everything, QString> readEverything(const QByteArray& json) {
  FieldReader r(QJsonDocument::fromJson(json).object());
  Everything e = Everything::read(r);
  return {e, r.failure()};
}

// Nothing is converted: "1" and true are not whole numbers, nor is 0 a flag. 1.5 fails for its
// fraction and 1e19 because it exceeds the largest qint64, about 9.2e18. Paths use a dot for keys
// and a zero-based index for lists, so the first tag of the second item is "items[1].tags[0]".
TEST(FieldReader, FailuresNameThePathAndTheType) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "named: required but missing"},
      {R"({"named":null})", "named: required but null"},
      {R"({"named":1})", "named: expected text"},
      {R"({"named":"n","text":1})", "text: expected text"},
      {R"({"named":"n","whole":1.5})", "whole: expected a whole number"},
      {R"({"named":"n","whole":"1"})", "whole: expected a whole number"},
      {R"({"named":"n","whole":1e19})", "whole: expected a whole number"},
      {R"({"named":"n","whole":true})", "whole: expected a whole number"},
      {R"({"named":"n","number":"0.5"})", "number: expected a number"},
      {R"({"named":"n","flag":0})", "flag: expected true or false"},
      {R"({"named":"n","texts":"a"})", "texts: expected a list"},
      {R"({"named":"n","texts":["a",null]})", "texts[1]: expected text"},
      {R"({"named":"n","counts":[1]})", "counts: expected an object"},
      {R"({"named":"n","counts":{"error":1,"warning":"2"}})", "counts.warning: expected a whole number"},
      {R"({"named":"n","item":{}})", "item.path: required but missing"},
      {R"({"named":"n","item":[]})", "item: expected an object"},
      {R"({"named":"n","items":[{"path":"a"},{"path":"b","tags":[1]}]})",
       "items[1].tags[0]: expected text"},
      {R"({"named":"n","items":[null]})", "items[0]: expected an object"},
      // The first failure is the one reported.
      {R"({"text":1,"whole":"x"})", "text: expected text"},
  };
  for (const auto& [json, failure] : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(readEverything(json).second, failure);
  }
}

TEST(FieldReader, ValuesAndDefaults) {
  // named is present because it is required; everything else must take its default without a
  // failure.
  const auto [empty, none] = readEverything(R"({"named":"n","maybe":null})");
  EXPECT_EQ(none, "");
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.whole, 0);
  EXPECT_FALSE(empty.flag);
  EXPECT_TRUE(empty.texts.isEmpty());
  EXPECT_TRUE(empty.counts.isEmpty());
  EXPECT_EQ(empty.maybe, std::nullopt);
  EXPECT_EQ(empty.item.path, "none");

  // Holds the edges that must be accepted: the lowest qint64, 3.0 as the whole number 3, and a 0
  // for maybe.
  const auto [full, ok] = readEverything(
      R"({"named":"n","text":"t","whole":-9223372036854775808,"number":0.874,"flag":true,
          "texts":["a","b"],"counts":{"error":2,"info":3.0},"fields":{"iban":"DE00"},
          "maybe":0,"item":{"path":"p","year":2025},"items":[{"path":"q"}]})");
  EXPECT_EQ(ok, "");
  EXPECT_EQ(full.text, "t");
  EXPECT_EQ(full.whole, std::numeric_limits<qint64>::min());
  EXPECT_EQ(full.number, 0.874);
  EXPECT_TRUE(full.flag);
  EXPECT_EQ(full.texts, (QStringList{"a", "b"}));
  EXPECT_EQ(full.counts, (QMap<QString, qint64>{{"error", 2}, {"info", 3}}));
  EXPECT_EQ(full.fields.value("iban"), "DE00");
  EXPECT_EQ(full.maybe, 0);
  EXPECT_EQ(full.item.year, 2025);
  ASSERT_EQ(full.items.size(), 1);
  EXPECT_EQ(full.items[0].path, "q");
}

}  // namespace
}  // namespace tavro::app
