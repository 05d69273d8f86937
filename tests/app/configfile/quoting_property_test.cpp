// Quoting round trips: through unquote, through the model's own reading,
// through yaml-cpp, and through the CLI's own strict reader (libyaml's syntax
// check first), which takes U+2028 and its kin as line breaks.
#include <clocale>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "base/yaml.hpp"
#include "core/configfile/config_document.hpp"
#include "qstring_print.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// Strings built from the code points that quoting has to get right.
QStringList randomValues(int count) {
  static const char32_t kTricky[] = {
      U' ',    U'\t',   U'\n',   U'\r',   0x00,    0x01,    0x1B,    0x1F,    0x7F,
      0x80,    0x85,    0x9F,    0xA0,    0xAD,    0x2028,  0x2029,  0x200B,  0x3000,
      0xFEFF,  0xFFFD,  0xFFFE,  0xFFFF,  U'"',    U'\'',   U'\\',   U'#',    U':',
      U'-',    U'?',    U',',    U'[',    U'{',    U'&',    U'*',    U'!',    U'|',
      U'>',    U'<',    U'%',    U'@',    U'`',    U'~',    U'.',    U'+',    U'=',
      0x0301,  0x0308,  0x20DD,  0xE9,    0x4E2D,  0x1F98A, 0x1F600, 0x10FFFF, 0x1D11E,
      U'0',    U'1',    U'e',    U'x',    U'n',    U'y',    U'o',    U'u',
  };
  // The fixed seed makes a failure repeatable. Generator and distributions start afresh in each
  // call, so a call for 2,000 values yields the first 2,000 of a call for 10,000.
  std::mt19937 rng(20240611);
  // Counted in code points; zero is included, so empty strings turn up too.
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> tricky(0, std::size(kTricky) - 1);
  std::uniform_int_distribution<int> ascii(0x20, 0x7E);
  QStringList values;
  for (int n = 0; n < count; ++n) {
    QString s;
    for (int i = length(rng); i > 0; --i) {
      // One character in four is printable ASCII, the other three come from the table.
      const char32_t c = kind(rng) == 0 ? char32_t(ascii(rng)) : kTricky[tricky(rng)];
      // The explicit length of 1 matters: `c` has no terminator after it, and U+0000 must be
      // appended as a character. Code points above U+FFFF become a proper surrogate pair, so
      // toUtf8() loses nothing.
      s.append(QString::fromUcs4(&c, 1));
    }
    values.append(s);
  }
  return values;
}

// Values whose plain form YAML would read as something else.
const QStringList& trickyValues() {
  static const QStringList values{
      u""_s,      u" "_s,       u"-"_s,        u"- x"_s,      u"-\tx"_s,     u"?"_s,
      u"? x"_s,   u":"_s,       u"x:"_s,       u"a: b"_s,     u"#"_s,        u"a #b"_s,
      u"---"_s,   u"..."_s,     u"--- x"_s,    u"... x"_s,    u"[a]"_s,      u"{a}"_s,
      u"&a"_s,    u"*a"_s,      u"!tag"_s,     u"|"_s,        u">"_s,        u"%x"_s,
      u"@x"_s,    u"`x"_s,      u"\"x\""_s,    u"'x'"_s,      u"~"_s,        u"null"_s,
      u"Yes"_s,   u"0x1A"_s,    u".5"_s,       u"1_000"_s,    u"<<"_s,       u"<<: x"_s,
      u"\\"_s,    u"a\\nb"_s,   u"\u2028"_s,   u"a\u2029b"_s, u"a\u0085b"_s, u"\uFEFFx"_s,
      u"x\uFEFF"_s, u"\u0080"_s, u"\u00a0"_s,  u" \u0301"_s,  u"é"_s,        u"🦊"_s,
  };
  return values;
}

// The string yaml-cpp reads from `k: <written>` and from a list item
// `- <written>` under k, when both agree and both are scalars.
std::optional<std::string> readByYamlCpp(const QString& written) {
  const std::string text = written.toUtf8().toStdString();
  try {
    // Both positions are tried because a form can be harmless in one and have a meaning in the
    // other.
    const YAML::Node scalar = YAML::Load("k: " + text + "\n")["k"];
    const YAML::Node list = YAML::Load("k:\n  - " + text + "\n")["k"];
    // A bare ~ loads as a null node and fails here. as<std::string>() returns the characters of a
    // scalar even when they look like a number or a boolean, so this compares text and does not
    // show that such values were quoted.
    if (!scalar.IsScalar() || !list.IsSequence() || list.size() != 1 || !list[0].IsScalar() ||
        scalar.as<std::string>() != list[0].as<std::string>()) {
      return std::nullopt;
    }
    return scalar.as<std::string>();
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
}

TEST(QuotingProperty, UnquoteUndoesQuoteIfNeeded) {
  for (const QString& s : randomValues(10'000) + trickyValues()) {
    ASSERT_EQ(ConfigDocument::unquote(ConfigDocument::quoteIfNeeded(s)), s)
        << "written as " << ConfigDocument::quoteIfNeeded(s).toStdString();
  }
}

TEST(QuotingProperty, TheModelReadsBackWhatItSet) {
  const ConfigDocument base(u"version: 1\n"_s, u"vault.yaml"_s);
  // `base` has no `name` and is never changed, so each value is written as a new key and read back
  // from the resulting document.
  for (const QString& s : randomValues(2'000) + trickyValues()) {
    ASSERT_EQ(base.settingScalar(u"name", s)->scalar(u"name"), s)
        << "written as " << ConfigDocument::quoteIfNeeded(s).toStdString();
  }
}

TEST(QuotingProperty, YamlCppReadsTheSameString) {
  for (const QString& s : randomValues(10'000) + trickyValues()) {
    const QString written = ConfigDocument::quoteIfNeeded(s);
    // nullopt never equals a string, so a parse error or a disagreement between the two positions
    // fails here too.
    ASSERT_EQ(readByYamlCpp(written), s.toUtf8().toStdString())
        << "written as " << written.toStdString();
  }
}

// The string the CLI's reader takes from `k: <written>` and from the list
// item `- <written>`, when both agree.
std::optional<std::string> readByTheCommandLine(const QString& written) {
  const std::string text = written.toUtf8().toStdString();
  const auto scalar = tavro::yaml::Load("k: " + text + "\n");
  // The second item guards the end of the first: if the written form swallowed or added a line
  // break, there would not be exactly two items.
  const auto list = tavro::yaml::Load("k:\n  - " + text + "\n  - next\n");
  if (!scalar || !list) return std::nullopt;
  const YAML::Node k = (*scalar)["k"];
  const YAML::Node items = (*list)["k"];
  if (!k.IsScalar() || !items.IsSequence() || items.size() != 2 || !items[0].IsScalar() ||
      k.Scalar() != items[0].Scalar()) {
    return std::nullopt;
  }
  return k.Scalar();
}

TEST(QuotingProperty, TheCommandLinesReaderReadsTheSameString) {
  // The separators stand between ordinary letters here, where nothing else in the value would call
  // for quotes.
  const QStringList pasted{u"Ana\u2028Lopez"_s, u"a\u2029b"_s, u"line\u0085next"_s, u"\u2028"_s};
  for (const QString& s : randomValues(10'000) + trickyValues() + pasted) {
    const QString written = ConfigDocument::quoteIfNeeded(s);
    ASSERT_EQ(readByTheCommandLine(written), s.toUtf8().toStdString())
        << "written as " << written.toStdString();
  }
  // Inside double quotes the separators are written as escapes, four hex digits for U+2028 and two
  // for U+0085, so no raw line break reaches the reader.
  EXPECT_EQ(ConfigDocument::quoteIfNeeded(u"Ana\u2028Lopez"), u"\"Ana\\u2028Lopez\""_s);
  EXPECT_EQ(ConfigDocument::quoteIfNeeded(u"a\u0085b"), u"\"a\\x85b\""_s);
}

// The C library's number reading follows LC_NUMERIC; quoting must not.
TEST(QuotingProperty, SameResultsUnderACommaDecimalLocale) {
  // A null name only asks for the current locale. The result is copied because later setlocale
  // calls may overwrite the C library's buffer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                           "ru_RU.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"}) {
    // A locale counts only if it can be set and really uses a comma. Spellings such as UTF-8 and
    // utf8 are both tried since systems name their locales differently.
    if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
      comma = name;
      break;
    }
  }
  if (!comma) {
    // Restored before the skip, which returns from the test at once; the locale belongs to the
    // whole process and would leak into later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    GTEST_SKIP() << "no comma-decimal locale is installed";
  }
  // The search above left the comma locale active, so it is switched back to get the reference
  // results.
  std::setlocale(LC_NUMERIC, "C");
  const QStringList values = randomValues(2'000) + trickyValues() +
                             QStringList{u"1.5"_s, u"-1.5"_s, u"1e5"_s, u"1.0e-3"_s, u"1,5"_s};
  QStringList inC;
  for (const QString& s : values) {
    inC.append(ConfigDocument::quoteIfNeeded(s));
  }
  std::setlocale(LC_NUMERIC, comma);
  for (qsizetype i = 0; i < values.size(); ++i) {
    // EXPECT and not ASSERT: a fatal failure would return before the locale is restored at the
    // end.
    EXPECT_EQ(ConfigDocument::quoteIfNeeded(values[i]), inC[i]);
  }
  // Number parsing that follows the locale would stop at the dot after reading 1, take the value
  // for plain text and leave out the quotes.
  EXPECT_EQ(ConfigDocument::quoteIfNeeded(u"1.5"), u"\"1.5\""_s);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace tavro::app
