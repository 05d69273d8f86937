#include "base/path.hpp"

#include <climits>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tavro::path {
namespace {

using Pair = std::pair<std::string, std::string>;

TEST(Path, Clean) {
  const Pair cases[] = {
      {"", "."},
      {".", "."},
      {"..", ".."},
      {"/", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"/abc/", "/abc"},
      {"a/b/c/", "a/b/c"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc//", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/../..", "."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../..", ".."},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc/../../././../def", "../../def"},
      {"../../abc", "../../abc"},
      {"/../abc", "/abc"},
      {".../..a/a..", ".../..a/a.."},
      // Nearly clean: ".." past the leading run, or in a rooted path.
      {"../abc/..", ".."},
      {"../a/../b", "../b"},
      {"a/..", "."},
      {"/..", "/"},
      {"/a/../b", "/b"},
      {"..a/.b", "..a/.b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(Path, Join) {
  EXPECT_EQ(Join("a", "b"), "a/b");
  EXPECT_EQ(Join("a", ""), "a");
  EXPECT_EQ(Join("", "b"), "b");
  EXPECT_EQ(Join("", ""), "");
  EXPECT_EQ(Join("/", "a"), "/a");
  EXPECT_EQ(Join("/a", "/b/"), "/a/b");
  EXPECT_EQ(Join("a/", "../b"), "b");
  EXPECT_EQ(Join("/v", "a", "../../.."), "/");
  EXPECT_EQ(Join({"/v", "", "Financial", "Jonah", "x.pdf"}), "/v/Financial/Jonah/x.pdf");
  EXPECT_EQ(Join({}), "");
}

TEST(Path, RelTable) {
  struct Case {
    std::string base, targ, want;  // "err" for an error
  };
  const Case cases[] = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a/b", "."},
      {"./a/b", "a/b", "."},
      {"ab/cd", "ab/cde", "../cde"},
      {"ab/cd", "ab/c", "../c"},
      {"a/b", "a/b/c/d", "c/d"},
      {"a/b", "a/b/../c", "../c"},
      {"a/b/../c", "a/b", "../b"},
      {"a/b/c", "a/c/d", "../../c/d"},
      {"a/b", "c/d", "../../c/d"},
      {"a/b/c/d/", "a/b", "../.."},
      {"../../a/b", "../../a/b/c/d", "c/d"},
      {"/a/b/c", "/a/c/d", "../../c/d"},
      {"/", "/a/b", "a/b"},
      {"/a", "/", ".."},
      {".", "a/b", "a/b"},
      {".", "..", ".."},
      {"..", ".", "err"},
      {"../..", "..", "err"},
      {"a", "/a", "err"},
      {"/a", "a", "err"},
  };
  for (const auto& c : cases) {
    auto got = Rel(c.base, c.targ);
    if (c.want == "err") {
      ASSERT_FALSE(got.has_value()) << c.base << " " << c.targ;
      EXPECT_EQ(got.error().Message(), "Rel: can't make " + c.targ + " relative to " + c.base);
    } else {
      ASSERT_TRUE(got.has_value()) << c.base << " " << c.targ;
      EXPECT_EQ(*got, c.want) << c.base << " " << c.targ;
    }
  }
}

TEST(Path, ExtBaseDir) {
  const Pair ext[] = {{"a.tar.gz", ".gz"}, {"a.dir/b", ""}, {"a.dir/b.go", ".go"},
                      {"a.dir/", ""},      {".bashrc", ".bashrc"}, {"x.", "."}, {"", ""}};
  for (const auto& [in, want] : ext) EXPECT_EQ(Ext(in), want) << in;
  const Pair base[] = {{"", "."},       {".", "."},       {"/.", "."},        {"/", "/"},
                       {"////", "/"},   {"x/", "x"},      {"abc/def", "def"}, {"a/b/.x", ".x"},
                       {"/a/b/", "b"},  {"a/b/c.x", "c.x"}};
  for (const auto& [in, want] : base) EXPECT_EQ(Base(in), want) << in;
  const Pair dir[] = {{"", "."},       {".", "."},           {"/.", "/"},     {"/", "/"},
                      {"////", "/"},   {"/foo", "/"},        {"x/", "x"},     {"a", "."},
                      {"abc/def", "abc"}, {"a/b/c.x", "a/b"}, {"/a/b/", "/a/b"}, {"a/../b/c", "b"}};
  for (const auto& [in, want] : dir) EXPECT_EQ(Dir(in), want) << in;
}

TEST(Path, AbsAndIsAbs) {
  EXPECT_TRUE(IsAbs("/a"));
  EXPECT_FALSE(IsAbs("a/b"));
  EXPECT_FALSE(IsAbs(""));
  EXPECT_EQ(Abs("/x/./y/../z").value(), "/x/z");
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(Abs("a/../b").value(), Join(cwd, "b"));
  EXPECT_EQ(Abs("").value(), Clean(cwd));
}

TEST(Path, Elements) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Elements("a/b/../c/"), (V{"a", "c"}));
  EXPECT_EQ(Elements("."), V{});
  EXPECT_EQ(Elements(""), V{});
  EXPECT_EQ(Elements("/a//b"), (V{"a", "b"}));
}

TEST(Path, Within) {
  struct Case {
    std::string root, p;
    bool want;
  };
  const Case cases[] = {
      {"/v", "/v", true},
      {"/v", "/v/a", true},
      {"/v/", "/v/a/b/", true},
      {"/v", "/vx", false},
      {"/v", "/v/../x", false},
      {"/v", "/v/a/../../v/b", true},
      {"/v", "/", false},
      {"/", "/anything/at/all", true},
      {"/", "/", true},
      {"/v", "v/a", false},
      {"v", "/v/a", false},
      {"v", "v/a", true},
      {"v", "va", false},
      {".", "a", true},
      {".", ".", true},
      {".", "../a", false},
      {".", "..", false},
      {"", "a", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Within(c.root, c.p), c.want) << c.root << " " << c.p;
}

TEST(Path, Reroot) {
  struct Case {
    std::string p, from, to, want;
  };
  const Case cases[] = {
      {"/old/v/a/b.pdf", "/old/v", "/new", "/new/a/b.pdf"},
      {"/old/v", "/old/v", "/new", "/new"},
      {"/old/v/../x", "/old/v", "/new", "/old/v/../x"},
      {"/old/vx/a", "/old/v", "/new", "/old/vx/a"},
      {"/elsewhere/a", "/old/v", "/new", "/elsewhere/a"},
      {"rel/a", "/old/v", "/new", "rel/a"},
      {"/old/v/a", "", "/new", "/old/v/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Reroot(c.p, c.from, c.to), c.want) << c.p;
}

}  // namespace
}  // namespace tavro::path
