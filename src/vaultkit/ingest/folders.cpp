#include <sys/stat.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "vaultkit/ingest/internal.hpp"

namespace tavro::ingest {

std::string RealFolders::Of(std::string_view dir) {
  std::string clean = path::Clean(dir);
  {
    std::lock_guard lock(mu_);
    if (auto it = real_.find(clean); it != real_.end()) return it->second;
  }
  // Resolved outside the lock: two workers asking at once for a folder not
  // yet known both resolve it, and both find the same. A folder that is no
  // link (or is not there) is its folder's real path and its name, so one
  // status each, its folders' resolutions shared; a link is followed as the
  // system follows it.
  std::string real;
  struct stat st{};
  const std::string parent = path::Dir(clean);
  if (parent == clean || (::lstat(clean.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
    real = fs::ResolveExisting(clean);
  } else {
    real = path::Join(Of(parent), path::Base(clean));
  }
  std::lock_guard lock(mu_);
  return real_.emplace(std::move(clean), std::move(real)).first->second;
}

bool RealFolders::Inside(std::string_view root, std::string_view p) {
  // As fs::ResolvesInside: lexically beneath the root, and still beneath
  // it once the links of both are followed.
  const std::string cleanRoot = path::Clean(root);
  const std::string cleanP = path::Clean(p);
  if (!path::Within(cleanRoot, cleanP) || cleanP == cleanRoot) return false;
  const std::string realRoot = Of(cleanRoot);
  const std::string full = path::Join(Of(path::Dir(cleanP)), path::Base(cleanP));
  return path::Within(realRoot, full) && full != realRoot;
}

}  // namespace tavro::ingest
