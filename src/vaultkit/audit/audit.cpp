#include "vaultkit/audit/audit.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <thread>

#include "base/fs.hpp"
#include "base/magic.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"

namespace tavro::audit {

namespace {

// No line tavro writes comes near this: the longest list the documents one
// change touched, and a batch's manifest, which lists each of them with its
// origin and digest besides, is read only up to the same size. A longer
// line is passed over unread, so no reader holds more than this at once.
constexpr uint64_t kMaxLineBytes = 64ull << 20;

// How much of the log is read at a time.
constexpr size_t kBlock = 64 << 10;

std::string DefaultActor() {
  for (const char* name : {"USER", "LOGNAME"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "unknown";
}

// The failure for `path`, which is a file of `mode` and no regular file.
Error notAFile(const std::string& path, mode_t mode) {
  return Error::Wrap(fmt::format("{} is {}, {}", path, fs::KindOf(mode), ErrNotAFile.text), ErrNotAFile);
}

// Opens `name` in the folder open at `dir` (`path` names it in messages) for
// reading, without following a link; a missing file gives a closed
// descriptor. Only a regular file is opened: a link, a FIFO or a device
// planted there is refused rather than read.
Result<fs::Fd> OpenLog(int dir, const std::string& name, const std::string& path, struct stat& st) {
  fs::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (!fd.valid()) {
    if (errno == ENOENT) return fs::Fd();
    if (errno == ELOOP) return Fail(notAFile(path, S_IFLNK));
    return Fail(Error::FromErrno(errno, "open", path));
  }
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
  if (!S_ISREG(st.st_mode)) return Fail(notAFile(path, st.st_mode));
  return fd;
}

// Reads `n` bytes at `at` into `buf` (resized to them); fewer when the file
// ends first (cut short meanwhile).
Status ReadAt(int fd, const std::string& path, uint64_t at, size_t n, std::string& buf) {
  buf.resize(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, buf.data() + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Fail(Error::FromErrno(errno, "read", path));
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  buf.resize(got);
  return {};
}

// How much of a line's start and end is looked at before the line is read
// whole: enough for a byte-order mark, a few blanks and a whole character.
constexpr size_t kEdge = 256;

// Whether the line whose first bytes are `head` and last `tail` holds no
// entry, and is not blank either, whatever lies between: its first
// character past a byte-order mark and JSON's blanks is no "{", or its last
// before JSON's blanks no "}", and that character is no blank (a line of
// blanks alone is blank). Decode, and the blank test, say the same of it.
bool NoEntry(std::string_view head, std::string_view tail) {
  const auto json = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Whether the character at the edge (the front of `edge`, or its back)
  // makes the line neither an entry nor blank; false when it cannot tell.
  const auto refuses = [](char want, std::string_view edge, bool front) {
    const char c = front ? edge.front() : edge.back();
    if (c == want) return false;
    if (static_cast<unsigned char>(c) < 0x80) return !str::IsSpace(static_cast<char32_t>(c));
    // A character the edge may have cut cannot be told.
    if (edge.size() < 4) return false;
    size_t at = 0;
    if (!front) {
      at = edge.size() - 1;
      while (at > edge.size() - 4 && (static_cast<unsigned char>(edge[at]) & 0xC0) == 0x80) --at;
    }
    char32_t r = str::DecodeRune(edge, at);
    if (!front && at != edge.size()) r = str::kReplacement;
    return !str::IsSpace(r);
  };
  size_t i = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (i < head.size() && json(head[i])) ++i;
  if (i < head.size() && refuses('{', head.substr(i), true)) return true;
  size_t j = tail.size();
  while (j > 0 && json(tail[j - 1])) --j;
  return j > 0 && refuses('}', tail.substr(0, j), false);
}

// The failure for the file at `path`, which holds no audit lines.
Error notALog(const std::string& path) {
  return Error::Wrap(fmt::format("{} {}: it is some other file (a document, say), and tavro appends its lines only "
                                 "to an audit log of its own; move that file away, or set confidential.audit_log "
                                 "in vault.yaml to a file of its own, such as \"vault.log\"",
                                 path, ErrNotALog.text),
                     ErrNotALog);
}

// The lines of the log open at `fd`, `size` bytes long, read a block at a
// time from its start (Forward) or its end (Backward) until `each` says
// false. A line is given as its bytes (without the line feed) and where it
// starts; one longer than kMaxLineBytes, or one that spans blocks and holds
// no entry by its edges (NoEntry), is given as none, unread. Any other line
// that spans blocks is read again whole, so what is held at once is a block
// and a line that may be an entry.
class Lines {
 public:
  using Each = std::function<bool(std::optional<std::string_view> line, uint64_t at)>;

  Lines(int fd, const std::string& path, uint64_t size) : fd_(fd), path_(path), size_(size) {}

  Status Forward(const Each& each) {
    uint64_t from = 0;   // where the block starts
    uint64_t start = 0;  // where the line being found starts
    while (from < size_) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, size_ - from));
      if (auto s = ReadAt(fd_, path_, from, want, block_); !s) return s;
      if (block_.empty()) break;
      const std::string_view b = block_;
      for (size_t i = 0;;) {
        const void* nl = std::memchr(b.data() + i, '\n', b.size() - i);
        if (!nl) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(nl) - b.data());
        bool more = true;
        if (auto s = give(from, start, from + at, each, more); !s) return s;
        if (!more) return {};
        start = from + at + 1;
        i = at + 1;
      }
      from += b.size();
    }
    if (start < from) {
      bool more = true;
      return give(from - block_.size(), start, from, each, more);
    }
    return {};
  }

  Status Backward(const Each& each) {
    uint64_t end = size_;  // where the line being found ends
    uint64_t to = size_;   // where the block ends
    while (to > 0) {
      const uint64_t from = to > kBlock ? to - kBlock : 0;
      if (auto s = ReadAt(fd_, path_, from, static_cast<size_t>(to - from), block_); !s) return s;
      if (block_.size() != to - from) return Failf("{}: cut short while it was read", path_);
      const std::string_view b = block_;
      for (size_t i = b.size();;) {
        const void* nl = ::memrchr(b.data(), '\n', i);
        if (!nl) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(nl) - b.data());
        bool more = true;
        if (auto s = give(from, from + at + 1, end, each, more); !s) return s;
        if (!more) return {};
        end = from + at;
        i = at;
      }
      to = from;
      if (to == 0) {
        bool more = true;
        return give(0, 0, end, each, more);
      }
    }
    return {};
  }

 private:
  // Gives `each` the line [start, end); the block read last starts at `from`.
  Status give(uint64_t from, uint64_t start, uint64_t end, const Each& each, bool& more) {
    if (end - start > kMaxLineBytes) {
      more = each(std::nullopt, start);
      return {};
    }
    if (start >= from && end <= from + block_.size()) {
      more = each(std::string_view(block_).substr(static_cast<size_t>(start - from), static_cast<size_t>(end - start)),
                  start);
      return {};
    }
    const size_t edge = static_cast<size_t>(std::min<uint64_t>(kEdge, end - start));
    std::string tail;
    if (auto s = ReadAt(fd_, path_, start, edge, line_); !s) return s;
    if (auto s = ReadAt(fd_, path_, end - edge, edge, tail); !s) return s;
    if (NoEntry(line_, tail)) {
      more = each(std::nullopt, start);
      return {};
    }
    if (auto s = ReadAt(fd_, path_, start, static_cast<size_t>(end - start), line_); !s) return s;
    more = each(std::string_view(line_), start);
    return {};
  }

  int fd_;
  const std::string& path_;
  uint64_t size_;
  std::string block_;
  std::string line_;
};

// How often a wait for the log's lock tries again.
constexpr std::chrono::milliseconds kPoll{25};

// Who holds a lock on the file open at `fd`, from the kernel's table of
// locks: " (pid N, name)", or "" when the table does not say.
std::string holderOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "";
  auto table = fs::ReadFile("/proc/locks");
  if (!table) return "";
  const std::string file = fmt::format("{:02x}:{:02x}:{}", major(st.st_dev), minor(st.st_dev), st.st_ino);
  for (const auto& line : str::Split(*table, "\n")) {
    // "1: FLOCK  ADVISORY  WRITE <pid> <maj>:<min>:<inode> 0 EOF"; a
    // process still waiting for the lock has "->" after the number.
    const std::vector<std::string> f = str::Fields(line);
    if (f.size() < 6 || f[1] == "->" || f[5] != file) continue;
    const std::string& pid = f[4];
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == "0") return "";
    auto comm = fs::ReadFile("/proc/" + pid + "/comm");
    if (!comm || str::TrimSpace(*comm).empty()) return fmt::format(" (pid {})", pid);
    return fmt::format(" (pid {}, {})", pid, str::OneLine(str::TrimSpace(*comm)));
  }
  return "";
}

// Takes the exclusive lock of the log open at `fd`, trying until `wait` has
// passed; then fails with ErrLogBusy naming the log and who holds it.
Status lockWithin(int fd, const std::string& path, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(Error::FromErrno(errno, "lock", path));
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail(Error::Wrap(fmt::format("{} {}{}", ErrLogBusy.text, path, holderOf(fd)), ErrLogBusy));
    }
    std::this_thread::sleep_for(kPoll);
  }
  return {};
}

// The log, open for reading only; invalid when no regular file is there.
fs::Fd openToRead(const std::string& path) {
  fs::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) return fs::Fd();
  return fd;
}

}  // namespace

bool HoldsLog(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  bool blank = true;
  for (size_t start = 0; start < head.size();) {
    const size_t nl = head.find('\n', start);
    std::string_view line = head.substr(start, nl == std::string_view::npos ? nl : nl - start);
    line.remove_prefix(std::min(line.find_first_not_of('\0'), line.size()));
    const std::string_view text = str::TrimSpace(line);
    if (!text.empty() && text.find_first_not_of('\0') != std::string_view::npos) {
      if (text.front() == '{') return true;
      // What it begins as decides whether it may be a log damaged first.
      if (blank && magic::Of(head) != magic::Kind::none) return false;
      blank = false;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return blank;
}

Result<bool> HoldsLogAt(int fd, const std::string& path) {
  // A log's first line, as tavro writes it, begins with "{".
  std::string head;
  if (auto s = ReadAt(fd, path, 0, 4096, head); !s) return Fail(s.error());
  if (HoldsLog(head)) return true;
  if (head.size() < 4096) return false;
  if (auto s = ReadAt(fd, path, 0, kLogHeadBytes, head); !s) return Fail(s.error());
  return HoldsLog(head);
}

void WriteJSON(json::Writer& w, const Entry& e) {
  w.BeginObject();
  w.Key("time").String(e.Time);
  w.Key("op").String(e.Op);
  if (!e.Actor.empty()) w.Key("actor").String(e.Actor);
  if (!e.Paths.empty()) w.Key("paths").Strings(e.Paths);
  if (!e.Manifest.empty()) w.Key("manifest").String(e.Manifest);
  if (e.Confirmed) w.Key("confirmed").Bool(true);
  if (!e.Detail.empty()) {
    // std::map iterates in byte order of the keys.
    w.Key("detail").BeginObject();
    for (const auto& [k, v] : e.Detail) w.Key(k).String(v);
    w.EndObject();
  }
  w.EndObject();
}

std::string Encode(const Entry& e) {
  json::Writer w;
  WriteJSON(w, e);
  return w.Take();
}

Status Log::Append(Entry e) const {
  if (path_.empty()) return {};
  if (e.Time.empty()) {
    auto t = std::chrono::floor<std::chrono::seconds>(now_ ? now_() : clock::SystemNow());
    e.Time = clock::RFC3339UTC(t);
  }
  if (e.Actor.empty()) e.Actor = DefaultActor();
  for (const auto& [k, v] : stamp_) e.Detail[k] = v;
  std::string line = Encode(e);
  line += '\n';

  auto dir = openFolder();
  if (!dir) return Fail(dir.error());
  // O_NOFOLLOW: a link planted at the log's path must not redirect our
  // writes; O_NONBLOCK: a FIFO there fails at once instead of hanging.
  fs::Fd fd(::openat(dir->get(), path::Base(path_).c_str(),
                     O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", path_));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path_));
  if (!S_ISREG(st.st_mode)) return Fail(notAFile(path_, st.st_mode));
  // Commands append without the vault's lock; taking turns keeps a failed
  // write of one from taking back a line of another.
  if (auto s = lockWithin(fd.get(), path_, wait_); !s) return s;
  // A document put where the log belongs keeps its bytes.
  auto log = HoldsLogAt(fd.get(), path_);
  if (!log) return Fail(log.error());
  if (!*log) return Fail(notALog(path_));
  // A line an older write left cut short must not swallow this one.
  const off_t end = ::lseek(fd.get(), 0, SEEK_END);
  if (end < 0) return Fail(Error::FromErrno(errno, "seek", path_));
  char last = '\n';
  if (end > 0 && ::pread(fd.get(), &last, 1, end - 1) == 1 && last != '\n') line.insert(0, "\n");
  // One write per line, so lines of concurrent runs never interleave.
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd.get(), line.data() + written, line.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : EIO;
    // A write cut short (a full disk) leaves the log ending at its last
    // whole line, not at a fragment the next line would be glued to. Only
    // its own bytes go: they end where the descriptor stands, and are taken
    // back only while nothing stands after them.
    const off_t at = ::lseek(fd.get(), 0, SEEK_CUR);
    struct stat now {};
    if (written > 0 && at >= static_cast<off_t>(written) && ::fstat(fd.get(), &now) == 0 && now.st_size == at) {
      (void)::ftruncate(fd.get(), at - static_cast<off_t>(written));
    }
    return Fail(Error::FromErrno(err, "write", path_));
  }
  if (::fsync(fd.get()) != 0) return Fail(Error::FromErrno(errno, "sync", path_));
  return {};
}

Status Log::Await() const {
  if (path_.empty()) return {};
  fs::Fd fd = openToRead(path_);
  // Whatever else stands in the way is for Append to say.
  if (!fd.valid()) return {};
  return lockWithin(fd.get(), path_, wait_);
}

std::optional<std::string> Log::Held() const {
  if (path_.empty()) return std::nullopt;
  fs::Fd fd = openToRead(path_);
  if (!fd.valid()) return std::nullopt;
  // An appender at work holds it for a moment (its write and sync); only a
  // hold that outlasts that is reported.
  auto s = lockWithin(fd.get(), path_, std::min(wait_, kPoll * 10));
  if (s || !s.error().Is(ErrLogBusy)) return std::nullopt;
  return s.error().Message();
}

Status Log::Writable() const {
  if (path_.empty()) return {};
  // The folder as Append reaches it; none is made for a mere check.
  auto dir = openFolder(fs::Create::no);
  if (!dir) {
    if (dir.error().Errno() != ENOENT) return Fail(dir.error());
    // Append makes the folders missing (never the root): the nearest one
    // there must take them.
    for (std::string missing = path::Dir(path::Clean(path_));; missing = path::Dir(missing)) {
      if (missing == path::Dir(missing) || (!root_.empty() && missing == path::Clean(root_))) {
        return Fail(dir.error());
      }
      auto above = openFolder(fs::Create::no, path::Dir(missing));
      if (above) {
        if (::faccessat(above->get(), ".", W_OK, AT_EACCESS) != 0) {
          return Fail(Error::FromErrno(errno, "write into", path::Dir(missing)));
        }
        return {};
      }
      if (above.error().Errno() != ENOENT) return Fail(above.error());
    }
  }
  const std::string name = path::Base(path_);
  struct stat st {};
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail(Error::FromErrno(errno, "stat", path_));
    // Append makes the log: its folder must take it.
    if (::faccessat(dir->get(), ".", W_OK, AT_EACCESS) != 0) {
      return Fail(Error::FromErrno(errno, "write into", path::Dir(path_)));
    }
    return {};
  }
  // Nothing but a regular file is opened: a device may act on being opened.
  const auto refuse = [&](mode_t mode) {
    return Fail(Error::Wrap(
        fmt::format("{} is {}, not a regular file: put the log there as a regular file{}", path_, fs::KindOf(mode),
                    S_ISLNK(mode) ? " (tavro writes its log only as a file of its own, never through a link)" : ""),
        ErrNotAFile));
  };
  if (!S_ISREG(st.st_mode)) return refuse(st.st_mode);
  fs::Fd fd(::openat(dir->get(), name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", path_));
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path_));
  if (!S_ISREG(st.st_mode)) return refuse(st.st_mode);
  auto log = HoldsLogAt(fd.get(), path_);
  if (!log) return Fail(log.error());
  if (!*log) return Fail(notALog(path_));
  return lockWithin(fd.get(), path_, wait_);
}

Result<fs::Fd> Log::openFolder(fs::Create create, std::string_view folder) const {
  const std::string dir = folder.empty() ? path::Dir(path::Clean(path_)) : path::Clean(folder);
  // A log of no vault (Within was not called) is opened as named.
  if (root_.empty()) return fs::OpenDir(dir, create);
  // Nothing is written, and no folder made, outside the vault.
  if (!path::Within(path::Clean(root_), dir)) {
    return Failf("{} lies outside the vault {}: tavro writes its audit log only inside the vault", path_, root_);
  }
  return fs::OpenDirBeneath(root_, dir, create);
}

Result<fs::Fd> Log::openLog(struct stat& st) const {
  auto dir = openFolder(fs::Create::no);
  if (!dir) {
    if (dir.error().Errno() == ENOENT) return fs::Fd();
    return Fail(dir.error());
  }
  return OpenLog(dir->get(), path::Base(path_), path_, st);
}

Status Log::Scan(const std::function<bool(std::string_view)>& worth,
                 const std::function<bool(Entry&&)>& each) const {
  if (path_.empty()) return {};
  struct stat st {};
  auto fd = openLog(st);
  if (!fd) return Fail(fd.error());
  if (!fd->valid()) return {};
  // Blank, damaged and overlong lines are passed over.
  return Lines(fd->get(), path_, static_cast<uint64_t>(st.st_size))
      .Forward([&](std::optional<std::string_view> raw, uint64_t) {
        if (!raw || str::TrimSpace(*raw).empty() || (worth && !worth(*raw))) return true;
        Entry e;
        if (!Decode(*raw, e)) return true;
        return each(std::move(e));
      });
}

Result<std::vector<Span>> Log::Last(int n, Damaged* damaged) const {
  std::vector<Span> out;
  if (damaged) *damaged = {};
  if (path_.empty()) return out;
  struct stat st {};
  auto fd = openLog(st);
  if (!fd) return Fail(fd.error());
  if (!fd->valid()) return out;
  // Damaged lines as they are met, from the last back: how many, and where
  // the earliest few start.
  struct Met {
    size_t count = 0;
    std::deque<uint64_t> earliest;
    void add(uint64_t at) {
      ++count;
      earliest.push_front(at);
      if (earliest.size() > kNamedDamaged) earliest.pop_back();
    }
  };
  // From the last line back, until n entries are found and one more line
  // that is an entry: what is read is what is shown, and the damaged lines
  // among it (all of them when the log holds no more entries than that).
  const size_t want = n > 0 ? static_cast<size_t>(n) : SIZE_MAX;
  Met shown;   // among the entries shown
  Met before;  // before the first entry shown
  auto read = Lines(fd->get(), path_, static_cast<uint64_t>(st.st_size))
                  .Backward([&](std::optional<std::string_view> raw, uint64_t at) {
                    if (raw && str::TrimSpace(*raw).empty()) return true;
                    // Decoded to tell an entry, and let go: it is read
                    // again when it is shown.
                    Entry e;
                    if (!raw || !Decode(*raw, e)) {
                      (out.size() < want ? shown : before).add(at);
                      return true;
                    }
                    if (out.size() == want) {
                      before = {};
                      return false;
                    }
                    out.push_back(Span{at, raw->size()});
                    return true;
                  });
  if (!read) return Fail(read.error());
  std::reverse(out.begin(), out.end());
  if (!damaged || shown.count + before.count == 0) return out;
  damaged->Count = shown.count + before.count;
  std::vector<uint64_t> first(before.earliest.begin(), before.earliest.end());
  first.insert(first.end(), shown.earliest.begin(), shown.earliest.end());
  first.resize(std::min(first.size(), kNamedDamaged));
  // Lines are named by their number from the first: the line feeds before
  // each are counted, once, up to the last of them.
  size_t number = 1;
  uint64_t from = 0;
  std::string block;
  for (uint64_t at : first) {
    while (from < at) {
      const size_t size = static_cast<size_t>(std::min<uint64_t>(kBlock, at - from));
      if (auto s = ReadAt(fd->get(), path_, from, size, block); !s) return Fail(s.error());
      if (block.empty()) break;
      number += static_cast<size_t>(std::count(block.begin(), block.end(), '\n'));
      from += block.size();
    }
    damaged->First.push_back(number);
  }
  return out;
}

Status Log::Show(const std::vector<Span>& spans, const std::function<Status(Entry&&)>& each) const {
  if (spans.empty()) return {};
  struct stat st {};
  auto fd = openLog(st);
  if (!fd) return Fail(fd.error());
  if (!fd->valid()) return {};
  std::string line;
  for (const Span& at : spans) {
    if (auto s = ReadAt(fd->get(), path_, at.At, static_cast<size_t>(at.Size), line); !s) return s;
    Entry e;
    // Rewritten since it was found: it is no longer that line.
    if (line.size() != at.Size || !Decode(line, e)) continue;
    if (auto s = each(std::move(e)); !s) return s;
  }
  return {};
}

Result<std::vector<Entry>> Log::Tail(int n, Damaged* damaged) const {
  auto spans = Last(n, damaged);
  if (!spans) return Fail(spans.error());
  std::vector<Entry> out;
  out.reserve(spans->size());
  if (auto s = Show(*spans,
                    [&](Entry&& e) -> Status {
                      out.push_back(std::move(e));
                      return {};
                    });
      !s) {
    return Fail(s.error());
  }
  return out;
}

}  // namespace tavro::audit
