// Resolving a vault's catalog: compiling built-ins and vault entries, the
// structure filter, vault entries winning by slug, and the lookups.
#include <algorithm>
#include <utility>

#include "base/pool.hpp"
#include "base/strings.hpp"
#include "base/yaml.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/doctypes/internal.hpp"

namespace tavro::doctypes {

namespace detail {

RE2::Options RegexOptions() {
  RE2::Options o;  // UTF-8, leftmost-first and Perl classes are the defaults
  o.set_log_errors(false);
  return o;
}

namespace {

// Why RE2 refused an expression, as a code a program reads.
std::string_view ReasonCode(RE2::ErrorCode code) {
  switch (code) {
    case RE2::ErrorBadEscape: return "bad_escape";
    case RE2::ErrorBadCharClass: return "bad_char_class";
    case RE2::ErrorBadCharRange: return "bad_char_range";
    case RE2::ErrorMissingBracket: return "missing_bracket";
    case RE2::ErrorMissingParen: return "missing_paren";
    case RE2::ErrorUnexpectedParen: return "unexpected_paren";
    case RE2::ErrorTrailingBackslash: return "trailing_backslash";
    case RE2::ErrorRepeatArgument: return "repeat_argument";
    case RE2::ErrorRepeatSize: return "repeat_size";
    case RE2::ErrorRepeatOp: return "repeat_op";
    case RE2::ErrorBadPerlOp: return "bad_perl_op";
    case RE2::ErrorBadUTF8: return "bad_utf8";
    case RE2::ErrorBadNamedCapture: return "bad_named_capture";
    case RE2::ErrorPatternTooLarge: return "too_large";
    default: return "internal";
  }
}

Result<std::shared_ptr<const RE2>> compileRegex(const std::string& expr) {
  auto re = std::make_shared<const RE2>(expr, RegexOptions());
  if (!re->ok()) {
    Problem p;
    p.Code = "bad_expression";
    p.Reason = std::string(ReasonCode(re->error_code()));
    return Fail(WithProblem(re->error(), std::move(p)));
  }
  return re;
}

// Any run of white space: a phrase wrapped over two lines, or spaced with a
// no-break space, is the same phrase. The class is Unicode's White_Space, the
// very runes str::IsSpace splits a keyword into words at.
constexpr char kSpaceRun[] = "[\\t-\\r\\x{85}\\p{Z}]+";

// `err`, wrapped as "<context>: <err>", its problem now about the key `key`
// (beneath the doctype's entry) and the expression written there.
Error badExpression(const Error& err, std::string context, std::string key, const std::string& written) {
  Problem p;
  if (const auto* found = err.As<Problem>()) p = *found;
  p.Code = "bad_expression";
  p.Key = std::move(key);
  p.Value = written;
  return WithProblem(context + ": " + err.Message(), std::move(p), &err);
}

}  // namespace

bool WordRune(char32_t r) { return str::IsLetter(r) || str::IsDigit(r) || str::IsMark(r); }

std::string KeywordExpression(std::string_view keyword) {
  const std::string lower = str::ToLower(keyword);
  const std::vector<std::string> words = str::Fields(lower);
  // A keyword of nothing but blanks keeps its old reading: a word boundary.
  if (words.empty()) return "(?i)\\b" + RE2::QuoteMeta(lower) + "\\b";
  std::vector<std::string> quoted;
  for (const auto& w : words) quoted.push_back(RE2::QuoteMeta(w));
  return "(?i)" + str::Join(quoted, kSpaceRun);
}

KeywordEnds WordEnds(std::string_view keyword) {
  const std::u32string runes = str::Runes(str::TrimSpace(keyword));
  if (runes.empty()) return {};
  return {WordRune(runes.front()), WordRune(runes.back())};
}

Result<DocType> Compile(std::string name, std::string category,
                        const std::vector<std::string>& keywords,
                        const std::vector<std::string>& patterns,
                        const std::vector<std::pair<std::string, std::string>>& extract) {
  DocType dt;
  dt.Name = std::move(name);
  dt.Category = std::move(category);
  dt.Keywords = keywords;
  for (size_t i = 0; i < keywords.size(); ++i) {
    const std::string& kw = keywords[i];
    // A keyword is a literal phrase, matched whole whatever the case.
    auto re = compileRegex(KeywordExpression(kw));
    if (!re) {
      return Fail(badExpression(re.error(), "keyword " + str::Quote(kw), fmt::format("match.keywords[{}]", i), kw));
    }
    dt.keywordRes_.push_back(std::move(*re));
    dt.keywordEnds_.push_back(WordEnds(kw));
  }
  for (size_t i = 0; i < patterns.size(); ++i) {
    const std::string& p = patterns[i];
    auto re = compileRegex(p);
    if (!re) {
      return Fail(badExpression(re.error(), "pattern " + str::Quote(p), fmt::format("match.patterns[{}]", i), p));
    }
    dt.Patterns.push_back(std::move(*re));
  }
  for (const auto& [field, expr] : extract) {
    const std::string key = yaml::KeyPath("extract", field);
    const std::string context = fmt::format("extract.{} {}", field, str::Quote(expr));
    auto re = compileRegex(expr);
    if (!re) return Fail(badExpression(re.error(), context, key, expr));
    if ((*re)->NumberOfCapturingGroups() < 1) {
      Problem p;
      p.Reason = "no_capture_group";
      return Fail(badExpression(WithProblem("needs a capture group", std::move(p)), context, key, expr));
    }
    dt.Extract[field] = std::move(*re);
  }
  return dt;
}

}  // namespace detail

Result<Catalog> Resolve(const config::Config& cfg) {
  // Every command resolves the catalog, and compiling its expressions is most
  // of that: the entries are compiled on the workers, then taken in order.
  const auto& builtins = detail::BuiltinDocTypes();
  std::vector<std::optional<Result<DocType>>> compiled(builtins.size() + cfg.DocTypes.size());
  pool::ForEach(compiled.size(), pool::DefaultWorkers(), [&](size_t, size_t i) {
    if (i < builtins.size()) {
      const auto& b = builtins[i];
      compiled[i] = detail::Compile(b.Name, b.Category, b.Match.Keywords, b.Match.Patterns, b.Extract);
    } else {
      const auto& v = cfg.DocTypes[i - builtins.size()];
      compiled[i] = detail::Compile(str::Slug(v.Name), v.Category, v.Match.Keywords, v.Match.Patterns,
                                    v.Extract);
    }
  });

  std::vector<DocType> types;
  std::map<std::string, size_t, std::less<>> index;  // name -> position in types

  for (size_t i = 0; i < builtins.size(); ++i) {
    const auto& b = builtins[i];
    auto& dt = *compiled[i];
    if (!dt) return Fail(Wrapf(dt.error(), "builtin doctype {}", b.Name));
    if (!cfg.Structure.contains(b.Category) || index.contains(dt->Name)) continue;
    index.emplace(dt->Name, types.size());
    types.push_back(std::move(*dt));
  }

  // The vault's own entries win over built-ins, and a later entry over an
  // earlier one of the same slug. Their categories were checked by Validate.
  for (size_t i = 0; i < cfg.DocTypes.size(); ++i) {
    const auto& v = cfg.DocTypes[i];
    auto& dt = *compiled[builtins.size() + i];
    if (!dt) {
      // The problem names its key beneath the vault's own entry, and where
      // that stands in the file.
      Problem p;
      if (const auto* found = dt.error().As<Problem>()) p = *found;
      p.Key = fmt::format("doctypes[{}]", i) + (p.Key.empty() ? "" : "." + p.Key);
      p.Line = cfg.LineOf(p.Key);
      p.File = cfg.Path;
      return Fail(WithProblem(fmt::format("doctypes.{}: {}", v.Name, dt.error().Message()), std::move(p),
                                    &dt.error()));
    }
    dt->Own = true;
    if (auto it = index.find(dt->Name); it != index.end()) {
      types[it->second] = std::move(*dt);
    } else {
      index.emplace(dt->Name, types.size());
      types.push_back(std::move(*dt));
    }
  }

  std::sort(types.begin(), types.end(),
            [](const DocType& a, const DocType& b) { return a.Name < b.Name; });

  Catalog c;
  c.types_ = std::move(types);
  for (size_t i = 0; i < c.types_.size(); ++i) c.byName_.emplace(c.types_[i].Name, i);
  c.prefilter_ = detail::BuildPrefilter(c.types_);
  return c;
}

const DocType* Catalog::Get(std::string_view name) const {
  auto it = byName_.find(str::Slug(name));
  return it == byName_.end() ? nullptr : &types_[it->second];
}

bool Catalog::Has(std::string_view name) const { return Get(name) != nullptr; }

std::vector<std::string> Catalog::Names() const {
  std::vector<std::string> names;
  names.reserve(types_.size());
  for (const auto& t : types_) names.push_back(t.Name);
  return names;
}

std::string Catalog::Spec() const {
  std::string out;
  for (const auto& t : types_) {
    if (!out.empty()) out += ',';
    out += t.Name;
    out += ':';
    out += t.Category;
  }
  return out;
}

std::optional<std::string> Catalog::CategoryOf(std::string_view name) const {
  const DocType* t = Get(name);
  if (!t) return std::nullopt;
  return t->Category;
}

}  // namespace tavro::doctypes
