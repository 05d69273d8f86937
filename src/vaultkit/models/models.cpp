/*
 * Keeps the record of each downloaded repository as a JSON manifest in that repository's folder,
 * and judges from it whether the weights are ready to use. Each store call that takes a repository
 * id goes through Dir, which validates the id before it becomes a path, so a bad id fails before
 * the disk is touched. Reading checks the contract number before decoding the rest, while writing
 * stamps it. Ready combines the decoded manifest with the size and type of the files on disk,
 * without reading their contents.
 */
#include "vaultkit/models/models.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/models/internal.hpp"

namespace tavro::models {

namespace {

// Manifests are a few KiB; anything near this is not one of ours.
constexpr uint64_t kMaxManifest = 16 << 20;

// An unset variable and an empty one both come back as "", so callers need only one test.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool repoChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

using njson = nlohmann::json;

}  // namespace

bool IsTopLevelWeights(std::string_view name) {
  return !str::Contains(name, "/") && str::HasSuffix(name, ".safetensors");
}

// Names are compared whole, so "sub/config.json" does not count as the config. An empty list gives
// false.
bool HasModelShape(const std::vector<std::string>& names) {
  bool config = false, weights = false;
  for (const auto& n : names) {
    config = config || n == "config.json";
    weights = weights || IsTopLevelWeights(n);
  }
  return config && weights;
}

std::string EncodeManifest(const Manifest& m) {
  json::Writer w;
  w.BeginObject();
  w.Key("contract").Int(m.Contract);
  w.Key("repo").String(m.Repo);
  w.Key("revision").String(m.Revision);
  w.Key("endpoint").String(m.Endpoint);
  w.Key("status").String(m.Status);
  w.Key("updated_at").String(m.UpdatedAt);
  w.Key("files").BeginArray();
  for (const File& f : m.Files) {
    w.BeginObject();
    w.Key("name").String(f.Name);
    w.Key("size").Int(f.Size);
    w.Key("sha256").String(f.SHA256);
    w.Key("verified").Bool(f.Verified);
    w.Key("sha256_published").Bool(f.SHA256Published);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return json::Indent(w.str(), "", "  ") + "\n";
}

// Parse exceptions are turned into error results here, with the parser's message cut to an
// excerpt.
Result<Manifest> DecodeManifest(std::string_view text) {
  njson j;
  try {
    j = njson::parse(text);
  } catch (const njson::exception& e) {
    return Fail(Error(str::Excerpt(e.what())));
  }
  if (!j.is_object()) return Failf("cannot decode {} into a manifest", j.type_name());
  Manifest m;
  // The struct starts with the current contract, so without this reset a manifest lacking the key
  // would pass for a current one. At 0 it fails the comparison in ReadManifest.
  m.Contract = 0;
  // All six reads run before the first status is looked at; the error returned is the first in
  // this order.
  for (auto st : {field(j, "contract", m.Contract), field(j, "repo", m.Repo), field(j, "revision", m.Revision),
                  field(j, "endpoint", m.Endpoint), field(j, "status", m.Status),
                  field(j, "updated_at", m.UpdatedAt)}) {
    if (!st) return Fail(st.error());
  }
  // A missing or null list leaves Files empty, which Ready reports as not ready rather than as an
  // error.
  if (auto it = j.find("files"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return Failf("field \"files\" is not a list");
    for (const njson& e : *it) {
      if (!e.is_object()) return Failf("an entry of \"files\" is not an object");
      File f;
      for (auto st : {field(e, "name", f.Name), field(e, "size", f.Size), field(e, "sha256", f.SHA256),
                      field(e, "verified", f.Verified), field(e, "sha256_published", f.SHA256Published)}) {
        if (!st) return Fail(st.error());
      }
      m.Files.push_back(std::move(f));
    }
  }
  return m;
}

Result<std::string> DefaultRoot() {
  if (auto x = env("XDG_DATA_HOME"); !x.empty()) return path::Join(x, "tavro", "models");
  auto home = env("HOME");
  if (home.empty()) return Failf("models: cannot locate home directory: $HOME is not defined");
  return path::Join({home, ".local/share", "tavro", "models"});
}

Status ValidateRepo(std::string_view repo) {
  if (repo.empty() || str::TrimSpace(repo) != repo) {
    return Failf("models: {} is not a Hugging Face repo id like org/name", str::Quote(repo));
  }
  if (str::HasPrefix(repo, "/") || str::Contains(repo, "\\") || str::Contains(repo, ":")) {
    return Failf("models: {} must be a repo id like org/name, not a path", str::Quote(repo));
  }
  // "org/name" gives two parts and passes, "name" gives one and fails the next check, and
  // "org//name" yields an empty part that the loop refuses.
  const auto parts = str::Split(repo, "/");
  if (parts.size() < 2) return Failf("models: {} must be a repo id like org/name", str::Quote(repo));
  for (const auto& p : parts) {
    // Dir joins these parts onto the root, so ".." would climb out of the store.
    if (p.empty() || p == "." || p == "..") {
      return Failf("models: {} is not a valid repo id: components must not be empty, {} or {}", str::Quote(repo),
                   str::Quote("."), str::Quote(".."));
    }
    // The id goes into hub addresses as it stands: nothing that could end a
    // path segment or start a query there.
    for (char c : p) {
      if (!repoChar(c)) return Failf("models: {} contains an invalid character", str::Quote(repo));
    }
  }
  return {};
}

Result<std::string> Store::root() const {
  if (!Root.empty()) return Root;
  return DefaultRoot();
}

Result<std::string> Store::Dir(std::string_view repo) const {
  if (auto ok = ValidateRepo(repo); !ok) return Fail(ok.error());
  auto r = root();
  if (!r) return Fail(r.error());
  std::string dir = *r;
  for (const auto& p : str::Split(repo, "/")) dir = path::Join(dir, p);
  return dir;
}

Result<std::string> Store::ManifestPath(std::string_view repo) const {
  auto dir = Dir(repo);
  if (!dir) return Fail(dir.error());
  return path::Join(*dir, kManifestName);
}

Result<std::optional<Manifest>> Store::ReadManifest(std::string_view repo) const {
  auto p = ManifestPath(repo);
  if (!p) return Fail(p.error());
  auto text = fs::ReadRegularFile(*p, kMaxManifest);
  if (!text) {
    // Only a missing file counts as "no manifest"; other read failures, such as denied permission,
    // stay errors.
    if (text.error().Errno() == ENOENT) return std::optional<Manifest>();
    return Fail(text.error());
  }
  auto otherContract = [&](int64_t found) {
    return Failf("{}: manifest contract {} is not {}; re-run `tavro model pull {}`", *p, found, kManifestContract,
                 repo);
  };
  // The contract is read first: another version may have changed the rest.
  try {
    auto j = njson::parse(*text);
    if (j.is_object()) {
      auto it = j.find("contract");
      // Compared as 64 bits, before DecodeManifest narrows the number to int: 4294967297 would
      // otherwise shrink to 1 and look current.
      if (it != j.end() && it->is_number_integer() && it->get<int64_t>() != kManifestContract) {
        return otherContract(it->get<int64_t>());
      }
    }
  } catch (const njson::exception&) {
    // DecodeManifest reports it.
  }
  auto m = DecodeManifest(*text);
  if (!m) return Fail(Wrapf(m.error(), "{}", *p));
  // Catches what the early look lets through: a contract that is absent or null, decoded as 0.
  if (m->Contract != kManifestContract) return otherContract(m->Contract);
  return std::optional<Manifest>(std::move(*m));
}

Status Store::WriteManifest(std::string_view repo, Manifest& m) const {
  auto p = ManifestPath(repo);
  if (!p) return Fail(p.error());
  // The folder must exist before the manifest can be written into it, as on a repository's first
  // pull.
  if (auto ok = fs::MkdirAll(path::Dir(*p), 0755); !ok) return ok;
  // The stamps go into the caller's own manifest and stay there even if the write below fails.
  m.Contract = kManifestContract;
  m.Repo = std::string(repo);
  m.UpdatedAt = clock::RFC3339UTC(std::chrono::floor<std::chrono::seconds>(clock::SystemNow()));
  // Flushed before the download it records goes on.
  return fs::WriteFileAtomic(*p, EncodeManifest(m), 0644, fs::Sync::yes);
}

// Each early return after the manifest is read hands it back with Ready still false, so a caller
// can tell an unfinished download from none at all.
Result<Readiness> Store::Ready(std::string_view repo) const {
  auto m = ReadManifest(repo);
  if (!m) return Fail(m.error());
  Readiness r;
  if (!*m) return r;
  r.Manifest = std::move(**m);
  const Manifest& man = *r.Manifest;
  if (man.Status != "ready" || man.Files.empty()) return r;
  auto dir = Dir(repo);
  if (!dir) return Fail(dir.error());
  std::vector<std::string> names;
  for (const File& f : man.Files) {
    if (!f.Verified || f.SHA256.empty()) return r;
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file passes, while a folder or a
    // dangling link means not ready.
    if (::stat(path::Join(*dir, f.Name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return r;
    // Only the size is compared, which keeps this cheap for large weights; the stored SHA-256 is
    // not recomputed.
    if (static_cast<int64_t>(st.st_size) != f.Size) return r;
    names.push_back(f.Name);
  }
  // Verified files alone are not enough: a manifest listing just "config.json" is still not ready,
  // for want of weights.
  r.Ready = HasModelShape(names);
  return r;
}

}  // namespace tavro::models
