// The vault's lock: one file in the staging folder, held with flock by the
// command that changes the vault. It also carries the manifest of the batch
// running under it, so a holder killed part-way leaves the next one enough to
// finish its work.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {

std::string_view BatchOp(std::string_view op) {
  const size_t cut = op.rfind('_');
  if (cut == std::string_view::npos || cut + 1 == op.size()) return op;
  for (char c : op.substr(cut + 1)) {
    if (c < '0' || c > '9') return op;
  }
  return op.substr(0, cut);
}

namespace {

// Named in messages of a write to the lock that failed.
constexpr std::string_view kLockName = "the vault's lock";
constexpr std::chrono::milliseconds kPoll{25};
// A note is one path.
constexpr size_t kMaxNote = 64 * 1024;

bool controlIn(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Whether a regular file (never a link) with the digest `sha` is at `p`.
bool holds(const std::string& p, const std::string& sha) {
  if (sha.empty() || fs::LstatKind(p) != fs::Kind::regular) return false;
  auto got = SHA256(p);
  return got && *got == sha;
}

// The same for `name` in the folder open at `dir`.
bool holdsAt(int dir, const std::string& dirPath, const std::string& name, const std::string& sha) {
  struct stat st{};
  if (sha.empty() || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  auto got = hashAt(dir, dirPath, name);
  return got && *got == sha;
}

// Takes `name` (a regular file) out of the folder open at `dir` into the
// staging folder of now, never unlinked: a manifest row is only a claim that
// the file is our copy. Returns where it went (empty: nothing was there), or
// the reason it failed.
tavro::Result<std::string> stageCopyAt(const Engine& e, int dir, const std::string& name) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::string();
  const std::string folder =
      path::Join(e.StagingDir, Stamped(e.Computer, clock::LocalStamp(e.Now ? e.Now() : clock::SystemNow())));
  auto to = openFolder(e, folder, path::Join(folder, name), fs::Create::yes);
  if (!to) return Fail(to.error());
  const auto [stem, ext] = splitName(name);
  for (int n = 1; n <= 999; ++n) {
    const std::string target = n == 1 ? name : fmt::format("{}_{}{}", stem, n, ext);
    auto placed = renameNoReplaceAt(dir, name, to->get(), target, path::Join(folder, target));
    if (placed) {
      (void)::fsync(to->get());
      (void)::fsync(dir);
      return path::Join(folder, target);
    }
    if (!placed.error().Is(ErrDestinationExists)) return Fail(placed.error());
  }
  return Failf("{}: no free name left in {}", name, folder);
}

// Removes the copy a rollback made at `row`'s post-operation path, outside
// the vault, before it was killed: the file of the row's bytes, and beside it
// the copy of the sidecar of its source (in the folder open at `from`), when
// that holds the same bytes. Nothing else there is touched.
Status removeCopy(const fs::Fd& from, const Row& row) {
  const std::string dirPath = path::Dir(row.CurrentPath);
  fs::Fd dir(::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Fail(Error::FromErrno(errno, "open", dirPath));
  const std::string name = path::Base(row.CurrentPath);
  if (!holdsAt(dir.get(), dirPath, name, row.SHA256)) return Failf("{} changed meanwhile", row.CurrentPath);
  const std::string sidecar = path::Base(SidecarPath(row.CurrentPath));
  auto own = hashAt(from.get(), path::Dir(row.OriginalPath), path::Base(SidecarPath(row.OriginalPath)));
  if (own && holdsAt(dir.get(), dirPath, sidecar, *own)) ::unlinkat(dir.get(), sidecar.c_str(), 0);
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0) return Fail(Error::FromErrno(errno, "remove", row.CurrentPath));
  (void)::fsync(dir.get());
  return {};
}

// The folder of `p`, a path the note's manifest names, when `p` lies beneath
// the vault root, opened from there without following a link. A path that is
// not absolute and clean, lies elsewhere or passes through a link fails with
// ErrOutside; a folder that is not there fails with its own error.
const Sentinel ErrOutside{"not beneath the vault, reached without a link"};
tavro::Result<fs::Fd> folderBeneath(const Engine& e, const std::string& p) {
  const std::string root = e.VaultRoot.empty() ? std::string() : path::Clean(e.VaultRoot);
  const std::string dir = path::Dir(p);
  if (root.empty() || !path::IsAbs(p) || path::Clean(p) != p || !path::Within(root, dir)) {
    return Fail(Error(ErrOutside));
  }
  auto fd = fs::OpenDirBeneath(root, dir);
  if (!fd && fd.error().Is(fs::ErrLinkOnPath)) return Fail(Error(ErrOutside));
  return fd;
}

// The staging folders a batch that began at `stamp` may have written into:
// the engine's own stamp folders from then on (another computer's are its
// own to sweep).
std::vector<std::string> stagingSince(const Engine& e, std::string_view stamp) {
  std::vector<std::string> out;
  struct closeDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, closeDir> d(::opendir(e.StagingDir.c_str()));
  if (!d) return out;
  while (const struct dirent* ent = ::readdir(d.get())) {
    const std::string name = ent->d_name;
    if (name.front() == '.' || name < stamp || !Owns(e.Computer, RecordTag(name))) continue;
    out.push_back(path::Join(e.StagingDir, name));
  }
  return out;
}

}  // namespace

tavro::Result<std::string> NotedManifestPath(const Engine& e, const std::string& note) {
  const std::string base = path::Base(note);
  if (base.empty() || base.front() == '.' || !str::HasSuffix(base, ".csv") || controlIn(base)) {
    return Failf("{} is not the name of a manifest", str::Quote(note));
  }
  const std::string dir = path::Clean(e.ManifestDir);
  const std::string manifest = path::Join(dir, base);
  auto folder = openFolder(e, dir, manifest, fs::Create::no);
  if (!folder) return Failf("no manifest {} is in {}: {}", str::Quote(base), dir, folder.error());
  struct stat st{};
  if (::fstatat(folder->get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Failf("no manifest {} is in {}", str::Quote(base), dir);
  }
  if (!S_ISREG(st.st_mode)) return Failf("{} is not a regular file", manifest);
  return manifest;
}

tavro::Result<Manifest> NotedManifest(const Engine& e, const std::string& note) {
  auto at = NotedManifestPath(e, note);
  if (!at) return Fail(at.error());
  // Read as found: through the folder reached without a link, never
  // following one at the name.
  auto folder = openFolder(e, path::Dir(*at), *at, fs::Create::no);
  if (!folder) return Fail(folder.error());
  auto data = fs::ReadRegularFileAt(folder->get(), path::Dir(*at), path::Base(*at), kMaxManifestBytes);
  if (!data) return Fail(data.error());
  return ParseManifest(*at, *data);
}

namespace {

// Finishes the batch the note names, whose process died while running it:
// the manifest keeps only the moves that were made, and nothing of the other
// moves stays in the vault. A move counts as made when its destination holds
// the bytes it was planned with, whatever its source path holds now, unless
// that source still holds them too (killed before the source was retired:
// the copy goes again, into staging). Only paths beneath the vault root,
// reached from it without following a link, and only moves the engine's
// Planned owns, are judged or touched: any other row is left in the manifest
// as it stands and named in a warning. Fails, saying why, when the vault's
// manifest folder holds no manifest of the note's name (NotedManifest).
tavro::Result<Recovered> recover(const Engine& e, const std::string& note) {
  // The note is only a path, and the vault may have been reached by another
  // one since (a link to it, or its folder renamed): the batch is the
  // manifest of that name in this vault's own manifest folder, and the rows
  // it wrote under the root of then are judged beneath this root.
  auto m = NotedManifest(e, note);
  if (!m) return Fail(m.error());
  const std::string base = path::Base(note);
  const std::string manifest = m->Path;
  const std::string root = path::Clean(e.VaultRoot);
  std::string formerRoot = root;
  if (auto rel = path::Rel(root, path::Clean(e.ManifestDir)); rel && path::IsAbs(note)) {
    const std::string noteDir = path::Dir(path::Clean(note));
    if (noteDir != path::Clean(e.ManifestDir) && *rel != "." && str::HasSuffix(noteDir, "/" + *rel)) {
      formerRoot = path::Clean(noteDir.substr(0, noteDir.size() - rel->size() - 1));
    }
  }
  Recovered out;
  out.Planned = m->Rows.size() + m->Refused.size();
  const bool rollback = BatchOp(m->Op) == "rollback";
  if (formerRoot != root) out.FormerRoot = formerRoot;
  // Whether tavro recorded writing this manifest here, outside the vault:
  // only then is what stands outside the vault its own.
  const std::optional<std::string> recorded = e.Recorded(*m);
  std::set<std::string> swept;
  std::vector<Row> applied, kept;
  for (const Row& written : m->Rows) {
    Row row = written;
    if (formerRoot != root) {
      row.CurrentPath = path::Reroot(written.CurrentPath, formerRoot, root);
      row.OriginalPath = path::Reroot(written.OriginalPath, formerRoot, root);
    }
    auto dir = folderBeneath(e, row.CurrentPath);
    if (!dir && dir.error().Is(ErrOutside) && rollback) {
      // A rollback returns documents to where they came from, often outside
      // the vault: nothing there is judged or touched. Its move was made
      // once the vault no longer holds the document.
      auto from = folderBeneath(e, row.OriginalPath);
      if (from || !from.error().Is(ErrOutside)) {
        const bool stays =
            from && holdsAt(from->get(), path::Dir(row.OriginalPath), path::Base(row.OriginalPath), row.SHA256);
        if (!stays) {
          applied.push_back(row);
          kept.push_back(written);
        } else if (recorded && holds(row.CurrentPath, row.SHA256)) {
          // Killed between the copy and the retirement of its source: the
          // copy goes again, as it does when retiring fails. The record kept
          // outside the vault shows the copy is tavro's own; the vault still
          // holds the document.
          if (auto s = removeCopy(*from, row); !s) {
            out.Warnings.push_back(fmt::format(
                "finishing an interrupted rollback ({}): {} is still in the vault, and its copy at {}, made before "
                "the rollback stopped, could not be removed ({}): remove that copy by hand",
                manifest, str::Quote(row.OriginalPath), str::Quote(row.CurrentPath), s.error()));
          } else {
            out.Warnings.push_back(fmt::format(
                "finishing an interrupted rollback ({}): {} is still in the vault, so its copy at {}, made before "
                "the rollback stopped, was removed; the rollback run again takes it back",
                manifest, str::Quote(row.OriginalPath), str::Quote(row.CurrentPath)));
          }
        } else if (fs::LstatKind(row.CurrentPath) != fs::Kind::missing) {
          out.Warnings.push_back(fmt::format(
              "finishing an interrupted rollback ({}): {} is still in the vault; what stands at {} (perhaps a copy "
              "made before the rollback stopped) is left as it is",
              manifest, str::Quote(row.OriginalPath), str::Quote(row.CurrentPath)));
        }
        continue;
      }
    }
    if (!dir) {
      if (dir.error().Is(ErrOutside)) {
        out.Warnings.push_back(fmt::format(
            "finishing an interrupted {} ({}): {}: not beneath the vault {} (or reached through a link); "
            "left alone",
            BatchOp(m->Op), manifest, str::Quote(row.CurrentPath), e.VaultRoot));
        kept.push_back(written);
      }
      continue;
    }
    // The manifest names paths; only a move its batch recorded is its own,
    // and no other file is judged or touched for it.
    if (e.Planned && !e.Planned(*m, written)) {
      out.Warnings.push_back(fmt::format(
          "finishing an interrupted {} ({}): {}: not among the moves its batch recorded before it began; left alone",
          BatchOp(m->Op), manifest, str::Quote(row.CurrentPath)));
      kept.push_back(written);
      continue;
    }
    const std::string dirPath = path::Dir(row.CurrentPath);
    const std::string name = path::Base(row.CurrentPath);
    if (swept.insert(dirPath).second) sweepPartialsAt(dir->get());
    if (!holdsAt(dir->get(), dirPath, name, row.SHA256)) {
      out.Left.push_back(row.OriginalPath);
      continue;
    }
    if (!holds(row.OriginalPath, row.SHA256)) {
      applied.push_back(row);
      kept.push_back(written);
      continue;
    }
    // Killed between the copy and the retirement of its source: the copy
    // goes again, as it does when retiring fails, but into staging.
    out.Left.push_back(row.OriginalPath);
    const std::string sidecarCopy = path::Base(SidecarPath(row.CurrentPath));
    const bool sidecarToo = fs::LstatKind(SidecarPath(row.OriginalPath)) == fs::Kind::regular;
    for (const std::string& copy : sidecarToo ? std::vector{name, sidecarCopy} : std::vector{name}) {
      auto staged = stageCopyAt(e, dir->get(), copy);
      if (!staged) {
        // The batch stays noted, its manifest as it was: the copy stays
        // accounted for until it can be put aside.
        out.Stuck.push_back(fmt::format("{}: the copy of a move that goes again could not be put aside: {}",
                                        str::Quote(path::Join(dirPath, copy)), staged.error()));
      } else if (!staged->empty() && copy == name) {
        out.Staged.push_back(std::move(*staged));
      }
    }
  }
  for (const auto& dir : stagingSince(e, base.substr(0, base.find('_')))) {
    if (auto fd = openFolder(e, dir, dir, fs::Create::no)) sweepPartialsAt(fd->get());
  }
  if (!out.Stuck.empty()) {
    out.Manifest = std::move(*m);
    return out;
  }
  // Recorded again only when tavro recorded the manifest it replaces, at
  // this path in this vault: the note and the manifest are the vault's, and
  // vouch for nothing.
  if (auto s = rewriteManifest(e, manifest, kept, recorded, &out.Warnings); !s) {
    out.Warnings.push_back(fmt::format("manifest {} still lists moves that were not made: {}", manifest, s.error()));
  }
  m->Rows = std::move(applied);
  m->Refused.clear();
  out.Manifest = std::move(*m);
  return out;
}

// A note is the manifest of the batch running, then on a line of its own
// why it could not be finished (empty when it was not tried), then the same
// of each batch kept beneath it. The cause of the last batch may be left out,
// and blank lines at the end mean nothing: a note cut short is padded with
// them until it is cut to length.
std::string composeNote(const std::vector<NotedBatch>& batches) {
  std::string out;
  for (size_t i = 0; i < batches.size(); ++i) {
    if (i > 0) out += '\n';
    out += batches[i].Manifest;
    if (!batches[i].Cause.empty() || i + 1 < batches.size()) out += "\n" + str::OneLine(batches[i].Cause);
  }
  return out;
}

tavro::Result<std::vector<NotedBatch>> parseNote(std::string_view note) {
  std::vector<std::string> lines;
  for (size_t at = 0; at <= note.size();) {
    const size_t nl = std::min(note.find('\n', at), note.size());
    lines.emplace_back(note.substr(at, nl - at));
    at = nl + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The line naming who wrote it says nothing of the batches.
  if (!lines.empty() && ParseNoteHeader(lines.front())) lines.erase(lines.begin());
  std::vector<NotedBatch> out;
  for (size_t i = 0; i < lines.size(); i += 2) {
    const std::string& manifest = lines[i];
    const std::string base = path::Base(manifest);
    if (controlIn(manifest)) return Failf("line {} holds a control character", i + 1);
    if (base.empty() || base.front() == '.' || !str::HasSuffix(base, ".csv")) {
      return Failf("line {} ({}) is not the name of a manifest", i + 1, str::Quote(manifest));
    }
    // A cause is only told: one damaged keeps its batch.
    std::string cause = i + 1 < lines.size() ? lines[i + 1] : "";
    std::erase_if(cause, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    out.push_back({manifest, std::move(cause)});
  }
  return out;
}

std::string readNote(int fd) {
  std::string out(kMaxNote, '\0');
  ssize_t n;
  do {
    n = ::pread(fd, out.data(), out.size(), 0);
  } while (n < 0 && errno == EINTR);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace

Status VaultLock::put(const std::string& text) const {
  // Written over the old note, padded with blank lines to its length, before
  // it is cut to length: a write that fails (a full disk) or a kill leaves
  // a note that still names every batch.
  const size_t old = readNote(fd_.get()).size();
  std::string padded = text.empty() || header_.empty() ? text : header_ + "\n" + text;
  const size_t size = padded.size();
  if (padded.size() < old) padded.append(old - padded.size(), '\n');
  size_t done = 0;
  while (done < padded.size()) {
    ssize_t n = ::pwrite(fd_.get(), padded.data() + done, padded.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "write", kLockName));
    }
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
    return Fail(Error::FromErrno(errno, "truncate", kLockName));
  }
  return {};
}

Status VaultLock::Note(std::string_view batch, std::string_view cause) const {
  std::string text = batch.empty() ? std::string() : composeNote({{std::string(batch), std::string(cause)}});
  if (!beneath_.empty()) {
    text = batch.empty() ? beneath_ : fmt::format("{}{}\n{}", text, cause.empty() ? "\n" : "", beneath_);
  }
  return put(text);
}

std::pair<std::string, std::string> VaultLock::Noted() const {
  auto batches = parseNote(readNote(fd_.get()));
  if (!batches || batches->empty()) return {};
  return {batches->front().Manifest, batches->front().Cause};
}

void VaultLock::KeepNoted() const {
  auto batches = parseNote(readNote(fd_.get()));
  beneath_ = batches ? composeNote(*batches) : std::string();
}

Status VaultLock::PopNoted() const {
  auto batches = parseNote(readNote(fd_.get()));
  if (!batches || batches->empty()) return put("");
  batches->erase(batches->begin());
  beneath_.clear();
  return put(composeNote(*batches));
}

Status VaultLock::DropBeneath() const {
  auto batches = parseNote(readNote(fd_.get()));
  beneath_.clear();
  if (!batches || batches->size() < 2) return {};
  batches->resize(1);
  return put(composeNote(*batches));
}

namespace {

// The names in the folder open at `dir`, sorted.
std::vector<std::string> namesIn(int dir) {
  std::vector<std::string> out;
  const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  std::unique_ptr<DIR, int (*)(DIR*)> d(own < 0 ? nullptr : ::fdopendir(own), &::closedir);
  if (!d && own >= 0) ::close(own);
  while (d) {
    const struct dirent* ent = ::readdir(d.get());
    if (!ent) break;
    out.emplace_back(ent->d_name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The note of another computer's lock `name` in the staging folder open at
// `dir`, each batch it names with whose it is. Nothing here can tell a
// batch running there from one a kill left, so no lock is tried.
void foreignBatches(int dir, const std::string& name, std::vector<ForeignBatch>& out) {
  fs::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string note = readNote(fd.get());
  auto batches = parseNote(note);
  if (!batches) return;
  NoteAuthor by;
  if (auto header = ParseNoteHeader(note.substr(0, std::min(note.find('\n'), note.size())))) by = std::move(*header);
  // The lock's name says whose it is, whatever its note claims.
  by.Computer.Tag = std::string(LockTag(name));
  for (auto& b : *batches) out.push_back({std::move(b.Manifest), by.Computer, by.Pid});
}

}  // namespace

PendingNote Pending(const Engine& e) {
  PendingNote out;
  if (e.StagingDir.empty()) return out;
  const std::string own = LockName(e.Computer.Tag);
  out.Path = path::Join(e.StagingDir, own);
  auto dir = openFolder(e, e.StagingDir, out.Path, fs::Create::no);
  if (!dir) return out;
  // Other computers' locks, which a sync tool brought here.
  for (const std::string& name : namesIn(dir->get())) {
    const std::string_view tag = LockTag(name);
    if (!tag.empty() && !Owns(e.Computer, tag)) foreignBatches(dir->get(), name, out.Elsewhere);
  }
  // This computer's, then the lock of before locks named a computer.
  std::vector<std::string> mine{own};
  if (!e.Computer.Tag.empty()) mine.emplace_back(kLegacyLockName);
  for (const std::string& name : mine) {
    fs::Fd fd(::openat(dir->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A holder at work keeps its own note; only a dead one leaves it
    // pending. The shared hold lasts as long as this read.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
      out.Busy = true;
      out.Batches.clear();
      return out;
    }
    auto batches = parseNote(readNote(fd.get()));
    if (batches) {
      out.Batches.insert(out.Batches.end(), batches->begin(), batches->end());
    } else if (out.Fault.empty()) {
      out.Fault = batches.error().Message();
    }
  }
  return out;
}

std::optional<std::string> PendingBatch(const Engine& e) {
  auto p = Pending(e);
  if (p.Batches.empty()) return std::nullopt;
  return p.Batches.front().Manifest;
}

std::vector<std::string> CopiesInFlight(const Engine& e) {
  std::vector<std::string> out;
  for (const NotedBatch& batch : Pending(e).Batches) {
    auto m = NotedManifest(e, batch.Manifest);
    if (!m) continue;
    for (const Row& row : m->Rows) {
      struct stat at{}, from{};
      if (::lstat(row.CurrentPath.c_str(), &at) != 0 || !S_ISREG(at.st_mode)) continue;
      if (::lstat(row.OriginalPath.c_str(), &from) != 0 || !S_ISREG(from.st_mode)) continue;
      if (at.st_size == from.st_size) out.push_back(fs::ResolveExisting(row.CurrentPath));
    }
  }
  return out;
}

tavro::Result<VaultLock> LockVault(const Engine& e, const Context& ctx, std::chrono::milliseconds wait) {
  if (e.StagingDir.empty()) return Failf("staging directory is not configured");
  const std::string lockName = LockName(e.Computer.Tag);
  const std::string lockPath = path::Join(e.StagingDir, lockName);
  auto dir = openFolder(e, e.StagingDir, lockPath, fs::Create::yes);
  if (!dir) return Fail(dir.error());
  fs::Fd fd(::openat(dir->get(), lockName.c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", lockPath));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", lockPath));
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", lockPath);

  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(Error::FromErrno(errno, "lock", lockPath));
    if (auto s = ctx.Err(); !s) return Fail(s.error());
    if (std::chrono::steady_clock::now() >= deadline) return Fail(Error(ErrVaultBusy));
    std::this_thread::sleep_for(kPoll);
  }
  VaultLock lock(std::move(fd), e.Computer.Tag.empty() ? std::string() : NoteHeader(e.Computer, ::getpid()));
  auto noted = parseNote(readNote(lock.fd_.get()));
  std::vector<NotedBatch> batches = noted ? std::move(*noted) : std::vector<NotedBatch>{};
  std::string fault = noted ? std::string() : noted.error().Message();
  // The lock of before locks named a computer was this computer's: the
  // batches its note holds move to this one's, and then leave it (unless an
  // older tavro holds it now).
  if (!e.Computer.Tag.empty()) {
    fs::Fd old(::openat(dir->get(), std::string(kLegacyLockName).c_str(),
                        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat ost{};
    if (old.valid() && ::fstat(old.get(), &ost) == 0 && S_ISREG(ost.st_mode) && ost.st_size > 0 &&
        ::flock(old.get(), LOCK_EX | LOCK_NB) == 0) {
      auto was = parseNote(readNote(old.get()));
      for (auto& b : was ? *was : std::vector<NotedBatch>{}) {
        const bool known = std::any_of(batches.begin(), batches.end(), [&](const NotedBatch& mine) {
          return path::Base(mine.Manifest) == path::Base(b.Manifest);
        });
        if (!known) batches.push_back(std::move(b));
      }
      if (!was && fault.empty()) fault = was.error().Message();
      if (!was || was->empty() || lock.put(composeNote(batches))) (void)::ftruncate(old.get(), 0);
    }
  }
  // A note that cannot be read, or one naming no manifest there is, names
  // no batch to finish: what is known of one (a filing's record) stands in
  // for it, once.
  bool asked = false;
  auto ask = [&](const std::string& fault) {
    asked = true;
    if (!e.Unnoted) return;
    if (std::string batch = e.Unnoted(fault); !batch.empty()) {
      batches.push_back({batch, ""});
      (void)lock.put(composeNote(batches));
    }
  };
  if (batches.empty()) {
    (void)lock.put("");
    ask(fault);
  }
  // Each batch noted stays so until it is finished, the top one first: a
  // kill meanwhile, or a write that failed, leaves the work to the next
  // holder again. A batch of its own would take the note's place, so none
  // may run meanwhile.
  for (;;) {
    if (batches.empty() && !asked) ask("");
    if (batches.empty()) break;
    const std::string batch = batches.front().Manifest;
    auto r = recover(e, batch);
    if (!r && e.Dropped) e.Dropped(batch, r.error().Message());
    if (r && !r->Stuck.empty()) {
      const std::string cause = str::Join(r->Stuck, "; ");
      batches.front().Cause = cause;
      (void)lock.put(composeNote(batches));
      if (!e.RollingBack.empty() && path::Base(e.RollingBack) == path::Base(batch)) return lock;
      return Fail(Error::Wrap(fmt::format("an interrupted {} ({}) is not finished: {}; it stays pending, and the next "
                                          "command that changes the vault finishes it",
                                          BatchOp(r->Manifest.Op), str::OneLine(r->Manifest.Path),
                                          str::OneLine(cause)),
                              ErrUnfinished));
    }
    if (r && e.Finish) {
      if (batches.size() > 1) r->Under = batches[1].Manifest;
      if (auto done = e.Finish(*r); !done) {
        const std::string cause = done.error().Message();
        batches.front().Cause = cause;
        (void)lock.put(composeNote(batches));
        if (!e.RollingBack.empty() && path::Base(e.RollingBack) == path::Base(batch)) return lock;
        return Fail(Error::Wrap(
            fmt::format("an interrupted {} ({}) is not finished: {}; it stays pending, and the next command that "
                        "changes the vault finishes it once that is changed, or `tavro rollback {}` takes its "
                        "moves back",
                        BatchOp(r->Manifest.Op), str::OneLine(r->Manifest.Path), str::OneLine(cause),
                        str::ShellQuote(path::Base(r->Manifest.Path))),
            ErrUnfinished));
      }
    }
    batches.erase(batches.begin());
    (void)lock.put(composeNote(batches));
  }
  return lock;
}

}  // namespace tavro::move
