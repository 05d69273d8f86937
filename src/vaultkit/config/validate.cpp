#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "base/yaml.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/config/config.hpp"

namespace tavro::config {
namespace {

constexpr int64_t kSupportedVersion = 1;
constexpr size_t kMaxNameRunes = 80;
constexpr std::string_view kMLXModel = "mlx-community/Qwen2.5-3B-Instruct-4bit";

const std::vector<std::string>& Engines() {
  static const std::vector<std::string> kEngines = {"apple", "mlx", "ollama", "rules"};
  return kEngines;
}

const std::vector<std::string>& OllamaEnabledValues() {
  static const std::vector<std::string> kValues = {"auto", "true", "false"};
  return kValues;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  for (const auto& v : list) {
    if (v == value) return true;
  }
  return false;
}

// A broken rule of `cfg`: the message for people, and for programs what
// kind (`code`), the key path, its line and the value written there.
template <class... Args>
std::unexpected<Error> Broken(const Config& cfg, std::string_view code, std::string key, std::string value,
                              fmt::format_string<Args...> f, Args&&... args) {
  Problem p;
  p.Code = std::string(code);
  p.Line = cfg.LineOf(key);
  p.Key = std::move(key);
  p.Value = std::move(value);
  return Fail(WithProblem(fmt::format(f, std::forward<Args>(args)...), std::move(p)));
}

Status ValidateCategory(const Config& cfg, const std::string& key, const Category& cat) {
  const std::string at = yaml::KeyPath("structure", key);
  if (cat.Path.empty()) return Broken(cfg, "missing_value", at + ".path", "", "structure.{}.path is empty", key);
  if (str::HasPrefix(cat.Path, "/") || str::Contains(cat.Path, "..")) {
    return Broken(cfg, "invalid_value", at + ".path", cat.Path,
                  "structure.{}.path {} must be a relative path inside the vault", key, str::Quote(cat.Path));
  }
  for (const std::string& seg : str::Split(cat.Layout, "/")) {
    if (seg.empty() || seg == "{Owner}" || seg == "{FY}") continue;
    return Broken(cfg, "invalid_value", at + ".layout", cat.Layout,
                  "structure.{}.layout: unknown segment {} (want {{Owner}} or {{FY}})", key, str::Quote(seg));
  }
  return {};
}

std::string Indexed(std::string_view list, size_t i) { return fmt::format("{}[{}]", list, i); }

// `p` relative to the folder above it that is the folder `root` names (its
// device and inode), however the path reaches it; none when no folder
// above it is.
std::optional<std::string> beneathFolder(const std::string& root, const std::string& p) {
  struct stat want{};
  if (::stat(root.c_str(), &want) != 0) return std::nullopt;
  for (std::string above = path::Dir(p);; above = path::Dir(above)) {
    struct stat st{};
    if (::stat(above.c_str(), &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino) {
      return path::Rel(above, p).value_or("");
    }
    if (above == "/" || above == ".") return std::nullopt;
  }
}

// What the file `rel` beneath the root of `cfg` is kept for, when it is kept
// for something other than the audit log: tavro's own files (vault.yaml,
// INDEX.md and AGENTS.md at the root, a sidecar, anything in the manifests
// or staging folder or named as tavro names its own hidden files), the file
// vault.yaml was read from, or a file there now that holds no audit lines
// (a document). Names are compared without regard to case, as a vault may
// lie on a file system that does not tell case apart.
std::optional<std::string> keptForAnotherUse(const Config& cfg, const std::string& rel) {
  const std::vector<std::string> elems = path::Elements(rel);
  if (elems.empty()) return std::nullopt;
  const std::string first = str::FoldCase(elems.front());
  const std::string name = str::FoldCase(elems.back());
  const auto folded = [](const std::string& dir) { return str::FoldCase(path::Base(dir)); };
  if (elems.size() == 1) {
    if (name == "vault.yaml") return "the vault's configuration, vault.yaml";
    if (name == "index.md") return "the vault's index, INDEX.md, which `tavro index` writes";
    if (name == "agents.md") return "the vault's guide for agents, AGENTS.md, which `tavro index` writes";
  } else {
    if (first == folded(cfg.ManifestDir())) return "a file in the vault's manifests folder, which tavro keeps";
    if (first == folded(cfg.StagingDir())) return "a file in the vault's staging folder, which tavro keeps";
  }
  if (name.starts_with(".tavro")) return "one of the hidden files tavro keeps for itself";
  if (name.starts_with(".") && name.ends_with(".meta.yaml")) return "a document's sidecar";

  // What stands there now, reached as the writer reaches it. Anything but a
  // regular file is the writer's to report.
  const std::string at = path::Join(path::Clean(cfg.VaultRoot), rel);
  fs::Fd fd(::open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  struct stat conf{};
  if (!cfg.Path.empty() && ::stat(cfg.Path.c_str(), &conf) == 0 && conf.st_dev == st.st_dev &&
      conf.st_ino == st.st_ino) {
    return fmt::format("the vault's configuration, {}", cfg.Path);
  }
  // What cannot be read now is the writer's to report.
  if (auto log = audit::HoldsLogAt(fd.get(), at); log && !*log) {
    return fmt::format("{}, a file that holds no audit lines (a document, say)", at);
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> Config::AuditLogBeneath() const {
  constexpr std::string_view kKey = "confidential.audit_log";
  const std::string& written = Confidence.AuditLog;
  const std::string root = path::Clean(VaultRoot);
  const std::string log = path::Clean(AuditLogPath());
  std::optional<std::string> rel;
  if (log != root && path::Within(root, log)) {
    rel = path::Rel(root, log).value_or("");
  } else if (path::IsAbs(written)) {
    rel = beneathFolder(root, log);
  }
  if (!rel || rel->empty()) {
    return Broken(*this, "invalid_value", std::string(kKey), written,
                  "{} {} does not lie inside the vault {}: tavro writes its audit log only to a file inside the "
                  "vault; set it to a path inside it, such as \"vault.log\" (relative to the vault root)",
                  kKey, str::Quote(written), root);
  }
  // The folders on the way and the log itself, as far as they exist: a link
  // among them would lead the log wherever it points.
  std::string at = root;
  for (const std::string& elem : path::Elements(*rel)) {
    at = path::Join(at, elem);
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0) break;
    if (S_ISLNK(st.st_mode)) {
      return Broken(*this, "invalid_value", std::string(kKey), written,
                    "{} {} leads through the link {}: tavro writes its audit log only beneath the vault root, "
                    "never through a link; put a folder (or, for the log itself, a file) in its place, or set {} "
                    "to a path inside the vault that passes no link, such as \"vault.log\"",
                    kKey, str::Quote(written), at, kKey);
    }
    // What else stands there is the writer's to report.
    if (!S_ISDIR(st.st_mode)) break;
  }
  // tavro would append its lines to anything else, or take the log away
  // with a file it writes whole.
  if (auto what = keptForAnotherUse(*this, *rel)) {
    return Broken(*this, "invalid_value", std::string(kKey), written,
                  "{} {} names {}: the audit log must be a file of its own; set it to a path of its own inside "
                  "the vault, such as \"vault.log\"",
                  kKey, str::Quote(written), *what);
  }
  return *rel;
}

Status Config::Validate() const {
  if (Version > kSupportedVersion) {
    return Broken(*this, "unsupported_version", "version", std::to_string(Version),
                  "vault.yaml version {} is newer than this build supports ({}); upgrade tavro", Version,
                  kSupportedVersion);
  }
  if (auto st = ValidateName(Name); !st) return Broken(*this, "invalid_value", "name", Name, "{}", st.error());
  if (FiscalYear.StartMonth < 1 || FiscalYear.StartMonth > 12) {
    return Broken(*this, "out_of_range", "fiscal_year.start_month", std::to_string(FiscalYear.StartMonth),
                  "fiscal_year.start_month must be 1-12, got {}", FiscalYear.StartMonth);
  }
  if (!str::Contains(FiscalYear.LabelFormat, "{")) {
    return Broken(*this, "invalid_value", "fiscal_year.label_format", FiscalYear.LabelFormat,
                  "fiscal_year.label_format {} contains no placeholder", str::Quote(FiscalYear.LabelFormat));
  }
  if (Filename.WordSeparator == Filename.FieldSep) {
    return Broken(*this, "invalid_value", "filename.field_separator", Filename.FieldSep,
                  "filename.word_separator and filename.field_separator must differ");
  }
  if (!str::Contains(Filename.Pattern, "{DocType}")) {
    return Broken(*this, "invalid_value", "filename.pattern", Filename.Pattern,
                  "filename.pattern must contain {{DocType}}");
  }

  // Finder tags do not tell case apart, so two tags equal but for case
  // would be one tag on disk.
  std::map<std::string, const Person*> tags;
  for (size_t i = 0; i < People.size(); ++i) {
    const Person& p = People[i];
    if (p.Name.empty()) {
      return Broken(*this, "missing_value", Indexed("people", i) + ".name", "", "people: entry with empty name");
    }
    // A name that makes no tag gets none, which loading notes.
    if (p.Tag.empty()) continue;
    auto [it, fresh] = tags.emplace(str::FoldCase(p.Tag), &p);
    if (!fresh) {
      return Broken(*this, "duplicate_value", Indexed("people", i) + ".tag", p.Tag, "people: {} and {} share tag {}",
                    str::Quote(it->second->Name), str::Quote(p.Name), str::Quote(p.Tag));
    }
  }

  if (Structure.empty()) {
    return Broken(*this, "missing_value", "structure", "", "structure: at least one category is required");
  }
  for (const auto& [key, cat] : Structure) {
    if (auto st = ValidateCategory(*this, key, cat); !st) return st;
  }

  const auto& engines = Engines();
  if (Classify.Engine == "auto") {
    return Broken(
        *this, "invalid_value", "classify.engine", Classify.Engine,
        "classify.engine \"auto\" no longer exists: use {} (Apple's on-device model, then rules -- what auto "
        "did), or {}, {}, or {} (rules only, no model)",
        str::Quote(engines[0]), str::Quote(engines[1]), str::Quote(engines[2]), str::Quote(engines[3]));
  }
  if (!contains(engines, Classify.Engine)) {
    return Broken(*this, "invalid_value", "classify.engine", Classify.Engine, "classify.engine {} must be one of {}",
                  str::Quote(Classify.Engine), str::Join(engines, ", "));
  }
  // NaN compares false both ways; it must not slip through as "in range".
  if (!(Classify.MinConfidence >= 0 && Classify.MinConfidence <= 1)) {
    return Broken(*this, "out_of_range", "classify.min_confidence", str::FormatFloat(Classify.MinConfidence),
                  "classify.min_confidence must be 0-1, got {}", str::FormatFloat(Classify.MinConfidence));
  }
  if (str::Contains(Classify.Model, "/")) {
    return Broken(
        *this, "invalid_value", "classify.model", Classify.Model,
        "classify.model {} looks like a Hugging Face repo path, not an Ollama model name: classify.model now "
        "configures the {} engine only, and {} is pinned to {} with no key to change it. Remove "
        "classify.model, or set an Ollama model name such as \"qwen2.5:3b\"",
        str::Quote(Classify.Model), str::Quote("ollama"), str::Quote("mlx"), kMLXModel);
  }
  if (auto st = RequireLocalhost(Classify.Endpoint); !st) {
    return Broken(*this, "not_loopback", "classify.endpoint", Classify.Endpoint, "classify.endpoint: {}", st.error());
  }
  if (auto st = RequireLocalhost(OCR.Ollama.Endpoint); !st) {
    return Broken(*this, "not_loopback", "ocr.ollama.endpoint", OCR.Ollama.Endpoint, "ocr.ollama.endpoint: {}",
                  st.error());
  }
  if (!contains(OllamaEnabledValues(), OCR.Ollama.Enabled)) {
    return Broken(*this, "invalid_value", "ocr.ollama.enabled", OCR.Ollama.Enabled,
                  "ocr.ollama.enabled must be {}, got {}", str::Join(OllamaEnabledValues(), ", "),
                  str::Quote(OCR.Ollama.Enabled));
  }

  for (size_t i = 0; i < DocTypes.size(); ++i) {
    const DocType& d = DocTypes[i];
    const std::string at = Indexed("doctypes", i);
    if (d.Name.empty()) return Broken(*this, "missing_value", at + ".name", "", "doctypes: entry with empty name");
    if (d.Category.empty()) {
      return Broken(*this, "missing_value", at + ".category", "", "doctypes.{}: category is required", d.Name);
    }
    if (!Structure.contains(d.Category)) {
      return Broken(*this, "undefined_category", at + ".category", d.Category,
                    "doctypes.{}: category {} is not defined in structure", d.Name, str::Quote(d.Category));
    }
  }
  return {};
}

Status ValidateName(std::string_view name) {
  if (name.empty()) return {};
  if (size_t n = str::RuneCount(name); n > kMaxNameRunes) {
    return Failf("name is {} characters; the maximum is {}", n, kMaxNameRunes);
  }
  if (name.find_first_of("/\\") != std::string_view::npos) {
    return Failf("name {} may not contain a path separator; it is a label, never a folder name", str::Quote(name));
  }
  if (str::Contains(name, "..")) return Failf("name {} may not contain {}", str::Quote(name), str::Quote(".."));
  size_t pos = 0;
  while (pos < name.size()) {
    char32_t r = str::DecodeRune(name, pos);
    if (r < 32 || r == 127) {
      return Failf("name contains a control character (U+{:04X}); it must be a single line of plain text",
                   static_cast<uint32_t>(r));
    }
  }
  return {};
}

Status RequireLocalhost(std::string_view endpoint) {
  if (endpoint.empty()) return {};
  // An HTTP client may read a backslash as a separator or user information
  // as the host; the host cut out below would then not be the one connected to.
  if (str::Contains(endpoint, "\\")) {
    return Failf("{} contains a backslash; give a plain loopback address", str::Quote(endpoint));
  }
  std::string_view host = endpoint;
  if (size_t i = host.find("://"); i != std::string_view::npos) host.remove_prefix(i + 3);
  if (size_t i = host.find_first_of("/?#"); i != std::string_view::npos) host = host.substr(0, i);
  if (str::Contains(host, "@")) {
    return Failf("{} carries user information; give a plain loopback address", str::Quote(endpoint));
  }
  if (size_t i = host.rfind(':'); i != std::string_view::npos && host.substr(i).find(']') == std::string_view::npos) {
    host = host.substr(0, i);
  }
  std::string h = str::ToLower(str::Trim(host, "[]"));
  if (h == "localhost" || h == "127.0.0.1" || h == "::1") return {};
  if (h == "0.0.0.0") {
    return Failf("{} is a bind address, not a destination; use {} (or 127.0.0.1)", str::Quote(endpoint),
                 kDefaultOllamaEndpoint);
  }
  return Failf("{} is not localhost; Tavro never sends document text off the machine", str::Quote(endpoint));
}

}  // namespace tavro::config
