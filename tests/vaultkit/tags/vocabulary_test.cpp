/*
 * Pins how a vocabulary built from a config assigns tags to kinds, lists them and reports unknown
 * ones. Two tests share a fixture whose entries deliberately collide, while the calendar test
 * starts from a fresh config per row so only the fiscal year settings vary. No state passes
 * between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "vaultkit/tags/tags.hpp"

namespace tavro::tags {
namespace {

using Tags = std::vector<std::string>;

config::Config Vault() {
  config::Config c;
  c.FiscalYear.StartMonth = 1;
  // The second field supplies the tag. The empty one must add nothing to the person listing.
  c.People = {{"Jonah Vesk", "Person-Tag"}, {"Mara Vesk", "mara"}, {"Nobody", ""}};
  c.Tags.Companies = {"Acme", " ", "shared"};
  // "shared" repeats a company and "both" repeats in Lifecycle; the later kind takes the tag, and
  // the earlier kind's listing loses it.
  c.Tags.Areas = {"Tax", "shared", "both", "fy2026"};
  c.Tags.FiscalYears = {"FY2025"};
  c.Tags.Lifecycle = {"active", "superseded", "both"};
  return c;
}

TEST(Vocabulary, Kinds) {
  const Vocabulary v = NewVocabulary(Vault());
  struct Case {
    const char* tag;
    Kind want;
  };
  // Lookup ignores case, surrounding blanks and a newline with a number after it, so
  // "PERSON-TAG\n3" matches person-tag. Undeclared calendar years count from 1900 to 2200
  // inclusive.
  const Case cases[] = {
      {"person-tag", Kind::Person},
      {"PERSON-TAG\n3", Kind::Person},
      {"  Mara ", Kind::Person},
      {"acme", Kind::Company},
      {"shared", Kind::Area},  // areas come after companies
      {"tax", Kind::Area},
      {"fy2026", Kind::Area},  // declared kinds win over the calendar
      {"fy2025", Kind::FiscalYear},
      {"fy1900", Kind::FiscalYear},
      {"fy2200", Kind::FiscalYear},
      {"FY2150\n1", Kind::FiscalYear},
      {"fy2201", Kind::Unknown},
      {"fy1899", Kind::Unknown},
      {"both", Kind::Lifecycle},
      {"Active", Kind::Lifecycle},
      {"", Kind::Unknown},
      {" ", Kind::Unknown},
      {"stranger", Kind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(v.Kind(c.tag), c.want) << c.tag;
}

TEST(Vocabulary, Listings) {
  const Vocabulary v = NewVocabulary(Vault());
  EXPECT_EQ(v.OfKind(Kind::Person), (Tags{"mara", "person-tag"}));
  EXPECT_EQ(v.OfKind(Kind::Company), (Tags{"acme"}));
  EXPECT_EQ(v.OfKind(Kind::Area), (Tags{"fy2026", "shared", "tax"}));
  EXPECT_EQ(v.OfKind(Kind::FiscalYear), (Tags{"fy2025"}));  // calendar years not listed
  EXPECT_EQ(v.OfKind(Kind::Lifecycle), (Tags{"active", "both", "superseded"}));
  EXPECT_EQ(v.OfKind(Kind::Unknown), Tags{});

  EXPECT_EQ(v.Unknown({}), Tags{});
  EXPECT_EQ(v.Unknown({" ", "\n2"}), Tags{});
  // Both spellings of alpha collapse into one lowercase entry, results come back sorted, and
  // fy2030 is left out because the calendar knows it.
  EXPECT_EQ(v.Unknown({"Zeta", "alpha", "ALPHA", "acme", "fy2030"}), (Tags{"alpha", "zeta"}));
  EXPECT_EQ(v.Lifecycle({"Superseded", "tax", "ACTIVE\n1", "active"}), (Tags{"active", "superseded"}));
}

TEST(Vocabulary, CalendarFollowsFiscalYearSettings) {
  struct Case {
    int64_t month;
    const char* format;
    Tags known;
    Tags unknown;
  };
  // An April start spans two calendar years, giving fy24-25 and, across the century, fy99-00. In
  // the custom format the label is normalized too: the space goes and the slash becomes a hyphen.
  const Case cases[] = {
      {4, "", {"fy24-25", "fy00-01", "fy99-00"}, {"fy2024", "fy2201"}},
      {0, "", {"fy2024"}, {"fy24-25"}},   // out of range: January
      {13, "", {"fy2024"}, {"fy24-25"}},
      {7, "Year {yyyy1}/{yyyy2}", {"year2024-2025"}, {"fy24-25"}},
  };
  for (const auto& c : cases) {
    config::Config cfg;
    cfg.FiscalYear.StartMonth = c.month;
    cfg.FiscalYear.LabelFormat = c.format;
    const Vocabulary v = NewVocabulary(cfg);
    for (const auto& t : c.known) EXPECT_EQ(v.Kind(t), Kind::FiscalYear) << c.month << " " << t;
    for (const auto& t : c.unknown) EXPECT_EQ(v.Kind(t), Kind::Unknown) << c.month << " " << t;
    EXPECT_TRUE(v.OfKind(Kind::FiscalYear).empty());
  }
}

TEST(Vocabulary, KindNames) {
  EXPECT_EQ(KindName(Kind::Person), "person");
  EXPECT_EQ(KindName(Kind::Company), "company");
  EXPECT_EQ(KindName(Kind::Area), "area");
  EXPECT_EQ(KindName(Kind::FiscalYear), "fiscal-year");
  EXPECT_EQ(KindName(Kind::Lifecycle), "lifecycle");
  EXPECT_EQ(KindName(Kind::Unknown), "unknown");
}

}  // namespace
}  // namespace tavro::tags
