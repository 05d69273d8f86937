// Model weights on this machine: the per-user store that hub pulls download
// into, one folder and one manifest per repository; the hub pull itself,
// resumable and verified file by file; and the pull delegated to the local
// Ollama daemon. The pull is the only code of the program that reaches the
// internet, and only when a person asks for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/http.hpp"

namespace tavro::models {

// ---------------------------------------------------------------------------
// The local store

inline constexpr std::string_view kManifestName = ".tavro-model.json";
inline constexpr int kManifestContract = 1;

// One file of a download.
struct File {
  std::string Name;
  int64_t Size = 0;       // 0 until downloaded
  std::string SHA256;     // computed from the stored bytes; "" until downloaded
  bool Verified = false;  // the size and, where published, the SHA-256 checked
  // Whether the hub published the SHA-256 that was checked; false means the
  // file was verified by its size alone and SHA256 was only computed here.
  bool SHA256Published = false;
};

// The content of a repository's manifest file.
struct Manifest {
  int Contract = kManifestContract;
  std::string Repo;
  std::string Revision;  // the resolved commit
  std::string Endpoint;  // the hub base address, no trailing "/"
  std::string Status;    // "downloading" or "ready"
  std::string UpdatedAt;
  std::vector<File> Files;
};

// The manifest as stored: indented JSON, keys in their fixed order, and a
// final line end.
std::string EncodeManifest(const Manifest& m);
// The manifest from its JSON; unknown keys are ignored, a key of the wrong
// type fails.
Result<Manifest> DecodeManifest(std::string_view text);

// The store's root is ${XDG_DATA_HOME:-$HOME/.local/share}/tavro/models, or
// "models: cannot locate home directory: ..." when neither is set.
Result<std::string> DefaultRoot();

// Null when the repository id is one this store accepts: org/name (deeper
// ids too), each component made of letters, digits, ".", "_" and "-" and
// not "." or ".."; else the error that says what is wrong.
Status ValidateRepo(std::string_view repo);

struct Readiness {
  bool Ready = false;
  std::optional<models::Manifest> Manifest;  // the one read, if any
};

struct Store {
  std::string Root;  // empty: DefaultRoot()

  // Root, or DefaultRoot() when it is empty.
  Result<std::string> root() const;
  // The repository's folder: the root joined with each component of the id.
  Result<std::string> Dir(std::string_view repo) const;
  Result<std::string> ManifestPath(std::string_view repo) const;
  // The manifest, or none when there is no manifest file. One of another
  // contract fails and asks for the pull to be run again.
  Result<std::optional<Manifest>> ReadManifest(std::string_view repo) const;
  // Stamps `m` (contract, repo, updated_at) and replaces the manifest file
  // in one step: a reader sees the old or the new one, never a mix.
  Status WriteManifest(std::string_view repo, Manifest& m) const;
  // Whether the repository's download is complete and verified, judged by
  // its manifest and the files on disk; reads only, changes nothing. A
  // missing manifest is not ready without an error.
  Result<Readiness> Ready(std::string_view repo) const;
};

// ---------------------------------------------------------------------------
// The hub pull

// The hub's web address, and the two host names downloads may come from
// (their sub-domains included).
inline constexpr std::string_view kHubBaseURL = "https://huggingface.co";
inline constexpr std::string_view kHubHost = "huggingface.co";
inline constexpr std::string_view kHubShortHost = "hf.co";

// The most one file may hold.
inline constexpr int64_t kMaxFileSize = 34359738368;  // 32 GiB

// An answer 416 to a resumed download: the part file already holds it all.
inline const Sentinel ErrRangeNotSatisfiable{"requested range not satisfiable"};

// Null for an https address on one of the hub's hosts or their sub-domains.
Status HubHostAllowed(const http::URL& url);

// The repository's page on the hub.
std::string ModelPage(std::string_view repo);
// The pinned commit of a repository, if it has one.
std::optional<std::string> PinnedRevision(std::string_view repo);
// The informational licence note shown before a hub pull; it gates nothing.
std::string LicenseNote(std::string_view repo);

struct Options {
  std::string Revision;  // branch, tag or commit; empty: the pinned one, else "main"
  bool Force = false;    // skip the "already ready" short cut
  std::function<void(std::string_view line)> LogLine;  // human progress lines
  // Byte progress of each download, at most every 0.2 s per file.
  std::function<void(std::string_view name, int64_t done, int64_t total)> Progress;
};

struct PullResult {
  std::string Repo;
  std::string Revision;  // the commit pulled, or the manifest's when already ready
  std::string Dir;
  std::optional<models::Manifest> Manifest;  // set when the pull finished or was already ready
  std::vector<std::string> Downloaded;  // fetched now, or found on disk and re-verified
  std::vector<std::string> Reused;      // kept from the last verified download unread
  bool AlreadyReady = false;
};

// Attached to the error of a pull that failed after it had begun writing:
// what it did until then (`err.As<PartialPull>()`).
struct PartialPull final : ErrorDetail {
  explicit PartialPull(PullResult r) : Result(std::move(r)) {}
  PullResult Result;
};

// The clock of progress throttling.
using Now = std::function<std::chrono::steady_clock::time_point()>;

// The hub client. A default one uses the default store, the hub, its hosts,
// a fresh HTTP client for each request and the real clock; the lower-case
// members are for tests, which point it at a local server.
struct Client {
  models::Store Store;
  std::string endpoint;  // the hub's base address; empty: kHubBaseURL
  std::function<Status(const http::URL&)> hostAllowed;  // null: HubHostAllowed
  const http::Client* httpClient = nullptr;  // null: a fresh client per request
  Now now;  // null: the steady clock

  // Downloads the files a model needs from one commit of the repository
  // into the store: each into a ".part" file, resumed where one is left,
  // checked against the published size and SHA-256, then renamed into
  // place; the manifest is rewritten after every file and says "ready" only
  // once all are verified. A failure after the first manifest write carries
  // a PartialPull.
  Result<PullResult> Pull(const Context& ctx, std::string_view repo, const Options& opts) const;
};

// ---------------------------------------------------------------------------
// The Ollama pull

inline constexpr std::string_view kOllamaDefaultEndpoint = "http://127.0.0.1:11434";

// Asks the Ollama daemon on this machine to pull a model, relaying its
// progress. Only a loopback endpoint is accepted.
struct OllamaPuller {
  std::string Endpoint;
  std::function<void(std::string_view line)> LogLine;  // the licence note; null: the progress callback
  const http::Client* HTTPClient = nullptr;  // null: the shared daemon client

  // Succeeds only when the daemon reports that the pull finished.
  Status Pull(const Context& ctx, std::string_view model,
              const std::function<void(std::string_view status)>& progress) const;
};

// The base address to use (trimmed, one trailing "/" dropped) when the
// endpoint is an http or https address of this machine.
Result<std::string> RequireLocalhost(std::string_view endpoint);
// The informational licence note shown before an Ollama pull.
std::string OllamaLicenseNote(std::string_view model);

}  // namespace tavro::models
