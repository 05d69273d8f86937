#include <map>

#include "base/strings.hpp"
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

Status ValidateCategory(const std::string& key, const Category& cat) {
  if (cat.Path.empty()) return Failf("structure.{}.path is empty", key);
  if (str::HasPrefix(cat.Path, "/") || str::Contains(cat.Path, "..")) {
    return Failf("structure.{}.path {} must be a relative path inside the vault", key, str::Quote(cat.Path));
  }
  for (const std::string& seg : str::Split(cat.Layout, "/")) {
    if (seg.empty() || seg == "{Owner}" || seg == "{FY}") continue;
    return Failf("structure.{}.layout: unknown segment {} (want {{Owner}} or {{FY}})", key, str::Quote(seg));
  }
  return {};
}

}  // namespace

Status Config::Validate() const {
  if (Version > kSupportedVersion) {
    return Failf("vault.yaml version {} is newer than this build supports ({}); upgrade tavro", Version,
                 kSupportedVersion);
  }
  if (auto st = ValidateName(Name); !st) return st;
  if (FiscalYear.StartMonth < 1 || FiscalYear.StartMonth > 12) {
    return Failf("fiscal_year.start_month must be 1-12, got {}", FiscalYear.StartMonth);
  }
  if (!str::Contains(FiscalYear.LabelFormat, "{")) {
    return Failf("fiscal_year.label_format {} contains no placeholder", str::Quote(FiscalYear.LabelFormat));
  }
  if (Filename.WordSeparator == Filename.FieldSep) {
    return Failf("filename.word_separator and filename.field_separator must differ");
  }
  if (!str::Contains(Filename.Pattern, "{DocType}")) return Failf("filename.pattern must contain {{DocType}}");

  // Finder tags do not tell case apart, so two tags equal but for case
  // would be one tag on disk.
  std::map<std::string, const Person*> tags;
  for (const Person& p : People) {
    if (p.Name.empty()) return Failf("people: entry with empty name");
    auto [it, fresh] = tags.emplace(str::FoldCase(p.Tag), &p);
    if (!fresh) {
      return Failf("people: {} and {} share tag {}", str::Quote(it->second->Name), str::Quote(p.Name),
                   str::Quote(p.Tag));
    }
  }

  if (Structure.empty()) return Failf("structure: at least one category is required");
  for (const auto& [key, cat] : Structure) {
    if (auto st = ValidateCategory(key, cat); !st) return st;
  }

  const auto& engines = Engines();
  if (Classify.Engine == "auto") {
    return Failf(
        "classify.engine \"auto\" no longer exists: use {} (Apple's on-device model, then rules -- what auto "
        "did), or {}, {}, or {} (rules only, no model)",
        str::Quote(engines[0]), str::Quote(engines[1]), str::Quote(engines[2]), str::Quote(engines[3]));
  }
  if (!contains(engines, Classify.Engine)) {
    return Failf("classify.engine {} must be one of {}", str::Quote(Classify.Engine), str::Join(engines, ", "));
  }
  // NaN compares false both ways; it must not slip through as "in range".
  if (!(Classify.MinConfidence >= 0 && Classify.MinConfidence <= 1)) {
    return Failf("classify.min_confidence must be 0-1, got {}", str::FormatFloat(Classify.MinConfidence));
  }
  if (str::Contains(Classify.Model, "/")) {
    return Failf(
        "classify.model {} looks like a Hugging Face repo path, not an Ollama model name: classify.model now "
        "configures the {} engine only, and {} is pinned to {} with no key to change it. Remove "
        "classify.model, or set an Ollama model name such as \"qwen2.5:3b\"",
        str::Quote(Classify.Model), str::Quote("ollama"), str::Quote("mlx"), kMLXModel);
  }
  if (auto st = RequireLocalhost(Classify.Endpoint); !st) return Fail(Wrapf(st.error(), "classify.endpoint"));
  if (auto st = RequireLocalhost(OCR.Ollama.Endpoint); !st) {
    return Fail(Wrapf(st.error(), "ocr.ollama.endpoint"));
  }
  if (!contains(OllamaEnabledValues(), OCR.Ollama.Enabled)) {
    return Failf("ocr.ollama.enabled must be {}, got {}", str::Join(OllamaEnabledValues(), ", "),
                 str::Quote(OCR.Ollama.Enabled));
  }

  for (const DocType& d : DocTypes) {
    if (d.Name.empty()) return Failf("doctypes: entry with empty name");
    if (d.Category.empty()) return Failf("doctypes.{}: category is required", d.Name);
    if (!Structure.contains(d.Category)) {
      return Failf("doctypes.{}: category {} is not defined in structure", d.Name, str::Quote(d.Category));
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
