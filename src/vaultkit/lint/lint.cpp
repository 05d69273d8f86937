#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/pool.hpp"
#include "base/strings.hpp"
#include "vaultkit/lint/lint.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::lint {

namespace {

constexpr std::array<std::string_view, 12> kPasswordTokens = {
    "pw",  "pwd",  "passwd", "password", "passwords", "passcode",
    "passphrase", "pin", "pins", "otp", "secret", "secrets"};

// In stored order; Rules() hands out a sorted copy.
const std::vector<RuleDoc>& ruleTable() {
  static const std::vector<RuleDoc> kRules = {
      {"name-grammar", "error", true,
       "filename does not match the vault's filename grammar; repairable only when the sidecar "
       "supplies every required field"},
      {"name-normalization", "warning", true,
       "filename parses but is not the grammar's canonical rendering of its own facts"},
      {"unknown-doctype", "warning", false,
       "the filename's doctype is not in the resolved doctype catalog"},
      {"wrong-folder", "warning", true,
       "the file is not in the folder its category and layout require"},
      {"unknown-tag", "warning", false, "a Finder tag outside the vault's controlled vocabulary"},
      {"lost-tag", "warning", true,
       "a Finder tag the sidecar records that the file no longer carries (a copy or a sync tool that drops "
       "extended attributes lost it); repairable when the sidecar's digest matches the document"},
      {"unrecorded-tag", "warning", false,
       "a Finder tag on the file that the sidecar's record of its tags lacks (taken off on another computer, or "
       "set by a program other than tavro); tavro goes by the sidecar"},
      {"missing-lifecycle-tag", "warning", true,
       "no lifecycle tag, where lint.require_lifecycle_tag is set; repairable only when the "
       "sidecar names one unambiguously"},
      {"multiple-active", "error", false,
       "more than one document tagged active for a doctype+person under "
       "lint.single_active_per_doctype_per_person"},
      {"password-in-filename", "error", false,
       "a password-looking token in a filename, where lint.forbid_passwords_in_filenames is set"},
      {"stale-sidecar", "warning", false,
       "the sidecar's source_sha256 does not match the document; re-extract with tavro ingest "
       "--reindex"},
      {"orphan-sidecar", "info", false, "a sidecar whose document is not present"},
      {"unfiled", "warning", false,
       "a file outside every configured category folder; Tavro cannot know where it belongs, so "
       "it is reported and never moved"},
  };
  return kRules;
}

Finding finding(const search::Document& d, std::string rule, std::string_view severity,
                std::string message, std::optional<Repair> repair = std::nullopt) {
  Finding f;
  f.Rule = std::move(rule);
  f.Severity = std::string(severity);
  f.Path = d.RelPath;
  f.Message = std::move(message);
  f.Fixable = repair.has_value();
  f.Repair = std::move(repair);
  f.AbsPath = d.Path;
  return f;
}

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The digest as messages show it: its first 12 characters.
std::string_view digestHead(std::string_view sha) { return sha.substr(0, std::min<size_t>(12, sha.size())); }

}  // namespace

void WriteJSON(json::Writer& w, const Finding& f) {
  w.BeginObject();
  w.Key("rule").String(f.Rule);
  w.Key("severity").String(f.Severity);
  w.Key("path").String(f.Path);
  w.Key("message").String(f.Message);
  w.Key("fixable").Bool(f.Fixable);
  if (f.Repair) {
    w.Key("repair").BeginObject();
    if (!f.Repair->MoveTo.empty()) w.Key("move_to").String(f.Repair->MoveTo);
    if (!f.Repair->AddTag.empty()) w.Key("add_tag").String(f.Repair->AddTag);
    w.EndObject();
  }
  w.EndObject();
}

std::vector<RuleDoc> Rules() {
  std::vector<RuleDoc> out = ruleTable();
  std::sort(out.begin(), out.end(), [](const RuleDoc& a, const RuleDoc& b) { return a.ID < b.ID; });
  return out;
}

namespace {

// Whether the piece at [start, end) of base opens a reference code such as
// PW-88213 or PIN-2024-07: it begins a hyphen-joined group and every other part
// of that group is digits. Such a group is a document's number, and filing
// puts document numbers in names; a secret's label stands as a word of its own
// (Notes-pw, Bank-PIN-2024).
bool opensReferenceCode(std::string_view base, size_t start, size_t end) {
  if (start > 0 && base[start - 1] == '-') return false;
  size_t i = end;
  bool any = false;
  while (i < base.size() && base[i] == '-') {
    size_t j = i + 1;
    while (j < base.size() && base[j] >= '0' && base[j] <= '9') ++j;
    if (j == i + 1) return false;
    any = true;
    i = j;
  }
  return any && (i == base.size() || !isAsciiAlnum(base[i]));
}

}  // namespace

std::optional<std::string> passwordToken(std::string_view name) {
  std::string_view base = name;
  size_t slash = base.rfind('/');
  size_t dot = base.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    base = base.substr(0, dot);
  }
  size_t i = 0;
  while (i < base.size()) {
    while (i < base.size() && !isAsciiAlnum(base[i])) ++i;
    size_t start = i;
    while (i < base.size() && isAsciiAlnum(base[i])) ++i;
    if (start == i) continue;
    std::string_view piece = base.substr(start, i - start);
    const std::string lower = str::AsciiLower(piece);
    if (std::find(kPasswordTokens.begin(), kPasswordTokens.end(), lower) != kPasswordTokens.end() &&
        !opensReferenceCode(base, start, i)) {
      return std::string(piece);
    }
  }
  return std::nullopt;
}

void sortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.Path != b.Path) return a.Path < b.Path;
    return a.Rule < b.Rule;
  });
}

// ---- Linter ----

Result<Linter> New(const config::Config& cfg) {
  auto s = search::New(cfg);
  if (!s) return Fail(s.error());
  // The searcher resolved the same catalog; a copy shares its compiled
  // expressions instead of compiling them again.
  doctypes::Catalog catalog = s->Catalog();
  return Linter(cfg, std::move(*s), std::move(catalog), tags::NewVocabulary(cfg));
}

Linter::Linter(const config::Config& cfg, search::Searcher s, doctypes::Catalog catalog,
               tags::Vocabulary vocab)
    : Search(std::move(s)),
      cfg_(&cfg),
      catalog_(std::move(catalog)),
      vocab_(std::move(vocab)),
      root_(path::Clean(cfg.VaultRoot)) {}

Result<std::vector<Finding>> Linter::Run(const Context& ctx) {
  // Each document is checked as the scan meets it, on the scan's workers;
  // only its findings, and what the single-active rule needs, are kept.
  std::mutex mu;
  std::vector<Finding> found;
  std::vector<activeDoc> active;
  auto tree = Search.Scan(ctx, [&](const search::Document& d) {
    auto mine = checkDocument(d);
    auto candidate = activeCandidate(d);
    std::lock_guard lock(mu);
    found.insert(found.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
    if (candidate) active.push_back(std::move(*candidate));
  });
  if (!tree) return Fail(tree.error());
  return finish(std::move(found), std::move(active), *tree);
}

std::vector<Finding> Linter::Check(const search::Tree& tree) const {
  // Each document is checked on its own (its bytes read for the stale-sidecar
  // rule), so the checks run on the workers, each into its document's slot.
  std::vector<std::vector<Finding>> perDocument(tree.Documents.size());
  pool::ForEach(tree.Documents.size(), pool::DefaultWorkers(),
                [&](size_t, size_t i) { perDocument[i] = checkDocument(tree.Documents[i]); });
  std::vector<Finding> found;
  for (auto& mine : perDocument) {
    found.insert(found.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
  }
  std::vector<std::vector<Finding>>().swap(perDocument);
  std::vector<activeDoc> active;
  for (const auto& d : tree.Documents) {
    if (auto candidate = activeCandidate(d)) active.push_back(std::move(*candidate));
  }
  return finish(std::move(found), std::move(active), tree);
}

std::vector<Finding> Linter::finish(std::vector<Finding> out, std::vector<activeDoc> active,
                                    const search::Tree& tree) const {
  auto multiple = checkSingleActive(std::move(active));
  out.insert(out.end(), std::make_move_iterator(multiple.begin()), std::make_move_iterator(multiple.end()));
  for (const auto& relPath : tree.OrphanSidecars) {
    Finding f;
    f.Rule = "orphan-sidecar";
    f.Severity = std::string(SeverityInfo);
    f.Path = relPath;
    f.AbsPath = path::Join(root_, relPath);
    f.Message =
        "sidecar has no document; if a sync tool keeps this vault, the document may still be arriving from another "
        "computer (wait for the sync to finish); otherwise delete it yourself, or restore the document it describes";
    out.push_back(std::move(f));
  }
  // A document's findings stand together in the order they were made, so
  // the stable sort gives the same list whatever order the documents came in.
  sortFindings(out);
  return out;
}

std::vector<Finding> Linter::checkDocument(const search::Document& d) const {
  std::vector<Finding> out;
  // Only a regular file is hashed or moved: a FIFO would hang the read, and
  // a link would be copied as its target's bytes. The scan saw the type.
  const bool regular = d.Regular;

  if (cfg_->Lint.ForbidPasswordsInFilenames) {
    if (auto token = passwordToken(d.Name)) {
      out.push_back(finding(
          d, "password-in-filename", SeverityError,
          fmt::format("filename contains a password-looking token {}; a secret belongs in the Keychain, "
                      "never in a filename (rename the file, then remove the secret from wherever it "
                      "came from)",
                      str::Quote(*token))));
    }
  }
  if (d.Category.empty()) {
    out.push_back(finding(d, "unfiled", SeverityWarning,
                          "file is outside every configured category folder; file it under one of " +
                              str::Join(categoryNames(), ", ") +
                              " (`tavro ingest` proposes a place for it)"));
  }
  if (d.Parsed) {
    if (catalog_.Has(d.Doc.DocType)) {
      auto placement = checkPlacement(d, regular);
      out.insert(out.end(), std::make_move_iterator(placement.begin()),
                 std::make_move_iterator(placement.end()));
    } else {
      out.push_back(finding(d, "unknown-doctype", SeverityWarning,
                            fmt::format("doctype {} is not in this vault's catalog; add it under doctypes: "
                                        "in vault.yaml, or rename the file",
                                        str::Quote(d.Doc.DocType))));
    }
  } else {
    std::string msg =
        fmt::format("filename does not match the vault grammar {}", str::Quote(cfg_->Filename.Pattern));
    std::optional<std::string> target;
    if (regular) target = renameFromSidecar(d);
    if (target) {
      msg += "; its sidecar supplies every field, so --fix can rename it to " + path::Base(*target);
      out.push_back(finding(d, "name-grammar", SeverityError, std::move(msg), Repair{*target, ""}));
    } else {
      msg += "; no sidecar supplies the missing facts, so --fix leaves it alone (rename it yourself, or "
             "re-ingest it)";
      out.push_back(finding(d, "name-grammar", SeverityError, std::move(msg)));
    }
  }
  // The document's digest, read once for the sidecar checks that need it.
  std::optional<std::string> sha;
  if (d.Meta && !d.Meta->SourceSHA.empty() && !d.Evicted && regular) {
    if (auto got = move::SHA256(d.Path)) sha = std::move(*got);
  }
  auto tagFindings = checkTags(d, sha);
  out.insert(out.end(), std::make_move_iterator(tagFindings.begin()),
             std::make_move_iterator(tagFindings.end()));
  auto sidecarFindings = checkSidecar(d, sha);
  out.insert(out.end(), std::make_move_iterator(sidecarFindings.begin()),
             std::make_move_iterator(sidecarFindings.end()));
  return out;
}

std::vector<Finding> Linter::checkPlacement(const search::Document& d, bool movable) const {
  if (d.Doc.OwnersAmbiguous) return {};
  auto category = catalog_.CategoryOf(d.Doc.DocType);
  if (!category) return {};
  conventions::Doc doc = d.Doc;
  doc.Category = *category;
  auto canonical = Search.Conventions().Path(doc);
  if (!canonical || !path::Within(root_, *canonical)) return {};

  std::vector<Finding> out;
  const std::string target = rel(*canonical);
  auto repair = [&]() -> std::optional<Repair> {
    if (!movable) return std::nullopt;
    return Repair{target, ""};
  };
  if (path::Base(*canonical) != d.Name) {
    out.push_back(finding(
        d, "name-normalization", SeverityWarning,
        fmt::format("filename is not the grammar's rendering of its own facts; the canonical name is {}",
                    str::Quote(path::Base(*canonical))),
        repair()));
  }
  const std::string want = path::Dir(*canonical);
  const std::string have = path::Dir(d.Path);
  if (want != have) {
    out.push_back(finding(d, "wrong-folder", SeverityWarning,
                          fmt::format("a {} belongs in {} for this owner and period, not {}", d.Doc.DocType,
                                      rel(want), rel(have)),
                          repair()));
  }
  return out;
}

std::vector<Finding> Linter::checkTags(const search::Document& d, const std::optional<std::string>& sha) const {
  if (d.TagsUnsupported) return {};
  std::vector<Finding> out;
  const tags::Held held = d.HeldTags();
  // Restoring a tag is proven only by a sidecar made from these very bytes:
  // one that belongs to another document must not tag this one.
  const bool provable = sha && d.Meta && *sha == d.Meta->SourceSHA;
  for (const auto& tag : held.Lost()) {
    std::string msg = fmt::format(
        "Finder tag {} is recorded in the sidecar but not on the file (a copy or a sync tool that drops extended "
        "attributes lost it)",
        str::Quote(tag));
    if (provable) {
      out.push_back(finding(d, "lost-tag", SeverityWarning, msg + "; --fix restores it", Repair{"", tag}));
    } else {
      out.push_back(finding(d, "lost-tag", SeverityWarning,
                            msg + "; the sidecar's digest does not prove it is this file's, so --fix leaves it "
                                  "alone (`tavro tag --add` restores it)"));
    }
  }
  for (const auto& tag : held.Unrecorded()) {
    out.push_back(finding(d, "unrecorded-tag", SeverityWarning,
                          fmt::format("Finder tag {} is on the file but not among the tags its sidecar records "
                                      "(taken off on another computer, or set by a program other than tavro), so "
                                      "tavro goes by the sidecar; `tavro tag --add` keeps it, `tavro tag --remove` "
                                      "takes it off the file",
                                      str::Quote(tag))));
  }
  for (const auto& tag : vocab_.Unknown(d.Tags)) {
    out.push_back(finding(d, "unknown-tag", SeverityWarning,
                          fmt::format("Finder tag {} is not in this vault's vocabulary; add it to tags: in "
                                      "vault.yaml, or remove it from the file",
                                      str::Quote(tag))));
  }
  if (cfg_->Lint.RequireLifecycleTag && vocab_.Lifecycle(d.Tags).empty()) {
    std::string msg = "no lifecycle tag (lint.require_lifecycle_tag is set)";
    if (auto tag = lifecycleFromSidecar(d)) {
      msg += fmt::format("; the sidecar records lifecycle {}, so --fix can apply it", str::Quote(*tag));
      out.push_back(finding(d, "missing-lifecycle-tag", SeverityWarning, std::move(msg), Repair{"", *tag}));
    } else {
      msg += "; nothing records which one applies, so --fix leaves it alone (use `tavro tag`)";
      out.push_back(finding(d, "missing-lifecycle-tag", SeverityWarning, std::move(msg)));
    }
  }
  return out;
}

std::optional<std::string> Linter::lifecycleFromSidecar(const search::Document& d) const {
  if (!d.Meta) return std::nullopt;
  auto value = d.Meta->Field("lifecycle");
  if (!value) return std::nullopt;
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : *value) {
    if (c == ',' || c == ' ' || c == ';') {
      if (!cur.empty()) pieces.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) pieces.push_back(std::move(cur));
  auto tagsFound = tags::Normalize(pieces);
  if (tagsFound.size() != 1 || vocab_.Kind(tagsFound[0]) != tags::Kind::Lifecycle) return std::nullopt;
  return tagsFound[0];
}

std::vector<Finding> Linter::checkSidecar(const search::Document& d, const std::optional<std::string>& sha) const {
  if (!d.Meta || !sha || !d.Meta->Stale(*sha)) return {};
  return {finding(d, "stale-sidecar", SeverityWarning,
                  fmt::format("sidecar was extracted from different bytes (sidecar {}\u2026, file {}\u2026); "
                              "re-extract with `tavro ingest --reindex`",
                              digestHead(d.Meta->SourceSHA), digestHead(*sha)))};
}

std::optional<Linter::activeDoc> Linter::activeCandidate(const search::Document& d) const {
  if (cfg_->Lint.SingleActivePerDocTypePerPerson.empty()) return std::nullopt;
  if (d.TagsUnsupported || !d.HasTag("active")) return std::nullopt;
  return activeDoc{d.RelPath, d.Path, d.DocType(), d.Owners()};
}

std::vector<Finding> Linter::checkSingleActive(std::vector<activeDoc> docs) const {
  const auto& listed = cfg_->Lint.SingleActivePerDocTypePerPerson;
  if (listed.empty()) return {};
  std::set<std::string> governed;
  for (const auto& name : listed) governed.insert(config::Slug(name));
  std::sort(docs.begin(), docs.end(), [](const activeDoc& a, const activeDoc& b) { return a.RelPath < b.RelPath; });

  // (doctype, owner slug) -> documents, each at most once: a name that lists
  // one person twice must not count as two active documents.
  std::map<std::pair<std::string, std::string>, std::vector<const activeDoc*>> groups;
  for (const auto& d : docs) {
    if (!governed.count(d.DocType)) continue;
    auto owners = d.Owners;
    if (owners.empty()) owners.push_back("");
    for (const auto& owner : owners) {
      auto& group = groups[{d.DocType, config::Slug(owner)}];
      if (std::find(group.begin(), group.end(), &d) == group.end()) group.push_back(&d);
    }
  }

  std::vector<Finding> out;
  for (const auto& [key, group] : groups) {
    if (group.size() < 2) continue;
    std::vector<std::string> paths;
    for (const auto* d : group) paths.push_back(d->RelPath);
    std::sort(paths.begin(), paths.end());
    const std::string owner = key.second.empty() ? "(no owner)" : key.second;
    // A renewed passport or licence carries a new number, so identifiers
    // cannot tell a replacement from a second live document: both roads are
    // named and the person chooses.
    const std::string msg = fmt::format(
        "{} documents are tagged active for doctype {} and {} ({}); if one replaces another, mark the old one "
        "with `tavro supersede`; if each is live, take {} out of lint.single_active_per_doctype_per_person in "
        "vault.yaml",
        group.size(), str::Quote(key.first), owner, str::Join(paths, ", "), str::Quote(key.first));
    for (const auto* d : group) {
      Finding f;
      f.Rule = "multiple-active";
      f.Severity = std::string(SeverityError);
      f.Path = d->RelPath;
      f.Message = msg;
      f.AbsPath = d->Path;
      out.push_back(std::move(f));
    }
  }
  return out;
}

std::optional<std::string> Linter::renameFromSidecar(const search::Document& d) const {
  if (!d.Meta) return std::nullopt;
  const std::string doctype = config::Slug(d.Meta->DocType);
  auto category = catalog_.CategoryOf(doctype);
  if (!category || doctype == "unclassified") return std::nullopt;
  conventions::Doc doc;
  doc.DocType = doctype;
  doc.Category = *category;
  doc.Owners = d.Meta->Owners;
  doc.Identifier = d.Meta->Identifier;
  doc.Year = d.Meta->Year;
  doc.Ext = path::Ext(d.Name);
  auto rendered = Search.Conventions().Path(doc);
  if (!rendered || !path::Within(root_, *rendered)) return std::nullopt;
  if (!Search.Conventions().Parse(path::Base(*rendered))) return std::nullopt;
  return rel(*rendered);
}

std::vector<std::string> Linter::categoryNames() const {
  std::vector<std::string> names;
  for (const auto& [key, _] : cfg_->Structure) names.push_back(key);  // a std::map: already sorted
  return names;
}

std::string Linter::rel(std::string_view p) const {
  auto r = path::Rel(root_, p);
  if (!r) return std::string(p);
  return *r;
}

}  // namespace tavro::lint
