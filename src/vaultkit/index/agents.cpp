/*
 * Fills the agent guide's template from the vault's configuration and a Summary. Agents strips the
 * template's header, replaces the tokens it knows, then fails if anything shaped like a token
 * remains, so an unfilled placeholder cannot reach the written file. The list makers end their
 * text in a newline, which Agents trims so that the template alone decides the spacing.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/strings.hpp"
#include "vaultkit/index/index.hpp"
#include "vaultkit/index/internal.hpp"

namespace tavro::index {

namespace {

// Anything shaped like a placeholder that survived substitution: a token
// the template uses but this build does not fill.
const RE2& leftoverPattern() {
  // Compiled on the first call and reused after it. Only upper-case names match, so '{tavro_x}'
  // passes as ordinary text.
  static const RE2 re = [] {
    RE2::Options o;
    o.set_log_errors(false);
    // One group, so FindAndConsume hands back each whole token.
    return RE2(R"((\{TAVRO_[A-Z0-9_]+\}))", o);
  }();
  return re;
}

std::string trimLeadingLF(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  return std::string(s);
}

}  // namespace

// Removes a leading front matter block and then a leading HTML comment, in that order. Line
// endings are normalised first, because the searches look for a bare LF. A block or comment that
// is never closed stays in the text, and the result ends in a newline even when nothing else is
// left.
std::string stripTemplateHeader(std::string_view text) {
  std::string t = str::ReplaceAll(text, "\r\n", "\n");

  if (str::HasPrefix(t, "---\n")) {
    size_t end = t.find("\n---\n", 4);
    if (end != std::string::npos) t.erase(0, end + 5);
  }

  // Blanks are skipped only to look for the comment; without one, t keeps its indentation.
  size_t lead = t.find_first_not_of("\n \t");
  std::string_view rest = lead == std::string::npos ? std::string_view() : std::string_view(t).substr(lead);
  if (str::HasPrefix(rest, "<!--")) {
    size_t close = rest.find("-->");
    // rest is a view into t, so the remainder is copied to a new string before t is replaced.
    if (close != std::string_view::npos) t = std::string(rest.substr(close + 3));
  }

  t = trimLeadingLF(t);
  if (t.empty() || t.back() != '\n') t += '\n';
  return t;
}

std::string Generator::ownerList() const {
  if (cfg_->People.empty()) return "_(none yet)_\n";
  std::vector<std::string> lines;
  lines.reserve(cfg_->People.size());
  for (const auto& p : cfg_->People) {
    // A name with no Latin form makes no tag (vault.yaml may give one).
    const std::string tag = p.Tag.empty() ? "no tag" : fmt::format("tag `{}`", p.Tag);
    lines.push_back(fmt::format("- **{}** — {}, folder `{}`", p.Name, tag, conv_.Word(p.Name)));
  }
  // The whole line is the key, so equal names still sort by tag and folder.
  std::sort(lines.begin(), lines.end());
  return str::Join(lines, "\n") + "\n";
}

std::string Generator::doctypeList() const {
  const auto& all = catalog_.All();
  if (all.empty()) return "_(none yet)_\n";
  std::string out;
  for (const auto& d : all) {
    out += fmt::format("- `{}` — `{}`\n", d.Name, catalog_.CategoryOf(d.Name).value_or(""));
  }
  return out;
}

Result<std::string> Generator::Agents(const Summary& summary) const {
  std::string text = stripTemplateHeader(Template);

  // This table decides which tokens are known: a placeholder added to the template needs an entry
  // here, or the check below rejects it.
  const std::pair<std::string_view, std::string> values[] = {
      {"{TAVRO_VAULT_NAME}", VaultName()},
      {"{TAVRO_FILENAME_PATTERN}", cfg_->Filename.Pattern},
      {"{TAVRO_WORD_SEPARATOR}", cfg_->Filename.WordSeparator},
      {"{TAVRO_FIELD_SEPARATOR}", cfg_->Filename.FieldSep},
      {"{TAVRO_FISCAL_YEAR_NOTE}", fiscalNote()},
      {"{TAVRO_CATEGORY_TABLE}", trimTrailingLF(categoryTable(summary))},
      {"{TAVRO_OWNER_LIST}", trimTrailingLF(ownerList())},
      {"{TAVRO_TAG_VOCABULARY}", trimTrailingLF(tagVocabulary())},
      {"{TAVRO_DOCTYPE_LIST}", trimTrailingLF(doctypeList())},
      {"{TAVRO_MDFIND_QUERIES}", trimTrailingLF(mdfindQueries())},
  };
  for (const auto& [token, value] : values) text = str::ReplaceAll(text, token, value);

  std::vector<std::string> left;
  re2::StringPiece input(text);
  std::string match;
  while (RE2::FindAndConsume(&input, leftoverPattern(), &match)) left.push_back(match);
  if (!left.empty()) {
    std::sort(left.begin(), left.end());
    // unique drops only equal neighbours, hence the sort before it; a token used three times is
    // named once.
    left.erase(std::unique(left.begin(), left.end()), left.end());
    return Failf(
        "AGENTS.md template uses placeholder(s) this build does not know: {} (add them to "
        "src/vaultkit/index/agents.cpp and document them in src/vaultkit/index/agents_template.cpp)",
        str::Join(left, ", "));
  }
  // A token at the very top may have been replaced by empty text, leaving a newline in front
  // again.
  return trimLeadingLF(text);
}

}  // namespace tavro::index
