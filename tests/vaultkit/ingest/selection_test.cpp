/*
 * Checks how a typed answer such as "3,1-2" becomes a list of item numbers, and how such numbers
 * pick entries from a batch. ParseSelection validates the text against the batch size and reports
 * the first problem in words, while Select maps 1-based numbers to entries. The two differ in
 * strictness: the parser rejects a number outside the batch, and Select passes over it.
 */
#include <gtest/gtest.h>

#include "vaultkit/ingest/ingest.hpp"

namespace tavro::ingest {
namespace {

TEST(Selection, Parse) {
  struct Case {
    std::string answer;
    int n;
    std::vector<int> want;
    std::string wantErr;
  };
  // All digits, but above the largest signed 64-bit value, so it gets the "not a usable number"
  // message instead of "not a number".
  const std::string twenty = "12345678901234567890";
  // Accepted lists come back ascending, whatever order was typed. A range reports its first number
  // outside the batch, so "2-9" of 3 names 4. "1-2-3" splits at the first hyphen, leaving "2-3" as
  // a bad upper bound. Only ASCII digits count, so the Arabic-Indic three is refused. In the "
  // 5\t" row the raw literal holds a backslash and a t, so the message must show the tab escaped.
  const Case cases[] = {
      {"All", 3, {1, 2, 3}, ""},
      {" all ", 3, {1, 2, 3}, ""},
      {"ALL", 3, {1, 2, 3}, ""},
      {"all", 0, {}, ""},
      {"none", 3, {}, ""},
      {" None\t", 0, {}, ""},
      {"3,1-2", 3, {1, 2, 3}, ""},
      {"2 , 4 - 5", 5, {2, 4, 5}, ""},
      {"007", 9, {7}, ""},
      {"", 3, {}, "selection: empty; answer all, none, or a list like 1,3-5"},
      {"  \n", 3, {}, "selection: empty; answer all, none, or a list like 1,3-5"},
      {"1,1", 3, {}, R"(selection "1,1": 1 is selected more than once)"},
      {"1-3,2", 3, {}, R"(selection "1-3,2": 2 is selected more than once)"},
      {"0", 3, {}, R"(selection "0": 0 is out of range 1-3)"},
      {"4", 3, {}, R"(selection "4": 4 is out of range 1-3)"},
      {"1", 0, {}, R"(selection "1": 1 is out of range 1-0)"},
      {"2-9", 3, {}, R"(selection "2-9": 4 is out of range 1-3)"},
      {"1,,2", 3, {}, R"(selection "1,,2": empty item; write a list like 1,3-5)"},
      {"1,", 3, {}, R"(selection "1,": empty item; write a list like 1,3-5)"},
      {"3-1", 3, {}, R"(selection "3-1": range "3-1" counts backwards; write it as low-high)"},
      {"-3", 3, {}, R"(selection "-3": "-3" is not a range; write it as low-high, e.g. 3-5)"},
      {"3-", 3, {}, R"(selection "3-": "3-" is not a range; write it as low-high, e.g. 3-5)"},
      {"1-2-3", 3, {}, R"(selection "1-2-3": "2-3" is not a number)"},
      {"+2", 3, {}, R"(selection "+2": "+2" is not a number)"},
      {"2.0", 3, {}, R"(selection "2.0": "2.0" is not a number)"},
      {"\u0663", 3, {}, "selection \"\u0663\": \"\u0663\" is not a number"},
      {twenty, 3, {}, "selection \"" + twenty + "\": \"" + twenty + "\" is not a usable number"},
      {"all,1", 3, {}, R"(selection "all,1": all cannot be combined with other items)"},
      {"1, NONE", 3, {}, R"(selection "1, NONE": none cannot be combined with other items)"},
      {" 5\t", 3, {}, R"(selection " 5\t": 5 is out of range 1-3)"},
      {"all", -1, {}, "selection: batch size -1 is negative"},
  };
  for (const auto& tc : cases) {
    auto r = ParseSelection(tc.answer, tc.n);
    // An empty wantErr marks a row that must parse, so want is compared only there.
    if (tc.wantErr.empty()) {
      ASSERT_TRUE(r) << tc.answer << ": " << r.error().Message();
      EXPECT_EQ(*r, tc.want) << tc.answer;
    } else {
      ASSERT_FALSE(r) << tc.answer;
      EXPECT_EQ(r.error().Message(), tc.wantErr) << tc.answer;
    }
  }
}

TEST(Selection, Select) {
  const std::vector<std::string> proposals = {"a", "b", "c"};
  // The order of the numbers is kept, so 3 then 1 gives c before a.
  EXPECT_EQ(Select(proposals, {3, 1}), (std::vector<std::string>{"c", "a"}));
  // Of these numbers only 2 lies within 1 to 3; the others are dropped without an error.
  EXPECT_EQ(Select(proposals, {0, 2, 4, -1}), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(Select(proposals, {}).empty());
}

}  // namespace
}  // namespace tavro::ingest
