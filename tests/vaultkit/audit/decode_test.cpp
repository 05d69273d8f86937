// A line of the audit log decoded straight into its entry reads as it did
// through a whole JSON document, and a filter on its raw text lets through
// every line that decodes to what the filter is after.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle.hpp"
#include "vaultkit/audit/audit.hpp"

namespace tavro::audit {
namespace {

// Decodes `line` both ways and says where they differ.
void ExpectAsBefore(const std::string& line) {
  Entry got, want;
  const bool ok = Decode(line, got);
  const bool wanted = oracle::Decode(line, want);
  ASSERT_EQ(ok, wanted) << line;
  if (ok) {
    EXPECT_EQ(got, want) << line;
  }
}

TEST(DecodeLine, ReadsEveryLineAsAJSONDocumentDid) {
  const std::string tavro =
      R"({"time":"2026-01-02T03:04:05Z","op":"move","actor":"jonah","paths":["/v/Tax/a \u003cb\u003e.pdf"],)"
      R"("manifest":"/v/manifests/20260102-030405_move.csv","confirmed":true,"detail":{"batch":"x","n":"2"}})";
  const std::vector<std::string> lines = {
      tavro,
      // Blanks wherever JSON allows them, keys in any case and order.
      R"({ "op" : "move" ,	"Time":"t" ,"PATHS" : [ "/a" , null ] , "detail" : { "k" : null } } )",
      "\xEF\xBB\xBF{\"op\":\"bom\"}",
      "\xEF\xBB{\"op\":\"half a bom\"}",
      R"({})",
      R"({"op":"move","unknown":{"a":[1,-0,0.5,-1.25e-7,true,false,null,{"b":[[]]}],"c":"\"\\\/\b\f\n\r\t"}})",
      // Escapes, surrogates and bytes that start no character.
      R"({"op":"\u006dove","actor":"\ud83d\ude00 \u00e9\u0000"})",
      R"({"op":"x","actor":"\ud83d"})",
      R"({"op":"x","actor":"\ude00"})",
      R"({"op":"x","actor":"\ud83d\u0041"})",
      R"({"op":"x","actor":"\u12"})",
      R"({"op":"x","actor":"\x"})",
      "{\"op\":\"x\",\"actor\":\"a\xff\xfe b \xc3\xa9 \xe2\x82 \xed\xa0\x80\"}",
      "{\"op\":\"x\"}\xff",
      "{\"op\":\"tab\tinside\"}",
      "{\"op\":\"x\x7f\"}",
      // Numbers: JSON's grammar, and no more than a double holds.
      R"({"op":"x","n":1.7976931348623157e308})",
      R"({"op":"x","n":1.7976931348623159e308})",
      R"({"op":"x","n":179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000})",
      R"({"op":"x","n":0.000000000000000000001797693134862315908e329})",
      R"({"op":"x","n":1e309})",
      R"({"op":"x","n":-1e999})",
      R"({"op":"x","n":1e-99999999999999999999})",
      R"({"op":"x","n":0e99999999999})",
      R"({"op":"x","n":123456789012345678901234567890})",
      R"({"op":"x","n":01})",
      R"({"op":"x","n":1.})",
      R"({"op":"x","n":.5})",
      R"({"op":"x","n":+1})",
      R"({"op":"x","n":-})",
      R"({"op":"x","n":1e})",
      R"({"op":"x","n":tru})",
      R"({"op":"x","n":nulls})",
      // Types of the members.
      R"({"time":5,"op":"x"})",
      R"({"op":"x","confirmed":"yes"})",
      R"({"op":"x","confirmed":null,"CONFIRMED":false})",
      R"({"op":"x","paths":"a"})",
      R"({"op":"x","paths":["a",1]})",
      R"({"op":"x","detail":{"k":1}})",
      R"({"op":"x","detail":[]})",
      R"(["an","array"])",
      R"("a string")",
      // Keys written twice, in one spelling or in several.
      R"({"op":"a","OP":"b","op":"c"})",
      R"({"op":5,"op":"x"})",
      R"({"op":"x","op":5})",
      R"({"time":"a","time":null})",
      R"({"TIME":"a","time":null,"TIME":"b"})",
      R"({"time":"a","TIME":null})",
      R"({"paths":["a"],"PATHS":null})",
      R"({"paths":null,"PATHS":["b"],"paths":["a"]})",
      R"({"confirmed":true,"Confirmed":null})",
      R"({"detail":{"k":1,"k":"v"}})",
      R"({"detail":{"k":"v","k":1}})",
      R"({"detail":{"k":"a","k":"b","j":null}})",
      R"({"detail":{"k":"a"},"DETAIL":{"j":"b"}})",
      R"({"op":"x","\u006fp":"y"})",
      "{\"pathſ\":[\"folded\"],\"op\":\"x\"}",
      // Not JSON.
      R"({"op":"x",})",
      R"({"op":"x"} trailing)",
      R"({"op" "x"})",
      R"({"op":"x",[1,]})",
      R"({"op":"x","a":[1,]})",
      R"({"op":"x","a":{"b"}})",
      R"({"op":"x")",
      R"({"op":"x)",
      R"({op:"x"})",
      R"({"op":'x'})",
      "{\"op\":\"x\"}\x00",
      std::string("{\"op\":\"nul\0inside\"}", 20),
      "{\"op\":\"x\"\xc2\xa0}",
  };
  for (const auto& line : lines) ExpectAsBefore(line);

  Entry e;
  ASSERT_TRUE(Decode(R"({ "time": "t", "op": "move", "manifest": "/v/manifests/m_move.csv" })", e));
  EXPECT_EQ(e, (Entry{.Time = "t", .Op = "move", .Manifest = "/v/manifests/m_move.csv"}));
}

// Lines changed at random, a byte or a token at a time, from lines tavro
// writes and lines it does not: each reads as before, and a filter for a
// whole string lets through every line that holds it.
TEST(DecodeLine, LinesChangedAtRandomReadAsBefore) {
  const std::vector<std::string> seeds = {
      R"({"time":"2026-01-02T03:04:05Z","op":"move","actor":"me","paths":["/v/a.pdf","/v/b\u0026c.pdf"],"manifest":"/v/manifests/20260102-030405_move.csv","confirmed":true,"detail":{"batch":"/v/manifests/x_rollback.csv","restored":"2"}})",
      R"({ "OP" : "rollback", "detail" : { "batch" : null, "n": [1, {"x": -2.5e3}] }, "PATHS": [null, "\ud83d\ude00"] })",
      R"({"op":"tag","paths":["/v/x"],"detail":{"added":"tax","removed":""},"x":[true,false,null,0]})",
  };
  const std::vector<std::string> tokens = {
      "\"", "\\", "{", "}", "[", "]", ",", ":", " ", "\t", "null", "true", "1e999", "-0.5", "01", "\\u00",
      "\\ud800", "\\udc00", "\xff", "\xc3", "\xc3\xa9", "op", "OP", "\"op\":", "paths", "detail", "\"move\"",
      "\\u006d", "\x01", "ſ"};
  std::mt19937 rng(20260102);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  size_t read = 0;
  for (int i = 0; i < 8000; ++i) {
    std::string line = seeds[pick(seeds.size())];
    for (size_t k = 1 + pick(3); k > 0; --k) {
      const size_t at = pick(line.size() + 1);
      switch (pick(3)) {
        case 0:
          line.insert(at, tokens[pick(tokens.size())]);
          break;
        case 1:
          line.erase(at, 1 + pick(4));
          break;
        default:
          if (at < line.size()) line[at] = static_cast<char>(pick(256));
      }
    }
    SCOPED_TRACE(line);
    ExpectAsBefore(line);
    Entry e;
    if (!Decode(line, e)) continue;
    ++read;
    if (!e.Op.empty()) {
      EXPECT_TRUE(Mentions(line, "\"" + e.Op + "\""));
    }
    if (!e.Manifest.empty()) {
      EXPECT_TRUE(Mentions(line, e.Manifest));
    }
    if (HasFailure()) return;
  }
  // Enough of them still are entries for the comparison to say something.
  EXPECT_GT(read, 1000u);
}

TEST(DecodeLine, AFilterOnTheRawTextLetsThroughWhatTheLineHolds) {
  struct Case {
    std::string line;
    std::string text;
    bool holds;  // the decoded op or manifest is the text
  };
  const Case cases[] = {
      {R"({"time":"t","op":"move"})", R"("move")", true},
      {R"({"time":"t", "op": "move"})", R"("move")", true},
      {R"({"time":"t","op":"\u006dove"})", R"("move")", true},
      {R"({"time":"t","op":"mo\u0076e"})", R"("move")", true},
      {R"({"op":"x","manifest":"\/v\/manifests\/a\u005fmove.csv"})", "a_move.csv", true},
      // A tag line that removed tags holds "move" only inside a longer key.
      {R"({"time":"t","op":"tag","detail":{"added":"a","removed":""}})", R"("move")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Entry e;
    ASSERT_TRUE(Decode(c.line, e));
    const bool holds = "\"" + e.Op + "\"" == c.text || e.Manifest.ends_with(c.text);
    EXPECT_EQ(holds, c.holds);
    if (holds) {
      EXPECT_TRUE(Mentions(c.line, c.text));
    } else if (c.line.find('\\') == std::string::npos) {
      EXPECT_FALSE(Mentions(c.line, c.text));
    }
  }
}

// What a line costs to hold is a small multiple of its size: a line of
// tiny strings, each costing a std::string many times its bytes, is none
// tavro writes and is not held; a line of whole paths, as tavro writes, is.
TEST(DecodeLine, ALineCostingFarMoreThanItsSizeIsNotHeld) {
  auto withPaths = [](const std::string& path, size_t n) {
    std::string line = R"({"time":"t","op":"rollback","paths":[)";
    for (size_t i = 0; i < n; ++i) line += (i ? ",\"" : "\"") + path + "\"";
    return line + "]}";
  };
  Entry e;
  EXPECT_FALSE(Decode(withPaths("", 100000), e));
  std::string details = R"({"op":"x","detail":{)";
  for (int i = 0; i < 50000; ++i) details += (i ? ",\"" : "\"") + std::to_string(i) + "\":\"\"";
  EXPECT_FALSE(Decode(details + "}}", e));
  EXPECT_TRUE(e.Op.empty());
  // Values of another type, each mended by a later value of its key, cost
  // what the detail they leave costs.
  auto mended = [](int n) {
    std::string line = R"({"op":"x","detail":{)";
    for (int i = 0; i < n; ++i) {
      const std::string key = "\"" + std::to_string(i) + "\":";
      line += (i ? "," : "") + key + "1," + key + "\"" + std::string(64, 'v') + "\"";
    }
    return line + "}}";
  };
  ASSERT_TRUE(Decode(mended(20000), e));
  EXPECT_EQ(e.Detail.size(), 20000u);
  // One such value among many short keys: their detail is not held.
  std::string odd = R"({"op":"x","detail":{"0":1)";
  for (int i = 1; i < 50000; ++i) odd += ",\"" + std::to_string(i) + "\":\"\"";
  EXPECT_FALSE(Decode(odd + R"(,"0":""}})", e));
  EXPECT_EQ(e.Detail.size(), 20000u);

  EXPECT_FALSE(Decode(withPaths("/a", 100000), e));
  ASSERT_TRUE(Decode(withPaths("/v/Notes/a-12345.pdf", 100000), e));
  EXPECT_EQ(e.Paths.size(), 100000u);
  ASSERT_TRUE(Decode(withPaths("/home/jonah/Vault/Financial/Jonah-Vesk/FY 2024/Invoice_INV-1_2024.pdf", 20000), e));
  EXPECT_EQ(e.Paths.size(), 20000u);
  // A small line of small strings is held whatever it costs.
  ASSERT_TRUE(Decode(withPaths("", 1000), e));
  EXPECT_EQ(e.Paths.size(), 1000u);
}

// Values nested deeper than any stack would take are walked, not recursed.
TEST(DecodeLine, DeepNestingIsWalkedWithoutRecursion) {
  const size_t depth = 1000000;
  Entry e;
  const std::string open(depth, '['), close(depth, ']');
  ASSERT_TRUE(Decode(R"({"x":)" + open + close + R"(,"op":"deep"})", e));
  EXPECT_EQ(e.Op, "deep");
  EXPECT_FALSE(Decode(R"({"op":"deep","x":)" + open + "}", e));
  std::string objects;
  for (size_t i = 0; i < depth / 10; ++i) objects += R"({"a":)";
  objects += "1" + std::string(depth / 10, '}');
  EXPECT_TRUE(Decode(R"({"op":"deep","x":)" + objects + "}", e));
}

}  // namespace
}  // namespace tavro::audit
