/*
 * Checks the documents of a vault against its naming, filing, tagging and sidecar rules and
 * returns the breaches as findings. Run works while the vault is being scanned and Check works on
 * a tree already scanned; both hash and check documents on several workers, one document at a
 * time, and then hand everything to finish. finish adds what can only be judged across documents
 * (active duplicates, whose bytes a sidecar describes, names that clash) and sorts the list, so
 * worker timing does not show in it. A Repair on a finding only describes a move or a tag change,
 * and Linter::Fix carries it out later.
 */
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/pool.hpp"
#include "base/strings.hpp"
#include "vaultkit/lint/lint.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::lint {

namespace {

// Lower case only, because passwordToken lowers each piece before looking it up. Whole pieces are
// compared, so "pin" does not match inside "shipping". The array's size is written out, so a new
// word needs a higher count.
constexpr std::array<std::string_view, 12> kPasswordTokens = {
    "pw",  "pwd",  "passwd", "password", "passwords", "passcode",
    "passphrase", "pin", "pins", "otp", "secret", "secrets"};

// In stored order; Rules() hands out a sorted copy.
const std::vector<RuleDoc>& ruleTable() {
  // Built once, on the first call. The boolean says whether findings of the rule can carry a
  // Repair at all; one finding may still lack it, as a name-grammar finding does without a usable
  // sidecar. IDs, severities and booleans are repeated by hand where the findings are made below,
  // and nothing ties the two together, so change both.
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
      {"dropped-letters", "warning", true,
       "a doctype in a filename or a person's Finder tag as an earlier tavro wrote it, with the letters "
       "outside ASCII dropped; repairable to the name tavro writes now"},
      {"conflict-copy", "warning", false,
       "a copy a sync tool made of a file that changed on two computers at once; keep one of the two "
       "(for vault.yaml, merge the copy into it); never renamed or moved by its name"},
      {"foreign-sidecar", "warning", false,
       "the sidecar describes another document than its file (a sync tool kept the two from different "
       "computers); re-extract with tavro ingest --reindex"},
      {"portable-name", "info", false,
       "a name holding a character exFAT, FAT and other systems refuse (: * ? \" < > | \\): a copy of the vault "
       "to such a disk, or a sync to such a system, loses the file"},
      {"case-clash", "info", false,
       "two names that differ only in case: a copy of the vault to a disk that does not tell them apart (exFAT, "
       "FAT, most Mac and Windows disks) keeps only one"},
  };
  return kRules;
}

// Builds a finding about one document. Fixable is derived from the presence of a repair, so the
// two cannot disagree. Path is the vault-relative path people see, while AbsPath is the key by
// which Fix groups the repairs of one file. Tag stays empty here; checkTags fills it afterwards
// where a finding is about one tag.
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

// Tests plain ASCII ranges, whatever the locale. Each byte of a UTF-8 letter outside ASCII fails
// the test and so separates pieces in passwordToken.
bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The digest as messages show it: its first 12 characters.
std::string_view digestHead(std::string_view sha) { return sha.substr(0, std::min<size_t>(12, sha.size())); }

}  // namespace

// Writes one finding as a JSON object. AbsPath is left out, so the output holds the path relative
// to the vault.
void WriteJSON(json::Writer& w, const Finding& f) {
  w.BeginObject();
  w.Key("rule").String(f.Rule);
  w.Key("severity").String(f.Severity);
  w.Key("path").String(f.Path);
  w.Key("message").String(f.Message);
  w.Key("fixable").Bool(f.Fixable);
  // The "repair" key is absent when there is no repair, and inside it only the fields in use are
  // written. A swapped person's tag gives both add_tag and remove_tag, a move gives move_to alone.
  if (f.Repair) {
    w.Key("repair").BeginObject();
    if (!f.Repair->MoveTo.empty()) w.Key("move_to").String(f.Repair->MoveTo);
    if (!f.Repair->AddTag.empty()) w.Key("add_tag").String(f.Repair->AddTag);
    if (!f.Repair->RemoveTag.empty()) w.Key("remove_tag").String(f.Repair->RemoveTag);
    w.EndObject();
  }
  if (!f.Tag.empty()) w.Key("tag").String(f.Tag);
  w.EndObject();
}

// Sorts by ID on a copy, so the shared static table is never reordered.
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
  // A hyphen in front means the piece continues an earlier group: in Bank-PIN-2024 the piece PIN
  // starts at 5 and base[4] is a hyphen, so it is no reference code and gets reported.
  if (start > 0 && base[start - 1] == '-') return false;
  // For PIN-2024-07 the piece ends at 3. The first round reads 2024 and moves i to 8, the second
  // reads 07 and moves i to 11, the end of the name, so the group counts as a code.
  size_t i = end;
  bool any = false;
  while (i < base.size() && base[i] == '-') {
    size_t j = i + 1;
    while (j < base.size() && base[j] >= '0' && base[j] <= '9') ++j;
    // No digit follows the hyphen, as in PW-abc or PW--1, so the group is not made of numbers.
    if (j == i + 1) return false;
    any = true;
    i = j;
  }
  // At least one digit part is required, so a bare "pin" is not a code. The digits must also end
  // their part: in PW-88213x the scan stops at x, and the group is refused.
  return any && (i == base.size() || !isAsciiAlnum(base[i]));
}

}  // namespace

// Returns the first password-looking piece of a file name, in the spelling it has there, or
// nothing. The name is cut into runs of ASCII letters and digits: "Notes-pw.txt" loses its
// extension, gives Notes and pw, and returns "pw". Several such words still yield one result, so
// checkDocument reports at most one finding per name.
std::optional<std::string> passwordToken(std::string_view name) {
  std::string_view base = name;
  size_t slash = base.rfind('/');
  size_t dot = base.rfind('.');
  // The last dot starts an extension only when it comes after the last slash; a dot in a folder's
  // name must not cut off the file name.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    base = base.substr(0, dot);
  }
  size_t i = 0;
  while (i < base.size()) {
    while (i < base.size() && !isAsciiAlnum(base[i])) ++i;
    size_t start = i;
    while (i < base.size() && isAsciiAlnum(base[i])) ++i;
    // Only separators were left at the end of the name, so there is no piece to test; the outer
    // loop then ends.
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

// Orders by path, then by rule. The sort has to be stable: two unknown-tag findings of one file
// compare equal and keep the order in which their tags were checked. Fix uses the same order for
// its fixed and skipped lists.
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
  // The searcher is moved from only here, after the catalog has been copied out of it.
  return Linter(cfg, std::move(*s), std::move(catalog), tags::NewVocabulary(cfg));
}

// Keeps a pointer to cfg and no copy, so the configuration must outlive the linter. The body fills
// the two tables that map an old spelling to the present one; they are looked up later by
// doctypeNow and checkTags.
Linter::Linter(const config::Config& cfg, search::Searcher s, doctypes::Catalog catalog,
               tags::Vocabulary vocab)
    : Search(std::move(s)),
      cfg_(&cfg),
      catalog_(std::move(catalog)),
      vocab_(std::move(vocab)),
      root_(path::Clean(cfg.VaultRoot)) {
  // An earlier tavro slugged a name by dropping its letters outside ASCII
  // ("Nómina" -> "n-mina"). Such a form that names nothing now stands for
  // the name it came from, when only one gave it. A person's tag counts only
  // when tavro chose it, from the name.
  std::map<std::string, std::set<std::string>> doctypes, personTags;
  for (const auto& dt : cfg.DocTypes) {
    const std::string now = config::Slug(dt.Name), before = str::LetterDroppingSlug(dt.Name);
    // An old form that the catalog still knows as a doctype keeps its present meaning and is not
    // mapped. A form equal to the present slug lost nothing, and an empty one could not be
    // recognised.
    if (!before.empty() && before != now && !catalog_.Has(before)) doctypes[before].insert(now);
  }
  for (const auto& p : cfg.People) {
    const std::string before = str::LetterDroppingSlug(p.Name);
    // A tag that differs from the slug of the person's name was set by hand in the configuration,
    // so no old form can be derived from the name.
    if (p.Tag != config::Slug(p.Name) || before.empty() || before == p.Tag) continue;
    // An old form that the vocabulary already gives a meaning stays what it is. The target is
    // normalized because Fix will put it on the file as a tag.
    if (vocab_.Kind(before) == tags::Kind::Unknown) personTags[before].insert(tags::NormalizeOne(p.Tag));
  }
  // Two names may have dropped to the same old form. Its set then holds two present names, nothing
  // tells which one was meant, and the form is left out of the table.
  for (auto& [from, to] : doctypes) {
    if (to.size() == 1) oldDoctypes_.emplace(from, *to.begin());
  }
  for (auto& [from, to] : personTags) {
    if (to.size() == 1) oldPersonTags_.emplace(from, *to.begin());
  }
}

// Scans the vault and checks it in one pass. The callback runs on several threads at once, so the
// four vectors below are touched only under mu. The order in which they fill is arbitrary, and
// finish puts them in order.
Result<std::vector<Finding>> Linter::Run(const Context& ctx) {
  // Each document is checked as the scan meets it, on the scan's workers;
  // only its findings, and what the single-active rule needs, are kept.
  std::mutex mu;
  std::vector<Finding> found;
  std::vector<activeDoc> active;
  std::vector<hashedDoc> hashed;
  std::vector<std::string> documents;
  auto tree = Search.Scan(ctx, [&](const search::Document& d) {
    // The file is hashed once here and the digest serves twice: checkTags uses it to prove that
    // the sidecar belongs to these bytes, and judgeSidecars uses it to find stale and foreign
    // sidecars.
    auto digest = hashSidecar(d);
    auto mine = checkDocument(d, recordedSHA(d, digest));
    auto candidate = activeCandidate(d);
    // Hashing and checking are done before the lock is taken, so workers do not wait for each
    // other's file reads. One document's findings go in under a single lock and therefore stay
    // together.
    std::lock_guard lock(mu);
    documents.push_back(d.RelPath);
    found.insert(found.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
    if (candidate) active.push_back(std::move(*candidate));
    if (digest) hashed.push_back(std::move(*digest));
  });
  // When the scan fails, the findings gathered so far are dropped and only the error is returned,
  // so a partial list cannot pass for a full one.
  if (!tree) return Fail(tree.error());
  return finish(std::move(found), std::move(active), std::move(hashed), *tree, std::move(documents));
}

// Gives the findings for a tree that was scanned earlier, through the same checks and the same
// finish as Run. Having no error to return, it passes over a file that cannot be read: hashSidecar
// then yields no digest.
std::vector<Finding> Linter::Check(const search::Tree& tree) const {
  // Each document is checked on its own (its bytes read for the stale-sidecar
  // rule), so the checks run on the workers, each into its document's slot.
  std::vector<std::vector<Finding>> perDocument(tree.Documents.size());
  std::vector<std::optional<hashedDoc>> digests(tree.Documents.size());
  // Both vectors have their full size before the workers start and each worker writes only at its
  // own index, so no lock is needed.
  pool::ForEach(tree.Documents.size(), pool::DefaultWorkers(), [&](size_t, size_t i) {
    digests[i] = hashSidecar(tree.Documents[i]);
    perDocument[i] = checkDocument(tree.Documents[i], recordedSHA(tree.Documents[i], digests[i]));
  });
  std::vector<Finding> found;
  for (auto& mine : perDocument) {
    found.insert(found.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
  }
  // Swapping with an empty vector releases the slots at once; clear() would keep their memory
  // until the function returns.
  std::vector<std::vector<Finding>>().swap(perDocument);
  std::vector<activeDoc> active;
  for (const auto& d : tree.Documents) {
    if (auto candidate = activeCandidate(d)) active.push_back(std::move(*candidate));
  }
  std::vector<hashedDoc> hashed;
  for (auto& h : digests) {
    if (h) hashed.push_back(std::move(*h));
  }
  std::vector<std::string> documents;
  for (const auto& d : tree.Documents) documents.push_back(d.RelPath);
  return finish(std::move(found), std::move(active), std::move(hashed), tree, std::move(documents));
}

// What a copy of the vault to a common disk would lose: names such a disk
// refuses, and names that differ only in case.
std::vector<Finding> Linter::portability(std::vector<std::string> documents) const {
  // Every finding made here is informational and without a repair, because renaming is left to the
  // person.
  std::vector<Finding> out;
  auto add = [&](const std::string& rel, std::string rule, std::string message) {
    Finding f;
    f.Rule = std::move(rule);
    f.Severity = std::string(SeverityInfo);
    f.Path = rel;
    f.AbsPath = path::Join(root_, rel);
    f.Message = std::move(message);
    out.push_back(std::move(f));
  };
  // Sorted first, so that names sharing a folded key are listed in path order, whatever order the
  // workers delivered them in.
  std::sort(documents.begin(), documents.end());
  std::map<std::string, std::vector<std::string>> folded;
  for (const auto& rel : documents) {
    for (const std::string& elem : path::Elements(rel)) {
      // Folder names are tested as well as the file name, so a folder holding such a character
      // yields a finding for each document below it.
      if (elem.find_first_of(":*?\"<>|\\") == std::string::npos) continue;
      add(rel, "portable-name",
          fmt::format("{} holds a character that exFAT, FAT and other systems refuse (: * ? \" < > | \\): a copy of "
                      "the vault to such a disk, or a sync to such a system, would lose it; rename it",
                      str::Quote(elem)));
      // One finding per document is enough; it names the first element that holds such a
      // character.
      break;
    }
    // The whole relative path is folded, not each name by itself: Tax/a.pdf and tax/a.pdf share a
    // key, Tax/a.pdf and tax/b.pdf do not.
    folded[str::ToLower(rel)].push_back(rel);
  }
  for (const auto& [key, names] : folded) {
    if (names.size() < 2) continue;
    // Each of the clashing documents gets a finding that lists the others, so with three names
    // there are three findings, each naming two.
    for (const auto& rel : names) {
      std::vector<std::string> others;
      for (const auto& o : names) {
        if (o != rel) others.push_back(o);
      }
      add(rel, "case-clash",
          fmt::format("differs only in case from {}: a copy of the vault to a disk that does not tell them apart "
                      "(exFAT, FAT) keeps only one; rename one of them",
                      str::Join(others, ", ")));
    }
  }
  return out;
}

// The common end of Run and Check. It takes the findings of the single documents and appends those
// that need the whole vault, then sorts. The inputs may come in any order, as each is sorted here
// or in the method that uses it.
std::vector<Finding> Linter::finish(std::vector<Finding> out, std::vector<activeDoc> active,
                                    std::vector<hashedDoc> hashed, const search::Tree& tree,
                                    std::vector<std::string> documents) const {
  auto multiple = checkSingleActive(std::move(active));
  out.insert(out.end(), std::make_move_iterator(multiple.begin()), std::make_move_iterator(multiple.end()));
  // judgeSidecars keeps the first document it meets for a digest. With two identical files,
  // a/x.pdf and b/x.pdf, this order makes a foreign-sidecar message name a/x.pdf in each run.
  std::sort(hashed.begin(), hashed.end(),
            [](const hashedDoc& a, const hashedDoc& b) { return a.RelPath < b.RelPath; });
  auto sidecars = judgeSidecars(hashed);
  out.insert(out.end(), std::make_move_iterator(sidecars.begin()), std::make_move_iterator(sidecars.end()));
  // Only the base name is taken, because a copy records its original as a bare file name.
  const std::string logName = path::Base(cfg_->AuditLogPath());
  for (const auto& copy : tree.VaultFileCopies) {
    // The log's copy is read with the log: it holds lines, and nothing to do.
    if (copy.Copy.Original == logName) continue;
    Finding f;
    f.Rule = "conflict-copy";
    f.Severity = std::string(SeverityWarning);
    f.Path = copy.RelPath;
    f.AbsPath = path::Join(root_, copy.RelPath);
    std::string todo = "keep one of the two: compare them, then delete the copy, or delete the file and give the copy "
                       "its name";
    if (copy.Copy.Original == "vault.yaml") {
      todo = "what the other computer changed in vault.yaml is in this copy and not in effect: merge what it adds "
             "into vault.yaml, then delete the copy";
    } else if (copy.Copy.Original == "INDEX.md" || copy.Copy.Original == "AGENTS.md") {
      todo = "delete it: `tavro index` writes INDEX.md and AGENTS.md again";
    }
    f.Message = fmt::format("a conflict copy of {} made by a sync tool ({}), as the file changed on two computers at "
                            "once; {}",
                            copy.Copy.Original, copy.Copy.Tool, todo);
    out.push_back(std::move(f));
  }
  for (const auto& copy : tree.SidecarCopies) {
    Finding f;
    f.Rule = "conflict-copy";
    f.Severity = std::string(SeverityWarning);
    f.Path = copy.RelPath;
    f.AbsPath = path::Join(root_, copy.RelPath);
    const std::string document = rel(copy.Document);
    f.Message = fmt::format(
        "a conflict copy of the sidecar of {} made by a sync tool ({}), as it changed on two computers at once (the "
        "other computer's record of its facts and tags); keep, under the sidecar's name {}, the one whose "
        "source_sha256 is the document's digest, and delete the other (`tavro ingest --reindex` writes the sidecar "
        "again)",
        str::Quote(document), copy.Copy.Tool, str::Quote(copy.Copy.Original));
    out.push_back(std::move(f));
  }
  for (auto& f : portability(documents)) out.push_back(std::move(f));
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

// Runs the rules that need one document alone. sha is the digest of the file's present bytes, and
// is empty when the sidecar records none or the file was not hashed. Called from several threads
// at once, it must not write to the linter.
std::vector<Finding> Linter::checkDocument(const search::Document& d, const std::optional<std::string>& sha) const {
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
  if (d.Conflict) {
    // Its name is the sync tool's, not a name to repair: only what it is,
    // and what to do, is said.
    const std::string original = path::Join(path::Dir(d.RelPath), d.Conflict->Original);
    out.push_back(finding(
        d, "conflict-copy", SeverityWarning,
        fmt::format("a conflict copy of {} made by a sync tool ({}), as the file changed on two computers at once; "
                    "keep one of the two: compare them, then delete the copy, or delete {} and give the copy its "
                    "name (file the copy with `tavro ingest` if both are documents to keep)",
                    str::Quote(original), d.Conflict->Tool, str::Quote(original))));
    // A conflict copy leaves here with the password and tag rules applied, and no rule about its
    // name or folder.
    auto tagFindings = checkTags(d, sha);
    out.insert(out.end(), std::make_move_iterator(tagFindings.begin()), std::make_move_iterator(tagFindings.end()));
    return out;
  }
  // This does not end the check: an unfiled document still has its name and tags examined below.
  if (d.Category.empty()) {
    out.push_back(finding(d, "unfiled", SeverityWarning,
                          "file is outside every configured category folder; file it under one of " +
                              str::Join(categoryNames(), ", ") +
                              " (`tavro ingest` proposes a place for it)"));
  }
  if (d.Parsed) {
    // A name that parses takes one of three ways: a doctype in the catalog has its name and folder
    // checked, an old letter-dropping form is reported with its present name, and the rest is
    // unknown. Placement needs a category from the catalog, which is why it comes only with the
    // first.
    if (catalog_.Has(d.Doc.DocType)) {
      auto placement = checkPlacement(d, regular);
      out.insert(out.end(), std::make_move_iterator(placement.begin()),
                 std::make_move_iterator(placement.end()));
    } else if (const std::string now = doctypeNow(d.Doc.DocType); !now.empty()) {
      out.push_back(droppedLetters(d, now, regular));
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
  auto tagFindings = checkTags(d, sha);
  out.insert(out.end(), std::make_move_iterator(tagFindings.begin()),
             std::make_move_iterator(tagFindings.end()));
  return out;
}

// Renders the path the vault's conventions give to the document's own facts and compares name and
// folder with it separately. A file can break both rules; both repairs then hold the same full
// target, so Fix collects them into one move and reports both findings together.
std::vector<Finding> Linter::checkPlacement(const search::Document& d, bool movable) const {
  // With owners in doubt the rendered path might name the wrong person, so nothing is compared.
  if (d.Doc.OwnersAmbiguous) return {};
  auto category = catalog_.CategoryOf(d.Doc.DocType);
  if (!category) return {};
  conventions::Doc doc = d.Doc;
  // The category comes from the doctype and not from the folder the file lies in; otherwise a
  // misplaced file would confirm its own place.
  doc.Category = *category;
  auto canonical = Search.Conventions().Path(doc);
  // Facts that cannot be rendered, or whose path would leave the vault, give no finding, because
  // there is no target to compare with or to offer.
  if (!canonical || !path::Within(root_, *canonical)) return {};

  std::vector<Finding> out;
  const std::string target = rel(*canonical);
  auto repair = [&]() -> std::optional<Repair> {
    // A link or other special file is still reported, only without a repair.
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

// Compares the tags on the file with the sidecar's record and with the vocabulary. The three loops
// look at different sets: recorded but not on the file, on the file but not recorded, and on the
// file but unknown to the vocabulary. One tag can therefore appear in more than one finding.
std::vector<Finding> Linter::checkTags(const search::Document& d, const std::optional<std::string>& sha) const {
  // Where tags cannot be read, their absence means nothing; going on would report recorded tags as
  // lost and the lifecycle tag as missing.
  if (d.TagsUnsupported) return {};
  std::vector<Finding> out;
  const tags::Held held = d.HeldTags();
  // Restoring a tag is proven only by a sidecar made from these very bytes:
  // one that belongs to another document must not tag this one.
  const bool provable = sha && d.Meta && *sha == d.Meta->SourceSHA;
  // Each finding names its tag in a field too, for a program to word.
  const auto aboutTag = [&out](const std::string& tag) { out.back().Tag = tag; };
  for (const auto& tag : held.Lost()) {
    std::string msg = fmt::format(
        "Finder tag {} is recorded in the sidecar but not on the file (a copy or a sync tool that drops extended "
        "attributes lost it)",
        str::Quote(tag));
    // A lost tag is repairable only when the digest matches and the vocabulary knows the tag. The
    // digest is tested first, so an unproven sidecar is given as the reason even if the tag is
    // also unknown.
    if (!provable) {
      out.push_back(finding(d, "lost-tag", SeverityWarning,
                            msg + "; the sidecar's digest does not prove it is this file's, so --fix leaves it "
                                  "alone (`tavro tag --add` restores it)"));
    } else if (vocab_.Kind(tag) == tags::Kind::Unknown) {
      // A repair puts back only what `tavro tag` would put on: a hand edit
      // or another computer's sidecar may record anything.
      out.push_back(finding(d, "lost-tag", SeverityWarning,
                            msg + "; it is not in this vault's vocabulary, so --fix leaves it alone, as `tavro tag` "
                                  "would (add it to tags: in vault.yaml, then run --fix again)"));
    } else {
      out.push_back(finding(d, "lost-tag", SeverityWarning, msg + "; --fix restores it", Repair{"", tag}));
    }
    aboutTag(tag);
  }
  // A record made from other bytes takes no tag away from the file: its
  // stale-sidecar or foreign-sidecar finding says what to do.
  const bool unproven = sha && d.Meta && !provable;
  // unproven is narrower than the opposite of provable. With no digest at all it is false, so
  // unrecorded tags are still reported, although lost ones cannot be restored; only a digest that
  // was computed and differs silences this loop.
  for (const auto& tag : unproven ? std::vector<std::string>() : held.Unrecorded()) {
    out.push_back(finding(d, "unrecorded-tag", SeverityWarning,
                          fmt::format("Finder tag {} is on the file but not among the tags its sidecar records "
                                      "(taken off on another computer, or set by a program other than tavro), so "
                                      "tavro goes by the sidecar; `tavro tag --add` keeps it, `tavro tag --remove` "
                                      "takes it off the file",
                                      str::Quote(tag))));
    aboutTag(tag);
  }
  for (const auto& tag : vocab_.Unknown(d.Tags)) {
    // An unknown tag that is an old form of a person's tag is reported as that and not as unknown.
    // Its repair names both the tag to add and the one to remove, and Fix passes both in one
    // ApplyDocument call for the file.
    if (const auto it = oldPersonTags_.find(tag); it != oldPersonTags_.end()) {
      out.push_back(finding(d, "dropped-letters", SeverityWarning,
                            fmt::format("Finder tag {} is a person's tag as an earlier tavro wrote it, with the "
                                        "letters outside ASCII dropped; --fix puts {} in its place",
                                        str::Quote(tag), str::Quote(it->second)),
                            Repair{"", it->second, tag}));
      continue;
    }
    out.push_back(finding(d, "unknown-tag", SeverityWarning,
                          fmt::format("Finder tag {} is not in this vault's vocabulary; add it to tags: in "
                                      "vault.yaml, or remove it from the file",
                                      str::Quote(tag))));
    aboutTag(tag);
  }
  if (cfg_->Lint.RequireLifecycleTag && vocab_.Lifecycle(d.Tags).empty()) {
    std::string msg = "no lifecycle tag (lint.require_lifecycle_tag is set)";
    // The sidecar's value is offered only if it comes down to one lifecycle tag. Otherwise the
    // finding is made without a repair, so that --fix never chooses a state.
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

// Reads the sidecar's lifecycle field as a list and accepts it only if one tag of the lifecycle
// kind comes out. "active;" gives the single piece "active"; "active, superseded" gives two, and
// the answer is nothing.
std::optional<std::string> Linter::lifecycleFromSidecar(const search::Document& d) const {
  if (!d.Meta) return std::nullopt;
  auto value = d.Meta->Field("lifecycle");
  if (!value) return std::nullopt;
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : *value) {
    if (c == ',' || c == ' ' || c == ';') {
      // Separators in a row, as in ", ", add no empty piece.
      if (!cur.empty()) pieces.push_back(std::move(cur));
      // A string that was moved from holds an unspecified value, so it is emptied before the next
      // piece is collected.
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

// Hashes a document whose digest can matter and notes what its sidecar claims. An empty Recorded
// in the result means there is no sidecar to judge: the digest then only tells judgeSidecars whose
// bytes these are.
std::optional<Linter::hashedDoc> Linter::hashSidecar(const search::Document& d) const {
  // A conflict copy has no sidecar of its own, but its bytes may be what a
  // sidecar that a sync tool put beside another file was extracted from.
  const bool recorded = d.Meta && !d.Meta->SourceSHA.empty();
  // The cheap conditions come first, so a document without a recorded digest is not read at all,
  // unless it is a conflict copy.
  if ((!recorded && !d.Conflict) || d.Evicted || !d.Regular) return std::nullopt;
  auto sha = move::SHA256(d.Path);
  // A file that cannot be read gives no digest. It then gets no stale-sidecar finding, and its
  // lost tags cannot be proven.
  if (!sha) return std::nullopt;
  hashedDoc h{d.RelPath, d.Path, std::move(*sha), "", ""};
  // A sidecar that still fits has nothing to answer for, and a conflict copy is never judged by
  // one. Both return with Recorded empty, yet their digests take part in the lookup.
  if (!recorded || !d.Meta->Stale(h.SHA) || d.Conflict) return h;
  h.Recorded = d.Meta->SourceSHA;
  // What the sidecar says the document is, where its name says otherwise.
  if (d.Parsed) {
    const std::string doctype = config::Slug(d.Meta->DocType);
    const auto& conv = Search.Conventions();
    const std::string ident = str::ToLower(conv.Word(d.Meta->Identifier));
    // An empty or "unclassified" doctype in the sidecar claims nothing, so it cannot contradict
    // the name.
    const bool otherType = !doctype.empty() && doctype != "unclassified" && doctype != d.Doc.DocType;
    // Both sides must state an identifier, and they are compared in the form Word gives them and
    // in lower case, so a difference in case alone is no contradiction.
    const bool otherIdent =
        !ident.empty() && !d.Doc.Identifier.empty() && ident != str::ToLower(conv.Word(d.Doc.Identifier));
    if (otherType || otherIdent) {
      h.Describes = fmt::format("a {} {}, while its name is a {} {}", doctype.empty() ? "document" : doctype,
                                str::Quote(d.Meta->Identifier), d.Doc.DocType, str::Quote(d.Doc.Identifier));
    }
  }
  return h;
}

// Narrows what hashSidecar found to documents whose sidecar records a digest, since conflict
// copies are hashed without one. What it returns is the digest of the file's bytes; the recorded
// one stays in d.Meta->SourceSHA, and checkTags compares the two.
std::optional<std::string> Linter::recordedSHA(const search::Document& d, const std::optional<hashedDoc>& h) {
  if (!h || !d.Meta || d.Meta->SourceSHA.empty()) return std::nullopt;
  return h->SHA;
}

// Decides for each stale sidecar whether it is merely out of date or belongs to another document.
// If the sidecar of a.pdf records the digest that b.pdf has now, it is foreign and the message
// names b.pdf. If no hashed document has that digest and the facts do not contradict the name, it
// is stale.
std::vector<Finding> Linter::judgeSidecars(const std::vector<hashedDoc>& hashed) const {
  // Whose bytes each digest is: a stale sidecar extracted from another
  // document's belongs to that one.
  std::unordered_map<std::string_view, const hashedDoc*> bytesOf;
  // The keys are views into the strings of hashed and the values point at its elements, so hashed
  // must stay unchanged while the map is in use. emplace keeps the first entry for a digest that
  // occurs twice.
  for (const auto& h : hashed) bytesOf.emplace(h.SHA, &h);
  std::vector<Finding> out;
  for (const auto& h : hashed) {
    if (h.Recorded.empty()) continue;
    Finding f;
    f.Path = h.RelPath;
    f.AbsPath = h.Path;
    f.Severity = std::string(SeverityWarning);
    const auto other = bytesOf.find(h.Recorded);
    const std::string digests =
        fmt::format("(sidecar {}\u2026, file {}\u2026)", digestHead(h.Recorded), digestHead(h.SHA));
    // Either sign is enough. Matching bytes are named in preference to contradicting facts,
    // because they point to one particular document.
    if (other != bytesOf.end() || !h.Describes.empty()) {
      const std::string whose =
          other != bytesOf.end()
              ? fmt::format("it was extracted from the bytes of {}", str::Quote(other->second->RelPath))
              : "it describes " + h.Describes;
      f.Rule = "foreign-sidecar";
      f.Message = fmt::format("the sidecar belongs to another document: {} {}; a sync tool kept this file and that "
                              "sidecar from different computers: re-extract this file's own with `tavro ingest "
                              "--reindex {}`",
                              whose, digests, str::ShellQuote(h.Path));
    } else {
      f.Rule = "stale-sidecar";
      f.Message = fmt::format("sidecar was extracted from different bytes {}; re-extract with `tavro ingest --reindex`",
                              digests);
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Picks out the documents checkSingleActive has to count. Whether the doctype is one of those
// listed is not tested here but there, after the names in the configuration have been slugged.
std::optional<Linter::activeDoc> Linter::activeCandidate(const search::Document& d) const {
  if (cfg_->Lint.SingleActivePerDocTypePerPerson.empty()) return std::nullopt;
  if (d.TagsUnsupported || !d.HasTag("active")) return std::nullopt;
  return activeDoc{d.RelPath, d.Path, d.DocType(), d.Owners()};
}

// Groups the active documents by doctype and owner and reports every group of two or more. Say
// a.pdf belongs to X, b.pdf to X and Y, with one doctype: the group of X holds both and gives two
// findings, the group of Y holds b.pdf alone and gives none.
std::vector<Finding> Linter::checkSingleActive(std::vector<activeDoc> docs) const {
  const auto& listed = cfg_->Lint.SingleActivePerDocTypePerPerson;
  if (listed.empty()) return {};
  std::set<std::string> governed;
  // The configuration may spell a doctype as a person writes it, so its slug is what gets compared
  // with the document's doctype.
  for (const auto& name : listed) governed.insert(config::Slug(name));
  // Sorting has to come before the grouping, because the groups keep pointers to the elements of
  // docs.
  std::sort(docs.begin(), docs.end(), [](const activeDoc& a, const activeDoc& b) { return a.RelPath < b.RelPath; });

  // (doctype, owner slug) -> documents, each at most once: a name that lists
  // one person twice must not count as two active documents.
  std::map<std::pair<std::string, std::string>, std::vector<const activeDoc*>> groups;
  for (const auto& d : docs) {
    if (!governed.count(d.DocType)) continue;
    auto owners = d.Owners;
    // Documents without an owner are grouped under an empty one, so two of them with the same
    // doctype count against each other.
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
    // Each document of the group carries the same message with all the paths, so the finding is
    // complete from whichever file it is read. No repair is attached.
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

// Reports a doctype in its old spelling, and offers a move when the path under the present name
// can be rendered inside the vault, the owners are clear and the file is a regular one. Other
// facts of the name are kept as parsed.
Finding Linter::droppedLetters(const search::Document& d, const std::string& now, bool movable) const {
  std::string msg = fmt::format("doctype {} is {} as an earlier tavro wrote it, with the letters outside ASCII dropped",
                                str::Quote(d.Doc.DocType), str::Quote(now));
  conventions::Doc doc = d.Doc;
  doc.DocType = now;
  doc.Category = catalog_.CategoryOf(now).value_or("");
  auto canonical = Search.Conventions().Path(doc);
  if (movable && !d.Doc.OwnersAmbiguous && canonical && path::Within(root_, *canonical)) {
    msg += fmt::format("; --fix can rename it to {}", str::Quote(path::Base(*canonical)));
    // The target is the full path within the vault, so the move can change the folder too,
    // although the message shows only the new name.
    return finding(d, "dropped-letters", SeverityWarning, std::move(msg), Repair{rel(*canonical), "", ""});
  }
  msg += "; rename it yourself, or re-ingest it";
  return finding(d, "dropped-letters", SeverityWarning, std::move(msg));
}

// Returns the present slug for an old letter-dropping one, or an empty string when there is none;
// callers test for empty. The lookup uses a string_view directly, so the map has to keep a
// comparison that accepts one.
std::string Linter::doctypeNow(std::string_view slug) const {
  const auto it = oldDoctypes_.find(slug);
  return it == oldDoctypes_.end() ? std::string() : it->second;
}

// Builds a target path from the sidecar's facts for a file whose own name cannot be parsed. Any
// missing link (no sidecar, no category for the doctype, no path inside the vault) gives nothing,
// and the finding is then made without a repair.
std::optional<std::string> Linter::renameFromSidecar(const search::Document& d) const {
  if (!d.Meta) return std::nullopt;
  std::string doctype = config::Slug(d.Meta->DocType);
  // The sidecar may itself hold the doctype in its old spelling, so it is translated before the
  // catalog is asked.
  if (std::string now = doctypeNow(doctype); !now.empty()) doctype = std::move(now);
  auto category = catalog_.CategoryOf(doctype);
  // "unclassified" is refused even if the catalog has a category for it, as it says nothing about
  // what the document is.
  if (!category || doctype == "unclassified") return std::nullopt;
  conventions::Doc doc;
  doc.DocType = doctype;
  doc.Category = *category;
  doc.Owners = d.Meta->Owners;
  doc.Identifier = d.Meta->Identifier;
  doc.Year = d.Meta->Year;
  // The extension comes from the file as it stands, since the sidecar's facts used here do not
  // include one.
  doc.Ext = path::Ext(d.Name);
  auto rendered = Search.Conventions().Path(doc);
  if (!rendered || !path::Within(root_, *rendered)) return std::nullopt;
  // The new name must parse under the same grammar; otherwise the rename could leave a file that
  // still breaks the rule it was meant to satisfy.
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
  // A path that cannot be made relative is returned as it came, which serves for messages. The
  // callers that put the result into a repair have checked path::Within first, because Fix joins
  // that value to the vault's root.
  if (!r) return std::string(p);
  return *r;
}

}  // namespace tavro::lint
