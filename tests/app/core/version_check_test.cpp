/*
 * Checks how the version text reported by the tavro CLI is read and judged, using tables of inputs
 * and expected answers. firstVersionLine takes the line out of raw output, SemanticVersion::parse
 * turns a text into three numbers or nothing, and VersionCheck::evaluate sorts the text by them:
 * 0.1.0 up to but not including 1.0.0 is compatible, and a text that does not parse is unknown.
 */
#include "core/cli/version_check.hpp"

#include <gtest/gtest.h>

namespace tavro::app {
namespace {

using Case = VersionSkew::Case;

// Missing parts count as zero, so "0.1" is 0.1.0 and "2" is 2.0.0. A pre-release or build suffix
// is dropped before comparing, which makes 0.1.0-rc.1 compatible. Each part must fit a qint64:
// 9223372036854775807 parses, one more does not.
TEST(VersionCheck, ParseAndEvaluateTable) {
  const struct {
    QString text;
    std::optional<SemanticVersion> parsed;
    Case skew;
  } cases[] = {
      {"0.2.0", SemanticVersion{0, 2, 0}, Case::compatible},
      {"v0.2.0", SemanticVersion{0, 2, 0}, Case::compatible},
      {"0.1", SemanticVersion{0, 1, 0}, Case::compatible},
      {"0.1.0-rc.1+build.7", SemanticVersion{0, 1, 0}, Case::compatible},
      {"0.1.0-rc.1", SemanticVersion{0, 1, 0}, Case::compatible},
      {" \t0.3.1\n", SemanticVersion{0, 3, 1}, Case::compatible},
      {"0.007", SemanticVersion{0, 7, 0}, Case::compatible},
      {"0.0.9", SemanticVersion{0, 0, 9}, Case::cliTooOld},
      {"0", SemanticVersion{0, 0, 0}, Case::cliTooOld},
      {"1.0.0", SemanticVersion{1, 0, 0}, Case::cliTooNew},
      {"2", SemanticVersion{2, 0, 0}, Case::cliTooNew},
      {"9223372036854775807", SemanticVersion{std::numeric_limits<qint64>::max(), 0, 0},
       Case::cliTooNew},
      {"9223372036854775808", std::nullopt, Case::unknown},
      {"dev", std::nullopt, Case::unknown},
      {"", std::nullopt, Case::unknown},
      {"1.2.3.4", std::nullopt, Case::unknown},
      {"1..2", std::nullopt, Case::unknown},
      {"1.2.", std::nullopt, Case::unknown},
      {"V1.0", std::nullopt, Case::unknown},
      {"vv1.0", std::nullopt, Case::unknown},
      {"tavro 0.2.0", std::nullopt, Case::unknown},
      {"1. 2", std::nullopt, Case::unknown},
      {"+1", std::nullopt, Case::unknown},
      {"\u0661.0", std::nullopt, Case::unknown},  // an Arabic-Indic digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(SemanticVersion::parse(c.text), c.parsed);
    const VersionSkew skew = VersionCheck::evaluate(c.text);
    EXPECT_EQ(skew.kind, c.skew);
    // A warning and a message go together, and unknown is a warning too: only compatible stays
    // silent.
    EXPECT_EQ(skew.isWarning(), c.skew != Case::compatible);
    EXPECT_EQ(skew.message().has_value(), c.skew != Case::compatible);
    if (c.skew != Case::compatible) {
      EXPECT_EQ(skew.installed, c.text);
    }
  }
}

TEST(VersionCheck, Messages) {
  // The second value is what the app needs: the lowest version for a CLI that is too old, the
  // supported major number for one that is too new.
  EXPECT_EQ(VersionCheck::evaluate("0.0.9"), VersionSkew::cliTooOld("0.0.9", "0.1.0"));
  EXPECT_EQ(VersionCheck::evaluate("2"), VersionSkew::cliTooNew("2", 0));
  EXPECT_EQ(VersionCheck::evaluate("0.0.9").message(),
            "The tavro CLI is 0.0.9; this app expects 0.1.0 or newer. Some commands it uses may "
            "not exist yet \u2014 install a newer tavro.");
  EXPECT_EQ(VersionCheck::evaluate("1.0.0").message(),
            "The tavro CLI is 1.0.0, a newer major version than this app (built for 0.x). Its "
            "JSON may have changed; update the app.");
  EXPECT_EQ(VersionCheck::evaluate("dev").message(),
            "The tavro CLI reports its version as \"dev\", which this app cannot compare. "
            "Proceeding, but a mismatch cannot be ruled out.");
  // The reported text is quoted unchanged, placeholders and all.
  EXPECT_EQ(VersionCheck::evaluate("%2 x").message(),
            "The tavro CLI reports its version as \"%2 x\", which this app cannot compare. "
            "Proceeding, but a mismatch cannot be ruled out.");
  EXPECT_EQ(SemanticVersion({0, 1, 0}).description(), "0.1.0");
  // The major number decides first, so 0.9.9 is below 1.0.0 despite its larger minor and patch.
  EXPECT_LT((SemanticVersion{0, 9, 9}), (SemanticVersion{1, 0, 0}));
}

// An empty string and nullopt are different answers: the first means a line was found but trimmed
// to nothing, the second that there was no line at all.
TEST(VersionCheck, FirstVersionLine) {
  const std::pair<QString, std::optional<QString>> cases[] = {
      {"\n\n  0.2.0\t\nx", "0.2.0"},
      {"0.2.0", "0.2.0"},
      {"\r\n0.3.0\r\n", "0.3.0"},
      {"\u2028\u0085\v\f0.4.0\u2029", "0.4.0"},
      {"   \n0.2.0", ""},  // a first line of spaces is the (empty) answer
      {"\n\n\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [output, line] : cases) EXPECT_EQ(firstVersionLine(output), line);
}

}  // namespace
}  // namespace tavro::app
