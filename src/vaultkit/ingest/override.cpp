#include <algorithm>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::ingest {

bool Overrides::Empty() const {
  return DocType.empty() && Owners.empty() && Identifier.empty() && Year == 0;
}

namespace {

bool hasName(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

int min3(int a, int b, int c) { return std::min({a, b, c}); }

}  // namespace

tavro::Result<Overrides> Overrides::resolve(const config::Config* cfg,
                                            const doctypes::Catalog* catalog) const {
  Overrides out;
  std::string docType(str::TrimSpace(DocType));
  if (!docType.empty()) {
    std::string slug = config::Slug(docType);
    if (!catalog) {
      return Failf("ingest: no doctype catalog is resolved, so --set-doctype cannot be checked");
    }
    std::string suggestions = str::Join(sampleNames(catalog->Names(), slug, 5), ", ");
    if (slug == doctypes::kUnclassified) {
      return Failf(
          "--set-doctype {} is not a filing decision: {} is what Tavro says when it does not "
          "know. Name a real doctype, one of: {}",
          docType, doctypes::kUnclassified, suggestions);
    }
    if (!catalog->Has(slug)) {
      return Failf(
          "--set-doctype {} is not a doctype in this vault's catalog. Did you mean: {}? (add a "
          "doctypes: entry to vault.yaml to introduce a new one -- tavro will not invent a "
          "category for a name it does not know)",
          docType, suggestions);
    }
    out.DocType = slug;
  }

  for (const std::string& raw : Owners) {
    std::string owner(str::TrimSpace(raw));
    if (owner.empty()) continue;
    std::optional<config::Person> p = cfg ? cfg->FindPerson(owner) : std::nullopt;
    if (!p) {
      return Failf("--set-owner {} is not a person in this vault. vault.yaml lists: {}", owner,
                   str::Join(peopleNames(cfg), ", "));
    }
    if (!hasName(out.Owners, p->Name)) out.Owners.push_back(p->Name);
  }

  out.Identifier = std::string(str::TrimSpace(Identifier));
  if (!Identifier.empty() && out.Identifier.empty()) {
    return Failf(
        "--set-identifier is blank; give the text the document should be filed under, or leave "
        "the flag off to infer one");
  }

  if (Year != 0 && (Year < 1000 || Year > 9999)) {
    return Failf("--set-year {} is not a four-digit year", Year);
  }
  out.Year = Year;
  return out;
}

std::vector<std::string> peopleNames(const config::Config* cfg) {
  if (!cfg || cfg->People.empty()) return {"(nobody -- add a people: block to vault.yaml)"};
  std::vector<std::string> out;
  for (const config::Person& p : cfg->People) {
    if (!p.Tag.empty() && !str::EqualFold(p.Tag, p.Name)) {
      out.push_back(fmt::format("{} ({})", p.Name, p.Tag));
    } else {
      out.push_back(p.Name);
    }
  }
  return out;
}

std::vector<std::string> sampleNames(const std::vector<std::string>& names,
                                     std::string_view reference, size_t count) {
  if (names.empty()) return {"(this vault's catalog is empty)"};
  std::vector<std::pair<int, std::string>> ranked;
  for (const auto& n : names) ranked.emplace_back(nearness(n, reference), n);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < ranked.size() && i < count; ++i) out.push_back(ranked[i].second);
  return out;
}

int nearness(std::string_view name, std::string_view reference) {
  if (name == reference) return 0;
  if (!reference.empty() && (str::Contains(name, reference) || str::Contains(reference, name))) {
    return 1;
  }
  return editDistance(name, reference) + 2;
}

int editDistance(std::string_view a, std::string_view b) {
  std::u32string ra = str::Runes(a), rb = str::Runes(b);
  std::vector<int> prev(rb.size() + 1), cur(rb.size() + 1);
  for (size_t j = 0; j <= rb.size(); ++j) prev[j] = int(j);
  for (size_t i = 1; i <= ra.size(); ++i) {
    cur[0] = int(i);
    for (size_t j = 1; j <= rb.size(); ++j) {
      int cost = ra[i - 1] == rb[j - 1] ? 0 : 1;
      cur[j] = min3(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost);
    }
    std::swap(prev, cur);
  }
  return prev[rb.size()];
}

}  // namespace tavro::ingest
