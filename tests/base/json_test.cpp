#include "base/json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tavro::json {
namespace {

TEST(Json, QuoteEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"Personal & Family KYC", R"("Personal \u0026 Family KYC")"},
      {"<b>", R"("\u003cb\u003e")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\b\f\x01\x1f\0", 5), R"("\u0008\u000c\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"a\u2028b\u2029", R"("a\u2028b\u2029")"},
      {"a\xff" "b", R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},  // one replacement per invalid byte
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"é€😀\u00A0", "\"é€😀\u00A0\""},
      // Escapes at either end of a long plain run.
      {"<" + std::string(40, 'x') + ">", "\"\\u003c" + std::string(40, 'x') + "\\u003e\""},
      {std::string(40, 'y') + "\xff", "\"" + std::string(40, 'y') + "\\ufffd\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want);
}

TEST(Json, Numbers) {
  const std::pair<double, std::string> cases[] = {
      {1.0, "1"},
      {0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {0.95, "0.95"},
      {-12.5, "-12.5"},
      {1e6, "1000000"},
      {1e20, "100000000000000000000"},
      {123456789012345678901.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.2345e22, "1.2345e+22"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {9.99e-7, "9.99e-7"},
      {1.5e-10, "1.5e-10"},
      {1e-100, "1e-100"},
      {5e-324, "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Number(in), want) << want;
}

void WriteSample(Writer& w) {
  w.BeginObject()
      .Key("a").Int(1)
      .Key("b").BeginArray().EndArray()
      .Key("c").BeginObject()
          .Key("d").String("x, {y}: [\"z\"]")
          .Key("e").BeginArray().Bool(true).Null().Double(1.5).Uint(18446744073709551615ull).EndArray()
      .EndObject()
      .Key("f").BeginObject().EndObject()
      .Key("g").Strings({})
      .Key("h").Strings({"p", "<q>"})
      .Key("i").Raw(R"({"r":-1})")
      .Key("j").Int(-9223372036854775807LL - 1)
      .EndObject();
}

std::string Sample() {
  Writer w;
  WriteSample(w);
  return w.Take();
}

TEST(Json, WriterPlacesSeparators) {
  EXPECT_EQ(Sample(),
            R"({"a":1,"b":[],"c":{"d":"x, {y}: [\"z\"]","e":[true,null,1.5,18446744073709551615]},)"
            R"("f":{},"g":[],"h":["p","\u003cq\u003e"],"i":{"r":-1},"j":-9223372036854775808})");
  Writer top;
  top.BeginArray().BeginArray().EndArray().BeginObject().EndObject().String("s").EndArray();
  EXPECT_EQ(top.str(), R"([[],{},"s"])");
}

TEST(Json, IndentLikeMarshalIndent) {
  EXPECT_EQ(Indent(Sample(), "", "  "),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [],\n"
            "  \"c\": {\n"
            "    \"d\": \"x, {y}: [\\\"z\\\"]\",\n"
            "    \"e\": [\n"
            "      true,\n"
            "      null,\n"
            "      1.5,\n"
            "      18446744073709551615\n"
            "    ]\n"
            "  },\n"
            "  \"f\": {},\n"
            "  \"g\": [],\n"
            "  \"h\": [\n"
            "    \"p\",\n"
            "    \"\\u003cq\\u003e\"\n"
            "  ],\n"
            "  \"i\": {\n"
            "    \"r\": -1\n"
            "  },\n"
            "  \"j\": -9223372036854775808\n"
            "}");
  // The prefix starts every line but the first.
  EXPECT_EQ(Indent(R"({"a":[1,{}]})", "> ", "\t"), "{\n> \t\"a\": [\n> \t\t1,\n> \t\t{}\n> \t]\n> }");
  EXPECT_EQ(Indent("{}", "  ", "  "), "{}");
  EXPECT_EQ(Indent("[]", "", "  "), "[]");
  EXPECT_EQ(Indent(R"("a\\")", "", "  "), R"("a\\")");
  EXPECT_EQ(Indent("{ \"a\" : [ ] }", "", " "), "{\n \"a\": []\n}");
  // Strings are copied whole: escaped quotes and backslash runs do not end them.
  const std::pair<std::string, std::string> strings[] = {
      {R"(["a\\",1])", "[\n  \"a\\\\\",\n  1\n]"},
      {R"(["a\"b,{}",2])", "[\n  \"a\\\"b,{}\",\n  2\n]"},
      {R"(["\\\\" , "x"])", "[\n  \"\\\\\\\\\",\n  \"x\"\n]"},
      {R"(["open {)", "[\n  \"open {"},
  };
  for (const auto& [in, want] : strings) EXPECT_EQ(Indent(in, "", "  "), want) << in;
}

// The indented writer lays out what Indent would, in one pass, and knows
// where each top-level member lies.
TEST(Json, IndentedWriterMatchesIndent) {
  for (std::string_view indent : {"  ", "\t"}) {
    Writer w(indent);
    WriteSample(w);
    EXPECT_EQ(w.str(), Indent(Sample(), "", indent));
  }
  Writer w("  ");
  WriteSample(w);
  std::vector<std::string> keys, texts;
  for (const auto& m : w.Members()) {
    keys.push_back(m.Key);
    texts.push_back(w.str().substr(m.Begin, m.End - m.Begin));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "f", "g", "h", "i", "j"}));
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[0], "\"a\": 1");
  EXPECT_EQ(texts[1], "\"b\": []");
  EXPECT_EQ(texts[6], "\"i\": {\n    \"r\": -1\n  }");
  EXPECT_EQ(texts[7], "\"j\": -9223372036854775808");

  // Other top-level values: the same layout, and no members.
  Writer top("  ");
  top.BeginArray().BeginArray().EndArray().BeginObject().Key("k").Raw("[1,2]").EndObject().String("s").EndArray();
  EXPECT_EQ(top.str(), Indent(R"([[],{"k":[1,2]},"s"])", "", "  "));
  EXPECT_TRUE(top.Members().empty());
  Writer compact;
  WriteSample(compact);
  EXPECT_TRUE(compact.Members().empty());
}

// Elements written on several workers are the bytes written one by one, in
// either layout, at any depth, for lists shorter and longer than a chunk.
TEST(Json, ElementsMatchOneByOne) {
  auto element = [](Writer& w, size_t i) {
    w.BeginObject().Key("i").Uint(i).Key("tags").Strings(std::vector<std::string>(i % 3, "t")).EndObject();
  };
  for (size_t n : {0, 1, 255, 256, 257, 5000}) {
    for (bool indented : {false, true}) {
      auto document = [&](bool together) {
        Writer w = indented ? Writer("  ") : Writer();
        w.BeginObject().Key("first").Int(1).Key("list").BeginArray();
        if (together) {
          w.Elements(n, element);
        } else {
          for (size_t i = 0; i < n; ++i) element(w, i);
        }
        w.EndArray().Key("nested").BeginArray().BeginArray();
        if (together) {
          w.Int(-1).Elements(n, element);
        } else {
          w.Int(-1);
          for (size_t i = 0; i < n; ++i) element(w, i);
        }
        w.EndArray().EndArray().Key("last").Bool(true).EndObject();
        std::vector<std::string> keys;
        for (const auto& m : w.Members()) keys.push_back(m.Key);
        return std::pair{w.Take(), keys};
      };
      EXPECT_EQ(document(true), document(false)) << n << (indented ? " indented" : " compact");
    }
  }
}

}  // namespace
}  // namespace tavro::json
