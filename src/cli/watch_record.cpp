// The record's text: the line "tavro watch record 1", the vault root and the
// watched folder (both resolved), then one line per file: its size, its
// modification time in nanoseconds and its path below the folder, separated
// by single spaces. Paths are escaped ("\\" for a backslash, "\n" for a line
// feed), so any name fits on its line.
#include "cli/watch_record.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/sha256.hpp"

namespace tavro::cli {

namespace {

constexpr std::string_view kHeader = "tavro watch record 1";
// A record lists a folder's files; one past this is no record of ours, and
// is not read whole.
constexpr uint64_t kMaxRecordBytes = 64ull << 20;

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
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    if (s[i] == '\\') {
      out += '\\';
    } else if (s[i] == 'n') {
      out += '\n';
    } else {
      return std::nullopt;
    }
  }
  return out;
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
  std::unordered_map<std::string, SeenFile> out;
  size_t at = 0;
  int n = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;  // cut short by a kill
    const std::string_view l = text.substr(at, nl - at);
    at = nl + 1;
    ++n;
    if (n == 1) {
      if (l != kHeader) return std::nullopt;
      continue;
    }
    if (n == 2 || n == 3) {
      if (unescape(l) != (n == 2 ? vault : top)) return std::nullopt;
      continue;
    }
    const size_t a = l.find(' ');
    const size_t b = a == std::string_view::npos ? a : l.find(' ', a + 1);
    if (b == std::string_view::npos) continue;
    SeenFile f;
    auto rel = unescape(l.substr(b + 1));
    if (!number(l.substr(0, a), f.size) || !number(l.substr(a + 1, b - a - 1), f.mtime) || !rel || rel->empty()) {
      continue;
    }
    out.insert_or_assign(std::move(*rel), f);
  }
  if (n < 3) return std::nullopt;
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
  auto text = fs::ReadRegularFileAt(dir_.get(), dirPath_, name_, kMaxRecordBytes);
  if (text) {
    if (auto before = DecodeWatchRecord(*text, vault_, top_)) {
      for (const auto& [rel, f] : now) {
        auto it = before->find(rel);
        if (it == before->end() || it->second != f) arrived.push_back(path::Join(given_, rel));
      }
    }
  } else if (text.error().Errno() != ENOENT) {
    return Fail(text.error());
  }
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
