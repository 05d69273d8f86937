#include "vaultkit/audit/audit.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"

namespace tavro::audit {

namespace {

// Tail reads at most this much from the end of the log; older lines beyond it
// are not read, so a long-lived log can never exhaust memory.
constexpr uint64_t kTailReadCap = 64ull << 20;

std::string DefaultActor() {
  for (const char* name : {"USER", "LOGNAME"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "unknown";
}

// Opens the log for reading; a missing log gives a closed descriptor. A FIFO
// or device planted at the path is refused rather than read.
Result<fs::Fd> OpenLog(const std::string& path, struct stat& st) {
  fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return fs::Fd();
    return Fail(Error::FromErrno(errno, "open", path));
  }
  if (::fstat(fd.get(), &st) != 0) return Fail(Error::FromErrno(errno, "stat", path));
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", path);
  return fd;
}

// Reads the log, or its last kTailReadCap bytes starting at a whole line.
Result<std::string> ReadLog(const std::string& path, bool& missing) {
  missing = false;
  struct stat st {};
  auto fd = OpenLog(path, st);
  if (!fd) return Fail(fd.error());
  missing = !fd->valid();
  if (missing) return std::string();
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t start = size > kTailReadCap ? size - kTailReadCap : 0;
  std::string out;
  out.reserve(static_cast<size_t>(size - start));
  char buf[64 * 1024];
  uint64_t off = start;
  while (out.size() < kTailReadCap) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, kTailReadCap - out.size()));
    ssize_t n = ::pread(fd->get(), buf, want, static_cast<off_t>(off));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "read", path));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    off += static_cast<uint64_t>(n);
  }
  if (start > 0) {
    // The first line read is probably a fragment of an older one.
    auto nl = out.find('\n');
    out.erase(0, nl == std::string::npos ? out.size() : nl + 1);
  }
  return out;
}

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
  if (!S_ISREG(st.st_mode)) return Failf("{}: not a regular file", path_);
  // Commands append without the vault's lock; taking turns keeps a failed
  // write of one from taking back a line of another.
  if (auto s = lockWithin(fd.get(), path_, wait_); !s) return s;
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

Result<fs::Fd> Log::openFolder() const {
  const std::string dir = path::Dir(path::Clean(path_));
  if (!root_.empty() && path::Within(path::Clean(root_), dir)) return fs::OpenDirBeneath(root_, dir, fs::Create::yes);
  // A log kept outside the vault, where its configuration sends it.
  return fs::OpenDir(dir, fs::Create::yes);
}

Status Log::Scan(const std::function<bool(std::string_view)>& worth,
                 const std::function<bool(Entry&&)>& each) const {
  if (path_.empty()) return {};
  struct stat st {};
  auto fd = OpenLog(path_, st);
  if (!fd) return Fail(fd.error());
  if (!fd->valid()) return {};
  // Whether to go on after the line `raw`.
  auto take = [&](std::string_view raw) {
    const std::string_view line = str::TrimSpace(raw);
    if (line.empty() || (worth && !worth(line))) return true;
    Entry e;
    if (!Decode(line, e)) return true;
    return each(std::move(e));
  };
  // One line at most is held, and none past the cap: a longer one is no
  // line tavro wrote.
  std::string line;
  bool overlong = false;
  std::string buf(64 * 1024, '\0');
  for (;;) {
    const ssize_t n = ::read(fd->get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::FromErrno(errno, "read", path_));
    if (n == 0) break;
    std::string_view chunk(buf.data(), static_cast<size_t>(n));
    for (;;) {
      const size_t nl = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, nl);
      if (!overlong && line.size() + piece.size() > kTailReadCap) {
        overlong = true;
        line.clear();
      }
      if (!overlong) line.append(piece);
      if (nl == std::string_view::npos) break;
      if (!overlong && !take(line)) return {};
      line.clear();
      overlong = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  if (!overlong) take(line);
  return {};
}

Result<std::vector<Entry>> Log::Tail(int n, std::vector<size_t>* damaged) const {
  std::vector<Entry> out;
  if (damaged) damaged->clear();
  if (path_.empty()) return out;
  bool missing = false;
  auto data = ReadLog(path_, missing);
  if (!data) return Fail(data.error());
  std::string_view text = *data;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return out;
  std::vector<size_t> lineOf, bad;
  size_t number = 0;
  for (const auto& raw : str::Split(text, "\n")) {
    ++number;
    std::string_view line = str::TrimSpace(raw);
    if (line.empty()) continue;
    Entry e;
    if (!Decode(line, e)) {
      bad.push_back(number);
      continue;
    }
    out.push_back(std::move(e));
    lineOf.push_back(number);
  }
  size_t from = 0;
  if (n > 0 && static_cast<size_t>(n) < out.size()) {
    from = lineOf[out.size() - n];
    out.erase(out.begin(), out.end() - n);
  }
  if (damaged) {
    for (size_t b : bad) {
      if (b > from) damaged->push_back(b);
    }
  }
  return out;
}

}  // namespace tavro::audit
