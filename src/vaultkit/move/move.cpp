#include "vaultkit/move/move.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::move {

namespace {

constexpr std::string_view kCopyPrefix = ".tavro-copy-";
constexpr std::string_view kSidecarSuffix = ".meta.yaml";
// Manifests are read whole; no batch comes near this.
constexpr uint64_t kMaxManifestBytes = 64ull << 20;

Error destinationExists(std::string_view dst) {
  return Error::Wrap(fmt::format("{}: {}", ErrDestinationExists.text, dst), ErrDestinationExists);
}

// Any entry at `p`, a dangling link included: it would block a rename that
// never replaces, so it counts as taken.
bool entryExists(const std::string& p) { return fs::LstatKind(p) != fs::Kind::missing; }

clock::TimePoint now(const Engine& e) { return e.Now ? e.Now() : clock::SystemNow(); }

Status renameOf(const Engine& e, const std::string& from, const std::string& to) {
  return e.Rename ? e.Rename(from, to) : renameNoReplace(from, to);
}

// A folder's entries are flushed after a rename in it; a failure there does
// not undo the rename, which already happened.
void syncDirQuietly(const std::string& dir) { (void)fs::SyncDir(dir); }

Status clearNonblock(int fd, const std::string& p) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return Fail(Error::FromErrno(errno, "fcntl", p));
  }
  return {};
}

Status removeFile(const std::string& p) {
  if (::unlink(p.c_str()) != 0) return Fail(Error::FromErrno(errno, "remove", p));
  syncDirQuietly(path::Dir(p));
  return {};
}

// Retires `p` into a folder of the staging area named by the current stamp.
Status stage(const Engine& e, const std::string& p) {
  if (e.StagingDir.empty()) return Failf("staging directory is not configured");
  const std::string folder = path::Join(e.StagingDir, clock::LocalStamp(now(e)));
  if (auto s = fs::MkdirAll(folder); !s) return s;
  auto target = uniquePathExcluding(path::Join(folder, path::Base(p)), {});
  if (!target) return Fail(target.error());
  if (renameOf(e, p, *target)) {
    syncDirQuietly(folder);
    syncDirQuietly(path::Dir(p));
    return {};
  }
  // Another file system (or a rename refused for another reason): retire by
  // a verified copy, and remove the original only once the copy is proven.
  auto want = SHA256(p);
  if (!want) return Fail(want.error());
  if (auto s = CopyFile(p, *target, Overwrite::no); !s) return s;
  auto got = SHA256(*target);
  if (!got) return Fail(got.error());
  if (*got != *want) {
    (void)removeFile(*target);
    return Failf("checksum mismatch staging {}", p);
  }
  return removeFile(p);
}

Status moveSidecar(const Engine& e, const std::string& src, const std::string& dst) {
  const std::string from = SidecarPath(src);
  struct stat st{};
  if (::lstat(from.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Fail(Error::FromErrno(errno, "lstat", from));
  }
  // A sidecar is derived data and is regenerated at will, so an old one at
  // the destination's sidecar path gives way.
  if (auto s = CopyFile(from, SidecarPath(dst), Overwrite::yes); !s) return s;
  return stage(e, from);
}

Status moveOne(const Engine& e, const std::string& src, const std::string& dst,
               const std::string& want, move::Result& res) {
  if (auto s = fs::MkdirAll(path::Dir(dst)); !s) return s;
  // Never replace: a file that appeared at the destination since planning is
  // the user's and stays.
  if (auto s = CopyFile(src, dst, Overwrite::no); !s) return s;
  auto got = SHA256(dst);
  if (!got) return Fail(got.error());
  if (*got != want) {
    (void)removeFile(dst);
    return Failf("checksum mismatch after copy (want {}, got {}); destination removed, source untouched",
                 want.substr(0, 12), got->substr(0, 12));
  }
  if (auto s = e.Tags.Copy(src, dst); !s) {
    res.Warnings.push_back(
        fmt::format("{}: could not carry Finder tags across: {}", path::Base(dst), s.error()));
  }
  if (auto s = moveSidecar(e, src, dst); !s) {
    res.Warnings.push_back(fmt::format("{}: sidecar not moved: {}", path::Base(src), s.error()));
  }
  return stage(e, src);
}

// The destination to use, "" to skip the op, or the refusal.
// `srcDigest` receives the source's digest when it had to be computed.
tavro::Result<std::string> resolveCollision(const Engine& e, const std::string& src,
                                            const std::string& dst, const Reserved& reserved,
                                            std::string& srcDigest) {
  auto res = reserved.find(dst);
  if (res == reserved.end() && !entryExists(dst)) return dst;
  switch (e.OnCollision) {
    case CollisionSuffix:
      return uniquePathExcluding(dst, reserved);
    case CollisionSkip:
      return std::string();
    default:
      break;
  }
  auto sd = SHA256(src);
  if (!sd) return Fail(destinationExists(dst));
  srcDigest = *sd;
  if (res != reserved.end()) {
    if (res->second == srcDigest) return std::string();
    return Fail(destinationExists(dst));
  }
  auto dd = SHA256(dst);
  if (dd && *dd == srcDigest) return std::string();
  return Fail(destinationExists(dst));
}

// Whether `p` lies inside `root`, lexically and once links in its folder are
// resolved. A folder that cannot be resolved counts as inside: the file is
// then missing anyway and the row is skipped for that.
bool insideRoot(const std::string& root, const std::string& p) {
  if (!path::IsAbs(p) || !path::Within(root, p)) return false;
  std::unique_ptr<char, decltype(&::free)> realRoot(::realpath(root.c_str(), nullptr), &::free);
  std::unique_ptr<char, decltype(&::free)> realDir(::realpath(path::Dir(p).c_str(), nullptr), &::free);
  if (!realRoot || !realDir) return true;
  return path::Within(realRoot.get(), realDir.get());
}

// Whether the manifest at `p` lies in the engine's own manifest folder
// (judged on real paths, so a link elsewhere does not count).
bool inManifestDir(const Engine& e, const std::string& p) {
  if (p.empty() || e.ManifestDir.empty()) return false;
  return fs::ResolveExisting(path::Dir(path::Clean(p))) == fs::ResolveExisting(e.ManifestDir) &&
         fs::LstatKind(p) == fs::Kind::regular;
}

// Whether the row's post-operation file is a regular file (never a link)
// whose content is still what the manifest recorded.
bool unchangedSince(const Row& row) {
  if (row.SHA256.empty() || fs::LstatKind(row.CurrentPath) != fs::Kind::regular) return false;
  auto now = SHA256(row.CurrentPath);
  return now && *now == row.SHA256;
}

}  // namespace

// ---- names and renames ----

std::pair<std::string, std::string> splitName(std::string_view base) {
  if (base.size() > 11 && base.front() == '.' && str::HasSuffix(base, kSidecarSuffix)) {
    auto [stem, ext] = splitName(base.substr(1, base.size() - 1 - kSidecarSuffix.size()));
    return {"." + stem, ext + std::string(kSidecarSuffix)};
  }
  auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return {std::string(base), ""};
  return {std::string(base.substr(0, dot)), std::string(base.substr(dot))};
}

bool pathTaken(const std::string& p, const Reserved& reserved) {
  return reserved.count(p) > 0 || entryExists(p);
}

tavro::Result<std::string> uniquePathExcluding(const std::string& p, const Reserved& reserved) {
  if (!pathTaken(p, reserved)) return p;
  auto [stem, ext] = splitName(path::Base(p));
  const std::string dir = path::Dir(p);
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = path::Join(dir, fmt::format("{}_{}{}", stem, n, ext));
    if (!pathTaken(candidate, reserved)) return candidate;
  }
  return Failf("{}: no free name left (tried _2 to _999)", p);
}

Status linkRename(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return Fail(destinationExists(to));
    return Fail(Error::FromErrno(errno, "link", fmt::format("{} {}", from, to)));
  }
  if (::unlink(from.c_str()) != 0) {
    int err = errno;
    ::unlink(to.c_str());  // our own new link: undo it, `from` stays
    return Fail(Error::FromErrno(err, "rename", fmt::format("{} {}", from, to)));
  }
  return {};
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EEXIST) return Fail(destinationExists(to));
  if (err == EINVAL || err == ENOSYS) return linkRename(from, to);
  return Fail(Error::FromErrno(err, "rename", fmt::format("{} {}", from, to)));
}

tavro::Result<std::string> FreePath(const std::string& p) { return uniquePathExcluding(p, {}); }

// ---- files ----

std::string SidecarPath(std::string_view document) { return sidecar::Path(document); }

tavro::Result<std::string> SHA256(const std::string& p) { return hash::SHA256File(p); }

Status CopyFile(const std::string& src, const std::string& dst, Overwrite overwrite) {
  // O_NONBLOCK so a FIFO is refused at once instead of waiting for a writer.
  fs::Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return Fail(Error::FromErrno(errno, "open", src));
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", src));
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", src);
  if (auto s = clearNonblock(in.get(), src); !s) return s;

  const std::string dir = path::Dir(dst);
  auto tmp = fs::TempFile::Create(dir, kCopyPrefix);
  if (!tmp) return Fail(tmp.error());

  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "read", src));
    }
    if (n == 0) break;
    if (auto s = fs::WriteAll(tmp->fd(), std::string_view(buf.data(), static_cast<size_t>(n))); !s) {
      return Fail(Error::FromErrno(s.error().Errno(), "write", tmp->Path()));
    }
  }
  if (::fsync(tmp->fd()) != 0) return Fail(Error::FromErrno(errno, "sync", tmp->Path()));
  if (::fchmod(tmp->fd(), st.st_mode & 0777) != 0) {
    return Fail(Error::FromErrno(errno, "chmod", tmp->Path()));
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1] = st.st_mtim;
  if (::futimens(tmp->fd(), times) != 0) return Fail(Error::FromErrno(errno, "chtimes", tmp->Path()));
  int fd = tmp->file().Release();
  if (::close(fd) != 0) return Fail(Error::FromErrno(errno, "close", tmp->Path()));

  if (overwrite == Overwrite::yes) {
    if (::rename(tmp->Path().c_str(), dst.c_str()) != 0) {
      return Fail(Error::FromErrno(errno, "rename", fmt::format("{} {}", tmp->Path(), dst)));
    }
  } else if (auto s = renameNoReplace(tmp->Path(), dst); !s) {
    return s;
  }
  tmp->Commit();
  syncDirQuietly(dir);
  return {};
}

// ---- CSV ----

namespace {

bool needsQuotes(std::string_view f) {
  if (f.empty()) return false;
  if (f.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  size_t pos = 0;
  return str::IsSpace(str::DecodeRune(f, pos));
}

}  // namespace

std::string encodeCSV(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const auto& rec : records) {
    for (size_t i = 0; i < rec.size(); ++i) {
      if (i) out += ',';
      if (!needsQuotes(rec[i])) {
        out += rec[i];
        continue;
      }
      out += '"';
      for (char c : rec[i]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

tavro::Result<std::vector<std::vector<std::string>>> parseCSV(std::string_view t) {
  std::vector<std::vector<std::string>> records;
  size_t pos = 0;
  int line = 1;
  const size_t n = t.size();
  auto atLineEnd = [&](size_t p) {
    return p >= n || t[p] == '\n' || (t[p] == '\r' && p + 1 < n && t[p + 1] == '\n');
  };
  auto skipLineEnd = [&] {
    if (pos < n && t[pos] == '\r') ++pos;
    if (pos < n && t[pos] == '\n') ++pos;
    ++line;
  };
  while (pos < n) {
    if (atLineEnd(pos)) {  // a blank line
      skipLineEnd();
      continue;
    }
    const int startLine = line;
    std::vector<std::string> rec;
    for (;;) {
      std::string field;
      if (pos < n && t[pos] == '"') {
        ++pos;
        for (;;) {
          if (pos >= n) return Failf("line {}: extraneous or missing \" in quoted-field", line);
          char c = t[pos];
          if (c == '"') {
            if (pos + 1 < n && t[pos + 1] == '"') {
              field += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          // Quoted bytes are kept as written, CR LF included: our writer
          // never adds one, so a pair here belongs to the path itself.
          if (c == '\n') ++line;
          field += c;
          ++pos;
        }
        if (pos < n && t[pos] != ',' && !atLineEnd(pos)) {
          return Failf("line {}: extraneous or missing \" in quoted-field", line);
        }
      } else {
        while (pos < n && t[pos] != ',' && !atLineEnd(pos)) {
          if (t[pos] == '"') return Failf("line {}: bare \" in non-quoted field", line);
          field += t[pos++];
        }
      }
      rec.push_back(std::move(field));
      if (pos < n && t[pos] == ',') {
        ++pos;
        continue;
      }
      if (pos < n) skipLineEnd();
      break;
    }
    if (!records.empty() && rec.size() != records.front().size()) {
      return Failf("line {}: expected {} fields, got {}", startLine, records.front().size(), rec.size());
    }
    records.push_back(std::move(rec));
  }
  return records;
}

// ---- manifests ----

tavro::Result<std::string> writeManifest(const Engine& e, std::string_view op,
                                         const std::vector<Row>& rows) {
  if (auto s = fs::MkdirAll(e.ManifestDir); !s) return Fail(s.error());
  std::vector<std::vector<std::string>> records;
  records.reserve(rows.size() + 1);
  records.push_back({"current_path", "original_path", "sha256"});
  for (const auto& r : rows) records.push_back({r.CurrentPath, r.OriginalPath, r.SHA256});
  const std::string text = encodeCSV(records);

  const std::string wanted =
      path::Join(e.ManifestDir, fmt::format("{}_{}.csv", clock::LocalStamp(now(e)), op));
  // O_EXCL: an existing manifest (another batch in the same second, perhaps
  // in another process) is never overwritten, and a planted link is never
  // followed; a name found taken is passed over.
  Reserved tried;
  for (;;) {
    auto candidate = uniquePathExcluding(wanted, tried);
    if (!candidate) return Fail(candidate.error());
    fs::Fd fd(::open(candidate->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == EEXIST) {
        tried[*candidate] = "";
        continue;
      }
      return Fail(Error::FromErrno(errno, "open", *candidate));
    }
    if (auto s = fs::WriteAll(fd.get(), text); !s) {
      return Fail(Error::FromErrno(s.error().Errno(), "write", *candidate));
    }
    if (::fsync(fd.get()) != 0) return Fail(Error::FromErrno(errno, "sync", *candidate));
    if (::close(fd.Release()) != 0) return Fail(Error::FromErrno(errno, "close", *candidate));
    if (auto s = fs::SyncDir(e.ManifestDir); !s) return Fail(s.error());
    return *candidate;
  }
}

tavro::Result<move::Manifest> ReadManifest(const std::string& p) {
  auto data = fs::ReadRegularFile(p, kMaxManifestBytes);
  if (!data) return Fail(data.error());
  auto records = parseCSV(*data);
  // "<path>: line 3: expected 3 fields, got 2"
  if (!records) return Fail(Wrapf(records.error(), "{}", p));
  if (records->empty()) return Failf("{}: empty manifest", p);
  const auto& header = records->front();
  if (header.size() != 3 || header[0] != "current_path") {
    return Failf("{}: not a tavro manifest (unexpected header)", p);
  }
  move::Manifest m;
  m.Path = p;
  const std::string base = path::Base(p);
  if (auto us = base.find('_'); us != std::string::npos) {
    std::string_view rest = std::string_view(base).substr(us + 1);
    if (str::HasSuffix(rest, ".csv")) rest.remove_suffix(4);
    m.Op = std::string(rest);
  }
  for (size_t i = 1; i < records->size(); ++i) {
    auto& r = (*records)[i];
    m.Rows.push_back({std::move(r[0]), std::move(r[1]), std::move(r[2])});
  }
  return m;
}

// ---- the engine ----

Engine New(const config::Config& cfg) {
  Engine e;
  e.ManifestDir = cfg.ManifestDir();
  e.StagingDir = cfg.StagingDir();
  e.Now = clock::SystemNow;
  e.VaultRoot = cfg.VaultRoot;
  return e;
}

Outcome Engine::Execute(std::string_view op, const std::vector<move::Op>& ops,
                        const Context& ctx) const {
  move::Result res;
  res.Manifest.Op = std::string(op);
  if (ops.empty()) return {std::move(res), std::nullopt};

  // Planning: nothing is written.
  Reserved reserved;
  std::vector<move::Op> planned;
  for (const auto& o : ops) {
    if (auto s = ctx.Err(); !s) return {std::nullopt, s.error()};
    auto src = path::Abs(o.Src);
    if (!src) return {std::nullopt, src.error()};
    auto dst = path::Abs(o.Dst);
    if (!dst) return {std::nullopt, dst.error()};
    struct stat st{};
    if (::stat(src->c_str(), &st) != 0) {
      return {std::nullopt, Wrapf(Error::FromErrno(errno, "stat", *src), "source {}", o.Src)};
    }
    if (S_ISDIR(st.st_mode)) {
      return {std::nullopt, Errorf("source {} is a directory; tavro moves files", o.Src)};
    }
    if (*src == *dst) {
      res.Skipped.push_back({*src, *dst});
      continue;
    }
    std::string digest;
    auto use = resolveCollision(*this, *src, *dst, reserved, digest);
    if (!use) return {std::nullopt, use.error()};
    if (use->empty()) {
      res.Skipped.push_back({*src, *dst});
      continue;
    }
    if (digest.empty()) {
      auto d = SHA256(*src);
      if (!d) return {std::nullopt, Wrapf(d.error(), "hash {}", *src)};
      digest = std::move(*d);
    }
    reserved[*use] = digest;
    planned.push_back({*src, *use});
    res.Manifest.Rows.push_back({*use, *src, digest});
  }
  if (planned.empty()) return {std::move(res), std::nullopt};
  if (DryRun) {
    res.Moved = std::move(planned);
    return {std::move(res), std::nullopt};
  }

  // Execution: the manifest is on stable storage before the first file is touched.
  if (auto s = ctx.Err(); !s) return {std::nullopt, s.error()};
  auto mpath = writeManifest(*this, op, res.Manifest.Rows);
  if (!mpath) return {std::nullopt, mpath.error()};
  res.Manifest.Path = *mpath;
  for (size_t i = 0; i < planned.size(); ++i) {
    const auto& p = planned[i];
    // Cancellation is honoured only here, between files, so no move is ever
    // left half done.
    Status st = ctx.Err();
    if (st) st = moveOne(*this, p.Src, p.Dst, res.Manifest.Rows[i].SHA256, res);
    if (!st) {
      Error err = Error::Wrap(
          fmt::format("{} -> {}: {} (manifest: {})", p.Src, p.Dst, st.error(), *mpath), st.error());
      return {std::move(res), std::move(err)};
    }
    res.Moved.push_back(p);
  }
  return {std::move(res), std::nullopt};
}

Outcome Engine::Rollback(const move::Manifest& m, const Context& ctx) const {
  auto emptyResult = [] {
    move::Result r;
    r.Manifest.Op = "rollback";
    return r;
  };
  if (VaultRoot.empty()) {
    return {emptyResult(), Error("rollback: the vault root is not configured")};
  }
  std::vector<std::string> warnings;
  std::vector<move::Op> ops;
  const bool ownManifest = inManifestDir(*this, m.Path);
  for (const auto& row : m.Rows) {
    // A manifest is a file anyone could edit: it must not move files from
    // outside the vault. The one exception is a rollback being rolled back
    // (documents returned to an inbox are filed again): a manifest tavro
    // keeps in the vault's own folder, a file outside that is still exactly
    // the one recorded, going back into the vault.
    if (!path::IsAbs(row.CurrentPath) || !path::Within(VaultRoot, row.CurrentPath)) {
      if (ownManifest && path::IsAbs(row.CurrentPath) && fs::ResolvesInside(VaultRoot, row.OriginalPath) &&
          unchangedSince(row)) {
        if (entryExists(row.OriginalPath)) {
          warnings.push_back(fmt::format("{}: original path is occupied again, skipping", row.OriginalPath));
          continue;
        }
        ops.push_back({row.CurrentPath, row.OriginalPath});
        continue;
      }
      warnings.push_back(
          fmt::format("{}: post-operation path is outside the vault, refusing", row.CurrentPath));
      continue;
    }
    struct stat st{};
    if (::stat(row.CurrentPath.c_str(), &st) != 0) {
      warnings.push_back(fmt::format("{}: not at its post-operation path, skipping", row.CurrentPath));
      continue;
    }
    if (!insideRoot(VaultRoot, row.CurrentPath)) {
      warnings.push_back(
          fmt::format("{}: post-operation path is outside the vault, refusing", row.CurrentPath));
      continue;
    }
    if (!path::IsAbs(row.OriginalPath)) {
      warnings.push_back(fmt::format("{}: original path is not absolute, skipping", row.OriginalPath));
      continue;
    }
    if (entryExists(row.OriginalPath)) {
      warnings.push_back(fmt::format("{}: original path is occupied again, skipping", row.OriginalPath));
      continue;
    }
    ops.push_back({row.CurrentPath, row.OriginalPath});
  }
  if (ops.empty()) {
    auto r = emptyResult();
    r.Warnings = std::move(warnings);
    return {std::move(r), std::nullopt};
  }
  Outcome out = Execute("rollback", ops, ctx);
  if (!out.Result) out.Result = emptyResult();
  warnings.insert(warnings.end(), out.Result->Warnings.begin(), out.Result->Warnings.end());
  out.Result->Warnings = std::move(warnings);
  return out;
}

}  // namespace tavro::move
