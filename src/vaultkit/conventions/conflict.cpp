// The names sync tools give the copy they keep of a file that changed on two
// computers before either change reached the other: one table, read by every
// part of tavro that meets a file name.
#include <dirent.h>

#include <algorithm>
#include <array>
#include <memory>

#include <re2/re2.h>

#include "base/path.hpp"
#include "vaultkit/conventions/conventions.hpp"

namespace tavro::conventions {

namespace {

// One form: the tool, and the whole name as an RE2 expression whose first
// group is the copied file's name without its extension and whose last is
// the extension (with its dot), which every tool keeps at the end.
struct Form {
  std::string_view Tool;
  std::string_view Pattern;
};

// Sources: the Syncthing manual ("Conflicting Changes"), the Nextcloud user
// manual ("Conflicts"), the ownCloud desktop client manual (clients before
// 2.5), Dropbox's help ("What's a conflicted copy?") and the Seafile manual
// ("File conflicts").
constexpr std::array<Form, 5> kForms = {{
    {"Syncthing", R"((.+)\.sync-conflict-\d{8}-\d{6}(?:-[A-Z0-9]+)?(\.[^.]*)?)"},
    {"Nextcloud", R"((.+) \(conflicted copy (?:[^()]* )?\d{4}-\d{2}-\d{2} \d{6}\)(\.[^.]*)?)"},
    {"ownCloud", R"((.+)_conflict-\d{8}-\d{6}(\.[^.]*)?)"},
    {"Dropbox", R"((.+) \((?:[^()]*(?:'|\x{2019})s )?conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\)(\.[^.]*)?)"},
    {"Seafile", R"((.+) \(SFConflict [^()]* \d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}\)(\.[^.]*)?)"},
}};

// Compiled once, then only read.
const std::vector<std::unique_ptr<RE2>>& compiled() {
  static const auto* all = [] {
    auto* out = new std::vector<std::unique_ptr<RE2>>();
    RE2::Options o;
    o.set_log_errors(false);
    o.set_dot_nl(true);
    for (const Form& f : kForms) out->push_back(std::make_unique<RE2>(f.Pattern, o));
    return out;
  }();
  return *all;
}

}  // namespace

std::optional<ConflictCopy> ConflictOf(std::string_view name) {
  std::optional<ConflictCopy> out;
  // Every form says so in words: most names are passed over at once.
  if (name.find("onflict") == std::string_view::npos) return out;
  // A copy of a copy is a copy of the first file; each round makes the name
  // shorter, so this ends.
  std::string current(name);
  for (bool found = true; found;) {
    found = false;
    for (size_t i = 0; i < kForms.size(); ++i) {
      std::string stem, ext;
      if (!RE2::FullMatch(current, *compiled()[i], &stem, &ext)) continue;
      current = stem + ext;
      if (!out) out.emplace().Tool = std::string(kForms[i].Tool);
      found = true;
      break;
    }
  }
  if (out) out->Original = std::move(current);
  return out;
}

std::vector<std::string> ConflictCopiesOf(const std::string& file) {
  std::vector<std::string> out;
  const std::string dir = path::Dir(file);
  const std::string base = path::Base(file);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
  while (d) {
    const struct dirent* ent = ::readdir(d.get());
    if (!ent) break;
    if (ent->d_type == DT_DIR) continue;
    auto copy = ConflictOf(ent->d_name);
    if (copy && copy->Original == base) out.push_back(path::Join(dir, ent->d_name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tavro::conventions
