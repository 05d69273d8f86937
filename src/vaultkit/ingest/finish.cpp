// What filing has left to do after its moves (each document's sidecar and
// tags, the run's audit line), recorded before the first move, and the finish
// of a filing whose process was killed from that record.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::ingest {

namespace {

// Beside the vault's lock, which says whether a batch was cut short: each
// computer keeps its own (".tavro.<tag>.filing"), as a filing is finished
// only where it ran. The record of an older tavro names no computer
// (".tavro.filing"): it is this computer's only where the record of
// crossings kept outside the vault names its filing's manifest.
constexpr std::string_view kLegacyRecordName = ".tavro.filing";
// The name of the record of the computer of `tag`.
std::string recordNameOf(std::string_view tag) {
  return tag.empty() ? std::string(kLegacyRecordName) : fmt::format(".tavro.{}.filing", tag);
}
// This computer's tag, as it reads the vault of `cfg` (a filing that writes
// a record has its engine's).
std::string ownTag(const config::Config& cfg) {
  return move::ThisComputer(cfg.VaultRoot, move::IdentityUse::read).Tag;
}
// The record holds each document's sidecar (its text kept only a little past
// sidecar::kMaxText) and tags: well under a megabyte a document, escapes
// included. Each of its documents is read only up to 4 MiB, and the whole
// only up to 4 MiB for each document it has shown so far, plus 64 KiB, so a
// runaway file falls to the road of a record that cannot be read at once,
// whatever else the batch wrote, instead of holding the vault's lock while it
// is parsed.
constexpr uint64_t kRecordBytesPerMove = 4ull << 20;
constexpr uint64_t kRecordBytesBase = 64ull << 10;
// The record nests four deep (it, its documents, one document, its tags).
constexpr size_t kRecordDepth = 8;
constexpr size_t kReadChunk = 64 << 10;

using Json = nlohmann::json;

// The staging folder, opened from the vault root without following a link.
tavro::Result<fs::Fd> openStaging(const config::Config& cfg, fs::Create create) {
  return fs::OpenDirBeneath(path::Clean(cfg.VaultRoot), path::Clean(cfg.StagingDir()), create);
}

struct Recorded {
  std::string Source, SHA256;
  // Where the filing planned it.
  std::string Dest;
  // Its sidecar as recorded, kept only for the documents asked for.
  std::string Sidecar;
  std::vector<std::string> TagsBefore, TagsAfter;
};

std::vector<std::string> strings(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& s : v) {
    if (s.is_string()) out.push_back(s.get<std::string>());
  }
  return out;
}

std::string textOf(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Record {
  size_t Proposals = 0;
  std::vector<Recorded> Documents;
};

// Reads the record a piece at a time, each document on its own: no string
// in it, nor the whole, is held or parsed past its bound. The sidecar of a
// document is kept when `keep` says so.
class RecordReader {
 public:
  RecordReader(std::string where, std::function<bool(const Recorded&)> keep)
      : where_(std::move(where)), keep_(std::move(keep)) {}

  Status Feed(std::string_view data) {
    for (char c : data) {
      if (auto s = step(c); !s) return s;
    }
    return {};
  }

  tavro::Result<Record> Finish() {
    if (depth_ != 0 || inString_) return Failf("{}: not a record of a filing", where_);
    Json j = Json::parse(top_, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return Failf("{}: not a record of a filing", where_);
    auto docs = j.find("documents");
    // Each document stands in the outline as a 0: all of them must be the
    // documents', in order.
    if (docs == j.end() || !docs->is_array() ||
        static_cast<size_t>(std::count(docs->begin(), docs->end(), Json(0))) != entries_) {
      return Failf("{}: not a record of a filing", where_);
    }
    if (auto n = j.find("proposals"); n != j.end() && n->is_number_unsigned()) {
      record_.Proposals = n->get<size_t>();
    }
    return std::move(record_);
  }

 private:
  Status step(char c) {
    ++consumed_;
    if (consumed_ > kRecordBytesBase + kRecordBytesPerMove * entries_) {
      return Failf("{}: larger than {} bytes for its {} document(s), not a record of a filing", where_,
                   kRecordBytesBase + kRecordBytesPerMove * entries_, entries_);
    }
    const bool opening = !inString_ && (c == '{' || c == '[');
    if (opening && depth_ == 2) ++entries_;
    std::string& into = depth_ >= 3 || (opening && depth_ == 2) ? entry_ : top_;
    into += c;
    if (entry_.size() > kRecordBytesPerMove) {
      return Failf("{}: a document larger than {} bytes, not a record of a filing", where_, kRecordBytesPerMove);
    }
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
      return {};
    }
    if (c == '"') {
      inString_ = true;
    } else if (opening) {
      if (++depth_ > kRecordDepth) {
        return Failf("{}: nested deeper than {} levels, not a record of a filing", where_, kRecordDepth);
      }
    } else if ((c == ']' || c == '}') && depth_ > 0) {
      if (--depth_ == 2 && !entry_.empty()) return document();
    }
    return {};
  }

  Status document() {
    top_ += '0';
    Json d = Json::parse(entry_, nullptr, /*allow_exceptions=*/false);
    entry_.clear();
    if (d.is_discarded()) return Failf("{}: not a record of a filing", where_);
    if (!d.is_object()) return {};
    Recorded one;
    one.Source = textOf(d, "source");
    one.SHA256 = textOf(d, "sha256");
    one.Dest = textOf(d, "dest");
    if (auto t = d.find("tags_before"); t != d.end()) one.TagsBefore = strings(*t);
    if (auto t = d.find("tags_after"); t != d.end()) one.TagsAfter = strings(*t);
    if (keep_ && keep_(one)) one.Sidecar = textOf(d, "sidecar");
    record_.Documents.push_back(std::move(one));
    return {};
  }

  std::string where_;
  std::function<bool(const Recorded&)> keep_;
  uint64_t consumed_ = 0;
  size_t entries_ = 0, depth_ = 0;
  bool inString_ = false, escaped_ = false;
  std::string top_, entry_;
  Record record_;
};

// Whether the system would not give the record for a reason that may pass
// (permission, a failing disk, no file handle or memory left): it may be
// sound, and is kept for when it can be read. A link, a FIFO or a folder in
// its place is no record.
bool mayPass(const Error& err) {
  switch (err.Errno()) {
    case EACCES:
    case EPERM:
    case EIO:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EINTR:
      return true;
    default:
      return false;
  }
}

// The record `name` in the staging folder open at `dir`. A missing one fails
// with its ENOENT error.
tavro::Result<Record> readRecord(const config::Config& cfg, int dir, const std::string& name,
                                 std::function<bool(const Recorded&)> keep) {
  const std::string where = path::Join(cfg.StagingDir(), name);
  fs::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", where));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", where));
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", where);
  RecordReader reader(where, std::move(keep));
  std::string buf(kReadChunk, '\0');
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::FromErrno(errno, "read", where));
    if (n == 0) break;
    if (auto s = reader.Feed(std::string_view(buf.data(), static_cast<size_t>(n))); !s) return Fail(s.error());
  }
  return reader.Finish();
}

// Whether the recorded document `d`, its paths given by `at`, is the move
// of `row`: its source, its bytes and its destination. A record that names
// no destination plans no move.
bool recordedMove(const Recorded& d, const move::Row& row,
                  const std::function<std::string(const std::string&)>& at) {
  return !d.Dest.empty() && d.SHA256 == row.SHA256 && at(d.Source) == row.OriginalPath &&
         path::Clean(at(d.Dest)) == path::Clean(row.CurrentPath);
}
std::string asWritten(const std::string& p) { return p; }

// Whether `log` already holds the `op` line of the batch of `manifest`
// (by its name, whatever path reached the vault), wherever in the log it
// lies: a kill after it was written must not write it twice.
tavro::Result<bool> logged(const audit::Log& log, std::string_view op, const std::string& manifest) {
  const std::string name = path::Base(manifest);
  bool found = false;
  auto read = log.Scan([&](std::string_view line) { return audit::Mentions(line, name); },
                       [&](audit::Entry&& e) {
                         found = e.Op == op && !e.Manifest.empty() && path::Base(e.Manifest) == name;
                         return !found;
                       });
  if (!read) return Fail(read.error());
  return found;
}

// The filing operation `op`, read from a manifest's name, belongs to ("ingest",
// or "ingest_2" for the second manifest of the same second; "move" for a
// document moved into the vault), or "" for any other.
std::string_view filingOp(std::string_view op) {
  for (std::string_view name : {"ingest", "move"}) {
    if (op == name || (str::HasPrefix(op, name) && str::HasPrefix(op.substr(name.size()), "_"))) return name;
  }
  return {};
}

}  // namespace

std::string FilingRecordName(std::string_view tag) { return recordNameOf(tag); }

std::string FailedWrite(std::string_view what, const Error& err) {
  std::string change;
  switch (err.Errno()) {
    case EROFS:
      change = "its folder is on a read-only file system: make it writable";
      break;
    case EACCES:
    case EPERM:
      change = "tavro may not write there: give it write permission";
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      change = "the disk is full: free some space";
      break;
    case ELOOP:
      change = "a link stands at that path: put a file there in its place, or remove the link";
      break;
    case EISDIR:
    case ENOTDIR:
    case EEXIST:
      change = "something other than a file stands at that path: move it away";
      break;
    case ENAMETOOLONG:
      change = "the name is too long for the file system: give the document a shorter one";
      break;
    case ENOENT:
      change = "its folder is gone: put it back, or run tavro on the vault where it is now";
      break;
    default:
      change = err.Is(audit::ErrLogBusy) ? "end the process that holds the log, or wait for it to let go"
                                         : "change what stops that write";
  }
  return fmt::format("{} not written ({}); {}", what, str::OneLine(err.Message()), change);
}

void recordFiling(const Pipeline& pl, const std::vector<Proposal>& planned, size_t proposals) {
  auto dir = openStaging(*pl.Cfg, fs::Create::yes);
  if (!dir) return;
  const std::string today = clock::LocalDate(pl.now());
  json::Writer w;
  w.BeginObject();
  w.Key("proposals").Uint(proposals);
  w.Key("documents").BeginArray();
  for (const auto& p : planned) {
    sidecar::Meta m = SidecarFor(p);
    m.ExtractedAt = today;
    w.BeginObject();
    w.Key("source").String(p.Source);
    w.Key("sha256").String(p.SourceSHA);
    w.Key("dest").String(p.Dest);
    w.Key("sidecar").String(sidecar::Encode(m));
    w.Key("tags_before").Strings(p.TagsBefore);
    w.Key("tags_after").Strings(p.TagsAfter);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  const std::string name = recordNameOf(pl.Engine ? pl.Engine->Computer.Tag : move::ThisComputer(pl.Cfg->VaultRoot).Tag);
  // A record that cannot be kept only means a kill would go unfinished; an
  // older one must not stand in for it.
  if (!fs::WriteFileAtomicAt(dir->get(), pl.Cfg->StagingDir(), name, w.str(), 0600, fs::Sync::yes)) {
    ::unlinkat(dir->get(), name.c_str(), 0);
  }
}

void dropFilingRecord(const config::Config& cfg, std::optional<std::string_view> tag) {
  auto dir = openStaging(cfg, fs::Create::no);
  if (!dir) return;
  const std::string name = recordNameOf(tag ? *tag : ownTag(cfg));
  if (::unlinkat(dir->get(), name.c_str(), 0) == 0) (void)::fsync(dir->get());
}

std::function<bool(const move::Manifest&, const move::Row&)> FilingPlanned(const config::Config& cfg) {
  // Each record (of the computer the manifest names) read once, at the
  // first row asked about; none when there is nothing to check against (no
  // record, or one that cannot be read: then the moves proven by the
  // manifest are finished as they are).
  auto records = std::make_shared<std::map<std::string, std::optional<Record>>>();
  return [&cfg, records](const move::Manifest& m, const move::Row& row) {
    if (filingOp(m.Op).empty()) return true;
    const std::string name = recordNameOf(move::RecordTag(path::Base(m.Path)));
    auto it = records->find(name);
    if (it == records->end()) {
      auto dir = openStaging(cfg, fs::Create::no);
      auto got = dir ? readRecord(cfg, dir->get(), name, nullptr) : tavro::Result<Record>(Fail(dir.error()));
      it = records->emplace(name, got ? std::optional<Record>(std::move(*got)) : std::nullopt).first;
    }
    const auto& r = it->second;
    return !r || std::any_of(r->Documents.begin(), r->Documents.end(),
                             [&](const Recorded& d) { return recordedMove(d, row, asWritten); });
  };
}

bool FilingBatch(std::string_view op) { return !filingOp(op).empty(); }

namespace {

// The record standing in the staging folder open at `dir`: this computer's,
// else an older tavro's; "" when none stands.
std::string standing(const config::Config& cfg, int dir) {
  struct stat st{};
  for (const std::string& name : {recordNameOf(ownTag(cfg)), std::string(kLegacyRecordName)}) {
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  }
  return {};
}

// The filing whose record `file` (of the computer of `tag`) stands in the
// staging folder open at `dir`, as UnnotedFiling finds it. `vouched`: the
// record is known to be this computer's (its own, or a released
// computer's), so one that cannot be read is removed, and one no manifest
// holds a move of is dropped. Otherwise (an older tavro's, which a sync
// tool may have brought from another computer) only a manifest the record
// of crossings kept outside the vault covers is its filing, and nothing is
// removed.
std::string unnotedOf(const config::Config& cfg, int dir, const std::string& tag, bool vouched,
                      std::vector<std::string>* warnings) {
  const std::string file = recordNameOf(tag);
  struct stat st{};
  if (::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  const std::string where = path::Join(cfg.StagingDir(), file);
  auto record = readRecord(cfg, dir, file, nullptr);
  if (!record) {
    if (record.error().Errno() == ENOENT || !vouched) return {};
    // The system would not give it (permission, a failing disk, no file
    // handle left): it may be sound, and is kept for when it can be read.
    if (mayPass(record.error())) {
      if (warnings) {
        warnings->push_back(fmt::format(
            "the record of an interrupted filing ({}) cannot be opened or read ({}); it was kept, and the next "
            "command that changes the vault finishes that filing from it once tavro can read it",
            where, str::OneLine(record.error().Message())));
      }
      return {};
    }
    // Read, and no record: nothing can be finished from it, and it would be
    // reported for ever.
    const int removed = ::unlinkat(dir, file.c_str(), 0) == 0 ? 0 : errno;
    if (removed == 0) {
      (void)::fsync(dir);
      if (warnings) {
        warnings->push_back(fmt::format(
            "the record of an interrupted filing ({}) cannot be read ({}); it was removed: a document that filing "
            "moved may lack its sidecar, tags or audit line, and `tavro ingest --reindex <document>` writes its "
            "sidecar",
            where, str::OneLine(record.error().Message())));
      }
    } else if (warnings) {
      warnings->push_back(fmt::format("the record of an interrupted filing ({}) cannot be read ({}), nor removed "
                                      "({}): move it away",
                                      where, str::OneLine(record.error().Message()),
                                      Error::FromErrno(removed, "remove", where)));
    }
    return {};
  }
  // The filing's manifest is written after its record: the newest such
  // filing manifest with one of the record's moves, written since, is its
  // own. An older one is another filing's, and is left as it is. Times are
  // compared as the file system keeps them, whatever the zone of either run.
  const struct timespec since = st.st_mtim;
  auto writtenSince = [&](const struct timespec& t) {
    return t.tv_sec > since.tv_sec || (t.tv_sec == since.tv_sec && t.tv_nsec >= since.tv_nsec);
  };
  auto folder = fs::OpenDirBeneath(path::Clean(cfg.VaultRoot), path::Clean(cfg.ManifestDir()));
  if (!folder) return {};
  auto names = fs::NamesAt(folder->get(), cfg.ManifestDir());
  if (!names) {
    // Its filing may be among those not listed: nothing is judged.
    if (warnings) {
      warnings->push_back(fmt::format("the record of an interrupted filing ({}) stands, but the manifests folder "
                                      "cannot be listed to find its filing ({}); it was kept",
                                      where, str::OneLine(names.error().Message())));
    }
    return {};
  }
  std::sort(names->rbegin(), names->rend());
  std::optional<move::Engine> engine;
  bool before = false;
  for (const std::string& name : *names) {
    // Only the filings of the record's own computer.
    if (name.empty() || name.front() == '.' || !str::HasSuffix(name, ".csv") || move::RecordTag(name) != tag) {
      continue;
    }
    const std::string at = path::Join(cfg.ManifestDir(), name);
    auto m = move::ReadManifest(at);
    if (!m || !FilingBatch(m->Op)) continue;
    const bool ours = std::any_of(m->Rows.begin(), m->Rows.end(), [&](const move::Row& row) {
      return std::any_of(record->Documents.begin(), record->Documents.end(),
                         [&](const Recorded& d) { return recordedMove(d, row, asWritten); });
    });
    if (!ours) continue;
    if (!vouched) {
      if (!engine) engine = move::New(cfg);
      if (!engine->Recorded(*m)) continue;
    }
    struct stat ms{};
    if (::fstatat(folder->get(), name.c_str(), &ms, AT_SYMLINK_NOFOLLOW) == 0 && writtenSince(ms.st_mtim)) {
      return at;
    }
    before = true;
  }
  // No manifest holds a move of the record's: the filing was stopped before
  // it moved anything, and nothing is left to finish.
  if (!before && vouched) dropFilingRecord(cfg, tag);
  return {};
}

}  // namespace

std::optional<std::string> StandingFilingRecord(const config::Config& cfg) {
  auto dir = openStaging(cfg, fs::Create::no);
  if (!dir) return std::nullopt;
  const std::string name = standing(cfg, dir->get());
  if (name.empty()) return std::nullopt;
  return path::Join(cfg.StagingDir(), name);
}

bool OlderFilingRecord(std::string_view record) { return path::Base(record) == kLegacyRecordName; }

std::vector<std::string> OtherFilingRecords(const config::Config& cfg) {
  std::vector<std::string> out;
  auto dir = openStaging(cfg, fs::Create::no);
  auto names = dir ? fs::NamesAt(dir->get(), cfg.StagingDir()) : tavro::Result<std::vector<std::string>>();
  if (!dir || !names) return out;
  const std::string own = ownTag(cfg);
  for (const std::string& name : *names) {
    if (!name.starts_with(".tavro.") || !name.ends_with(".filing")) continue;
    const std::string tag = name.substr(7, name.size() - 7 - 7);
    if (move::IsComputerTag(tag) && tag != own) out.push_back(tag);
  }
  return out;
}

std::string FilingRecordFault(const config::Config& cfg, bool* kept) {
  if (kept) *kept = false;
  auto dir = openStaging(cfg, fs::Create::no);
  if (!dir) return {};
  const std::string name = standing(cfg, dir->get());
  if (name.empty()) return {};
  auto record = readRecord(cfg, dir->get(), name, nullptr);
  if (record || record.error().Errno() == ENOENT) return {};
  if (kept) *kept = mayPass(record.error());
  return record.error().Message();
}

std::string UnnotedFiling(const config::Config& cfg, std::vector<std::string>* warnings,
                          const std::optional<std::string>& released) {
  auto dir = openStaging(cfg, fs::Create::no);
  if (!dir) return {};
  if (released) return unnotedOf(cfg, dir->get(), *released, true, warnings);
  const std::string own = ownTag(cfg);
  struct stat st{};
  if (::fstatat(dir->get(), recordNameOf(own).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return unnotedOf(cfg, dir->get(), own, true, warnings);
  }
  return unnotedOf(cfg, dir->get(), "", false, warnings);
}

std::vector<std::string> FinishKilledFiling(const config::Config& cfg, const move::Recovered& r,
                                            const audit::Log* log, const tags::Store& store, bool* finished,
                                            std::string* cause) {
  const move::Manifest& m = r.Manifest;
  std::vector<std::string> warnings;
  bool done = true;
  if (finished) *finished = true;
  // The first write that failed, named for the user with what to change.
  auto failed = [&](std::string_view what, const Error& err) {
    done = false;
    if (cause && cause->empty()) *cause = FailedWrite(what, err);
  };
  const std::string_view op = filingOp(m.Op);
  if (op.empty()) return warnings;
  auto dir = openStaging(cfg, fs::Create::no);
  if (!dir) return warnings;
  const std::string root = path::Clean(cfg.VaultRoot);
  // The record names paths as the batch wrote them, under its root of then.
  const std::function<std::string(const std::string&)> here = [&](const std::string& p) {
    return path::Reroot(p, r.FormerRoot, root);
  };
  // The record of the computer the batch's manifest names: a filing is
  // finished from its own computer's record.
  const std::string whose(move::RecordTag(path::Base(m.Path)));
  auto record = readRecord(cfg, dir->get(), recordNameOf(whose), [&](const Recorded& d) {
    return std::any_of(m.Rows.begin(), m.Rows.end(),
                       [&](const move::Row& row) { return recordedMove(d, row, here); });
  });
  // No record: the filing had finished, or kept none.
  if (!record && record.error().Errno() == ENOENT) return warnings;
  // One the system would not give is kept, whatever is finished without it.
  const bool unreadable = !record && mayPass(record.error());
  auto say = [&](std::string text) {
    warnings.push_back(fmt::format("finishing an interrupted {} ({}): {}", op, m.Path, text));
  };

  std::vector<std::string> filed;
  for (const move::Row& row : m.Rows) {
    const std::string name = path::Base(row.CurrentPath);
    if (!record) {
      // The move is proven by the manifest; what was to be written after it is lost.
      filed.push_back(row.CurrentPath);
      say(fmt::format("{}: filed, but the record of its sidecar and tags cannot be read ({}); "
                      "`tavro ingest --reindex {}` writes its sidecar",
                      name, record.error(), str::ShellQuote(row.CurrentPath)));
      continue;
    }
    auto it = std::find_if(record->Documents.begin(), record->Documents.end(),
                           [&](const Recorded& d) { return recordedMove(d, row, here); });
    if (it == record->Documents.end()) continue;
    filed.push_back(row.CurrentPath);
    if (!it->Sidecar.empty()) {
      auto meta = sidecar::Decode(it->Sidecar);
      if (!meta) {
        say(fmt::format("{}: filed, but its recorded sidecar cannot be read ({}); "
                        "`tavro ingest --reindex {}` writes its sidecar",
                        name, meta.error(), str::ShellQuote(row.CurrentPath)));
      } else if (auto s = WriteSidecar(cfg, row.CurrentPath, *meta); !s) {
        say(fmt::format("{}: sidecar not written: {}", name, s.error()));
        failed(fmt::format("the sidecar of {}", row.CurrentPath), s.error());
      }
    }
    if (auto s = writeTags(store, cfg.VaultRoot, row.CurrentPath, it->TagsBefore, it->TagsAfter); !s) {
      say(fmt::format("{}: tags not applied: {}", name, s.error()));
      // A file system without tags never takes them; waiting would not help.
      if (!s.error().Is(tags::ErrXattrUnsupported)) failed(fmt::format("the tags of {}", row.CurrentPath), s.error());
    }
  }

  auto already = log && !filed.empty() ? logged(*log, op, m.Path) : tavro::Result<bool>(true);
  if (!already) {
    say(fmt::format("audit line not written: the log cannot be read to tell whether it is there already: {}",
                    already.error()));
    failed(fmt::format("its audit line in {}", log->Path()), already.error());
  }
  if (already && !*already) {
    audit::Entry e;
    e.Op = std::string(op);
    e.Paths = filed;
    e.Manifest = m.Path;
    if (op == "move") {
      e.Detail["from"] = m.Rows.front().OriginalPath;
    } else {
      e.Detail["documents"] = std::to_string(filed.size());
      if (record) {
        e.Detail["skipped"] = std::to_string(record->Proposals - std::min(record->Proposals, filed.size()));
      }
    }
    if (auto s = log->Append(std::move(e)); !s) {
      say(fmt::format("audit line not written: {}", s.error()));
      failed(fmt::format("its audit line in {}", log->Path()), s.error());
    }
  }
  // What could not be written is tried again by the next holder of the lock.
  if (done && !unreadable) dropFilingRecord(cfg, whose);
  if (unreadable) {
    say(fmt::format("the record of its sidecars and tags cannot be opened or read ({}); it was kept, and the "
                    "next command that changes the vault finishes the filing from it once tavro can read it",
                    str::OneLine(record.error().Message())));
  }
  if (finished) *finished = done;
  return warnings;
}

}  // namespace tavro::ingest
