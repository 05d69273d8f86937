// The command line each tool builds from an agent's arguments, and what an
// answer makes of the command's exit code.
#include "cli/mcp.hpp"

#include <gtest/gtest.h>

#include "base/strings.hpp"

namespace tavro::cli {
namespace {

using Args = std::vector<std::string>;

// Puts a recording function where the command would run, so a test sees the exact arguments and
// picks the exit code. Members are initialised in order: the streams come before `rt`, which is
// built from them, and `tools` comes last because it needs `rt`.
struct Capture {
  StringWriter out, err;
  StringReader in;
  Runtime rt{"1.0", out, err, in};
  std::vector<Args> ran;
  // Read on each run, so a test may set it after the tools are built.
  int exit = 0;
  // The function holds `this`, so a Capture must stay where it was made while its tools are in
  // use; a copy's tools would record into the first object.
  std::vector<mcp::Tool> tools = mcpToolSet(rt, [this](const Context&, const Args& args) {
    ran.push_back(args);
    return mcpOutput{"{\"status\":\"x\"}", exit};
  });

  // `arguments` is the raw JSON text, and may be empty. ADD_FAILURE marks the test as failed
  // without leaving the function, which is why an empty result follows it.
  tavro::Result<mcp::Result> Call(std::string_view tool, std::string_view arguments) {
    for (const auto& t : tools) {
      if (t.Name == tool) return t.Handler(Context(), arguments);
    }
    ADD_FAILURE() << "no tool " << tool;
    return mcp::Result{};
  }
};

TEST(MCPTools, InOrderWithObjectSchemasThatRefuseOtherMembers) {
  Capture c;
  Args names;
  for (const auto& t : c.tools) {
    names.push_back(t.Name);
    EXPECT_TRUE(t.InputSchema.starts_with("{\n")) << t.Name;
    // The closing brace right after the line feed has no indent, so it is the outermost object
    // that refuses other members, not a nested one.
    EXPECT_NE(t.InputSchema.find("\"additionalProperties\": false\n}"), std::string::npos) << t.Name;
  }
  EXPECT_EQ(names, (Args{"find", "ingest_propose", "tag", "resolve_for_send"}));
}

// Flags come out in a fixed order, whatever the order of the JSON members, and free text goes last
// behind "--", so that "-passport" cannot be read as a flag. Blank strings, a false "confirm" and
// limits of zero or less add nothing.
TEST(MCPTools, CommandLines) {
  struct Case {
    std::string tool, arguments;
    Args line;
  };
  // For example, {"limit":5,"query":"tax"} gives find --json --limit 5 -- tax. Blankness is judged
  // on trimmed text but the value is passed as it came: "   " drops --person, while " Jonah "
  // keeps its spaces. Without any free text the "--" is left out too.
  const Case cases[] = {
      {"find", "", {"find", "--json"}},
      {"find", "null", {"find", "--json"}},
      {"find", "{}", {"find", "--json"}},
      {"find", R"({"query":"-passport"})", {"find", "--json", "--", "-passport"}},
      {"find", R"({"query":" x "})", {"find", "--json", "--", " x "}},
      {"find", R"({"limit":0})", {"find", "--json"}},
      {"find", R"({"limit":-3})", {"find", "--json"}},
      {"find", R"({"limit":5,"query":"tax"})", {"find", "--json", "--limit", "5", "--", "tax"}},
      {"find", R"({"person":"   "})", {"find", "--json"}},
      {"find", R"({"person":" Jonah "})", {"find", "--json", "--person", " Jonah "}},
      {"find",
       R"({"period":"FY2026","active":true,"tags":["b"," ","a"],"doctype":"-d","area":"home","company":"acme","person":"jonah"})",
       {"find", "--json", "--person", "jonah", "--company", "acme", "--area", "home", "--doctype", "-d", "--tag", "b",
        "--tag", "a", "--active", "--period", "FY2026"}},
      {"ingest_propose", R"({"paths":["/in/a.pdf","","-b"]})",
       {"ingest", "--json", "--propose-only", "--", "/in/a.pdf", "-b"}},
      {"ingest_propose", R"({"paths":[""]})", {"ingest", "--json", "--propose-only"}},
      {"tag", R"({"paths":["p"],"add":["active"," "]})", {"tag", "--json", "--propose-only", "--add", "active", "--", "p"}},
      {"tag", R"({"paths":["p","q"],"add":["x"],"remove":["y","z"],"force":true})",
       {"tag", "--json", "--propose-only", "--add", "x", "--remove", "y", "--remove", "z", "--force", "--", "p", "q"}},
      {"resolve_for_send", "{}", {"resolve", "--json", "--for-send"}},
      {"resolve_for_send", R"({"reference":"Identity/passport.pdf","confirm":false})",
       {"resolve", "--json", "--for-send", "--", "Identity/passport.pdf"}},
      {"resolve_for_send", R"({"confirm":true,"doctype":"passport","tags":["confidential"]})",
       {"resolve", "--json", "--for-send", "--doctype", "passport", "--tag", "confidential", "--confirm"}},
  };
  for (const auto& k : cases) {
    // A new Capture for each case, so `ran` holds this case's run alone.
    Capture c;
    auto res = c.Call(k.tool, k.arguments);
    ASSERT_TRUE(res) << k.tool << " " << k.arguments << ": " << res.error().Message();
    // Fatal, because ran[0] below needs an element.
    ASSERT_EQ(c.ran.size(), 1u);
    EXPECT_EQ(c.ran[0], k.line) << k.tool << " " << k.arguments;
  }
}

// These fail while the arguments are decoded or checked, before the command is reached. An empty
// "paths" list is refused here, while the list with one blank entry in CommandLines runs without a
// path.
TEST(MCPTools, RefusedArgumentsRunNothing) {
  struct Case {
    std::string tool, arguments, message;
  };
  const Case cases[] = {
      {"resolve_for_send", R"({"limit":5})", "arguments: unknown field \"limit\""},
      {"find", R"({"query":7})", "arguments: cannot decode number into \"query\" (a string)"},
      {"find", R"([])", "arguments: cannot decode array into the tool's arguments"},
      {"ingest_propose", "{}", "paths must name at least one file or directory"},
      {"ingest_propose", R"({"paths":[]})", "paths must name at least one file or directory"},
      {"tag", R"({"add":["x"]})", "paths must name at least one document"},
  };
  for (const auto& k : cases) {
    Capture c;
    auto res = c.Call(k.tool, k.arguments);
    ASSERT_FALSE(res) << k.tool << " " << k.arguments;
    // Null if the failure is of another kind. Only an mcp::Error carries the JSON-RPC code checked
    // below.
    const mcp::Error* e = res.error().As<mcp::Error>();
    ASSERT_NE(e, nullptr) << res.error().Message();
    EXPECT_EQ(e->Code, -32602);
    EXPECT_EQ(e->Message, k.message);
    EXPECT_TRUE(c.ran.empty());
  }
}

// A command that fails still gives a Result, with its text unchanged; the exit code decides only
// IsError. So the agent gets to read the command's own report.
TEST(MCPTools, AnyNonZeroExitIsAnError) {
  for (int exit : {0, 1, 2, 3, 4}) {
    Capture c;
    c.exit = exit;
    auto res = c.Call("find", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->Text, "{\"status\":\"x\"}");
    EXPECT_EQ(res->IsError, exit != 0) << exit;
  }
}

// Which output answers: the envelope on standard output, unless the run
// failed after it began one, when its error envelope answers instead.
TEST(MCPAnswer, AWholeEnvelopeOrTheFailureReport) {
  const std::string whole = "{\n  \"command\": \"find\",\n  \"results\": []\n}\n";
  // Breaks off inside the results, so no closing brace ends it. That is what sets it apart from
  // `whole`, which stands even with exit code 3.
  const std::string cut = "{\n  \"command\": \"find\",\n  \"results\": [\n    {\n      \"path\": \"/v/a.pdf\"";
  const std::string report = "{\n  \"command\": \"find\",\n  \"status\": \"error\"\n}\n";
  struct Case {
    std::string out, err;
    int code;
    std::string want;
  };
  const Case cases[] = {
      {whole, "", 0, whole},
      {whole, "warning: x\n", 3, whole},  // a whole envelope stands even beside other text
      {"", report, 1, report},
      {cut, report, 1, report},            // results broke off: the failure answers
      {cut, "", 1, cut},                   // nothing else to say: what there is
  };
  for (const auto& c : cases) {
    mcpOutput got = mcpAnswer(c.out, c.err, c.code);
    // The answer comes back without the line feed that ends the command's output, hence the
    // trimmed expectation. The exit code passes through as it is.
    EXPECT_EQ(got.Text, std::string(str::TrimSpace(c.want))) << c.out;
    EXPECT_EQ(got.Exit, c.code);
  }
}

// A full stop ends the sentence only when a space follows, so the one in "v1.2" does not cut the
// text. When the first such stop opens the text, the whole of it comes back, not the part up to
// the next stop.
TEST(FirstSentence, UpToTheFirstFullStopBeforeASpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"Search the vault. Read-only.", "Search the vault."},
      {"Use v1.2 here. Then more.", "Use v1.2 here."},
      {"No full stop", "No full stop"},
      {"Ends here.", "Ends here."},
      {". Starts with one. Really.", ". Starts with one. Really."},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(firstSentence(in), want) << in;
}

}  // namespace
}  // namespace tavro::cli
