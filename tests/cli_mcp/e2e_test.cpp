// `tavro mcp` as an agent's host meets it: lines on standard input, one
// answer line per request on standard output, on the demo vault.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/support.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::test {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

// Builds a tools/call request as one line: dump() without an indent writes no line feeds and
// escapes those inside strings, so the result can be a message of a line-based protocol. Null
// `arguments` leave the member out of the request altogether instead of sending a null.
std::string Call(int id, const std::string& tool, const json& arguments) {
  // The doubled braces make an object: nlohmann reads a list whose elements are all pairs starting
  // with a string as keys and values. A list of plain strings, as in {"paths", {loose}}, becomes
  // an array.
  json params = {{"name", tool}};
  if (!arguments.is_null()) params["arguments"] = arguments;
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}}.dump();
}

// gtest builds a new fixture for each test, so each one gets its own temporary world and a fresh
// demo vault, made by the program itself. A test may therefore add to vault.log without upsetting
// the counts of another.
class MCPE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOptions o = Opts();
    auto r = RunTavro({"init", "--root", vault, "--demo"}, o);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a vault
    // that was not made.
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // The run starts in "/", outside the vault, so a test that wants the vault has to name it by
  // flag or environment.
  RunOptions Opts() const {
    RunOptions o;
    o.root = world.Path();
    o.workDir = "/";
    return o;
  }
  // Serves the lines (each given its line end) with `args` before "mcp".
  RunResult Serve(const Strings& lines, Strings args = {}, RunOptions o = {}) const {
    // An empty root marks options that were left at their default, and Opts() then replaces them
    // whole. Other fields set without a root would be lost, so a test that adds an environment
    // variable starts from Opts().
    if (o.root.empty()) o = Opts();
    std::string input;
    for (const auto& l : lines) input += l + "\n";
    o.stdinText = input;
    args.push_back("mcp");
    return RunTavro(args, o);
  }
  // Every line of standard output as a JSON-RPC 2.0 answer.
  static std::vector<json> Answers(const RunResult& r) {
    std::vector<json> out;
    size_t at = 0;
    while (at < r.out.size()) {
      size_t nl = r.out.find('\n', at);
      // A last line without its line feed is reported and ends the loop. Going on would set `at`
      // to npos + 1, which wraps to 0, and the loop would start again at the first byte.
      EXPECT_NE(nl, std::string::npos) << "unterminated answer";
      if (nl == std::string::npos) break;
      // With exceptions off, a line that is not JSON gives a discarded value. The check below then
      // fails and shows the text, where a throw would hide it.
      json j = json::parse(r.out.substr(at, nl - at), nullptr, false);
      // is_object() has to come first, because value() throws on anything but an object. The
      // answer is kept even when the check fails, so the indexes still match the lines.
      EXPECT_TRUE(j.is_object() && j.value("jsonrpc", "") == "2.0" && j.contains("id")) << r.out.substr(at, nl - at);
      out.push_back(j);
      at = nl + 1;
    }
    return out;
  }
  // The envelope an answer carries as text.
  static json Envelope(const json& answer) {
    // Use this only on an answer with a "result": operator[] on a const json requires the key to
    // be there, and a JSON-RPC error has "error" in its place. The tool's envelope is JSON inside
    // a JSON string, hence the second parse.
    json j = json::parse(answer["result"]["content"][0]["text"].get<std::string>(), nullptr, false);
    EXPECT_TRUE(j.is_object()) << answer.dump();
    return j;
  }
  std::string Doc(const std::string& rel) const { return vault + "/" + rel; }

  TempDir world;
  // Members are initialised in the order they are declared, so `world` must stay above this line.
  std::string vault = world.Path() + "/vault";
  // Relative to the vault, joined by Doc(). The demo tags this one "superseded", which the tag
  // test removes; the 2024 one is tagged confidential, which makes resolve_for_send ask first.
  const std::string oldPassport = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_Passport-Office_2014.pdf";
  const std::string passport = "Identity/Jonah-Vesk/Passport_Jonah-Vesk_Passport-Office_2024.pdf";
};

// Four lines go in and two answers come out. The blank line and the notification, which has no id,
// get none, and the batch is refused as a whole under a null id, so the ping with id 8 inside it
// is not answered.
TEST_F(MCPE2E, PingBlankNotificationAndBatch) {
  auto r = Serve({R"({"jsonrpc":"2.0","id":7,"method":"ping"})", "",
                  R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                  R"([{"jsonrpc":"2.0","id":8,"method":"ping"}])"});
  EXPECT_EQ(r.exitCode, 0);
  // Compared as bytes and not through Answers(), so the order of the members and the line ends are
  // fixed too.
  EXPECT_EQ(r.out,
            "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"JSON-RPC batches are not "
            "supported\"}}\n");
  EXPECT_EQ(r.err, "");
}

// Serve gets neither a flag nor an environment variable here, so the handshake and the tool list
// have to work before any vault can be found.
TEST_F(MCPE2E, InitializeAndToolsListNeedNoVault) {
  auto r = Serve({R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
                  R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2030-01-01"}})",
                  R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto a = Answers(r);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0]["result"]["protocolVersion"], "2025-03-26");
  // The extra parentheses keep the commas between the braces from splitting the macro's arguments.
  EXPECT_EQ(a[0]["result"]["serverInfo"], (json{{"name", "tavro"}, {"version", "0.2.0"}}));
  EXPECT_EQ(a[0]["result"]["capabilities"], (json{{"tools", {{"listChanged", false}}}}));
  // A version the server does not know is neither echoed nor refused: asked for 2030-01-01, it
  // offers its own 2025-06-18. The older 2025-03-26 above is echoed.
  EXPECT_EQ(a[1]["result"]["protocolVersion"], "2025-06-18");
  Strings names;
  for (const auto& t : a[2]["result"]["tools"]) {
    names.push_back(t["name"]);
    EXPECT_EQ(t["inputSchema"]["type"], "object");
    EXPECT_EQ(t["inputSchema"]["additionalProperties"], false);
  }
  EXPECT_EQ(names, (Strings{"find", "ingest_propose", "tag", "resolve_for_send"}));
  EXPECT_EQ(a[2]["result"]["tools"][1]["inputSchema"]["required"], json::array({"paths"}));
}

// All seven calls go through one process. The refused ones, 5 and 6, come before a good one, so
// call 7 also shows that a refusal does not end the session.
TEST_F(MCPE2E, ASessionOfToolCalls) {
  // A PDF, so the analysis runs pdftotext: a child of the server whose
  // output must never reach the protocol stream.
  const std::string loose = world.Sub("inbox/scan.pdf");
  const std::string pdf = ReadFile(Doc("Financial/Jonah-Vesk/FY 2026/Invoice_Jonah-Vesk_Acme-Corp_2026.pdf"));
  WriteFile(loose, pdf);
  // Taken after SetUp, so it already holds the line that init wrote. Comparing the whole file at
  // the end catches any line the calls add.
  const std::string logBefore = ReadFile(vault + "/vault.log");

  auto r = Serve({Call(1, "find", {{"query", "-passport"}}),
                  Call(2, "find", {{"query", "passport"}}),
                  Call(3, "find", {{"doctype", "passport"}, {"limit", 1}}),
                  Call(4, "ingest_propose", {{"paths", {loose}}}),
                  Call(5, "ingest_propose", {{"paths", json::array()}}),
                  Call(6, "resolve_for_send", {{"limit", 5}}),
                  Call(7, "find", nullptr)},
                 {"--vault", vault});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");  // the tools' own output never leaks
  auto a = Answers(r);
  ASSERT_EQ(a.size(), 7u) << r.out;
  // Answers come back in the order of the requests, so a[i] below belongs to the call with id i +
  // 1.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a[i]["id"], i + 1);

  // A query that begins with "-" is text to search for, never a flag.
  EXPECT_EQ(a[0]["result"]["isError"], false);
  json dash = Envelope(a[0]);
  EXPECT_EQ(dash["command"], "find");
  EXPECT_EQ(dash["status"], "ok");
  EXPECT_EQ(dash["query"]["text"], "-passport");
  EXPECT_EQ(dash["vault_root"], vault);

  EXPECT_EQ(Envelope(a[1])["count"], 2);
  json limited = Envelope(a[2]);
  EXPECT_EQ(limited["results"].size(), 1u);
  // The limit of 1 cuts the list to one result, and this flag tells the agent that more matched.
  EXPECT_EQ(limited["truncated"], true);

  EXPECT_EQ(a[3]["result"]["isError"], false);
  json proposed = Envelope(a[3]);
  // The envelope names the command that ran, "ingest", and not the tool, "ingest_propose".
  EXPECT_EQ(proposed["command"], "ingest");
  EXPECT_EQ(proposed["status"], "proposed");
  EXPECT_EQ(proposed["executed"], false);
  ASSERT_EQ(proposed["proposals"].size(), 1u);
  EXPECT_EQ(proposed["proposals"][0]["source"], loose);
  // Shows that the child process really ran; without it, the empty standard error and the
  // well-formed lines above would prove little.
  EXPECT_EQ(proposed["proposals"][0]["ocr_engine"], "pdftotext");

  // Arguments the tool cannot accept come back as a JSON-RPC error, -32602 for invalid params. A
  // command that ran and failed comes back as a result with isError set.
  EXPECT_EQ(a[4]["error"], (json{{"code", -32602}, {"message", "paths must name at least one file or directory"}}));
  EXPECT_EQ(a[5]["error"], (json{{"code", -32602}, {"message", "arguments: unknown field \"limit\""}}));
  // Call 7 sends no filter, so this number depends on what `init --demo` files and changes with
  // it.
  EXPECT_EQ(Envelope(a[6])["count"], 18);

  // Nothing was filed, moved or written.
  EXPECT_EQ(ReadFile(loose), pdf);
  EXPECT_EQ(ReadFile(vault + "/vault.log"), logBefore);
}

TEST_F(MCPE2E, EachCallSelectsItsVaultAndReportsFailuresAsResults) {
  // No --vault, no TAVRO_VAULT, and nothing above "/": the command fails, and
  // its error envelope comes back as the tool's text.
  auto none = Serve({Call(1, "find", {{"query", "passport"}})});
  // The exit code speaks for the session, not for the calls in it: a failed find still leaves it
  // 0.
  EXPECT_EQ(none.exitCode, 0);
  auto a = Answers(none);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["result"]["isError"], true);
  json failed = Envelope(a[0]);
  EXPECT_EQ(failed["command"], "find");
  EXPECT_EQ(failed["status"], "error");
  EXPECT_TRUE(failed["message"].get<std::string>().starts_with("no vault.yaml found")) << failed.dump();

  // The environment names the vault for every call.
  RunOptions o = Opts();
  o.env["TAVRO_VAULT"] = vault;
  auto env = Serve({Call(1, "find", {{"query", "passport"}})}, {}, o);
  auto b = Answers(env);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]["result"]["isError"], false);
  EXPECT_EQ(Envelope(b[0])["count"], 2);
}

TEST_F(MCPE2E, AnOverLongLineEndsTheSession) {
  std::string big = R"({"jsonrpc":"2.0","id":2,"method":"ping","pad":")";
  // Brings the line to exactly 8388608 bytes: 47 of opening text, 8388559 of filler and 2 to close
  // the string and the object. Serve then adds the line feed, which makes 8388609, one more than
  // the size named in the message.
  big += std::string(8388608 - big.size() - 2, 'x') + "\"}";
  auto r = Serve({R"({"jsonrpc":"2.0","id":1,"method":"ping"})", big, R"({"jsonrpc":"2.0","id":3,"method":"ping"})"});
  // Unlike a refused batch, which leaves the exit code at 0, this ends the run with 1, and the
  // third ping gets no answer. The first was answered before the long line came.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"message exceeds 8388608 "
            "bytes\"}}\n");
  EXPECT_EQ(r.err, "tavro: mcp: line too long\n");
}

TEST_F(MCPE2E, Describe) {
  auto j = RunTavro({"mcp", "--describe", "--json"}, Opts());
  ASSERT_EQ(j.exitCode, 0) << j.err;
  json d = json::parse(j.out);
  EXPECT_EQ(d["command"], "mcp");
  EXPECT_EQ(d["status"], "ok");
  EXPECT_EQ(d["server_status"], "ready");
  EXPECT_EQ(d["protocol_version"], "2025-06-18");
  EXPECT_EQ(d["transport"], "stdio JSON-RPC 2.0 (newline-delimited)");
  EXPECT_EQ(d["message"], "run `tavro mcp` to serve this surface on stdin/stdout");
  ASSERT_EQ(d["tools"].size(), 4u);
  for (const auto& t : d["tools"]) EXPECT_EQ(t["mutates"], false);
  EXPECT_EQ(d["tools"][0], (json{{"name", "find"}, {"mutates", false}, {"description", "Search the Tavro vault."}}));

  auto h = RunTavro({"mcp", "--describe"}, Opts());
  EXPECT_EQ(h.exitCode, 0);
  // Names are padded to 19 columns, three more than the longest, resolve_for_send with 16. A
  // longer tool name would move every description.
  EXPECT_EQ(h.out,
            "run `tavro mcp` to serve this surface on stdin/stdout\n\n"
            "Transport: stdio JSON-RPC 2.0 (newline-delimited), protocol 2025-06-18\n"
            "Tools (4), all propose-only:\n"
            "  find               Search the Tavro vault.\n"
            "  ingest_propose     Analyse loose files (OCR, classification, field extraction) and return where "
            "Tavro would file each one.\n"
            "  tag                Show the Finder-tag change that adding and/or removing the given tags would make "
            "to each document, validated against the vault's controlled vocabulary.\n"
            "  resolve_for_send   Resolve one document to an absolute path on this machine for handoff OUTSIDE the "
            "vault (attaching it to an email, uploading it).\n");

  auto extra = RunTavro({"mcp", "serve"}, Opts());
  // A stray word is a usage error and exits with 2, where the over-long line exits with 1.
  EXPECT_EQ(extra.exitCode, 2);
  EXPECT_EQ(extra.err, "tavro: unknown command \"serve\" for \"tavro mcp\"\n");
}

TEST_F(MCPE2E, TagOnlyProposes) {
  const std::string doc = Doc(oldPassport);
  // The tags are cleaned before they are compared: "Tax " becomes "tax" and the blank one is
  // dropped, as "added" shows. The three calls share one document, and each sees the same stored
  // tags because none is written.
  auto r = Serve({Call(1, "tag", {{"paths", {doc}}, {"add", {"Tax ", " "}}, {"remove", {"superseded"}}}),
                  Call(2, "tag", {{"paths", {doc}}, {"add", {"bogus"}}}),
                  Call(3, "tag", {{"paths", {doc}}, {"add", {"bogus"}}, {"force", true}})},
                 {"--vault", vault});
  EXPECT_EQ(r.exitCode, 0);
  auto a = Answers(r);
  ASSERT_EQ(a.size(), 3u) << r.out;

  EXPECT_EQ(a[0]["result"]["isError"], false);
  json change = Envelope(a[0]);
  EXPECT_EQ(change["command"], "tag");
  EXPECT_EQ(change["status"], "proposed");
  EXPECT_EQ(change["forced"], false);
  ASSERT_EQ(change["changes"].size(), 1u);
  EXPECT_EQ(change["changes"][0]["path"], doc);
  EXPECT_EQ(change["changes"][0]["before"], (json{"fy2014", "jonah-vesk", "superseded"}));
  // The stored tags without "superseded" and with "tax".
  EXPECT_EQ(change["changes"][0]["after"], (json{"fy2014", "jonah-vesk", "tax"}));
  EXPECT_EQ(change["changes"][0]["added"], (json{"tax"}));
  EXPECT_EQ(change["changes"][0]["removed"], (json{"superseded"}));

  // The arguments decode well and it is the vault's vocabulary that refuses, so this is a failed
  // result and not a JSON-RPC error.
  EXPECT_EQ(a[1]["result"]["isError"], true);
  json refused = Envelope(a[1]);
  EXPECT_EQ(refused["status"], "error");
  // The command's own words, so they name the flag --force; an agent's counterpart is "force":
  // true, as in the third call.
  EXPECT_EQ(refused["message"],
            "tag(s) bogus are not in this vault's vocabulary; add them to tags: in vault.yaml, or pass --force");

  json forced = Envelope(a[2]);
  EXPECT_EQ(forced["status"], "proposed");
  EXPECT_EQ(forced["forced"], true);
  // Forcing lets the unknown tag through but still reports it.
  EXPECT_EQ(forced["unvalidated"], (json{"bogus"}));

  // Nothing an agent sends writes a tag.
  auto now = tags::Read(doc);
  ASSERT_TRUE(now) << now.error().Message();
  EXPECT_EQ(*now, (Strings{"fy2014", "jonah-vesk", "superseded"}));
}

// The two calls differ only in "confirm": the first stops at the gate, the second passes it, and
// both are logged.
TEST_F(MCPE2E, ResolveForSendAsksThePersonAndAuditsTheAgent) {
  const std::string doc = Doc(passport);
  auto r = Serve({Call(1, "resolve_for_send", {{"reference", doc}}),
                  Call(2, "resolve_for_send", {{"reference", doc}, {"confirm", true}})},
                 {"--vault", vault});
  EXPECT_EQ(r.exitCode, 0);
  auto a = Answers(r);
  ASSERT_EQ(a.size(), 2u) << r.out;

  // Waiting for a confirmation counts as an error for the protocol, though the envelope's status
  // is not "error".
  EXPECT_EQ(a[0]["result"]["isError"], true);
  json gated = Envelope(a[0]);
  EXPECT_EQ(gated["command"], "resolve");
  EXPECT_EQ(gated["status"], "confirmation_required");
  EXPECT_EQ(gated["gated"], true);
  EXPECT_EQ(gated["reason"], "tagged confidential");
  // Relative to the vault. The absolute path is held back until the call is confirmed.
  EXPECT_EQ(gated["path"], passport);
  EXPECT_FALSE(gated.contains("resolved_path"));
  EXPECT_EQ(gated["message"], "re-run with --confirm to resolve this document for external send");

  EXPECT_EQ(a[1]["result"]["isError"], false);
  json sent = Envelope(a[1]);
  EXPECT_EQ(sent["status"], "ok");
  EXPECT_EQ(sent["confirmed"], true);
  EXPECT_EQ(sent["resolved_path"], doc);

  // One audit line per call, each saying an agent asked.
  std::string log = ReadFile(vault + "/vault.log");
  std::vector<json> lines;
  // The log holds one JSON object per line, and the loop relies on each one ending in a line feed.
  // A line that does not parse throws and fails the test.
  for (size_t at = 0; at < log.size();) {
    size_t nl = log.find('\n', at);
    lines.push_back(json::parse(log.substr(at, nl - at)));
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << log;  // init-demo, then the two calls
  for (int i : {1, 2}) {
    EXPECT_EQ(lines[i]["op"], "resolve-for-send");
    EXPECT_EQ(lines[i]["paths"], (json{doc}));
    EXPECT_EQ(lines[i]["detail"]["via"], "mcp");
    // Values under "detail" are strings, so this is the text "true", while the top-level
    // "confirmed" is a boolean. It stays "true" for the confirmed call as well.
    EXPECT_EQ(lines[i]["detail"]["gated"], "true");
  }
  EXPECT_EQ(lines[1]["detail"]["outcome"], "not confirmed");
  // An unconfirmed call leaves the member out; it is not written as false.
  EXPECT_FALSE(lines[1].contains("confirmed"));
  EXPECT_EQ(lines[2]["confirmed"], true);
}

}  // namespace
}  // namespace tavro::test
