/*
 * Checks, byte for byte, the JSON envelope wrapped around a command's payload and the plain text
 * shown for an error. Two test payloads feed Envelope: one passes on ready-made text, the other
 * writes its members through a callback, and both must come out alike. Envelope merges the
 * payload's members with the command, status, schema version and warnings, or returns an error in
 * place of text. Whole strings are compared, so a change to key order, indentation, escaping or
 * the final newline fails here.
 */
#include "cli/output.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tavro::cli {
namespace {

// A payload whose encoding the test writes by hand.
struct RawPayload final : Payload {
  std::string encoded;
  explicit RawPayload(std::string e) : encoded(std::move(e)) {}
  // The text goes in through Raw, so a test can also hand Envelope something that is not valid
  // JSON.
  void WriteJSON(json::Writer& w) const override { w.Raw(encoded); }
  std::string TypeName() const override { return "cli.RawPayload"; }
};

// The fields are filled by position: command, status, payload, warnings, renderer, exit code.
Response respond(std::string encoded, std::vector<std::string> warnings = {}) {
  return Response{"thing", "ok", std::make_shared<RawPayload>(std::move(encoded)), std::move(warnings), nullptr, 0};
}

TEST(Envelope, LiftsObjectMembersSortedAndIndented) {
  // Sorting applies to the top level alone: inside "nested", b stays ahead of a, as the payload
  // wrote them. The escape already in the name is kept, and the second warning's angle brackets
  // gain theirs.
  auto bytes = Envelope(respond(R"({"zeta":1,"name":"Personal \u0026 Family","nested":{"b":[1,{"c":[]}],"a":{}},"data":"x"})",
                                {"first", "<second>"}));
  ASSERT_TRUE(bytes) << bytes.error().Message();
  EXPECT_EQ(*bytes,
            "{\n"
            "  \"command\": \"thing\",\n"
            "  \"data\": \"x\",\n"
            "  \"name\": \"Personal \\u0026 Family\",\n"
            "  \"nested\": {\n"
            "    \"b\": [\n"
            "      1,\n"
            "      {\n"
            "        \"c\": []\n"
            "      }\n"
            "    ],\n"
            "    \"a\": {}\n"
            "  },\n"
            "  \"schema_version\": 1,\n"
            "  \"status\": \"ok\",\n"
            "  \"warnings\": [\n"
            "    \"first\",\n"
            "    \"\\u003csecond\\u003e\"\n"
            "  ],\n"
            "  \"zeta\": 1\n"
            "}\n");
}

// A payload written member by member (as every command's is) is laid out
// in one pass; the result is the same as reading its compact text back.
struct MemberPayload final : Payload {
  // Must be set before the payload is encoded, since calling an empty std::function throws.
  std::function<void(json::Writer&)> write;
  void WriteJSON(json::Writer& w) const override { write(w); }
  std::string TypeName() const override { return "cli.MemberPayload"; }
};

TEST(Envelope, MembersWrittenOneByOneMatchTheReadBack) {
  const std::function<void(json::Writer&)> writes[] = {
      [](json::Writer& w) {
        w.BeginObject().Key("zeta").Int(1).Key("name").String("Personal & Family");
        w.Key("nested").BeginObject().Key("b").BeginArray().Int(1).BeginObject().Key("c").BeginArray();
        w.EndArray().EndObject().EndArray().Key("a").BeginObject().EndObject().EndObject();
        // zeta is written a second time with another value, so both routes must also settle a
        // repeated key the same way.
        w.Key("data").String("x").Key("zeta").Double(2.5).EndObject();
      },
      [](json::Writer& w) { w.BeginObject().Key("only").Strings({"a", "b"}).EndObject(); },
  };
  for (const auto& write : writes) {
    json::Writer compact;
    write(compact);
    auto direct = std::make_shared<MemberPayload>();
    direct->write = write;
    auto one = Envelope(Response{"thing", "ok", direct, {"w"}, nullptr, 0});
    auto readBack = Envelope(respond(compact.str(), {"w"}));
    ASSERT_TRUE(one && readBack);
    EXPECT_EQ(*one, *readBack);
  }
  auto reserved = std::make_shared<MemberPayload>();
  // The reserved key is refused even though its value is null and this response has no warnings of
  // its own.
  reserved->write = [](json::Writer& w) { w.BeginObject().Key("a").Int(1).Key("warnings").Null().EndObject(); };
  auto refused = Envelope(Response{"thing", "ok", reserved, {}, nullptr, 0});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "thing payload uses reserved envelope key \"warnings\"");
}

TEST(Envelope, NonObjectsGoUnderData) {
  struct Case {
    std::string encoded, dataLine;
  };
  // The "command" inside the array is no clash, because it is not lifted to the top level.
  const Case cases[] = {
      {R"(["a",{"command":1}])", "  \"data\": [\n    \"a\",\n    {\n      \"command\": 1\n    }\n  ],\n"},
      {R"("text")", "  \"data\": \"text\",\n"},
      {"null", "  \"data\": null,\n"},
      {"1.5", "  \"data\": 1.5,\n"},
  };
  for (const auto& c : cases) {
    auto bytes = Envelope(respond(c.encoded));
    ASSERT_TRUE(bytes) << c.encoded;
    EXPECT_EQ(*bytes, "{\n  \"command\": \"thing\",\n" + c.dataLine +
                          "  \"schema_version\": 1,\n  \"status\": \"ok\"\n}\n");
  }
}

TEST(Envelope, EmptyPayloadsAndErrors) {
  const std::string bare = "{\n  \"command\": \"thing\",\n  \"schema_version\": 1,\n  \"status\": \"ok\"\n}\n";
  // A null payload and an empty object both add no members, and an empty warnings list leaves its
  // key out.
  EXPECT_EQ(Envelope(Response{"thing", "ok", nullptr, {}, nullptr, 0}).value(), bare);
  EXPECT_EQ(Envelope(respond("{}")).value(), bare);

  auto reserved = Envelope(respond(R"({"a":1,"status":"mine"})"));
  ASSERT_FALSE(reserved);
  EXPECT_EQ(reserved.error().Message(), "thing payload uses reserved envelope key \"status\"");

  for (std::string broken : {R"({"a":)", R"({"a":1}x)", "", "nope", R"({"a" 1})"}) {
    auto bytes = Envelope(respond(broken));
    ASSERT_FALSE(bytes) << broken;
    EXPECT_TRUE(bytes.error().Message().starts_with("encode thing payload: ")) << bytes.error().Message();
  }
}

TEST(Envelope, KeysAreDecodedThenSortedAndReencoded) {
  // The comma and brace inside "x,}" must not end that member, and the surrogate pair d83d de00
  // must join into the one character U+1F600. Keys come back decoded but values stay raw JSON
  // text, which is why "x,}" keeps its quotes.
  auto split = SplitObject(R"({"b\u0026":1, "a\"q" : "x,}" , "\ud83d\ude00":[1,2]})");
  ASSERT_TRUE(split) << split.error().Message();
  ASSERT_EQ(split->size(), 3u);
  EXPECT_EQ(split->at("a\"q"), R"("x,}")");
  EXPECT_EQ(split->at("b&"), "1");
  EXPECT_EQ(split->at("\U0001F600"), "[1,2]");
  // Encoding escapes & again but leaves the emoji as plain UTF-8.
  EXPECT_EQ(marshalStable(*split), "{\n  \"a\\\"q\": \"x,}\",\n  \"b\\u0026\": 1,\n  \"\U0001F600\": [\n    1,\n    2\n  ]\n}\n");
}

TEST(ErrorPayload, EnvelopeAndHumanText) {
  Response r = ErrorResponse("pull", "boom <x>", 2);
  EXPECT_EQ(r.Status, "error");
  EXPECT_EQ(r.Exit, 2);
  EXPECT_EQ(Envelope(r).value(),
            "{\n  \"command\": \"pull\",\n  \"message\": \"boom \\u003cx\\u003e\",\n  \"schema_version\": 1,\n"
            "  \"status\": \"error\"\n}\n");
  StringWriter w;
  ASSERT_TRUE(r.Human(w, r.Payload.get()));
  EXPECT_EQ(w.str(), "tavro: boom <x>\n");

  errorPayload hinted;
  hinted.Message = "m";
  hinted.Hint = "do this";
  StringWriter h;
  ASSERT_TRUE(humanError(h, &hinted));
  EXPECT_EQ(h.str(), "tavro: m\n  hint: do this\n");

  RawPayload other("{}");
  // A payload of another type is refused by its type name, and a null pointer is reported as
  // <nil>.
  auto s = humanError(h, &other);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "error: unexpected payload cli.RawPayload");
  EXPECT_EQ(humanError(h, nullptr).error().Message(), "error: unexpected payload <nil>");
}

}  // namespace
}  // namespace tavro::cli
