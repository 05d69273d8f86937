// The document-type catalog a vault resolves to, and the rule classifier that
// scores a text against it and pulls named fields out of it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "base/error.hpp"
#include "vaultkit/config/config.hpp"

namespace tavro::doctypes {

// The doctype of a text the rules cannot place.
inline constexpr std::string_view kUnclassified = "unclassified";

// Field name -> extracted value.
using Fields = std::map<std::string, std::string>;

class Catalog;
class DocType;
struct Prefilter;
struct Score;

namespace detail {
// Catalog::Score without the one-pass prefilter, every expression run on its
// own: the reference the prefilter must agree with (tests, benchmarks).
std::vector<Score> ScoreEachExpression(const Catalog& c, std::string_view text);
// One entry compiled; Resolve is the way to build a catalog.
Result<DocType> Compile(std::string name, std::string category,
                        const std::vector<std::string>& keywords,
                        const std::vector<std::string>& patterns,
                        const std::vector<std::pair<std::string, std::string>>& extract);
}  // namespace detail

// Which ends of a keyword must not go on into a longer word.
struct KeywordEnds {
  bool Start = false;
  bool End = false;
};

// One compiled catalog entry. The expressions are shared, never changed, and
// safe to match from any thread.
class DocType {
 public:
  std::string Name;
  std::string Category;
  // As written (not lower-cased): rule signals report them in this form.
  std::vector<std::string> Keywords;
  // In the given order; pattern() is the source text signals quote.
  std::vector<std::shared_ptr<const RE2>> Patterns;
  // Field name -> expression with at least one capture group.
  std::map<std::string, std::shared_ptr<const RE2>> Extract;
  // Declared by the vault itself (a type of its own, or one that replaces a
  // built-in), not built in.
  bool Own = false;

  // The first capture group of each field's leftmost match, trimmed; fields
  // that yield nothing are left out. No map when nothing was found.
  std::optional<Fields> ExtractFields(std::string_view text) const;

 private:
  friend class Catalog;
  friend struct Prefilter;
  friend Result<DocType> detail::Compile(std::string, std::string, const std::vector<std::string>&,
                                         const std::vector<std::string>&,
                                         const std::vector<std::pair<std::string, std::string>>&);
  // One case-insensitive expression of each keyword's phrase, same order,
  // and which of its ends must stand apart from a longer word.
  std::vector<std::shared_ptr<const RE2>> keywordRes_;
  std::vector<KeywordEnds> keywordEnds_;
};

// One doctype's evidence in a text.
struct Score {
  const doctypes::DocType* DocType = nullptr;  // the catalog's own entry
  int Hits = 0;                                // keywords found, each once
  int Patterns = 0;                            // patterns matched, each once
  // Keywords found (as written, keyword order), then "pattern:" + source.
  std::vector<std::string> Signals;

  // A pattern weighs as much as three keywords.
  int Strength() const { return Hits + 3 * Patterns; }
};

// One doctype that competed for a text.
struct Candidate {
  std::string Name;
  bool Own = false;  // the vault's own type
  int Hits = 0;
  int Patterns = 0;
  std::vector<std::string> Signals;
};

// The rule classifier's answer.
struct Match {
  std::string DocType;  // the winner's name, or "unclassified"
  std::string Category;
  double Confidence = 0;  // 0 to 0.95; 0 when unclassified
  std::vector<std::string> Signals;
  // The doctypes that competed, strongest first, at most three: the
  // vault's own types alone when one of them has enough evidence.
  std::vector<Candidate> Candidates;
};

// The doctypes a vault knows. Built only by Resolve and read-only afterwards;
// copies share the compiled expressions.
class Catalog {
 public:
  // The entry for the slug of `name`, or nullptr.
  const DocType* Get(std::string_view name) const;
  // Whether the slug of `name` is in the catalog.
  bool Has(std::string_view name) const;
  // Every entry, sorted by name. The catalog's own list.
  const std::vector<DocType>& All() const { return types_; }
  std::vector<std::string> Names() const;
  // "name:category" pairs in catalog order joined by ","; "" when empty. The
  // list of allowed answers handed to the model backends.
  std::string Spec() const;
  // The category of the slug of `name`, or nothing when unknown.
  std::optional<std::string> CategoryOf(std::string_view name) const;

  // The doctypes with any evidence in `text`, strongest first (equal strength
  // by name).
  std::vector<doctypes::Score> Score(std::string_view text) const;
  // The best doctype when its evidence is strong enough, else
  // "unclassified". A text with enough evidence of one of the vault's own
  // types is weighed among those alone: the household's type is not vetoed
  // by a built-in one that a word of the text also names.
  doctypes::Match Classify(std::string_view text) const;
  // The fields of the doctype named `name` (made a slug); no map when the
  // doctype is unknown or finds nothing.
  std::optional<Fields> ExtractFields(std::string_view name, std::string_view text) const;

 private:
  friend Result<Catalog> Resolve(const config::Config& cfg);
  friend std::vector<doctypes::Score> detail::ScoreEachExpression(const Catalog& c,
                                                                  std::string_view text);

  std::vector<doctypes::Score> score(std::string_view text, bool usePrefilter) const;

  std::vector<DocType> types_;                         // sorted by Name
  std::map<std::string, size_t, std::less<>> byName_;  // Name -> index in types_
  // All keyword and pattern expressions in two sets, so one pass over a text
  // finds which of them match; absent when the sets could not be built.
  std::shared_ptr<const Prefilter> prefilter_;
};

// The vault's catalog: the built-ins whose category the structure defines,
// with the vault's own doctypes: entries added or replacing built-ins of the
// same slug. Fails with "builtin doctype %s: ..." or "doctypes.%s: ..." when an
// expression does not compile.
Result<Catalog> Resolve(const config::Config& cfg);

}  // namespace tavro::doctypes
