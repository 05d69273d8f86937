// The record, outside every vault, of the manifests tavro wrote that move
// files across a vault's edge.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {

namespace {

// A digest as SHA256 gives it: nothing else names a record.
bool isDigest(std::string_view sha) {
  return sha.size() == 64 &&
         std::all_of(sha.begin(), sha.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Ledger Ledger::In(std::string dir) {
  if (!path::IsAbs(dir)) return Ledger(fmt::format("{} is not an absolute path", dir));
  Ledger l(std::string{});
  l.dir_ = path::Clean(dir);
  return l;
}

Status Ledger::Keep(std::string_view sha, std::string_view manifest, std::string_view root) const {
  if (dir_.empty()) return Failf("no record is kept: {}", fault_);
  if (!isDigest(sha)) return Failf("{} is not a SHA-256 digest", sha);
  if (auto s = fs::MkdirAll(path::Dir(dir_)); !s) return s;
  // Only the user reads or writes it.
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) return Fail(Error::FromErrno(errno, "mkdir", dir_));
  // On stable storage before the first file moves: a kill after that must
  // not leave moves no record vouches for.
  // Two lines: the manifest as written, and the vault root of then.
  return fs::WriteFileAtomic(path::Join(dir_, std::string(sha)), fmt::format("{}\n{}\n", manifest, root), 0600,
                             fs::Sync::yes);
}

std::optional<std::string> Ledger::RootOf(std::string_view sha) const {
  if (dir_.empty() || !isDigest(sha)) return std::nullopt;
  // Two paths; a path is never longer than this.
  auto text = fs::ReadRegularFile(path::Join(dir_, std::string(sha)), 2 * 4096 + 2);
  if (!text) return std::nullopt;
  const size_t first = text->find('\n');
  if (first == std::string::npos) return std::string();
  const size_t second = text->find('\n', first + 1);
  return text->substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

bool Ledger::Vouches(std::string_view sha) const {
  if (dir_.empty() || !isDigest(sha)) return false;
  return fs::LstatKind(path::Join(dir_, std::string(sha))) == fs::Kind::regular;
}

bool Crosses(const std::string& root, const Row& row) {
  return !fs::ResolvesInside(root, row.CurrentPath) || !fs::ResolvesInside(root, row.OriginalPath);
}

}  // namespace tavro::move
