// The server as a peer sees it: lines in, exact lines out, and what it logs.
#include "mcp/mcp.hpp"

#include <gtest/gtest.h>

namespace tavro::mcp {
namespace {

// Reading it fails the test: a server that must stop before it reads.
struct UntouchedReader final : io::Reader {
  tavro::Result<size_t> Read(char*, size_t) override {
    ADD_FAILURE() << "the input was read";
    return 0;
  }
};

struct FailingWriter final : io::Writer {
  Status Write(std::string_view) override { return Fail(tavro::Error("write: broken pipe")); }
};

constexpr std::string_view kSchema = "{\n  \"type\": \"object\",\n  \"properties\": {}\n}";

struct Session {
  std::vector<Tool> tools;
  int echoCalls = 0;
  std::string out, log;
  Status served;

  Session() {
    tools.push_back({"echo", "Echoes its arguments.", std::string(kSchema),
                     [this](const Context&, std::string_view args) -> tavro::Result<mcp::Result> {
                       ++echoCalls;
                       return mcp::Result{"args=" + std::string(args), args.find("fail") != std::string_view::npos};
                     }});
    tools.push_back({"refuse", "Answers with its own error.", "{}",
                     [](const Context&, std::string_view) -> tavro::Result<mcp::Result> {
                       return Fail(Wrapf(NewError(-32099, "not today"), "refuse"));
                     }});
    tools.push_back({"boom", "Fails.", "{}", [](const Context&, std::string_view) -> tavro::Result<mcp::Result> {
                       return Fail(tavro::Error("kaboom"));
                     }});
  }

  // Serves `input` and returns the answer lines.
  std::vector<std::string> Run(std::string input, const Context& ctx = Context()) {
    io::StringReader in(std::move(input));
    io::StringWriter o, l;
    Server s;
    s.Name = "tavro";
    s.Version = "1.2.3";
    s.Tools = tools;
    s.In = &in;
    s.Out = &o;
    s.Log = &l;
    served = s.Serve(ctx);
    out = o.str();
    log = l.str();
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
      size_t nl = out.find('\n', at);
      EXPECT_NE(nl, std::string::npos) << "an answer without its line end: " << out.substr(at);
      if (nl == std::string::npos) break;
      lines.push_back(out.substr(at, nl - at));
      at = nl + 1;
    }
    return lines;
  }
};

std::string Req(std::string_view id, std::string_view method, std::string_view rest = "") {
  return fmt::format("{{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"{}\"{}}}", id, method, rest);
}

TEST(Server, OneLineTranscripts) {
  struct Case {
    std::string in;
    std::string out;  // "" for no answer
    std::string log = "";
  };
  const Case cases[] = {
      {Req("7", "ping"), R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {"", ""},
      {" \t ", ""},
      // Ids come back as written.
      {Req("0", "ping"), R"({"jsonrpc":"2.0","id":0,"result":{}})"},
      {Req("\"\"", "ping"), R"({"jsonrpc":"2.0","id":"","result":{}})"},
      {Req("1.0", "ping"), R"({"jsonrpc":"2.0","id":1.0,"result":{}})"},
      {Req("123456789012345678901234567890", "ping"), R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":{}})"},
      {Req("\"a<b\"", "ping"), R"({"jsonrpc":"2.0","id":"a\u003cb","result":{}})"},
      {Req("{ \"k\" : [1, 2] }", "ping"), R"({"jsonrpc":"2.0","id":{"k":[1,2]},"result":{}})"},
      // Notifications: no id, an empty or null one.
      {Req("null", "ping"), ""},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      // Text after the first value is not read; a \r before the line end is dropped.
      {Req("1", "ping") + " trailing {garbage", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {Req("1", "ping") + "\r", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"JSON-RPC batches are not supported"}})"},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"jsonrpc must be \"2.0\", got \"1.0\""}})"},
      {R"({"jsonrpc":"1.0","method":"ping"})", "", "mcp: notification \"ping\": jsonrpc must be \"2.0\", got \"1.0\"\n"},
      {R"({"id":1,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"jsonrpc must be \"2.0\", got \"\""}})"},
      {R"({"jsonrpc":"2.0","id":1})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"method is required"}})"},
      {Req("1", "Ping"), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"unknown method \"Ping\""}})"},
      {R"({"jsonrpc":"2.0","method":"nope"})", ""},
      // Initialize agrees on a supported version, else offers the newest.
      {Req("1", "initialize", R"(,"params":{"protocolVersion":"2025-03-26"})"),
       R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-03-26","serverInfo":{"name":"tavro","version":"1.2.3"}}})"},
      {Req("1", "initialize", R"(,"params":{"protocolVersion":"2024-11-05","capabilities":{}})"),
       R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2024-11-05","serverInfo":{"name":"tavro","version":"1.2.3"}}})"},
      {Req("1", "initialize", R"(,"params":{"protocolVersion":"1999-01-01"})"),
       R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tavro","version":"1.2.3"}}})"},
      {Req("1", "initialize"),
       R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tavro","version":"1.2.3"}}})"},
      {Req("1", "initialize", R"(,"params":{"protocolVersion":5})"),
       R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-06-18","serverInfo":{"name":"tavro","version":"1.2.3"}}})"},
      {Req("2", "tools/list"),
       R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"echo","description":"Echoes its arguments.","inputSchema":{"type":"object","properties":{}}},{"name":"refuse","description":"Answers with its own error.","inputSchema":{}},{"name":"boom","description":"Fails.","inputSchema":{}}]}})"},
      // Tool calls.
      {Req("3", "tools/call", R"(,"params":{"name":"echo","arguments":{"a": 1}})"),
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"text":"args={\"a\": 1}","type":"text"}],"isError":false}})"},
      {Req("3", "tools/call", R"(,"params":{"name":"echo"})"),
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"text":"args=","type":"text"}],"isError":false}})"},
      {Req("3", "tools/call", R"(,"params":{"name":"echo","arguments":"fail"})"),
       R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"text":"args=\"fail\"","type":"text"}],"isError":true}})"},
      {Req("4", "tools/call"),
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"params are required for tools/call"}})"},
      {Req("4", "tools/call", R"(,"params":{})"),
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"params.name is required"}})"},
      {Req("4", "tools/call", R"(,"params":null)"),
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"params.name is required"}})"},
      {Req("4", "tools/call", R"(,"params":{"name":"Echo"})"),
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"unknown tool \"Echo\""}})"},
      {Req("5", "tools/call", R"(,"params":{"name":"refuse"})"),
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32099,"message":"not today"}})"},
      {Req("6", "tools/call", R"(,"params":{"name":"boom"})"),
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603,"message":"kaboom"}})", "mcp: tool \"boom\" failed: kaboom\n"},
  };
  for (const auto& c : cases) {
    Session s;
    auto lines = s.Run(c.in + "\n");
    EXPECT_TRUE(s.served) << c.in << ": " << s.served.error().Message();
    if (c.out.empty()) {
      EXPECT_TRUE(lines.empty()) << c.in << " -> " << s.out;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.in << " -> " << s.out;
      EXPECT_EQ(lines[0], c.out) << c.in;
    }
    EXPECT_EQ(s.log, c.log) << c.in;
  }
}

TEST(Server, DecoderFailuresAnswerWithTheirPrefix) {
  struct Case {
    std::string in;
    int64_t code;
    std::string prefix;
  };
  const Case cases[] = {
      {"{not json", -32700, "invalid JSON: "},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping")", -32700, "invalid JSON: "},
      {R"({"jsonrpc":2,"id":1,"method":"ping"})", -32700, "invalid JSON: "},
      {"\"just a string\"", -32700, "invalid JSON: "},
      {Req("1", "tools/call", R"(,"params":[1])"), -32602, "params: "},
      {Req("1", "tools/call", R"(,"params":{"name":7})"), -32602, "params: "},
  };
  for (const auto& c : cases) {
    Session s;
    auto lines = s.Run(c.in);
    ASSERT_EQ(lines.size(), 1u) << c.in;
    std::string head = fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{{"code":{},"message":"{})",
                                   c.code == -32700 ? "null" : "1", c.code, c.prefix);
    EXPECT_TRUE(lines[0].starts_with(head)) << lines[0];
    EXPECT_GT(lines[0].size(), head.size() + 3) << "the decoder's own message follows the prefix";
    EXPECT_EQ(s.log.starts_with("mcp: parse error: "), c.code == -32700) << s.log;
  }
}

TEST(Server, AnswersInOrderAndRunsNotifiedToolsSilently) {
  Session s;
  auto lines = s.Run(Req("1", "ping") + "\n" +
                     R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo"}})" "\n" +
                     R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"boom"}})" "\n" +
                     Req("2", "ping"));  // the last line has no line end
  EXPECT_TRUE(s.served);
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"jsonrpc":"2.0","id":1,"result":{}})",
                                             R"({"jsonrpc":"2.0","id":2,"result":{}})"}));
  EXPECT_EQ(s.echoCalls, 1);
  EXPECT_EQ(s.log, "mcp: tool \"boom\" failed: kaboom\nmcp: notification \"tools/call\": kaboom\n");
}

TEST(Server, LineLimitCountsTheLineEnd) {
  // A ping padded with spaces inside the object to exactly `size` bytes.
  auto padded = [](size_t size) {
    std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping")";
    return head + std::string(size - head.size() - 1, ' ') + "}";
  };
  const std::string pong = R"({"jsonrpc":"2.0","id":1,"result":{}})";
  {
    Session s;
    auto lines = s.Run(padded(kMaxLine - 1) + "\n" + padded(kMaxLine - 1));
    EXPECT_TRUE(s.served);
    EXPECT_EQ(lines, (std::vector<std::string>{pong, pong}));
  }
  for (const std::string& tooLong : {padded(kMaxLine) + "\n", padded(kMaxLine), padded(kMaxLine + 70000) + "\n"}) {
    Session s;
    auto lines = s.Run(Req("1", "ping") + "\n" + tooLong + Req("2", "ping") + "\n");
    ASSERT_FALSE(s.served);
    EXPECT_EQ(s.served.error().Message(), "mcp: line too long");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         pong, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"message exceeds 8388608 bytes"}})"}));
  }
}

TEST(Server, StopsOnABadToolListBeforeReading) {
  auto handler = [](const Context&, std::string_view) -> tavro::Result<mcp::Result> { return mcp::Result{}; };
  struct Case {
    std::vector<Tool> tools;
    std::string err;
  };
  const Case cases[] = {
      {{{"", "d", "{}", handler}}, "mcp: tool \"\" needs a name and a handler"},
      {{{"x", "d", "{}", nullptr}}, "mcp: tool \"x\" needs a name and a handler"},
      {{{"x", "d", "{}", handler}, {"x", "d", "{}", handler}}, "mcp: duplicate tool \"x\""},
      {{{"x", "d", "[]", handler}}, "mcp: tool \"x\" has no JSON object input schema"},
      {{{"x", "d", "  ", handler}}, "mcp: tool \"x\" has no JSON object input schema"},
      {{{"x", "d", "{\"a\":}", handler}}, "mcp: tool \"x\" has no JSON object input schema"},
      {{{"x", "d", "{} {}", handler}}, "mcp: tool \"x\" has no JSON object input schema"},
  };
  for (const auto& c : cases) {
    UntouchedReader in;
    io::StringWriter out;
    Server s;
    s.Tools = c.tools;
    s.In = &in;
    s.Out = &out;
    auto st = s.Serve(Context());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.err);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(Server, StopsOnADoneContextAndAFailedWrite) {
  Session s;
  Context ctx;
  ctx.Cancel();
  s.Run(Req("1", "ping") + "\n", ctx);
  ASSERT_FALSE(s.served);
  EXPECT_TRUE(s.served.error().Is(ErrCanceled));
  EXPECT_EQ(s.out, "");

  io::StringReader in(Req("1", "ping") + "\n");
  FailingWriter out;
  Server server;
  server.In = &in;
  server.Out = &out;
  auto st = server.Serve(Context());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "write: broken pipe");
}

struct Args {
  std::string text = "unset";
  bool flag = false;
  int64_t n = -1;
  std::vector<std::string> list = {"unset"};

  std::vector<Field> Fields() { return {{"text", &text}, {"flag", &flag}, {"n", &n}, {"list", &list}}; }
};

TEST(DecodeArguments, StrictRecords) {
  struct Case {
    std::string raw;
    std::string err;  // "" for success
    std::string text = "unset";
    bool flag = false;
    int64_t n = -1;
    std::vector<std::string> list = {"unset"};
  };
  const Case cases[] = {
      {"", ""},
      {" \n ", ""},
      {"null", ""},
      {"{}", ""},
      {R"({"text":"-x","flag":true,"n":-5,"list":["a",null,""]})", "", "-x", true, -5, {"a", "", ""}},
      {R"({"text":null,"flag":null,"n":null,"list":null})", "", "unset", false, -1, {}},
      {R"({"TEXT":"folded","text":"exact"})", "", "exact"},
      {R"({"Text":"folded"})", "", "folded"},
      {R"({"n":1} and more)", "", "unset", false, 1},
      {R"({"limit":5})", "arguments: unknown field \"limit\""},
      {R"({"text":5})", "arguments: cannot decode number into \"text\" (a string)"},
      {R"({"flag":"true"})", "arguments: cannot decode string into \"flag\" (a boolean)"},
      {R"({"n":5.0})", "arguments: cannot decode number 5.0 into \"n\" (an integer)"},
      {R"({"n":1e2})", "arguments: cannot decode number 1e2 into \"n\" (an integer)"},
      {R"({"n":9223372036854775808})", "arguments: cannot decode number 9223372036854775808 into \"n\" (an integer)"},
      {R"({"list":"a"})", "arguments: cannot decode string into \"list\" (a list of strings)"},
      {R"({"list":["a",1]})", "arguments: cannot decode number into an element of \"list\" (a string)"},
      {"[1]", "arguments: cannot decode array into the tool's arguments"},
      {"\"x\"", "arguments: cannot decode string into the tool's arguments"},
  };
  for (const auto& c : cases) {
    Args a;
    auto st = DecodeArguments(c.raw, &a);
    if (c.err.empty()) {
      ASSERT_TRUE(st) << c.raw << ": " << st.error().Message();
      EXPECT_EQ(a.text, c.text) << c.raw;
      EXPECT_EQ(a.flag, c.flag) << c.raw;
      EXPECT_EQ(a.n, c.n) << c.raw;
      EXPECT_EQ(a.list, c.list) << c.raw;
    } else {
      ASSERT_FALSE(st) << c.raw;
      EXPECT_EQ(st.error().Message(), c.err);
    }
  }
  // Broken JSON keeps the prefix; the rest is the decoder's.
  Args a;
  auto st = DecodeArguments(R"({"text":)", &a);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("arguments: ")) << st.error().Message();
}

}  // namespace
}  // namespace tavro::mcp
