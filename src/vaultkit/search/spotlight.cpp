/*
 * Turns a Query into a Spotlight metadata expression, runs mdfind on it below one root and returns
 * the paths printed, one per line. Narrow drives this: it finds the binary, gets the expression
 * from MDFindExpr and runs it under a deadline. Query text passes through mdEscape before it is
 * placed between quotes.
 */
#include <unordered_set>

#include "base/process.hpp"
#include "base/strings.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::search {

namespace {

// A run with no deadline of its own is bounded by this.
constexpr std::chrono::seconds kNarrowTimeout{10};

std::string Look(const LookPathFunc& f, std::string_view name) {
  return f ? f(name) : proc::LookPath(name);
}

}  // namespace

std::shared_ptr<MDFind> NewMDFind() { return std::make_shared<MDFind>(); }

bool MDFind::Available() const { return !Bin.empty() || !Look(LookPath, "mdfind").empty(); }

Result<Narrowed> MDFind::Narrow(const Context& ctx, const std::string& root,
                                const Query& q) const {
  std::string bin = Bin.empty() ? Look(LookPath, "mdfind") : Bin;
  if (bin.empty()) return Fail(errMDFindNotFound);
  std::string expr = MDFindExpr(q);
  // With no usable tag or text there is nothing to ask, so mdfind is not started and Answered is
  // not set.
  if (expr.empty()) return Narrowed{};

  // A caller's own deadline is kept, even one longer than kNarrowTimeout.
  Context run = ctx.Deadline() ? ctx : ctx.WithTimeout(kNarrowTimeout);
  proc::Options o;
  o.argv = {bin, "-onlyin", root, expr};
  auto out = proc::Run(run, o);
  if (!out) return Fail(out.error());
  if (!out->Success()) {
    // A run stopped by its context reports the context's error, not the process's exit
    // description.
    if (auto s = run.Err(); !s && (out->timedOut || out->canceled)) return Fail(s.error());
    return Fail(Error(out->Describe()));
  }
  Narrowed n;
  n.Answered = true;
  for (const auto& line : str::Split(out->out, "\n")) {
    auto t = str::TrimSpace(line);
    if (!t.empty()) n.Paths.emplace_back(t);
  }
  return n;
}

// Drops quotes, backslashes, tabs and line breaks instead of escaping them: a"b becomes ab.
std::string mdEscape(std::string_view text) {
  std::string_view t = str::TrimSpace(text);
  std::string out;
  out.reserve(t.size());
  size_t pos = 0;
  while (pos < t.size()) {
    char32_t r = str::DecodeRune(t, pos);
    switch (r) {
      case '\t':
      case '\n':
      case '\r':
      case '"':
      case '\'':
      case '\\':
        continue;
      default:
        str::AppendRune(out, r);
    }
  }
  return out;
}

std::string TagQuery(std::string_view tag) {
  return "kMDItemUserTags == \"" + mdEscape(tag) + "\"c";
}

std::string textTerm(std::string_view text) {
  std::string x = mdEscape(text);
  // Without this, empty text would become the pattern "**".
  if (x.empty()) return {};
  return "(kMDItemTextContent == \"*" + x + "*\"cd || kMDItemDisplayName == \"*" + x + "*\"cd)";
}

std::vector<std::string> tagTerms(const Query& q) {
  std::vector<std::string> wanted = q.Tags;
  if (q.Active) wanted.emplace_back("active");
  std::vector<std::string> terms;
  std::unordered_set<std::string> taken;
  for (const auto& t : wanted) {
    std::string n = str::ToLower(str::TrimSpace(t));
    // Duplicates are judged after trimming and lowercasing: "Tax" and " tax " give one term.
    if (n.empty() || !taken.insert(n).second) continue;
    terms.push_back(TagQuery(n));
  }
  return terms;
}

// Terms must all hold; textTerm's parentheses keep its || from splitting the && chain.
std::string MDFindExpr(const Query& q) {
  std::vector<std::string> terms = tagTerms(q);
  terms.push_back(textTerm(q.Text));
  std::vector<std::string> kept;
  for (auto& t : terms) {
    if (!t.empty()) kept.push_back(std::move(t));
  }
  return str::Join(kept, " && ");
}

}  // namespace tavro::search
