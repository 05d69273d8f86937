/*
 * Finds the vault.yaml that governs a path, decodes it into a Config, fills in what it leaves out
 * and validates the outcome. Find() walks up the folders; LoadFile() reads the file, calls
 * Parse(), and then settles what depends on the file's place: the absolute root and the audit log
 * beneath it. Parse() keeps a fixed order, because defaults go into fields that decoding left
 * empty and validation has to see the completed record. The parsed document stays with the Config
 * as Source, so that later messages can name a line.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/problem.hpp"
#include "base/strings.hpp"
#include "base/yaml.hpp"
#include "vaultkit/config/config.hpp"

namespace tavro::config {
namespace {

constexpr std::string_view kFileName = "vault.yaml";
// A vault.yaml is a few kilobytes; the cap only keeps a wrong file from
// being read whole into memory.
constexpr uint64_t kMaxFileBytes = 64ull << 20;

using yaml::DecodeMap;
using yaml::F;
using yaml::Field;

Status DecodeStructure(const YAML::Node& node, const std::string& path, Structure& out) {
  return yaml::DecodeEntries(node, path,
                             [&out](const std::string& key, const YAML::Node& n, const std::string& p) -> Status {
                               Category c;
                               auto st = DecodeMap(n, p, {F("path", c.Path), F("shared", c.Shared),
                                                          F("layout", c.Layout)});
                               if (!st) return st;
                               // Stored once the whole entry has decoded, so a failing entry never
                               // reaches the map. The key is kept exactly as written, which
                               // CategoryFor() relies on.
                               out[key] = std::move(c);
                               return {};
                             });
}

Status DecodePeople(const YAML::Node& node, const std::string& path, std::vector<Person>& out) {
  return yaml::DecodeSeq(node, path, [&out](const YAML::Node& n, const std::string& p) -> Status {
    Person person;
    if (auto st = DecodeMap(n, p, {F("name", person.Name), F("tag", person.Tag)}); !st) return st;
    out.push_back(std::move(person));
    return {};
  });
}

Status DecodeDocTypes(const YAML::Node& node, const std::string& path, std::vector<DocType>& out) {
  return yaml::DecodeSeq(node, path, [&out](const YAML::Node& n, const std::string& p) -> Status {
    DocType d;
    auto st = DecodeMap(
        n, p,
        {F("name", d.Name), F("category", d.Category),
         Field{"match",
               [&d](const YAML::Node& m, const std::string& mp) {
                 return DecodeMap(m, mp, {F("keywords", d.Match.Keywords), F("patterns", d.Match.Patterns)});
               }},
         F("extract", d.Extract)});
    if (!st) return st;
    out.push_back(std::move(d));
    return {};
  });
}

// Binds each key of the document to a member of `c`. Nested sections decode through lambdas that
// pass their own key path on. A new setting needs its row here, and a default in applyDefaults()
// if its empty value should not stand.
Status Decode(const YAML::Node& root, Config& c) {
  return DecodeMap(
      root, "",
      {
          F("version", c.Version),
          F("name", c.Name),
          F("vault_root", c.VaultRoot),
          Field{"fiscal_year",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p, {F("start_month", c.FiscalYear.StartMonth),
                                          F("label_format", c.FiscalYear.LabelFormat)});
                }},
          Field{"people", [&c](const YAML::Node& n, const std::string& p) { return DecodePeople(n, p, c.People); }},
          Field{"owner_groups",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p, {F("separator_folder", c.OwnerGroup.SeparatorFolder),
                                          F("separator_filename", c.OwnerGroup.SeparatorFilename),
                                          F("order", c.OwnerGroup.Order)});
                }},
          Field{"filename",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p, {F("pattern", c.Filename.Pattern),
                                          F("word_separator", c.Filename.WordSeparator),
                                          F("field_separator", c.Filename.FieldSep)});
                }},
          Field{"structure",
                [&c](const YAML::Node& n, const std::string& p) { return DecodeStructure(n, p, c.Structure); }},
          Field{"tags",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p, {F("companies", c.Tags.Companies), F("areas", c.Tags.Areas),
                                          F("fiscal_years", c.Tags.FiscalYears),
                                          F("lifecycle", c.Tags.Lifecycle)});
                }},
          Field{"ocr",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p,
                                   {F("vision_languages", c.OCR.VisionLanguages),
                                    Field{"ollama", [&c](const YAML::Node& o, const std::string& op) {
                                            return DecodeMap(o, op, {F("enabled", c.OCR.Ollama.Enabled),
                                                                     F("model", c.OCR.Ollama.Model),
                                                                     F("endpoint", c.OCR.Ollama.Endpoint)});
                                          }}});
                }},
          Field{"classify",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p, {F("engine", c.Classify.Engine), F("model", c.Classify.Model),
                                          F("endpoint", c.Classify.Endpoint),
                                          F("min_confidence", c.Classify.MinConfidence)});
                }},
          Field{"encrypted_docs",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p, {F("keep_encrypted", c.Encrypted.KeepEncrypted),
                                          F("password_store", c.Encrypted.PasswordStore)});
                }},
          Field{"lint",
                [&c](const YAML::Node& n, const std::string& p) {
                  return DecodeMap(n, p,
                                   {F("require_lifecycle_tag", c.Lint.RequireLifecycleTag),
                                    F("single_active_per_doctype_per_person", c.Lint.SingleActivePerDocTypePerPerson),
                                    F("forbid_passwords_in_filenames", c.Lint.ForbidPasswordsInFilenames)});
                }},
          Field{"confidential",
                [&c](const YAML::Node& n, const std::string& p) {
                  // The `confidential` section is held in the member called Confidence.
                  return DecodeMap(n, p,
                                   {F("require_confirmation_on_resolve_for_send",
                                      c.Confidence.RequireConfirmationOnResolveForSend),
                                    F("audit_log", c.Confidence.AuditLog)});
                }},
          Field{"doctypes",
                [&c](const YAML::Node& n, const std::string& p) { return DecodeDocTypes(n, p, c.DocTypes); }},
      });
}

// Company, financial and utility folders get a fiscal year level below the owner; other keys, a
// vault's own included, get the owner alone.
std::string DefaultLayout(std::string_view key) {
  if (key == "company" || key == "financial" || key == "utility") return "{Owner}/{FY}";
  return "{Owner}";
}

// Gives each person without a `tag:` the Slug of the name, and notes in
// c.Notices each name that makes no tag. An earlier tavro dropped the
// letters outside ASCII ("Zoë Smith" made "zo-smith"), and a vault's files
// carry the tags it made: where two people's tags are one now but were two
// then ("Zoë Smith" beside "Zoe Smith"), each name of a tag shared so keeps
// the tag it made then, until no two share one that could keep another. A
// vault that loaded then loads so; the people are noted, as choosing their
// tags is for vault.yaml.
void defaultTags(Config& c) {
  struct Made {
    size_t at;
    std::string then;
  };
  std::vector<Made> made;
  for (size_t i = 0; i < c.People.size(); ++i) {
    Person& p = c.People[i];
    // People with a tag in vault.yaml, or without a name, stay out of `made`, so nothing below
    // changes their tags or writes a notice about them.
    if (!p.Tag.empty() || p.Name.empty()) continue;
    p.Tag = Slug(p.Name);
    // Both forms are needed later: for "Zoë Smith" the tag set now is "zoe-smith" and `then` is
    // "zo-smith".
    made.push_back({i, str::LetterDroppingSlug(p.Name)});
  }
  std::vector<size_t> kept;  // in `made`
  // Moving a person to the older tag can make it collide with somebody else's, so the tags are
  // counted anew until a round changes nothing. This ends because a person moves at most once:
  // afterwards the tag equals `then`. With "Zoë Smith" and "Zoe Smith", round one counts
  // "zoe-smith" twice and moves the first to "zo-smith"; the second has no other form and stays.
  // Round two finds no shared tag and stops.
  for (bool again = true; again;) {
    again = false;
    std::map<std::string, size_t> held;
    for (const Person& p : c.People) {
      // Tags written in vault.yaml count as well, and case is folded, so "Zoe-Smith" and
      // "zoe-smith" are one tag.
      if (!p.Tag.empty()) ++held[str::FoldCase(p.Tag)];
    }
    for (size_t m = 0; m < made.size(); ++m) {
      Person& p = c.People[made[m].at];
      // `held` keeps the counts from the start of the round. Lowering them as people move would
      // let the last holder of a shared tag keep it, and the outcome would depend on the order of
      // the list. An empty tag was not counted, reads as 0 here and is passed over.
      if (made[m].then.empty() || p.Tag == made[m].then || held[str::FoldCase(p.Tag)] < 2) continue;
      p.Tag = made[m].then;
      kept.push_back(m);
      again = true;
    }
  }
  // A later round can add a lower index than an earlier one did, and the binary search below needs
  // sorted input.
  std::sort(kept.begin(), kept.end());
  for (size_t m = 0; m < made.size(); ++m) {
    const size_t i = made[m].at;
    const Person& p = c.People[i];
    Problem d;
    d.Key = fmt::format("people[{}].tag", i);
    // The `tag` key need not exist in the document; the line is then that of the entry it belongs
    // in.
    d.Line = c.LineOf(d.Key);
    d.Value = p.Name;
    std::string message;
    if (p.Tag.empty()) {
      d.Code = "no_tag";
      message = fmt::format(
          "people[{}]: the name {} has no letters that can be written in Latin, so tavro makes no tag of it and the "
          "person's documents get no person tag; give the person a tag in vault.yaml (tag: with a-z, 0-9 and -)",
          i, str::Quote(p.Name));
    } else if (std::binary_search(kept.begin(), kept.end(), m)) {
      // p.Tag already holds the older tag, so the contested one is made again from the name.
      const std::string now = Slug(p.Name);
      std::vector<std::string> others;
      for (const Person& o : c.People) {
        // The other holder may have moved to an older tag too, so the slug of the name is compared
        // besides the current tag. The address comparison leaves out the person alone, not a
        // namesake.
        if (&o != &p && (str::EqualFold(o.Tag, now) || str::EqualFold(Slug(o.Name), now))) {
          others.push_back(str::Quote(o.Name));
        }
      }
      d.Code = "shared_tag";
      message = fmt::format(
          "people[{}]: the tag {} made of the name {} would also be the tag of {}, so the person keeps the tag {} "
          "an earlier tavro made of the name; to choose their tags, give each of them a tag in vault.yaml (tag:)",
          i, str::Quote(now), str::Quote(p.Name), str::Join(others, " and "), str::Quote(p.Tag));
    } else {
      continue;
    }
    c.Notices.push_back(Notice{std::move(message), std::move(d)});
  }
}

template <class T>
void SetIfEmpty(T& field, const T& value) {
  // The type's empty value stands for "not set", so a 0 or "" written in vault.yaml is replaced
  // like a missing key: `start_month: 0` becomes 1.
  if (field == T{}) field = value;
}

void applyDefaults(Config& c) {
  SetIfEmpty<int64_t>(c.Version, 1);
  c.Name = std::string(str::TrimSpace(c.Name));
  SetIfEmpty<std::string>(c.VaultRoot, "~/Documents");
  // Expanded after the default is set, because the default begins with "~" too.
  c.VaultRoot = ExpandHome(c.VaultRoot);
  SetIfEmpty<int64_t>(c.FiscalYear.StartMonth, 1);
  // Needs the start month settled first: a missing one has become 1 by now and gives "FY {yyyy1}",
  // while 4 gives "FY {yy1}-{yy2}".
  SetIfEmpty<std::string>(c.FiscalYear.LabelFormat, DefaultLabelFormat(c.FiscalYear.StartMonth));
  SetIfEmpty<std::string>(c.OwnerGroup.SeparatorFolder, "+");
  SetIfEmpty<std::string>(c.OwnerGroup.SeparatorFilename, "+");
  SetIfEmpty<std::string>(c.OwnerGroup.Order, "alphabetical");
  SetIfEmpty<std::string>(c.Filename.Pattern, "{DocType}_{Names}_{Identifier}[_{Year}][_{Modifier}]");
  SetIfEmpty<std::string>(c.Filename.WordSeparator, "-");
  SetIfEmpty<std::string>(c.Filename.FieldSep, "_");
  // The built-in categories come as a whole or not at all: one entry under `structure:` is enough
  // to leave them out. Entries that are written still get a missing path or layout below, but a
  // missing `shared` stays empty.
  if (c.Structure.empty()) c.Structure = DefaultStructure();
  for (auto& [key, cat] : c.Structure) {
    if (cat.Path.empty()) cat.Path = TitleCaseKey(key);
    if (cat.Layout.empty()) cat.Layout = DefaultLayout(key);
  }
  SetIfEmpty(c.Tags.Lifecycle, DefaultLifecycleTags());
  SetIfEmpty(c.OCR.VisionLanguages, std::vector<std::string>{"en-US"});
  SetIfEmpty<std::string>(c.OCR.Ollama.Enabled, "false");
  SetIfEmpty(c.OCR.Ollama.Endpoint, std::string(kDefaultOllamaEndpoint));
  SetIfEmpty<std::string>(c.Classify.Engine, "apple");
  SetIfEmpty(c.Classify.Endpoint, std::string(kDefaultOllamaEndpoint));
  SetIfEmpty(c.Classify.MinConfidence, 0.5);
  SetIfEmpty<std::string>(c.Encrypted.PasswordStore, "keychain");
  SetIfEmpty<std::string>(c.Confidence.AuditLog, "vault.log");
  defaultTags(c);
}

// Among ASCII characters everything but letters, digits and "_" ends a word; beyond ASCII only
// white space does. So "my-docs" has two words, "my_docs" has one, and an accented letter does not
// split the word it stands in.
bool IsWordBreak(char32_t r) {
  if (r < 0x80) {
    bool word = (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') || r == '_';
    return !word;
  }
  return str::IsSpace(r);
}

}  // namespace

Result<std::string> Find(std::string_view start) {
  std::string p = start.empty() ? std::string(".") : ExpandHome(start);
  auto abs = path::Abs(p);
  if (!abs) return Fail(abs.error());
  // A share that dropped, or a disk that fails, holds what it held: looking
  // further up would find another vault, or none.
  const auto unreachable = [](const std::string& dir, int err) {
    const Error cause(ErrVaultUnreachable);
    return Fail(WithReason(fmt::format("the vault at {} cannot be reached: {}", dir, std::strerror(err)),
                           Reason("vault_unreachable", Reason::Refused::yes, dir), &cause));
  };
  // These two errors prove that no such file is there, so the search may go on. Others, such as
  // EACCES or EIO, leave the question open and end it.
  const auto answers = [](int err) { return err == ENOENT || err == ENOTDIR; };
  if (path::Base(*abs) == kFileName) {
    struct stat st{};
    if (::stat(abs->c_str(), &st) == 0) return *abs;
    if (!answers(errno)) return unreachable(path::Dir(*abs), errno);
  }
  // The walk starts at the path itself, even if it is a file: for "/data/a.pdf" the first
  // candidate is "/data/a.pdf/vault.yaml", which fails with ENOTDIR, and the next is
  // "/data/vault.yaml".
  std::string dir = *abs;
  for (;;) {
    std::string candidate = path::Join(dir, kFileName);
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0) {
      // A folder that happens to be called vault.yaml is no configuration; the search continues
      // above it.
      if (!S_ISDIR(st.st_mode)) return candidate;
    } else if (!answers(errno)) {
      return unreachable(dir, errno);
    }
    std::string parent = path::Dir(dir);
    // The top folder is its own parent, which is what ends the loop.
    if (parent == dir) return Fail(ErrNoVaultFound);
    dir = std::move(parent);
  }
}

// "<file>: <error>", the error's problem (when it has one) now naming the file.
static Error InFile(const Error& err, const std::string& file) {
  std::string message = fmt::format("{}: {}", file, err.Message());
  const Problem* found = err.As<Problem>();
  if (!found) return Error::Wrap(std::move(message), err);
  // Changed in a copy, as `err` is const and goes along unchanged as the cause.
  Problem p = *found;
  p.File = file;
  return WithProblem(std::move(message), std::move(p), &err);
}

Result<Config> LoadFile(const std::string& file) {
  auto data = fs::ReadRegularFile(file, kMaxFileBytes);
  if (!data) {
    Problem p;
    p.Code = "unreadable";
    p.File = file;
    return Fail(WithProblem(data.error().Message(), std::move(p), &data.error()));
  }
  auto cfg = Parse(*data);
  if (!cfg) return Fail(InFile(cfg.error(), file));
  cfg->Path = file;
  // A relative root belongs to the file's folder, whatever the working
  // directory; the file's own path is made absolute first so the root is too.
  if (!path::IsAbs(cfg->VaultRoot)) {
    auto absFile = path::Abs(file);
    if (!absFile) return Fail(Wrapf(absFile.error(), "{}", file));
    // With the working directory "/srv", the file "conf/vault.yaml" and the root "docs", this
    // gives "/srv/conf/docs".
    cfg->VaultRoot = path::Join(path::Dir(*absFile), cfg->VaultRoot);
  }
  cfg->VaultRoot = path::Clean(cfg->VaultRoot);
  // Nothing in the vault may send tavro's writes outside it: the log is
  // refused here, for every command, unless it lies beneath the root.
  auto log = cfg->AuditLogBeneath();
  if (!log) return Fail(InFile(log.error(), file));
  // Named beneath the root as loaded, so every reader and writer meets it
  // by the same path.
  if (path::IsAbs(cfg->Confidence.AuditLog)) cfg->Confidence.AuditLog = path::Join(cfg->VaultRoot, *log);
  return cfg;
}

Result<Config> Parse(std::string_view data) {
  auto root = yaml::Load(data);
  if (!root) return Fail(Wrapf(root.error(), "parse"));
  Config c;
  if (auto st = Decode(*root, c); !st) return Fail(Wrapf(st.error(), "parse"));
  // Set before the next two steps, because the notices from the defaults and the errors from
  // validation look up their lines in it. The node is moved out of `root`, which must not be read
  // after this.
  c.Source = std::make_shared<const YAML::Node>(std::move(*root));
  applyDefaults(c);
  if (auto st = c.Validate(); !st) return Fail(st.error());
  return c;
}

std::string ExpandHome(std::string_view p) {
  // "~name" is returned as it stands; other users' home folders are not looked up.
  if (p != "~" && !str::HasPrefix(p, "~/")) return std::string(p);
  const char* home = std::getenv("HOME");
  // Without a usable HOME the text comes back unchanged, tilde included.
  if (home == nullptr || *home == '\0') return std::string(p);
  std::string_view rest = p.substr(1);
  // Leaves "docs" of "~/docs", a relative path to join to the home folder; for a bare "~" nothing
  // is left.
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return path::Join(home, rest);
}

std::string DefaultLabelFormat(int64_t startMonth) {
  return startMonth == 1 ? "FY {yyyy1}" : "FY {yy1}-{yy2}";
}

Structure DefaultStructure() {
  Structure s;
  for (const std::string& key : DefaultCategories()) {
    // The folder for "utility" is a plural that title case would not produce. The others follow
    // their key, as "travel" gives "Travel".
    s[key] = Category{key == "utility" ? "Utilities" : TitleCaseKey(key), "_Shared", DefaultLayout(key)};
  }
  return s;
}

const std::vector<std::string>& DefaultCategories() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<std::string> kKeys = {"personal", "company",   "financial", "travel",
                                                 "identity", "insurance", "medical",   "legal",
                                                 "property", "vehicles",  "utility"};
  return kKeys;
}

const std::vector<std::string>& DefaultLifecycleTags() {
  static const std::vector<std::string> kTags = {"active",       "superseded", "encrypted",
                                                 "confidential", "to-action",  "dont-touch"};
  return kTags;
}

std::string TitleCaseKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  bool afterBreak = true;
  size_t pos = 0;
  while (pos < key.size()) {
    size_t start = pos;
    // Moves `pos` past the character, so `pos - start` below is its length in bytes.
    char32_t r = str::DecodeRune(key, pos);
    if (afterBreak && str::IsLetter(r)) {
      str::AppendRune(out, str::ToTitleRune(r));
    } else {
      out.append(key.substr(start, pos - start));  // unchanged bytes, invalid ones included
    }
    // Updated for characters that are not letters too: in "2nd-home" the "2" is copied and ends
    // the wait for a capital, which gives "2nd-Home" and not "2Nd-Home".
    afterBreak = IsWordBreak(r);
  }
  return out;
}

std::string Slug(std::string_view text) { return str::Slug(text); }

int Config::LineOf(std::string_view key) const { return Source ? yaml::LineOf(*Source, key) : 0; }

std::string Config::DisplayName() const {
  if (!Name.empty()) return Name;
  std::string base = path::Base(path::Clean(VaultRoot));
  if (base == "." || base == "/") return "vault";
  return base;
}

std::optional<Person> Config::FindPerson(std::string_view nameOrTag) const {
  std::string want = str::ToLower(nameOrTag);
  for (const Person& p : People) {
    // People are tried in the file's order and the first match wins, so an earlier person's tag
    // goes before a later person's equal name. The caller gets a copy.
    if (str::ToLower(p.Name) == want || str::ToLower(p.Tag) == want) return p;
  }
  return std::nullopt;
}

const Category* Config::CategoryFor(std::string_view key) const {
  auto it = Structure.find(std::string(key));
  // The pointer leads into this Config's own map: it must not outlive the Config or the entry. An
  // unknown key gives null.
  return it == Structure.end() ? nullptr : &it->second;
}

std::string Config::AuditLogPath() const {
  // An absolute log path stands by itself; a relative one is taken from the root, so "vault.log"
  // under "/data/docs" is "/data/docs/vault.log".
  if (str::HasPrefix(Confidence.AuditLog, "/")) return Confidence.AuditLog;
  return path::Join(VaultRoot, Confidence.AuditLog);
}

bool Config::IsRootPlumbing(std::string_view name) const {
  // Just the last element of the log's path counts: with the log at "logs/vault.log", a file
  // "vault.log" directly in the root is bookkeeping too.
  return name == "INDEX.md" || name == "vault.yaml" || name == "AGENTS.md" || name == "README.md" ||
         name == path::Base(AuditLogPath());
}

// Built from VaultRoot as it is now, so this path and the next are sure to be absolute once
// LoadFile() has settled the root, not straight after Parse().
std::string Config::ManifestDir() const { return path::Join(VaultRoot, "manifests"); }

std::string Config::StagingDir() const { return path::Join(VaultRoot, "_To-Delete-After-Verification"); }

}  // namespace tavro::config
