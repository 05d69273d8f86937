/*
 * Checks how a query becomes an mdfind expression and how Narrow runs it. Tags and text turn into
 * terms; a query that yields no term gives an empty expression, and Narrow then starts no process
 * and reports itself unanswered. Scripts stand in for mdfind, set through Bin or found through
 * LookPath.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace tavro::search {
namespace {

using testing::Script;
using Strings = std::vector<std::string>;

TEST(MDFindExpr, Terms) {
  // Both spellings of the tag fold into one term, and Active adds the tag "active".
  EXPECT_EQ(MDFindExpr({.Tags = {"Tax", "tax"}, .Active = true}),
            "kMDItemUserTags == \"tax\"c && kMDItemUserTags == \"active\"c");
  // Quotes and the backslash are dropped and the ends trimmed. The spaces on either side of the
  // backslash both remain, hence two before the x.
  EXPECT_EQ(MDFindExpr({.Text = " \"it's\" \\ x\t"}),
            "(kMDItemTextContent == \"*its  x*\"cd || kMDItemDisplayName == \"*its  x*\"cd)");
  // The parentheses keep the two text alternatives together beside the tag term.
  EXPECT_EQ(MDFindExpr({.Text = "acme", .Tags = {"a"}}),
            "kMDItemUserTags == \"a\"c && "
            "(kMDItemTextContent == \"*acme*\"cd || kMDItemDisplayName == \"*acme*\"cd)");
  EXPECT_EQ(MDFindExpr({.Person = "jonah", .DocType = "passport", .Period = "2026"}), "");
  EXPECT_EQ(MDFindExpr({.Tags = {"   "}}), "");
  // Nothing is left once the quotes are gone, so no term is made; "**" would match everything.
  EXPECT_EQ(MDFindExpr({.Text = "\"'"}), "");
  EXPECT_EQ(TagQuery(" Active "), "kMDItemUserTags == \"Active\"c");
  // Inner control characters stay, and the invalid byte becomes U+FFFD.
  EXPECT_EQ(mdEscape(" a\vb\fc\xff\r\n"), "a\vb\fc\xEF\xBF\xBD");
}

class NarrowTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string marker = dir.Sub("ran");
};

TEST_F(NarrowTest, RunsMDFindWithThreeArguments) {
  MDFind m;
  m.Bin = dir.Sub("mdfind");
  // Prints its arguments one per line, padded and with blank lines.
  Script(m.Bin, "for a in \"$@\"; do printf '  %s  \\n\\n' \"$a\"; done\n");
  // The space in the root shows that it is passed as one argument; split, it would print as two
  // paths.
  auto n = m.Narrow(Context(), "/the root", {.Tags = {"Tax"}});
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_TRUE(n->Answered);
  EXPECT_EQ(n->Paths, (Strings{"-onlyin", "/the root", "kMDItemUserTags == \"tax\"c"}));
}

TEST_F(NarrowTest, UnexpressibleQueryRunsNothing) {
  MDFind m;
  m.Bin = dir.Sub("mdfind");
  Script(m.Bin, "touch '" + marker + "'\n");
  auto n = m.Narrow(Context(), "/v", {.Person = "jonah"});
  ASSERT_TRUE(n.has_value());
  // Tells a query that was not asked apart from one that found nothing.
  EXPECT_FALSE(n->Answered);
  EXPECT_FALSE(fs::Exists(marker));
}

TEST_F(NarrowTest, FailuresAndLookup) {
  MDFind m;
  m.Bin = dir.Sub("mdfind");
  Script(m.Bin, "echo nope >&2; exit 3\n");
  auto n = m.Narrow(Context(), "/v", {.Active = true});
  ASSERT_FALSE(n.has_value());
  // What the program wrote to stderr is not part of the message.
  EXPECT_EQ(n.error().Message(), "exit status 3");

  MDFind missing;
  // Bin is left empty here, so the lookup decides.
  missing.LookPath = [](std::string_view) { return std::string(); };
  EXPECT_FALSE(missing.Available());
  n = missing.Narrow(Context(), "/v", {.Active = true});
  ASSERT_FALSE(n.has_value());
  EXPECT_TRUE(n.error().Is(errMDFindNotFound));
  EXPECT_EQ(n.error().Message(), "mdfind not found");

  MDFind found;
  found.LookPath = [&](std::string_view name) { return name == "mdfind" ? m.Bin : ""; };
  EXPECT_TRUE(found.Available());
  EXPECT_TRUE(NewMDFind()->Bin.empty());
}

}  // namespace
}  // namespace tavro::search
