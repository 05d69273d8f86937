// Pieces of the models package that its files share, and that its tests
// reach directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/http.hpp"
#include "base/strings.hpp"
#include "vaultkit/models/models.hpp"

namespace tavro::models {

// A name without "/" that ends in ".safetensors".
bool IsTopLevelWeights(std::string_view name);
// Whether the names include "config.json" and a top-level weights file.
bool HasModelShape(const std::vector<std::string>& names);

// Reads `key` of a decoded object into `out` when present and not null;
// a value of another type fails.
template <class T>
Status field(const nlohmann::json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  const nlohmann::json& v = *it;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return Failf("field {} is not a string", str::Quote(key));
    out = v.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return Failf("field {} is not a bool", str::Quote(key));
    out = v.get<bool>();
  } else {
    if (!v.is_number_integer()) return Failf("field {} is not an integer", str::Quote(key));
    out = v.get<T>();
  }
  return {};
}

// One file the hub lists and the pull takes.
struct remoteFile {
  std::string Name;
  int64_t Size = 0;    // 0 when unknown
  std::string SHA256;  // lower-case hex, "" when unknown
};

// The hub's answer about one revision, as far as the pull reads it.
struct repoInfoResponse {
  struct Sibling {
    std::string RFilename;
    int64_t Size = 0;
    bool HasLFS = false;
    std::string LFSOid;
    int64_t LFSSize = 0;
  };
  std::string SHA;
  std::vector<Sibling> Siblings;
};

Result<repoInfoResponse> decodeRepoInfo(std::string_view body);

// Whether the pull takes a file of this (cleaned) name at all.
bool wanted(std::string_view name);
// Null for a name that stays inside the repository's folder and is not its
// manifest; else "refusing file ..." (no prefix).
Status safeRelName(std::string_view name);
// The files to fetch, in name order; refuses the whole pull when one could
// not be verified or is too large, or when the set is not a model.
Result<std::vector<remoteFile>> selectFiles(std::string_view repo, const repoInfoResponse& info);

// Escapes one path segment: "/" and everything outside the unreserved
// characters and a few harmless ones become %XX.
std::string escapeSegment(std::string_view s);
// base "/" repo "/resolve/" commit "/" name, each part of name escaped.
std::string fileURL(std::string_view base, std::string_view repo, std::string_view commit, std::string_view name);
// base "/api/models/" repo "/revision/" revision "?blobs=true".
std::string revisionURL(std::string_view base, std::string_view repo, std::string_view revision);

// Where get puts the body of a 200 or 206 answer.
struct bodySink {
  std::function<Status(const http::Response& head)> head;  // may be null
  std::function<Status(std::string_view chunk)> chunk;
  uint64_t max = 0;  // the most passed to chunk
};

// One GET to the hub with the pull's headers (and Range from `offset` when
// positive), redirects followed by hand and checked per hop. A 200 or 206
// answer is returned after its body went to `sink`; any other status is an
// error (416: ErrRangeNotSatisfiable). Errors of the sink come back as they
// are, a transfer that broke inside the body carries http::BodyFailure, and
// any other failure reads "models: fetching <url>: ...".
Result<http::Response> get(const Client& c, const Context& ctx, const std::string& url, int64_t offset,
                           const bodySink& sink);

// Checks a file against what the hub published and returns its entry.
Result<File> verifyFile(const std::string& path, std::string_view name, int64_t size, std::string_view sha256);

// Deletes the ".part" files in a repository's folder (a missing folder is fine).
Status discardPartials(const std::string& dir);

// Writes a download into its part file, reporting byte progress at most
// every 0.2 s.
struct progressWriter {
  int fd = -1;
  int64_t done = 0;
  int64_t total = 0;
  std::string name;
  const std::function<void(std::string_view, int64_t, int64_t)>* fn = nullptr;
  Now now;
  std::optional<std::chrono::steady_clock::time_point> lastAt;

  Status Write(std::string_view b);
};

}  // namespace tavro::models
