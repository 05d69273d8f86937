// Resolving a vault's catalog: compiling built-ins and vault entries, the
// structure filter, vault entries winning by slug, and the lookups.
#include <algorithm>
#include <utility>

#include "base/pool.hpp"
#include "base/strings.hpp"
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

Result<std::shared_ptr<const RE2>> compileRegex(const std::string& expr) {
  auto re = std::make_shared<const RE2>(expr, RegexOptions());
  if (!re->ok()) return Fail(Error(re->error()));
  return re;
}

// Any run of white space: a phrase wrapped over two lines, or spaced with a
// no-break space, is the same phrase. The class is Unicode's White_Space, the
// very runes str::IsSpace splits a keyword into words at.
constexpr char kSpaceRun[] = "[\\t-\\r\\x{85}\\p{Z}]+";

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
  for (const auto& kw : keywords) {
    // A keyword is a literal phrase, matched whole whatever the case.
    auto re = compileRegex(KeywordExpression(kw));
    if (!re) return Fail(Wrapf(re.error(), "keyword {}", str::Quote(kw)));
    dt.keywordRes_.push_back(std::move(*re));
    dt.keywordEnds_.push_back(WordEnds(kw));
  }
  for (const auto& p : patterns) {
    auto re = compileRegex(p);
    if (!re) return Fail(Wrapf(re.error(), "pattern {}", str::Quote(p)));
    dt.Patterns.push_back(std::move(*re));
  }
  for (const auto& [field, expr] : extract) {
    auto re = compileRegex(expr);
    if (!re) return Fail(Wrapf(re.error(), "extract.{} {}", field, str::Quote(expr)));
    if ((*re)->NumberOfCapturingGroups() < 1) {
      return Failf("extract.{} {}: needs a capture group", field, str::Quote(expr));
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
    if (!dt) return Fail(Wrapf(dt.error(), "doctypes.{}", v.Name));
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
