// The vault's configuration: the record `vault.yaml` decodes into, its
// defaults, validation, and how a vault is located from a path.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/problem.hpp"

namespace YAML {
class Node;
}

namespace tavro::config {

inline const Sentinel ErrNoVaultFound{"no vault.yaml found"};
// The folder a vault.yaml would be in does not answer (a network share that
// dropped, a disk that fails): the vault may well be there.
inline const Sentinel ErrVaultUnreachable{"the vault cannot be reached"};

// The default local Ollama daemon: loopback, plain HTTP, its default port.
inline constexpr std::string_view kDefaultOllamaEndpoint = "http://127.0.0.1:11434";

struct FiscalYear {
  int64_t StartMonth = 0;    // start_month; 1 = January
  std::string LabelFormat;   // label_format
};

struct Person {
  std::string Name;  // name
  std::string Tag;   // tag
};

// What a vault.yaml that loads still asks to change: a sentence for people,
// and the same as fields (code, key path, line, value) for programs.
struct Notice {
  std::string Message;
  tavro::Problem Detail;
};

struct OwnerGroup {
  std::string SeparatorFolder;    // separator_folder
  std::string SeparatorFilename;  // separator_filename
  std::string Order;              // order
};

struct Filename {
  std::string Pattern;        // pattern
  std::string WordSeparator;  // word_separator
  std::string FieldSep;       // field_separator
};

struct Category {
  std::string Path;    // path
  std::string Shared;  // shared (omitted when empty)
  std::string Layout;  // layout (omitted when empty)
};

// Category key -> category. Keys compare exactly; std::map keeps them in
// byte order, which is the order every sorted listing wants.
using Structure = std::map<std::string, Category>;

struct Tags {
  std::vector<std::string> Companies;    // companies
  std::vector<std::string> Areas;        // areas
  std::vector<std::string> FiscalYears;  // fiscal_years
  std::vector<std::string> Lifecycle;    // lifecycle
};

struct OCROllama {
  std::string Enabled;   // enabled: "auto", "true" or "false", as written
  std::string Model;     // model
  std::string Endpoint;  // endpoint
};

struct OCR {
  std::vector<std::string> VisionLanguages;  // vision_languages
  OCROllama Ollama;                          // ollama
};

struct Classify {
  std::string Engine;        // engine
  std::string Model;         // model
  std::string Endpoint;      // endpoint
  double MinConfidence = 0;  // min_confidence
};

struct Encrypted {
  std::optional<bool> KeepEncrypted;  // keep_encrypted
  std::string PasswordStore;          // password_store
};

struct Lint {
  bool RequireLifecycleTag = false;                          // require_lifecycle_tag
  std::vector<std::string> SingleActivePerDocTypePerPerson;  // single_active_per_doctype_per_person
  bool ForbidPasswordsInFilenames = false;                   // forbid_passwords_in_filenames
};

struct Confidential {
  std::optional<bool> RequireConfirmationOnResolveForSend;  // require_confirmation_on_resolve_for_send
  std::string AuditLog;                                     // audit_log

  // The stored value, or true when the key is absent.
  bool ConfirmationRequired() const { return RequireConfirmationOnResolveForSend.value_or(true); }
};

struct DocTypeMatch {
  std::vector<std::string> Keywords;  // keywords
  std::vector<std::string> Patterns;  // patterns
};

// One `doctypes:` entry; the same record holds the built-in document types.
// Extract keeps the file's order of fields (name, expression).
struct DocType {
  std::string Name;      // name
  std::string Category;  // category
  DocTypeMatch Match;    // match
  std::vector<std::pair<std::string, std::string>> Extract;  // extract
};

// Members named like their types name the type through `config::`.
struct Config {
  int64_t Version = 0;         // version
  std::string Name;            // name
  std::string VaultRoot;       // vault_root
  config::FiscalYear FiscalYear;      // fiscal_year
  std::vector<Person> People;  // people
  config::OwnerGroup OwnerGroup;      // owner_groups
  config::Filename Filename;          // filename
  config::Structure Structure;        // structure
  config::Tags Tags;                  // tags
  config::OCR OCR;                    // ocr
  config::Classify Classify;          // classify
  config::Encrypted Encrypted;        // encrypted_docs
  config::Lint Lint;                  // lint
  Confidential Confidence;     // confidential
  std::vector<DocType> DocTypes;  // doctypes
  std::string Path;            // the vault.yaml this was loaded from, as given
  // The document this was decoded from; none when it was not read from text.
  std::shared_ptr<const YAML::Node> Source;
  // What loading noticed that loads but wants a change in vault.yaml: a
  // person whose name makes no tag, or one who keeps the tag an earlier
  // tavro made of the name because the tag made now is another person's.
  std::vector<Notice> Notices;

  // The line (from 1) the key path `key` stands on in the document, or the
  // line of the entry it belongs in; 0 when not known.
  int LineOf(std::string_view key) const;

  // Name when set; else the last element of the cleaned root; "vault" when
  // that is "." or "/".
  std::string DisplayName() const;
  // The person whose lower-cased name or tag equals the lower-cased argument.
  std::optional<Person> FindPerson(std::string_view nameOrTag) const;
  // The category for exactly `key`.
  const Category* CategoryFor(std::string_view key) const;
  std::string AuditLogPath() const;
  // Where tavro writes the audit log: its path relative to the root, a file
  // beneath the root reached from it without following a link. Judged once
  // the root is absolute, looking at the file system: an absolute audit_log
  // may name the root's own folder another way (through a link to it). A
  // log that lies elsewhere, whose way from the root passes a link, or that
  // is no file of its own (one of tavro's files, the file vault.yaml was
  // read from, or a file there that holds no audit lines, as a document),
  // fails, naming the key and what to write instead.
  Result<std::string> AuditLogBeneath() const;
  std::string ManifestDir() const;
  std::string StagingDir() const;
  // Whether a file directly in the vault root with this name is the vault's
  // own bookkeeping: INDEX.md, vault.yaml, AGENTS.md, README.md or the
  // audit log's last path element (compared byte for byte).
  bool IsRootPlumbing(std::string_view name) const;
  // The first validation rule this configuration breaks; the error carries
  // a yaml::Problem naming the key and, from Source, its line.
  Status Validate() const;
};

// The absolute path of the vault.yaml governing `start` (empty: the working
// directory), or ErrNoVaultFound; ErrVaultUnreachable (with the system's
// reason, and the reason code "vault_unreachable") where a folder on the way
// does not answer.
Result<std::string> Find(std::string_view start);
// Read, parse, default, validate; VaultRoot absolute and clean; Path set.
Result<Config> LoadFile(const std::string& path);
// Decode strictly, apply defaults, validate; VaultRoot may still be relative.
Result<Config> Parse(std::string_view data);

// "~" or "~/..." expanded with HOME; anything else unchanged.
std::string ExpandHome(std::string_view path);
Status ValidateName(std::string_view name);
// Empty, or a loopback host; otherwise the failure.
Status RequireLocalhost(std::string_view endpoint);

// The label format a fiscal year gets when vault.yaml names none:
// "FY {yyyy1}" for a January start, else "FY {yy1}-{yy2}".
std::string DefaultLabelFormat(int64_t startMonth);

Structure DefaultStructure();
const std::vector<std::string>& DefaultCategories();
const std::vector<std::string>& DefaultLifecycleTags();

// Title case of a category key: 'tax-docs' -> 'Tax-Docs', 'my docs' -> 'My Docs'.
std::string TitleCaseKey(std::string_view key);

// The shared slug helper (lower-case a-z0-9 runs joined by "-").
std::string Slug(std::string_view text);

}  // namespace tavro::config
