#include <gtest/gtest.h>

#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {
namespace {

TEST(Ground, MergeFields) {
  struct Case {
    std::string name;
    Fields rules;
    Fields model;
    std::string text;
    Fields want;
    std::vector<std::string> dropped;  // "field=reason-kind"
  };
  const std::string rulesPref = "rules", absent = "absent";
  const Case cases[] = {
      {"both empty", {}, {}, "x", {}, {}},
      {"same value with spacing", {{"total", "1,234.50"}}, {{"total", "1,234.50 "}}, "", {{"total", "1,234.50"}}, {}},
      {"same words, other case and punctuation", {{"vendor", "ACME Corp."}}, {{"vendor", "acme corp"}}, "", {{"vendor", "ACME Corp."}}, {}},
      {"different number form", {{"total", "1,234.50"}}, {{"total", "1234.50"}}, "", {{"total", "1,234.50"}}, {"total=rules"}},
      {"token run", {}, {{"invoice_number", "INV-2024-0042"}}, "Invoice no. inv 2024 0042", {{"invoice_number", "INV-2024-0042"}}, {}},
      {"number", {}, {{"amount", "$1,234.50"}}, "pay 1234.5 USD", {{"amount", "$1,234.50"}}, {}},
      {"day-first numeric date", {}, {{"date", "March 5, 2024"}}, "on 05/03/2024", {{"date", "March 5, 2024"}}, {}},
      {"written date", {}, {{"date", "2024-03-05"}}, "issued 5th Mar. 2024", {{"date", "2024-03-05"}}, {}},
      {"punctuation only", {}, {{"x", "--"}}, "-- text --", {}, {"x=absent"}},
      {"blank key or value ignored", {{" ", "a"}}, {{"a", "  "}, {"  ", "b"}}, "a b", {}, {}},
      {"negative number", {}, {{"n", "-12"}}, "minus 13", {}, {"n=absent"}},
      {"negative number by its token", {}, {{"n", "-12"}}, "minus 12", {{"n", "-12"}}, {}},
      {"keys trimmed, rules trimmed", {{" total ", " 5 "}}, {{"note", "no such thing"}}, "total 5", {{"total", "5"}}, {"note=absent"}},
      {"later key compared with the one accepted first", {}, {{"a", "x y"}, {" a", "z"}}, "x y z", {{"a", "z"}}, {"a=rules"}},
  };
  for (const auto& tc : cases) {
    auto [merged, dropped] = mergeFields(tc.rules, tc.model, tc.text);
    EXPECT_EQ(merged, tc.want) << tc.name;
    std::vector<std::string> got;
    for (const auto& d : dropped) {
      got.push_back(d.Field + "=" + (d.Reason == kReasonRulesPreferred ? rulesPref
                                     : d.Reason == kReasonNotInText    ? absent
                                                                       : d.Reason));
    }
    EXPECT_EQ(got, tc.dropped) << tc.name;
  }
}

TEST(Ground, Helpers) {
  EXPECT_EQ(tokenize("ACME Corp., 1,234.50"),
            (std::vector<std::string>{"acme", "corp", "1", "234", "50"}));
  EXPECT_EQ(tokenize("Ünïcode—straße ٣"), (std::vector<std::string>{"ünïcode", "straße", "٣"}));

  const std::pair<std::string, std::optional<std::string>> numbers[] = {
      {"$ 1,234.50", "1234.5"}, {"1 234", "1234"},     {"100.00", "100"}, {"- 12", "-12"},
      {"007", "007"},           {"1.000", "1"},        {"EUR 5", std::nullopt},
      {"€5", "5"},              {"1.2.3", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [in, want] : numbers) EXPECT_EQ(canonicalNumber(in), want) << in;
  EXPECT_EQ(numbersIn("a -12, b 1,234.50 and 7"), (std::vector<std::string>{"12", "1234.5", "7"}));

  auto dates = [](std::string_view s) {
    std::vector<std::string> out;
    for (const ymd& d : datesIn(s)) out.push_back(fmt::format("{}-{}-{}", d.y, d.m, d.d));
    return out;
  };
  EXPECT_EQ(dates("03/04/2024"), (std::vector<std::string>{"2024-3-4", "2024-4-3"}));
  EXPECT_EQ(dates("2024-03-05"), (std::vector<std::string>{"2024-3-5"}));
  EXPECT_EQ(dates("2024-13-05 31.02.24"), (std::vector<std::string>{"2024-2-31"}));
  EXPECT_EQ(dates("1/2/123"), (std::vector<std::string>{}));
  EXPECT_EQ(dates("1st September, 2023 and Sept. 2nd 2023"),
            (std::vector<std::string>{"2023-9-1", "2023-9-2"}));
  EXPECT_EQ(monthNumber(" Sept "), 9);
  EXPECT_EQ(monthNumber("de"), std::nullopt);
  EXPECT_EQ(monthNumber("maybe"), 5);
}

}  // namespace
}  // namespace tavro::classify
