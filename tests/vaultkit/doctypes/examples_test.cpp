// The configuration guide and the example vault are read by people who copy
// from them: every YAML block in them must load, and an entry that names a
// built-in type must keep everything the built-in knows, or copying it would
// quietly replace the built-in instead of extending it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/support.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/doctypes/internal.hpp"

namespace tavro::doctypes {
namespace {

// The ```yaml blocks of a Markdown text.
std::vector<std::string> YamlBlocks(const std::string& md) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = md.find("```yaml\n", at)) != std::string::npos) {
    at += 8;
    const size_t end = md.find("```", at);
    if (end == std::string::npos) break;
    out.push_back(md.substr(at, end - at));
    at = end + 3;
  }
  return out;
}

// Every vault entry named like a built-in keeps the built-in's keywords,
// patterns and extraction expressions.
void ExpectBuiltinsKept(const config::Config& cfg, const std::string& where) {
  for (const auto& entry : cfg.DocTypes) {
    for (const auto& builtin : detail::BuiltinDocTypes()) {
      if (config::Slug(entry.Name) != builtin.Name) continue;
      SCOPED_TRACE(where + ": " + entry.Name);
      for (const auto& k : builtin.Match.Keywords) {
        EXPECT_NE(std::find(entry.Match.Keywords.begin(), entry.Match.Keywords.end(), k),
                  entry.Match.Keywords.end())
            << "keyword " << k;
      }
      for (const auto& p : builtin.Match.Patterns) {
        EXPECT_NE(std::find(entry.Match.Patterns.begin(), entry.Match.Patterns.end(), p),
                  entry.Match.Patterns.end())
            << "pattern " << p;
      }
      for (const auto& field : builtin.Extract) {
        EXPECT_NE(std::find(entry.Extract.begin(), entry.Extract.end(), field), entry.Extract.end())
            << "field " << field.first;
      }
    }
  }
}

TEST(Examples, ConfigurationGuideBlocksLoadAndExtendBuiltins) {
  const auto blocks = YamlBlocks(tavro::test::ReadFile(tavro::test::SourceDir() + "/docs/configuration.md"));
  ASSERT_GE(blocks.size(), 2u);
  for (const auto& block : blocks) {
    auto cfg = config::Parse("version: 1\n" + block);
    ASSERT_TRUE(cfg) << block << cfg.error().Message();
    EXPECT_TRUE(Resolve(*cfg)) << block;
    ExpectBuiltinsKept(*cfg, "docs/configuration.md");
  }
}

// The blocks of lines indented by four blanks, without their indent.
std::vector<std::string> IndentedBlocks(const std::string& md) {
  std::vector<std::string> out;
  std::string block;
  size_t at = 0;
  while (at < md.size()) {
    size_t end = md.find('\n', at);
    if (end == std::string::npos) end = md.size();
    const std::string line = md.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("    ")) {
      block += line.substr(4) + "\n";
    } else if (!block.empty()) {
      out.push_back(block);
      block.clear();
    }
  }
  if (!block.empty()) out.push_back(block);
  return out;
}

// The page on writing one's own types: its French types load, and the two
// papers it shows are each recognised as the type written for them.
TEST(Examples, OwnDoctypesPageRecognisesItsFrenchPapers) {
  const std::string md = tavro::test::ReadFile(tavro::test::SourceDir() + "/docs/doctypes.md");
  const auto yaml = YamlBlocks(md);
  ASSERT_EQ(yaml.size(), 1u);
  auto cfg = config::Parse("version: 1\n" + yaml[0]);
  ASSERT_TRUE(cfg) << cfg.error().Message();
  auto catalog = Resolve(*cfg);
  ASSERT_TRUE(catalog) << catalog.error().Message();
  const auto papers = IndentedBlocks(md);
  ASSERT_GE(papers.size(), 2u);
  EXPECT_EQ(catalog->Classify(papers[0]).DocType, "releve-bancaire") << papers[0];
  const Match bill = catalog->Classify(papers[1]);
  EXPECT_EQ(bill.DocType, "facture-electricite") << papers[1];
  EXPECT_EQ(bill.Signals, (std::vector<std::string>{"électricité", "kWh", "donne quittance"}));
  const auto fields = catalog->ExtractFields(bill.DocType, papers[1]);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at("invoice_number"), "88213");
}

TEST(Examples, ExampleVaultLoadsAndExtendsBuiltins) {
  auto cfg = config::Parse(tavro::test::ReadFile(tavro::test::SourceDir() + "/examples/vault.yaml"));
  ASSERT_TRUE(cfg) << cfg.error().Message();
  auto catalog = Resolve(*cfg);
  ASSERT_TRUE(catalog) << catalog.error().Message();
  EXPECT_TRUE(catalog->Has("appliance-warranty"));
  ExpectBuiltinsKept(*cfg, "examples/vault.yaml");
}

}  // namespace
}  // namespace tavro::doctypes
