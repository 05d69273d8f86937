/*
 * Counts a vault's documents into a Summary and writes the index and the agent guide from it at
 * the vault root. Generate scans with a callback that adds each document under a lock, builds a
 * Generator from the searcher's own grammar and catalog, and calls Write. New builds a Generator
 * from the configuration alone, for use with a Summary obtained elsewhere, such as from
 * Summary::Of. The section makers read the Summary and the Generator's members and change neither.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/index/index.hpp"
#include "vaultkit/index/internal.hpp"

namespace tavro::index {

namespace {

// Documents without a category or a doctype are counted under these two keys, so the rows of each
// table still add up to the document total.
constexpr std::string_view kOutsideCategory = "(outside any configured category)";
constexpr std::string_view kUnrecognised = "(unrecognised)";
constexpr std::string_view kNoneYet = "_(none yet)_";
// The fiscal sentence always describes this year, never the current one, so
// the text does not change with the date.
constexpr int kExampleYear = 2026;

std::string categoryKey(const search::Document& d) {
  return d.Category.empty() ? std::string(kOutsideCategory) : d.Category;
}

std::string doctypeKey(const search::Document& d) {
  std::string t = d.DocType();
  return t.empty() ? std::string(kUnrecognised) : t;
}

// An empty list gives the placeholder without backticks or a newline, because the result sits
// inside a line of tagVocabulary.
std::string joinCode(const std::vector<std::string>& items) {
  if (items.empty()) return std::string(kNoneYet);
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  for (const auto& i : items) quoted.push_back("`" + i + "`");
  return str::Join(quoted, ", ");
}

std::string_view monthName(int month) {
  static constexpr std::string_view kMonths[] = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  // January is also what fycal::New falls back to for a month out of range, so the name and the
  // calendar agree.
  if (month < 1 || month > 12) return kMonths[0];
  return kMonths[month - 1];
}

// The single quotes make the shell hand the expression to mdfind as one argument, with nothing in
// it expanded.
std::string queryLine(std::string_view expr) {
  return fmt::format("mdfind -onlyin . '{}'\n", expr);
}

}  // namespace

// Takes no lock of its own; Generate holds one around each call. A document counts once by
// category and once by doctype but once for each of its tags, so the tag counts can add up to more
// than Documents.
void Summary::Add(const search::Document& d) {
  ++Documents;
  if (d.HasSidecar) ++WithSidecar;
  if (d.Parsed) ++Parsed;
  if (d.Evicted) ++Evicted;
  ++ByCategory[categoryKey(d)];
  ++ByDoctype[doctypeKey(d)];
  for (const auto& t : d.Tags) ++Tags[t];
  // One document whose tags could not be read is enough to set this, and later documents do not
  // clear it.
  TagsUnsupported = TagsUnsupported || d.TagsUnsupported;
}

Summary Summary::Of(const search::Tree& tree) {
  Summary s;
  for (const auto& d : tree.Documents) s.Add(d);
  // An orphan sidecar is not a document, so Add never counts it. The number has to come from the
  // tree once the scan is over, as in Generate.
  s.OrphanSidecars = tree.OrphanSidecars.size();
  return s;
}

// Drops all trailing newlines, not just one, so a caller can append exactly the spacing it wants.
std::string trimTrailingLF(std::string_view s) {
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return std::string(s);
}

// Keeps the address of cfg, not a copy, so the configuration must outlive the generator and any
// copy of it. The other parts are moved in and owned.
Generator::Generator(const config::Config& cfg, conventions::Conventions conv,
                     doctypes::Catalog catalog, tags::Vocabulary vocab, fycal::Calendar cal)
    : Template(AgentsTemplate()),
      cfg_(&cfg),
      conv_(std::move(conv)),
      catalog_(std::move(catalog)),
      vocab_(std::move(vocab)),
      cal_(std::move(cal)) {}

// Builds its own grammar and catalog, where Generate takes the searcher's. The first of the two
// that fails ends the call with its error; the vocabulary and the calendar have no error to
// report.
Result<Generator> New(const config::Config& cfg) {
  auto conv = conventions::New(cfg);
  if (!conv) return Fail(conv.error());
  auto catalog = doctypes::Resolve(cfg);
  if (!catalog) return Fail(catalog.error());
  return Generator(cfg, std::move(*conv), std::move(*catalog), tags::NewVocabulary(cfg),
                   fycal::New(cfg.FiscalYear.StartMonth, cfg.FiscalYear.LabelFormat));
}

Result<std::vector<std::string>> Generate(const Context& ctx, const config::Config& cfg) {
  auto searcher = search::New(cfg);
  if (!searcher) return Fail(searcher.error());
  // Counted as the scan meets the documents, none of them kept.
  Summary summary;
  // Lets the scan call back from several threads at once, since Add changes plain counters and
  // maps.
  std::mutex mu;
  auto tree = searcher->Scan(ctx, [&](const search::Document& d) {
    std::lock_guard lock(mu);
    summary.Add(d);
  });
  // A failed scan drops the partial counts before anything is written, so both files stay as they
  // were.
  if (!tree) return Fail(tree.error());
  summary.OrphanSidecars = tree->OrphanSidecars.size();
  // The searcher's grammar and catalog are the vault's: shared, not built again.
  const Generator gen(cfg, searcher->Conventions(), searcher->Catalog(), tags::NewVocabulary(cfg),
                      fycal::New(cfg.FiscalYear.StartMonth, cfg.FiscalYear.LabelFormat));
  return gen.Write(summary);
}

std::string Generator::VaultName() const { return cfg_->DisplayName(); }

Result<std::vector<std::string>> Generator::Write(const Summary& summary) const {
  // Both texts exist before either file is touched, so a template error
  // leaves the vault as it was.
  std::string indexText = Index(summary);
  auto agentsText = Agents(summary);
  if (!agentsText) return Fail(agentsText.error());

  const std::string indexPath = path::Join(cfg_->VaultRoot, kIndexFile);
  const std::string agentsPath = path::Join(cfg_->VaultRoot, kAgentsFile);
  // A rename over the target replaces a planted link instead of writing
  // through it.
  if (auto s = fs::WriteFileAtomic(indexPath, indexText, 0644); !s) return Fail(s.error());
  if (auto s = fs::WriteFileAtomic(agentsPath, *agentsText, 0644); !s) {
    // The index is already on disk here, so its path travels in the error's detail and a caller
    // can tell that one of the two files was replaced. If the first write fails there is nothing
    // to list, and its error goes up as it is.
    auto written = std::make_shared<Written>();
    written->Paths = {indexPath};
    return Fail(Error::WithDetail(s.error().Message(), written, &s.error()));
  }
  return std::vector<std::string>{indexPath, agentsPath};
}

std::string Generator::Index(const Summary& s) const {
  std::string out;
  out += fmt::format("# INDEX — {}\n\n", VaultName());
  out += kMarker;
  out += "\n\n";
  out +=
      "A snapshot of what this vault holds and how to query it. It is regenerated by\n"
      "`tavro index`; for anything current — lint status, a live search — call\n"
      "`tavro find --json` or `tavro lint --json` instead of trusting this file.\n\n";

  // Only configured categories are counted: the outside bucket is no
  // category, and counting it could print more than the configured number.
  int withDocs = 0;
  // With two configured categories, one holding 5 documents and the other none, and 3 documents
  // outside both, the line below reads "1 of 2".
  for (const auto& [name, category] : cfg_->Structure) {
    auto it = s.ByCategory.find(name);
    if (it != s.ByCategory.end() && it->second > 0) ++withDocs;
  }
  out += fmt::format("- Documents: {}\n", s.Documents);
  out += fmt::format("- Categories with documents: {} of {} configured\n", withDocs,
                     cfg_->Structure.size());
  out += fmt::format("- Documents with a sidecar: {}\n", s.WithSidecar);
  out += fmt::format("- Documents whose filename matches the grammar: {}\n", s.Parsed);
  // Evicted files and orphan sidecars get a line only when there are some; the counts above are
  // printed even at 0.
  if (s.Evicted > 0) {
    out += fmt::format("- Documents evicted to iCloud (bytes not on this machine): {}\n", s.Evicted);
  }
  if (s.OrphanSidecars > 0) {
    out += fmt::format("- Sidecars with no document: {} (see `tavro lint`)\n", s.OrphanSidecars);
  }

  // The two tables already end in a newline, while the later sections are trimmed or bare and get
  // one here. Each heading brings its own leading newline, which makes exactly one blank line
  // before it.
  out += "\n## Documents by category\n\n" + categoryTable(s);
  out += "\n## Documents by doctype\n\n" + doctypeTable(s);
  out += "\n## Fiscal year\n\n" + fiscalNote() + "\n";
  out += "\n## Tag vocabulary\n\n" + trimTrailingLF(tagVocabulary()) + "\n";
  out += "\n## Tags in use\n\n" + trimTrailingLF(tagsInUse(s)) + "\n";
  out += "\n## Smart-folder queries\n\n";
  out +=
      "Run these from the vault root; `mdfind` needs Spotlight indexing enabled for\n"
      "this folder. `tavro find` applies the same filters and does not need Spotlight.\n\n";
  out += trimTrailingLF(mdfindQueries()) + "\n";
  return out;
}

// Lists the configured categories first, those with no documents included as 0, so the table shows
// the whole layout of a new vault as well.
std::string Generator::categoryTable(const Summary& s) const {
  const auto& counts = s.ByCategory;
  std::string out = "| Category | Folder | Layout | Documents |\n|---|---|---|---|\n";
  for (const auto& [name, category] : cfg_->Structure) {
    auto it = counts.find(name);
    out += fmt::format("| `{}` | `{}/` | `{}` | {} |\n", name, category.Path, category.Layout,
                       it == counts.end() ? 0 : it->second);
  }
  // The second pass adds counted keys that are not configured, such as the bucket for documents
  // outside any category. Skipping the configured ones keeps them from appearing twice; the rest
  // have no folder or layout to show.
  for (const auto& [key, n] : counts) {
    if (cfg_->Structure.count(key)) continue;
    out += fmt::format("| {} | — | — | {} |\n", key, n);
  }
  return out;
}

std::string Generator::doctypeTable(const Summary& s) const {
  // With no documents there would be a header and no rows, so the placeholder takes the table's
  // place. Unlike the category table, this one lists only the doctypes that were counted.
  if (s.Documents == 0) return std::string(kNoneYet) + "\n";
  std::string out = "| Doctype | Category | Documents |\n|---|---|---|\n";
  for (const auto& [key, n] : s.ByDoctype) {
    // Backticks mark a name the catalog knows; a key it does not know, such as the bucket for
    // unrecognised documents, stays plain text.
    std::string name = catalog_.Has(key) ? "`" + key + "`" : key;
    auto category = catalog_.CategoryOf(key);
    std::string cat = category ? "`" + *category + "`" : std::string("—");
    out += fmt::format("| {} | {} | {} |\n", name, cat, n);
  }
  return out;
}

std::string Generator::fiscalNote() const {
  const fycal::Year year = cal_.YearOf(kExampleYear);
  const std::string_view month = monthName(cal_.StartMonth);
  const std::string label = year.Label();
  if (cal_.StartMonth == 1) {
    // The tag is the calendar's own: a custom label format tags differently
    // from "fy<year>".
    return fmt::format(
        "The fiscal year is the calendar year (it starts in {}) and is labelled `{}`, which is "
        "also the `{{FY}}` folder name and the `{}` tag.",
        month, label, year.Tag());
  }
  // The doubled braces print a literal {FY}. With StartMonth 7 and the default format, the label
  // is "FY 26-27", the tag "fy26-27", and the sentence speaks of documents dated July 2026 or
  // later.
  return fmt::format(
      "The fiscal year starts in {} and is labelled `{}`, so a document dated {} {} or later "
      "belongs to `{}` — that label is also the `{{FY}}` folder name, and `{}` is its tag.",
      month, label, month, kExampleYear, label, year.Tag());
}

std::string Generator::tagVocabulary() const {
  // Fixes both the order and the choice of kinds: a kind that is not listed here does not appear
  // in the vocabulary. A listed kind without tags still gets its line, with the placeholder.
  static constexpr tags::Kind kOrder[] = {tags::Kind::Person, tags::Kind::Company,
                                          tags::Kind::Area, tags::Kind::FiscalYear,
                                          tags::Kind::Lifecycle};
  std::string out;
  for (tags::Kind k : kOrder) {
    out += fmt::format("- **{}** — {}\n", tags::KindName(k), joinCode(vocab_.OfKind(k)));
  }
  return out;
}

// Counts the documents into a temporary Summary and hands it to the other overload, so both give
// the same table for the same documents.
std::string Generator::tagsInUse(const std::vector<search::Document>& docs) const {
  Summary s;
  for (const auto& d : docs) s.Add(d);
  return tagsInUse(s);
}

std::string Generator::tagsInUse(const Summary& s) const {
  // Tags that were found win over the unsupported flag: if only some documents could not be read,
  // the table still shows what the others carry.
  if (!s.Tags.empty()) {
    std::string out = "| Tag | Kind | Documents |\n|---|---|---|\n";
    for (const auto& [tag, n] : s.Tags) {
      out += fmt::format("| `{}` | {} | {} |\n", tag, tags::KindName(vocab_.Kind(tag)), n);
    }
    return out;
  }
  // Must come before the last message, which would claim that no tags are set when in truth none
  // could be read.
  if (s.TagsUnsupported) {
    return "_Finder tags cannot be read on this filesystem — it does not support extended\n"
           "attributes, so this section says nothing about whether documents are tagged.\n"
           "`tavro doctor` reports the same._\n";
  }
  return "_No Finder tags are set on any document in this vault yet._\n";
}

// Builds one fenced block in which all but the queries are shell comments or blank lines.
// Lifecycle and area tags are written out as ready queries, one for each tag.
std::string Generator::mdfindQueries() const {
  std::string out = "```\n# every document carrying a lifecycle tag\n";
  auto lifecycle = vocab_.OfKind(tags::Kind::Lifecycle);
  // The lifecycle heading is already in the text, so an empty list needs this line to explain it;
  // the area heading below is simply left out.
  if (lifecycle.empty()) out += "# (this vault defines no lifecycle tags)\n";
  for (const auto& t : lifecycle) out += queryLine(search::TagQuery(t));

  auto areas = vocab_.OfKind(tags::Kind::Area);
  if (!areas.empty()) {
    out += "\n# by area\n";
    for (const auto& t : areas) out += queryLine(search::TagQuery(t));
  }

  out += "\n# by person, company or fiscal year: substitute a tag from the vocabulary above\n";
  // One query with a placeholder serves these three kinds, so the block does not grow with each
  // person, company or year.
  out += queryLine(search::TagQuery("<tag>"));

  out += "\n# two tags at once (this vault's tags are ANDed, like tavro find --tag a --tag b)\n";
  // The expressions come from the search module instead of being spelled out here, so the printed
  // queries follow a change made there.
  search::Query both;
  both.Tags = {"<tag>", "<other-tag>"};
  out += queryLine(search::MDFindExpr(both));

  out += "\n# free text in a document's indexed contents or its name\n";
  search::Query text;
  text.Text = "<text>";
  out += queryLine(search::MDFindExpr(text));
  out += "```\n";
  return out;
}

}  // namespace tavro::index
