// The hub pull: resolve a revision to a commit, choose the files an MLX
// model needs, and fetch each into a part file that is resumed, verified and
// only then renamed into place, with the manifest rewritten after each.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "vaultkit/models/internal.hpp"

namespace tavro::models {

namespace {

// The revision answer is metadata only; a model with thousands of files
// still fits many times over.
constexpr uint64_t kMaxRepoInfo = 8 << 20;

// Top-level files a model needs besides its weights.
constexpr std::string_view kWantedNames[] = {
    "config.json",        "generation_config.json",  "tokenizer.json",   "tokenizer_config.json",
    "tokenizer.model",    "special_tokens_map.json", "vocab.json",       "merges.txt",
    "added_tokens.json",  "chat_template.jinja",     "model.safetensors.index.json",
};
// Tested after the slash check in wanted, so this takes weights at the top level only, sharded or
// whole.
constexpr std::string_view kWantedSuffixes[] = {".safetensors"};

struct pinned {
  std::string_view repo, commit;
};
// The classifier's default model, pinned so that every machine runs the
// same weights until someone chooses otherwise.
constexpr pinned kPinnedRevisions[] = {
    {"mlx-community/Qwen2.5-3B-Instruct-4bit", "4f83f8f146fdf28b512a06562b671d7af4fab457"},
};

// Progress is worth a line at most this often, per file.
constexpr auto kProgressEvery = std::chrono::nanoseconds(199999999);

using nlohmann::json;

// Drops one trailing slash, so the paths built on it do not get a double one. Pull also records
// the result as the manifest's Endpoint.
std::string baseURL(const Client& c) {
  if (c.endpoint.empty()) return std::string(kHubBaseURL);
  std::string b = c.endpoint;
  if (str::HasSuffix(b, "/")) b.pop_back();
  return b;
}

// Keeps the message of `err` and attaches a copy of the result so far, so the caller can learn
// which files were finished before the stop. Pull uses it once the first manifest is written;
// earlier failures go out plain.
Error partial(const Error& err, const PullResult& r) {
  return Error::WithDetail(err.Message(), std::make_shared<PartialPull>(r), &err);
}

Result<repoInfoResponse> repoInfo(const Client& c, const Context& ctx, std::string_view repo,
                                  std::string_view revision) {
  // The revision becomes part of a URL, where "/", "?" or "#" would change which resource is asked
  // for. A branch name with a slash in it is therefore refused too.
  if (revision.empty() || str::TrimSpace(revision) != revision || revision.find_first_of("/?#") != revision.npos) {
    return Failf("models: {} is not a valid revision", str::Quote(revision));
  }
  std::string body;
  bodySink sink;
  sink.chunk = [&body](std::string_view chunk) -> Status {
    body.append(chunk);
    return {};
  };
  sink.max = kMaxRepoInfo;
  auto resp = get(c, ctx, revisionURL(baseURL(c), repo, revision), 0, sink);
  if (!resp) {
    if (resp.error().As<http::BodyFailure>()) return Fail(Wrapf(resp.error(), "models: reading repo metadata"));
    return Fail(resp.error());
  }
  auto info = decodeRepoInfo(body);
  if (!info) return Fail(Wrapf(info.error(), "models: {}: unreadable repo metadata", repo));
  return info;
}

// The last gate before "ready". It judges the manifest entries, not the disk: an entry still
// holding just its name has no SHA256 and fails here.
Status verifyComplete(std::string_view repo, const Manifest& m) {
  std::vector<std::string> names;
  for (const File& f : m.Files) {
    if (!f.Verified || f.SHA256.empty()) {
      return Failf("models: {}: {} was not verified; refusing to mark the download ready", repo, f.Name);
    }
    names.push_back(f.Name);
  }
  if (!HasModelShape(names)) {
    return Failf(
        "models: {}: downloaded set has no top-level config.json and/or no top-level .safetensors weights; "
        "refusing to mark it ready",
        repo);
  }
  return {};
}

// A regular file's size (links followed), or none.
std::optional<int64_t> regularSize(const std::string& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

// Gets one file into place. A target that already verifies is returned without a request;
// otherwise the body goes to "<target>.part", which is synced, closed, verified and renamed. The
// callbacks share `file`, `pw`, `offset` and `left` by reference, so those must outlive the call
// to get.
Result<File> fetch(const Client& c, const Context& ctx, const Options& o, std::string_view repo,
                   std::string_view commit, const std::string& target, const remoteFile& rf) {
  if (auto ok = fs::MkdirAll(path::Dir(target), 0755); !ok) return Fail(ok.error());
  // A target that fails the check is no error: it stays until the rename at the end replaces it.
  if (fs::StatKind(target) == fs::Kind::regular) {
    if (auto f = verifyFile(target, rf.Name, rf.Size, rf.SHA256)) return f;
  }

  const std::string part = target + ".part";
  int64_t offset = 0;
  // lstat does not follow links, so a link at this name gives no offset, and O_NOFOLLOW below
  // makes opening it fail.
  if (struct stat st{}; ::lstat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode)) offset = st.st_size;
  // Without a published digest a resumed file could never be trusted whole.
  if (rf.SHA256.empty()) offset = 0;
  // A part longer than the published size cannot be the start of this file. With a size of 1000, a
  // part of 1200 bytes starts over, while one of exactly 1000 keeps its offset and is settled by
  // the range answer below.
  if (rf.Size > 0 && rf.Size < offset) offset = 0;

  fs::Fd file;
  progressWriter pw;
  pw.name = rf.Name;
  pw.total = rf.Size;
  pw.fn = o.Progress ? &o.Progress : nullptr;
  pw.now = c.now;
  int64_t left = kMaxFileSize;  // what the body may still add
  bodySink sink;
  sink.head = [&](const http::Response& head) -> Status {
    // A server may ignore the range and answer 200 with the whole body. Appending that to the old
    // bytes would spoil the file, so anything but a 206 truncates the part and counts from zero.
    const bool resume = offset > 0 && head.StatusCode == 206;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (resume ? O_APPEND : O_TRUNC);
    file = fs::Fd(::open(part.c_str(), flags, 0644));
    if (!file.valid()) return Fail(Error::FromErrno(errno, "open", part));
    pw.fd = file.get();
    pw.done = resume ? offset : 0;
    // One byte past the expected size is enough to tell that it is too long.
    if (rf.Size > 0) left = rf.Size - pw.done + 1;
    return {};
  };
  sink.chunk = [&](std::string_view chunk) -> Status {
    // With a size of 1000 resumed at 400, `left` starts at 601. The 600 bytes due leave it at 1
    // and never trip this; a 601st byte is written, then ErrEnough stops the body, and the part's
    // 1001 bytes give the excess away.
    const bool last = static_cast<int64_t>(chunk.size()) >= left;
    if (last) chunk = chunk.substr(0, static_cast<size_t>(left));
    if (auto ok = pw.Write(chunk); !ok) return Fail(Wrapf(ok.error(), "models: downloading {}", rf.Name));
    left -= static_cast<int64_t>(chunk.size());
    return last ? Fail(Error(http::ErrEnough)) : Status{};
  };
  // selectFiles refuses sizes above kMaxFileSize, so `left` is at most that plus one; this cap is
  // no tighter than the count kept by the chunk callback.
  sink.max = static_cast<uint64_t>(kMaxFileSize) + 1;

  auto resp = get(c, ctx, fileURL(baseURL(c), repo, commit, rf.Name), offset, sink);
  if (!resp) {
    // A range starting at the end of the file cannot be satisfied, which is what a part that was
    // complete before an interruption runs into.
    if (!(resp.error().Is(ErrRangeNotSatisfiable) && offset > 0)) {
      // The part file is left in place on a failed transfer, so that the next pull can resume it.
      if (resp.error().As<http::BodyFailure>()) return Fail(Wrapf(resp.error(), "models: downloading {}", rf.Name));
      return Fail(resp.error());
    }
    // The part file already holds the whole file; verification decides.
  } else {
    // `file` is opened by the head callback alone, so it is still invalid if that never ran.
    if (!file.valid()) return Failf("models: downloading {}: the answer had no body", rf.Name);
    // The bytes must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(file.get()) != 0) return Fail(Error::FromErrno(errno, "sync", part));
    // Release gives up ownership, so the destructor does not close the descriptor a second time.
    // The result is checked because a close can report a late write error.
    if (::close(file.Release()) != 0) return Fail(Error::FromErrno(errno, "close", part));
  }

  // Reads the whole part back from disk, so bytes kept from an earlier run are checked together
  // with the new ones.
  auto verified = verifyFile(part, rf.Name, rf.Size, rf.SHA256);
  if (!verified) {
    // A corrupt partial download is never resumed.
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
      const Error rm = Error::FromErrno(errno, "remove", part);
      return Fail(Error::Wrap(fmt::format("{} (and the partial file {} could not be removed: {})",
                                          verified.error().Message(), part, rm.Message()),
                              verified.error()));
    }
    return Fail(Error::Wrap(
        fmt::format("{} (the partial download was discarded; re-run the pull)", verified.error().Message()),
        verified.error()));
  }
  // Both names are in one folder, so the rename swaps the file in as one step, and the digest
  // taken from the part still holds for the target.
  if (::rename(part.c_str(), target.c_str()) != 0) return Fail(Error::FromErrno(errno, "rename", part));
  return verified;
}

}  // namespace

std::optional<std::string> PinnedRevision(std::string_view repo) {
  for (const auto& p : kPinnedRevisions) {
    if (p.repo == repo) return std::string(p.commit);
  }
  return std::nullopt;
}

std::string ModelPage(std::string_view repo) { return fmt::format("{}/{}", kHubBaseURL, repo); }

// A missing or null "siblings" gives an empty list, not an error; selectFiles then refuses it for
// lacking the shape of a model. Wrong types fail at once.
Result<repoInfoResponse> decodeRepoInfo(std::string_view body) {
  json j;
  try {
    j = json::parse(body);
  } catch (const json::exception& e) {
    return Fail(Error(str::Excerpt(e.what())));
  }
  if (!j.is_object()) return Failf("cannot decode {} into repo metadata", j.type_name());
  repoInfoResponse r;
  if (auto ok = field(j, "sha", r.SHA); !ok) return Fail(ok.error());
  auto it = j.find("siblings");
  if (it == j.end() || it->is_null()) return r;
  if (!it->is_array()) return Failf("field \"siblings\" is not a list");
  for (const json& s : *it) {
    if (!s.is_object()) return Failf("an entry of \"siblings\" is not an object");
    repoInfoResponse::Sibling sib;
    for (auto ok : {field(s, "rfilename", sib.RFilename), field(s, "size", sib.Size)}) {
      if (!ok) return Fail(ok.error());
    }
    // HasLFS records that the object was there, since selectFiles takes a digest from LFS entries
    // alone.
    if (auto lfs = s.find("lfs"); lfs != s.end() && !lfs->is_null()) {
      if (!lfs->is_object()) return Failf("field \"lfs\" is not an object");
      for (auto ok : {field(*lfs, "oid", sib.LFSOid), field(*lfs, "size", sib.LFSSize)}) {
        if (!ok) return Fail(ok.error());
      }
      sib.HasLFS = true;
    }
    r.Siblings.push_back(std::move(sib));
  }
  return r;
}

bool wanted(std::string_view name) {
  if (str::Contains(name, "/")) return false;
  for (auto w : kWantedNames) {
    if (name == w) return true;
  }
  for (auto s : kWantedSuffixes) {
    if (str::HasSuffix(name, s)) return true;
  }
  // Index files with another stem than the one listed by name, such as
  // "model.fp16.safetensors.index.json"; the ".safetensors" suffix does not match these.
  return str::HasSuffix(name, ".safetensors.index.json");
}

Status safeRelName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return Failf("refusing file with empty or relative name {}", str::Quote(name));
  }
  // Matches ".." as a whole path component, so a name like "model..v2.safetensors" still passes.
  if (str::HasPrefix(name, "/") || str::HasPrefix(name, "../") || str::Contains(name, "/../") ||
      str::HasSuffix(name, "/..")) {
    return Failf("refusing file with a traversing name {}", str::Quote(name));
  }
  // A NUL would end the name early once it is handed to the system as a C string, so the file
  // opened would not be the one checked here.
  if (str::Contains(name, "\\") || name.find('\0') != std::string_view::npos) {
    return Failf("refusing file with an invalid name {}", str::Quote(name));
  }
  if (path::Base(name) == kManifestName) return Failf("refusing file that would overwrite the download manifest");
  return {};
}

// Turns the hub's listing into the download list, and refuses the pull before any file is fetched
// if one could not be verified or the set is no model.
Result<std::vector<remoteFile>> selectFiles(std::string_view repo, const repoInfoResponse& info) {
  std::vector<remoteFile> out;
  for (const auto& s : info.Siblings) {
    // Cleaned before the checks, so they judge the same string that later goes into the target
    // path and the URL.
    const std::string name = path::Clean(str::TrimSpace(s.RFilename));
    if (!wanted(name)) continue;
    if (auto ok = safeRelName(name); !ok) return Fail(Wrapf(ok.error(), "models: {}", repo));
    remoteFile f;
    f.Name = name;
    // verifyFile compares digests as plain text, so the case has to be settled here.
    if (s.HasLFS) f.SHA256 = str::AsciiLower(str::TrimSpace(s.LFSOid));
    // A positive LFS size wins, then the plain one; 0 stands for unknown. An LFS size of 0 with a
    // plain size of 512 gives 512, and a plain size of -1 without LFS gives 0.
    f.Size = s.HasLFS && s.LFSSize > 0 ? s.LFSSize : std::max<int64_t>(s.Size, 0);
    if (f.Size > kMaxFileSize) {
      return Failf("models: {}: {} is {} bytes, above the {} byte limit", repo, name, f.Size, kMaxFileSize);
    }
    // One of the two is enough: a file with a size and no digest is accepted on its length alone.
    if (f.SHA256.empty() && f.Size <= 0) {
      return Failf(
          "models: {}: the hub published neither a size nor a sha256 for {}, so the download could not be "
          "verified; refusing the pull",
          repo, name);
    }
    out.push_back(std::move(f));
  }
  // A fixed order keeps the manifest and the "(2/5)" counts the same from one pull to the next.
  std::sort(out.begin(), out.end(), [](const remoteFile& a, const remoteFile& b) { return a.Name < b.Name; });
  std::vector<std::string> names;
  for (const auto& f : out) names.push_back(f.Name);
  if (!HasModelShape(names)) {
    return Failf(
        "models: {} does not look like an MLX model: it has no top-level config.json and/or no top-level "
        ".safetensors weights",
        repo);
  }
  return out;
}

// Checks a file against what the hub published. A size of 0 or less, or an empty digest, means
// that value is unknown and is not compared; with both unknown it fails.
Result<File> verifyFile(const std::string& path, std::string_view name, int64_t size, std::string_view sha256) {
  if (size <= 0 && sha256.empty()) {
    return Failf("models: {}: nothing to verify against (no published size or sha256); refusing to mark it verified",
                 name);
  }
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
  // Computed even when no digest was published, because verifyComplete demands one in each
  // manifest entry.
  auto digest = hash::SHA256File(path);
  if (!digest) return Fail(digest.error());
  const int64_t actual = st.st_size;
  // Tested before the digest, so a short file is reported as incomplete rather than as a mismatch.
  if (size > 0 && actual != size) {
    return Failf("models: {}: got {} bytes, expected {}; download incomplete", name, actual, size);
  }
  if (!sha256.empty() && *digest != sha256) {
    return Failf("models: {}: sha256 {} does not match the published {}; refusing the file", name,
                 digest->substr(0, 12), sha256.substr(0, 12));
  }
  // The last field tells whether the digest was compared with a published one or merely computed
  // here.
  return File{std::string(name), actual, *digest, true, !sha256.empty()};
}

// Removes the ".part" entries directly in `dir`. A folder that does not exist yet has nothing to
// discard and counts as success.
Status discardPartials(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) {
    if (errno == ENOENT) return {};
    return Fail(Error::FromErrno(errno, "open", dir));
  }
  // Names are collected first and removed afterwards, since POSIX leaves open what readdir shows
  // of a folder that changes during the walk.
  std::vector<std::string> parts;
  // readdir returns null both at the end and on failure, and sets errno only for the failure, so
  // it has to start at zero.
  errno = 0;
  while (const dirent* e = ::readdir(d.get())) {
    std::string_view name = e->d_name;
    if (!str::HasSuffix(name, ".part")) continue;
    const std::string p = path::Join(dir, name);
    if (fs::LstatKind(p) == fs::Kind::directory) continue;
    parts.push_back(p);
  }
  if (errno != 0) return Fail(Error::FromErrno(errno, "read", dir));
  for (const auto& p : parts) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return Fail(Error::FromErrno(errno, "remove", p));
  }
  return {};
}

Status progressWriter::Write(std::string_view b) {
  if (auto ok = fs::WriteAll(fd, b); !ok) return ok;
  // Counted before the rate limit, so a skipped report loses nothing: the next one carries the
  // full sum.
  done += static_cast<int64_t>(b.size());
  if (!fn || !*fn) return {};
  const auto t = now ? now() : std::chrono::steady_clock::now();
  // The first chunk of a file is reported at once, as `lastAt` is unset. After a report at 0 ms,
  // one at 150 ms is skipped and one at 200 ms goes out, being one nanosecond over the limit.
  if (lastAt && t - *lastAt <= kProgressEvery) return {};
  lastAt = t;
  (*fn)(name, done, total);
  return {};
}

// Settles on a commit, picks the files, then fetches or reuses each in turn. The manifest says
// "downloading" from before the first file until all have passed verifyComplete, so an interrupted
// pull does not look finished.
Result<PullResult> Client::Pull(const Context& ctx, std::string_view repo, const Options& o) const {
  auto log = [&o](const std::string& line) {
    if (o.LogLine) o.LogLine(line);
  };
  if (auto ok = ValidateRepo(repo); !ok) return Fail(ok.error());
  log(LicenseNote(repo));
  auto dir = Store.Dir(repo);
  if (!dir) return Fail(dir.error());

  if (!o.Force) {
    // A manifest that cannot be read (another contract, a damaged file) is
    // not ready, and this pull writes it anew; refusing here would make the
    // "re-run the pull" advice of its error a loop.
    auto ready = Store.Ready(repo);
    if (ready && ready->Ready) {
      log(fmt::format("{} is already downloaded and verified (revision {}); nothing to do", repo,
                      ready->Manifest->Revision));
      PullResult r;
      r.Repo = std::string(repo);
      r.Revision = ready->Manifest->Revision;
      r.Dir = *dir;
      // Moved out last, because the log line and the Revision above still read through it.
      r.Manifest = std::move(ready->Manifest);
      r.AlreadyReady = true;
      return r;
    }
  }

  // An explicit revision wins over the pin, and the pin over "main".
  const std::string revision = !o.Revision.empty() ? o.Revision : PinnedRevision(repo).value_or("main");
  auto info = repoInfo(*this, ctx, repo, revision);
  if (!info) return Fail(info.error());
  // Files are fetched by this commit, not by the revision name, so a branch that moves during the
  // pull cannot mix two versions.
  const std::string commit(str::TrimSpace(info->SHA));
  if (commit.empty()) {
    return Failf("models: {}: the hub did not report a commit for revision {}", repo, str::Quote(revision));
  }
  if (commit != revision) {
    log(fmt::format("revision {} resolves to commit {} (pass --revision {} to pin it)", revision, commit, commit));
  }
  auto files = selectFiles(repo, *info);
  if (!files) return Fail(files.error());

  // Files verified by an earlier pull of this same commit are kept unread,
  // unless the pull is forced: then each is read again, and fetched again
  // when it no longer checks out.
  std::map<std::string, File> reusable;
  // A missing or unreadable manifest leaves `reusable` empty; files already in place are then
  // hashed by fetch instead of being taken on record.
  if (auto prev = Store.ReadManifest(repo); prev && *prev) {
    const Manifest& pm = **prev;
    if (pm.Revision == commit) {
      for (const File& f : pm.Files) {
        if (f.Verified && !o.Force) reusable[f.Name] = f;
      }
    } else if (!pm.Revision.empty()) {
      // Parts are named after the file, not the commit, so an old one would be resumed with bytes
      // of the new version. This runs before the new manifest is written: a stop in between would
      // otherwise leave old parts beside a manifest naming the new commit.
      if (auto ok = discardPartials(*dir); !ok) return Fail(ok.error());
      log(fmt::format("previous pull was of revision {}; discarding its partial downloads", pm.Revision));
    }
  }

  Manifest m;
  m.Revision = commit;
  m.Endpoint = baseURL(*this);
  m.Status = "downloading";
  // One entry for each file in the same order, so index `i` below means the same file in both
  // lists.
  for (const auto& f : *files) m.Files.push_back(File{.Name = f.Name});
  if (auto ok = Store.WriteManifest(repo, m); !ok) return Fail(ok.error());

  PullResult res;
  res.Repo = std::string(repo);
  res.Revision = commit;
  res.Dir = *dir;
  for (size_t i = 0; i < files->size(); ++i) {
    const remoteFile& rf = (*files)[i];
    const std::string target = path::Join(*dir, rf.Name);
    // A missing or irregular target gives no size, which compares unequal to the recorded one, so
    // it goes on to fetch.
    if (auto it = reusable.find(rf.Name); it != reusable.end() && regularSize(target) == it->second.Size) {
      // Kept in memory for now; it reaches the disk with the next manifest written.
      m.Files[i] = it->second;
      res.Reused.push_back(rf.Name);
      continue;
    }
    log(fmt::format("downloading {} ({}/{})", rf.Name, i + 1, files->size()));
    auto f = fetch(*this, ctx, o, repo, commit, target, rf);
    if (!f) return Fail(partial(f.error(), res));
    m.Files[i] = std::move(*f);
    res.Downloaded.push_back(rf.Name);
    // Written after each file, so a later pull of the same commit can reuse those finished before
    // a stop.
    if (auto ok = Store.WriteManifest(repo, m); !ok) return Fail(partial(ok.error(), res));
  }
  if (auto ok = verifyComplete(repo, m); !ok) return Fail(partial(ok.error(), res));
  m.Status = "ready";
  if (auto ok = Store.WriteManifest(repo, m); !ok) return Fail(partial(ok.error(), res));
  // Set on success alone; the result attached to a partial failure carries no manifest.
  res.Manifest = m;
  log(fmt::format("{} is ready at {} (revision {})", repo, *dir, commit));
  return res;
}

}  // namespace tavro::models
