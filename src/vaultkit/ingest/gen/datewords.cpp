// Writes the rows of the date words (DateWords, DateLanguages) from the
// language files, one per language (languages/<code>.yaml), and the names
// each language's locale data gives its months and weekdays, as papers print
// them: written and standing alone, in full and abbreviated, in every region
// that speaks it ("stycznia" and "styczeń", "Jänner", "setiembre"). Run at
// build time: a file that does not read fails the build, and no run of tavro
// reads a file or loads locale data for its dates.
//
// Usage: tavro_gen_datewords OUTPUT.cpp LANGUAGE.yaml...

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>
#include <yaml-cpp/yaml.h>

namespace {

// A key of a language file: the kind of its words and where they stand.
struct Key {
  const char* name;
  const char* kind;  // the DateWordKind's name
  bool anywhere;     // a label that stands anywhere on its line
};

constexpr Key kKeys[] = {
    {"issue date", "issued", false},        {"service date", "service", false},
    {"month", "service", true},             {"tax year", "taxYear", true},
    {"event date", "event", false},         {"papers", "paper", false},
    {"connectors", "connector", false},     {"period start", "periodStart", false},
    {"period join", "periodJoin", false},   {"date joins", "dateJoin", false},
    {"ordinals", "ordinal", false},         {"after a year", "yearSuffix", false},
    {"closing lead", "closingLead", false},
    {"closing join", "closingJoin", false}, {"not the paper's date", "never", false},
    {"another's date", "another", false},
};

struct Row {
  std::string lang, kind, words;
  bool anywhere = false, compound = false;
  int month = 0;
};

struct Language {
  std::string code, name;
};

[[noreturn]] void fail(const std::string& file, const std::string& what) {
  throw std::runtime_error(file + ": " + what);
}

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// A name from the locale data as the rows hold it: lower-cased, without the
// abbreviation's stop; none when it is a number or a single letter.
std::string lowered(const icu::UnicodeString& name) {
  icu::UnicodeString u = name;
  u.toLower(icu::Locale::getRoot());
  u.trim();
  while (u.endsWith(icu::UnicodeString(u"."))) u.truncate(u.length() - 1);
  if (u.countChar32() < 2) return {};
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (!u_isalpha(c) && !(u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY_MASK) & U_GC_M_MASK) && c != '-') {
      return {};
    }
  }
  return utf8(u);
}

// Every month and weekday name the locale data of `code` gives, in every
// region that speaks it.
void namesOf(const std::string& code, std::vector<Row>& rows) {
  std::vector<icu::Locale> locales = {icu::Locale(code.c_str())};
  int32_t count = 0;
  const icu::Locale* all = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    if (code == all[i].getLanguage()) locales.push_back(all[i]);
  }
  std::set<std::pair<std::string, int>> months;
  std::set<std::string> weekdays;
  for (const icu::Locale& loc : locales) {
    UErrorCode err = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(loc, err);
    if (U_FAILURE(err)) fail(code, std::string("no locale data for its months: ") + u_errorName(err));
    for (auto context : {icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::STANDALONE}) {
      for (auto width : {icu::DateFormatSymbols::WIDE, icu::DateFormatSymbols::ABBREVIATED}) {
        int32_t n = 0;
        const icu::UnicodeString* names = symbols.getMonths(n, context, width);
        for (int32_t m = 0; m < n && m < 12; ++m) {
          if (std::string w = lowered(names[m]); !w.empty()) months.emplace(w, m + 1);
        }
        names = symbols.getWeekdays(n, context, width);
        for (int32_t d = 1; d < n; ++d) {
          if (std::string w = lowered(names[d]); !w.empty()) weekdays.insert(w);
        }
      }
    }
  }
  if (months.empty()) fail(code, "the locale data names no month");
  for (const auto& [w, m] : months) rows.push_back({code, "month", w, false, false, m});
  for (const auto& w : weekdays) rows.push_back({code, "weekday", w});
}

std::vector<std::string> strings(const std::string& file, const std::string& key, const YAML::Node& node) {
  if (!node.IsSequence()) fail(file, "\"" + key + "\" is not a list");
  std::vector<std::string> out;
  for (const YAML::Node& item : node) {
    if (!item.IsScalar() || item.Scalar().empty()) fail(file, "\"" + key + "\" holds an entry that is not a word");
    out.push_back(item.Scalar());
  }
  return out;
}

Language read(const std::filesystem::path& path, std::vector<Row>& rows) {
  const std::string file = path.filename().string();
  const std::string code = path.stem().string();
  if (code.size() != 2 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    fail(file, "a language file is named by the language's two-letter code");
  }
  YAML::Node doc;
  try {
    doc = YAML::LoadFile(path.string());
  } catch (const YAML::Exception& e) {
    fail(file, e.what());
  }
  if (!doc.IsMap()) fail(file, "not a map of keys");
  Language lang{code, ""};
  namesOf(code, rows);
  std::set<std::string> seen;
  for (const auto& entry : doc) {
    const std::string key = entry.first.as<std::string>();
    if (!seen.insert(key).second) fail(file, "\"" + key + "\" is given twice");
    const YAML::Node& value = entry.second;
    if (key == "name") {
      if (!value.IsScalar()) fail(file, "\"name\" is not a text");
      lang.name = value.Scalar();
      continue;
    }
    if (key == "months") {
      if (!value.IsMap()) fail(file, "\"months\" is not a map from a month's number to its forms");
      for (const auto& m : value) {
        const int month = m.first.as<int>(0);
        if (month < 1 || month > 12) fail(file, "\"months\" holds a month that is not 1 to 12");
        for (const std::string& w : strings(file, "months", m.second)) rows.push_back({code, "month", w, false, false, month});
      }
      continue;
    }
    const Key* k = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const Key& x) { return key == x.name; });
    if (k == std::end(kKeys)) fail(file, "unknown key \"" + key + "\"");
    for (std::string w : strings(file, key, value)) {
      // A leading "-" marks a word that also ends a longer one, or, for a
      // word that makes a date another's, also stands inside one.
      const bool joined = w.size() > 1 && w[0] == '-';
      if (joined) w.erase(0, 1);
      const bool never = std::string(k->kind) == "never" || std::string(k->kind) == "another";
      rows.push_back({code, k->kind, w, k->anywhere || (never && joined), joined && !never});
    }
  }
  if (lang.name.empty()) fail(file, "\"name\" is missing");
  return lang;
}

std::string literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tavro_gen_datewords OUTPUT.cpp LANGUAGE.yaml...\n";
    return 2;
  }
  std::vector<std::filesystem::path> files(argv + 2, argv + argc);
  std::sort(files.begin(), files.end());
  std::vector<Row> rows;
  std::vector<Language> languages;
  try {
    for (const auto& f : files) languages.push_back(read(f, rows));
    // A word that names two months in two languages could not tell which.
    std::map<std::string, std::pair<int, std::string>> month;
    for (const Row& r : rows) {
      if (r.kind != "month") continue;
      const auto [it, fresh] = month.emplace(r.words, std::pair{r.month, r.lang});
      if (!fresh && it->second.first != r.month) {
        fail(r.lang + ".yaml", "\"" + r.words + "\" names month " + std::to_string(r.month) + " here and month " +
                                  std::to_string(it->second.first) + " in " + it->second.second + ".yaml");
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "tavro_gen_datewords: " << e.what() << "\n";
    return 1;
  }
  u_cleanup();

  std::ofstream out(argv[1], std::ios::trunc);
  out << "// Made by tavro_gen_datewords from src/vaultkit/ingest/languages/ and ICU's locale data; do not edit.\n"
      << "#include \"vaultkit/ingest/internal.hpp\"\n\nnamespace tavro::ingest {\n\nnamespace {\n\n"
      << "using K = DateWordKind;\n\nconstexpr DateWord kRows[] = {\n";
  for (const Row& r : rows) {
    out << "    {" << literal(r.lang) << ", K::" << r.kind << ", " << literal(r.words) << ", "
        << (r.anywhere ? "Stands::anywhere" : "Stands::apart") << ", " << (r.compound ? "true" : "false") << ", "
        << r.month << "},\n";
  }
  out << "};\n\nconstexpr DateLanguage kLanguages[] = {\n";
  for (const Language& l : languages) out << "    {" << literal(l.code) << ", " << literal(l.name) << "},\n";
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const DateWord> DateWords() { return kRows; }\n"
      << "std::span<const DateLanguage> DateLanguages() { return kLanguages; }\n\n}  // namespace tavro::ingest\n";
  out.close();
  if (!out) {
    std::cerr << "tavro_gen_datewords: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
