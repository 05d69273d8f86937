// The record's text: the line "tavro watch record 1", the vault root and the
// watched folder (both resolved), then one line per file: its size, its
// modification time in nanoseconds and its path below the folder, separated
// by single spaces. Paths are escaped ("\\" for a backslash, "\n" for a line
// feed), so any name fits on its line. A record is read a line at a time,
// and only the lines of files the folder holds now are kept: what it costs
// is the folder's listing, however long the record grew.
#include "cli/watch_record.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"

namespace tavro::cli {

namespace {

constexpr std::string_view kHeader = "tavro watch record 1";
// No line of a record is longer: two numbers and a path (at most 4,096
// bytes, each escaped in two at most). A longer one is passed over unread.
constexpr size_t kMaxLineBytes = 16 << 10;
constexpr size_t kBlock = 64 << 10;

std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0;;) {
    const size_t at = s.find('\\', i);
    out.append(s.substr(i, at == std::string_view::npos ? at : at - i));
    if (at == std::string_view::npos) return out;
    if (at + 1 == s.size()) return std::nullopt;
    if (s[at + 1] == '\\') {
      out += '\\';
    } else if (s[at + 1] == 'n') {
      out += '\n';
    } else {
      return std::nullopt;
    }
    i = at + 2;
  }
}

bool number(std::string_view s, int64_t& out) {
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

std::string line(std::string_view rel, const SeenFile& f) {
  return fmt::format("{} {} {}\n", f.size, f.mtime, escape(rel));
}

// The file at `p` as the record knows it; none unless a regular file is
// there (a link is followed, as a watch proposes what a link leads to).
std::optional<SeenFile> seen(const std::string& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return SeenFile{static_cast<int64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// `p` with every link followed; cleaned when it cannot be resolved.
std::string resolved(const std::string& p) { return fs::ResolveExisting(path::Clean(p)); }

// Why a record that cannot be opened or read now may be read later: it is
// kept for the next watch then, rather than written anew.
bool mayPass(int err) {
  return err == EIO || err == ENOMEM || err == EMFILE || err == ENFILE || err == EINTR || err == EAGAIN ||
         err == ENOBUFS;
}

// A record's lines, taken in turn: the three of its header, then one per file.
class recordLines {
 public:
  recordLines(const std::string& vault, const std::string& top) : vault_(vault), top_(top) {}

  // Takes the next line, giving a file's to `each` (one that does not read,
  // as the last one a kill cut, is passed over); false when the header is
  // not this record's.
  bool take(std::string_view l, const std::function<void(std::string, const SeenFile&)>& each) {
    ++n_;
    if (n_ == 1) return l == kHeader;
    if (n_ == 2 || n_ == 3) return unescape(l) == (n_ == 2 ? vault_ : top_);
    const size_t a = l.find(' ');
    const size_t b = a == std::string_view::npos ? a : l.find(' ', a + 1);
    if (b == std::string_view::npos) return true;
    SeenFile f;
    auto rel = unescape(l.substr(b + 1));
    if (!number(l.substr(0, a), f.size) || !number(l.substr(a + 1, b - a - 1), f.mtime) || !rel || rel->empty()) {
      return true;
    }
    each(std::move(*rel), f);
    return true;
  }
  // Whether the whole header was taken.
  bool whole() const { return n_ >= 3; }

 private:
  const std::string& vault_;
  const std::string& top_;
  int n_ = 0;
};

// Gives each line of the file open at `fd` (without its line feed) to
// `each`, read a block at a time, until `each` says false (then false
// comes back). A line longer than kMaxLineBytes is passed over whole, and
// the last one when no line feed ends it (cut by a kill).
Result<bool> eachLine(int fd, const std::string& path, const std::function<bool(std::string_view)>& each) {
  std::string block(kBlock, '\0');
  std::string held;       // the start of a line that began in an earlier block
  bool skipping = false;  // the line being read is too long to hold
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::FromErrno(errno, "read", path));
    if (n == 0) return true;
    std::string_view b(block.data(), static_cast<size_t>(n));
    while (!b.empty()) {
      const void* nl = std::memchr(b.data(), '\n', b.size());
      const size_t at = nl ? static_cast<size_t>(static_cast<const char*>(nl) - b.data()) : b.size();
      if (!skipping && held.size() + at > kMaxLineBytes) {
        skipping = true;
        held.clear();
      }
      if (!nl) {
        if (!skipping) held.append(b);
        break;
      }
      if (!skipping) {
        bool more;
        if (held.empty()) {
          more = each(b.substr(0, at));
        } else {
          held.append(b.substr(0, at));
          more = each(held);
        }
        if (!more) return false;
      }
      held.clear();
      skipping = false;
      b.remove_prefix(at + 1);
    }
  }
}

}  // namespace

std::string EncodeWatchRecord(const std::string& vault, const std::string& top,
                              const std::vector<std::pair<std::string, SeenFile>>& files) {
  std::string out = fmt::format("{}\n{}\n{}\n", kHeader, escape(vault), escape(top));
  for (const auto& [rel, f] : files) out += line(rel, f);
  return out;
}

std::optional<std::unordered_map<std::string, SeenFile>> DecodeWatchRecord(std::string_view text,
                                                                           const std::string& vault,
                                                                           const std::string& top) {
  recordLines lines(vault, top);
  std::unordered_map<std::string, SeenFile> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;  // cut short by a kill
    if (!lines.take(text.substr(at, nl - at), [&](std::string rel, const SeenFile& f) {
          out.insert_or_assign(std::move(rel), f);
        })) {
      return std::nullopt;
    }
    at = nl + 1;
  }
  if (!lines.whole()) return std::nullopt;
  return out;
}

Result<WatchRecord> WatchRecord::Open(const std::string& stateDir, const std::string& vaultRoot,
                                      const std::string& top) {
  const std::string vault = resolved(vaultRoot);
  const std::string folder = resolved(top);
  const std::string dirPath = path::Join(stateDir, "watch");
  // Nothing is kept where what it guards could write it.
  const std::string real = resolved(stateDir);
  for (const std::string* inside : {&vault, &folder}) {
    if (path::Within(*inside, real)) {
      return Failf("the state folder {} lies inside {}; set XDG_STATE_HOME to a folder outside it", stateDir, *inside);
    }
  }
  if (auto s = fs::MkdirAll(stateDir, 0700); !s) return Fail(s.error());
  fs::Fd parent(::open(stateDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return Fail(Error::FromErrno(errno, "open", stateDir));
  if (::mkdirat(parent.get(), "watch", 0700) != 0 && errno != EEXIST) {
    return Fail(Error::FromErrno(errno, "mkdir", dirPath));
  }
  fs::Fd dir(::openat(parent.get(), "watch", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return Fail(Error::FromErrno(errno, "open", dirPath));
  // One record per vault and folder: two vaults may watch one drop folder.
  std::string name = hash::SHA256Hex(vault + '\n' + folder);
  return WatchRecord(std::move(dir), dirPath, std::move(name), vault, folder, path::Clean(top));
}

Result<std::vector<std::string>> WatchRecord::Since(const Rules& rules) {
  // The folder as it is now, walked as watch walks it: links to folders
  // below the top are not entered.
  std::vector<std::pair<std::string, SeenFile>> now;
  // Folders to list: path, and path below the top ("" for the top).
  std::vector<std::pair<std::string, std::string>> stack = {{given_, ""}};
  while (!stack.empty()) {
    const auto [dir, below] = std::move(stack.back());
    stack.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path::Join(dir, name);
      std::string rel = below.empty() ? std::string(name) : below + "/" + std::string(name);
      const fs::Kind kind = e->d_type == DT_DIR       ? fs::Kind::directory
                            : e->d_type == DT_UNKNOWN ? fs::LstatKind(child)
                                                      : fs::Kind::other;
      if (kind == fs::Kind::directory) {
        if (!rules.skipped(child)) stack.emplace_back(std::move(child), std::move(rel));
        continue;
      }
      if (!rules.counts(child)) continue;
      if (auto f = seen(child)) now.emplace_back(std::move(rel), *f);
    }
    ::closedir(d);
  }
  std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<std::string> arrived;
  unread_.clear();
  const std::string at = path::Join(dirPath_, name_);
  std::optional<std::string> why;  // why what stands there is no record
  fs::Fd fd(::openat(dir_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid()) {
    const int err = errno;
    if (err == ELOOP) {
      why = "it is a symbolic link";
    } else if (err != ENOENT) {
      if (mayPass(err)) return Fail(Error::FromErrno(err, "open", at));
      why = Error::FromErrno(err, "open", at).Message();
    }
  } else if (::fstat(fd.get(), &st) != 0) {
    return Fail(Error::FromErrno(errno, "stat", at));
  } else if (!S_ISREG(st.st_mode)) {
    why = fmt::format("it is {}", fs::KindOf(st.st_mode));
  } else {
    // Only the lines of files the folder holds now are kept, a later line
    // of a file over an earlier one.
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(now.size());
    for (size_t i = 0; i < now.size(); ++i) index.emplace(now[i].first, i);
    std::vector<std::optional<SeenFile>> before(now.size());
    recordLines lines(vault_, top_);
    auto read = eachLine(fd.get(), at, [&](std::string_view l) {
      return lines.take(l, [&](std::string rel, const SeenFile& f) {
        if (auto it = index.find(rel); it != index.end()) before[it->second] = f;
      });
    });
    if (!read) {
      if (mayPass(read.error().Errno())) return Fail(read.error());
      why = read.error().Message();
    } else if (!*read || !lines.whole()) {
      why = "it is no record tavro kept of this folder";
    } else {
      for (size_t i = 0; i < now.size(); ++i) {
        if (!before[i] || *before[i] != now[i].second) arrived.push_back(path::Join(given_, now[i].first));
      }
    }
  }
  if (why) unread_ = fmt::format("the record {} of what the last watch saw there cannot be read ({})", at, *why);
  listed_ = EncodeWatchRecord(vault_, top_, now);
  return arrived;
}

Status WatchRecord::Keep() {
  if (listed_.empty()) return {};
  auto s = fs::WriteFileAtomicAt(dir_.get(), dirPath_, name_, listed_, 0600);
  listed_.clear();
  return s;
}

Status WatchRecord::Note(const std::vector<std::string>& files) const {
  std::string lines;
  for (const auto& p : files) {
    auto rel = path::Rel(given_, p);
    if (!rel || *rel == ".." || rel->starts_with("../")) continue;
    if (auto f = seen(p)) lines += line(*rel, *f);
  }
  if (lines.empty()) return {};
  fs::Fd fd(::openat(dir_.get(), name_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return Fail(Error::FromErrno(errno, "open", path::Join(dirPath_, name_)));
  return fs::WriteAll(fd.get(), lines);
}

}  // namespace tavro::cli
