// A vault on disk for scan and search tests: a vault.yaml parsed in memory,
// files written below a temporary root, and a searcher whose Finder tags
// come from a map instead of extended attributes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/fs.hpp"
#include "support/support.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/search/search.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::search::testing {

inline constexpr const char* kPeople =
    "people:\n"
    "  - name: Jonah Vesk\n"
    "    tag: jonah\n"
    "  - name: Nina Vesk\n";

class Vault {
 public:
  // `yaml` is added to a vault.yaml holding the root and two people.
  explicit Vault(const std::string& yaml = "", const std::string& rootName = "vault")
      : root_(dir_.Sub(rootName)) {
    auto c = config::Parse("version: 1\nvault_root: " + root_ + "\n" + kPeople + yaml);
    EXPECT_TRUE(c.has_value()) << c.error().Message();
    if (c) cfg_ = std::make_unique<config::Config>(std::move(*c));
    ::mkdir(root_.c_str(), 0755);
  }

  const std::string& Root() const { return root_; }
  std::string Abs(const std::string& rel) const { return root_ + "/" + rel; }
  const config::Config& Config() const { return *cfg_; }
  config::Config& MutableConfig() { return *cfg_; }

  // A file below the root (folders made as needed).
  std::string File(const std::string& rel, const std::string& text = "bytes") {
    test::WriteFile(Abs(rel), text);
    return Abs(rel);
  }
  // The sidecar of the document at `rel`, written the way ingest writes it.
  void Sidecar(const std::string& rel, sidecar::Meta m) {
    auto s = sidecar::Write(Abs(rel), m);
    EXPECT_TRUE(s.has_value()) << s.error().Message();
  }
  // Finder tags the searcher reports for the document at `rel`.
  void Tags(const std::string& rel, std::vector<std::string> tags) { tags_[Abs(rel)] = std::move(tags); }

  Searcher NewSearcher() const {
    auto s = New(*cfg_);
    EXPECT_TRUE(s.has_value()) << s.error().Message();
    auto tags = tags_;
    s->ReadTags = [tags](const std::string& p) -> Result<std::vector<std::string>> {
      auto it = tags.find(p);
      if (it == tags.end()) return std::vector<std::string>{};
      return it->second;
    };
    return std::move(*s);
  }

 private:
  test::TempDir dir_;
  std::string root_;
  std::unique_ptr<config::Config> cfg_;
  std::map<std::string, std::vector<std::string>> tags_;
};

inline std::vector<std::string> RelPaths(const std::vector<Document>& docs) {
  std::vector<std::string> out;
  for (const auto& d : docs) out.push_back(d.RelPath);
  return out;
}

// An executable shell script at `path`.
inline void Script(const std::string& path, const std::string& body) {
  test::WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

}  // namespace tavro::search::testing
