// Each language whose dates tavro reads has a table of sample lines
// (languages/<code>.yaml here), each written as such papers print it: every
// one is dated as its row says through a real `ingest --propose-only`, one
// run per language. The README and docs/doctypes.md name exactly those
// languages.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include "support/support.hpp"
#include "vaultkit/ingest/internal.hpp"

namespace tavro {
namespace {

using nlohmann::json;

// 2021-07-09 12:00 UTC: the day each sample file was copied.
constexpr time_t kCopiedOn = 1625832000;

// A file that can't be opened gives an empty string, not an error; languagesNamed then finds no
// sentence in it and returns no names.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The reason a sample's year must carry.
std::string reasonOf(const YAML::Node& row) {
  const std::string reads = row["reads"] ? row["reads"].as<std::string>() : "date";
  if (reads == "nothing") {
    return "year 2021: a guess from the file's modification date (2021-07-09) -- no date was extracted from the "
           "document, so correct this if the document is older than the file";
  }
  const std::string year = row["year"].as<std::string>();
  const std::string quote = row["quote"].as<std::string>();
  if (reads == "period") {
    return "year " + year + ": from the period the document states (\"" + quote + "\"), which ends in " + year;
  }
  return "year " + year + ": from the " + reads + " the document states (\"" + quote + "\")";
}

class SampleLines : public ::testing::TestWithParam<std::string> {};

// Row i becomes file i.txt, all rows go through one ingest, and each proposal is matched back to
// its row by path. The whole reason is compared, so a right year with the wrong quote still fails.
TEST_P(SampleLines, EachIsDatedAsThePaperStatesIt) {
  const std::string code = GetParam();
  const std::string table = test::SourceDir() + "/tests/cli_ingest/languages/" + code + ".yaml";
  ASSERT_TRUE(std::filesystem::exists(table)) << code << " has a language file but no table of sample lines";
  const YAML::Node rows = YAML::LoadFile(table);
  ASSERT_TRUE(rows.IsSequence() && rows.size() > 0) << table;

  test::TempDir dir;
  const std::string vault = dir.Sub("vault");
  test::WriteFile(vault + "/vault.yaml",
                  "version: 1\nvault_root: " + vault + "\nclassify:\n  engine: rules\n");
  std::vector<std::string> files;
  for (size_t i = 0; i < rows.size(); ++i) {
    files.push_back(dir.Sub("papers/" + std::to_string(i) + ".txt"));
    test::WriteFile(files.back(), rows[i]["text"].as<std::string>());
    // Access and modification time, set after the write because writing would move them to now.
    // Rows that read "nothing" expect the 2021-07-09 guess, which comes from this modification
    // time.
    const timespec times[2] = {{kCopiedOn, 0}, {kCopiedOn, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, files.back().c_str(), times, 0), 0);
  }

  test::RunOptions o;
  o.root = dir.Sub("world");
  const test::RunResult run = test::RunTavro(
      {"--vault", vault, "ingest", dir.Sub("papers"), "--propose-only", "--json", "--set-doctype", "statement"}, o);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // With exceptions off, bad JSON comes back as a discarded value, so the next check can print the
  // output.
  const json answer = json::parse(run.out, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << run.out;
  // Keyed by path so the order of the proposals doesn't matter: sorted as text, 10.txt would come
  // before 2.txt.
  std::map<std::string, json> bySource;
  for (const json& p : answer["proposals"]) bySource[p["source"]] = p;

  for (size_t i = 0; i < rows.size(); ++i) {
    const json& p = bySource[files[i]];
    const std::string text = rows[i]["text"].as<std::string>();
    // The row number printed counts from 1, while file names count from 0: row 1 is 0.txt.
    EXPECT_EQ(p["why"]["year"]["detail"], reasonOf(rows[i])) << code << " row " << i + 1 << ": " << text;
  }
}

std::vector<std::string> languageCodes() {
  std::vector<std::string> out;
  for (const auto& l : ingest::DateLanguages()) out.emplace_back(l.Code);
  return out;
}

// The code becomes the end of the test's name, so it must be unique and can't hold a character
// such as a hyphen, which gtest refuses.
INSTANTIATE_TEST_SUITE_P(EachLanguage, SampleLines, ::testing::ValuesIn(languageCodes()),
                         [](const auto& info) { return info.param; });

// The languages a page names in its sentence that begins `opening`, up to
// the sentence's end: "English, German and Czech".
std::set<std::string> languagesNamed(const std::string& page, const std::string& opening) {
  const std::string text = readAll(test::SourceDir() + "/" + page);
  // The search runs before newlines are turned into spaces, so the page must keep the opening
  // words on one line.
  const size_t at = text.find(opening);
  if (at == std::string::npos) return {};
  std::string list = text.substr(at + opening.size());
  list = list.substr(0, list.find('.'));
  // This comes before the " and " search so that an "and" at a line break is found too.
  std::replace(list.begin(), list.end(), '\n', ' ');
  // "English, German and Czech" becomes "English, German,Czech". A comma before "and" leaves an
  // empty piece, which the loop below drops.
  for (size_t pos; (pos = list.find(" and ")) != std::string::npos;) list.replace(pos, 5, ",");
  std::set<std::string> names;
  std::stringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    const size_t first = name.find_first_not_of(' ');
    if (first != std::string::npos) names.insert(name.substr(first, name.find_last_not_of(' ') - first + 1));
  }
  return names;
}

// Checked both ways. A page without the sentence gives an empty set, so the first loop has nothing
// to check and the second reports every language.
TEST(DateLanguagesNamed, TheReadmeAndTheDoctypesPageNameEachLanguageWithAFile) {
  std::set<std::string> withFile;
  for (const auto& l : ingest::DateLanguages()) withFile.emplace(l.Name);
  for (const std::string page : {"README.md", "docs/doctypes.md"}) {
    const std::set<std::string> named = languagesNamed(page, "tavro reads the dates papers state in ");
    for (const std::string& name : named) {
      EXPECT_TRUE(withFile.contains(name)) << page << " names " << name << ", which has no language file";
    }
    for (const std::string& name : withFile) {
      EXPECT_TRUE(named.contains(name)) << page << " does not name " << name << ", whose dates tavro reads";
    }
  }
}

}  // namespace
}  // namespace tavro
