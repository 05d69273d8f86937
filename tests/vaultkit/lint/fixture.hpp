// A vault on disk for lint tests: a vault.yaml parsed in memory, files
// written below a temporary root, real Finder tags (the test folders support
// extended attributes), and the linter of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/support.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/lint/lint.hpp"
#include "vaultkit/sidecar/sidecar.hpp"
#include "vaultkit/tags/tags.hpp"

namespace tavro::lint::testing {

class Vault {
 public:
  // `yaml` is added to a vault.yaml holding the root and two people.
  explicit Vault(const std::string& yaml = "") : root_(dir_.Sub("vault")) {
    auto c = config::Parse("version: 1\nvault_root: " + root_ +
                           "\npeople:\n  - name: Jonah Vesk\n    tag: jonah\n  - name: Nina Vesk\n" + yaml);
    EXPECT_TRUE(c.has_value()) << c.error().Message();
    if (c) cfg_ = std::make_unique<config::Config>(std::move(*c));
    ::mkdir(root_.c_str(), 0755);
  }

  const std::string& Root() const { return root_; }
  std::string Abs(const std::string& rel) const { return root_ + "/" + rel; }
  const config::Config& Config() const { return *cfg_; }

  std::string File(const std::string& rel, const std::string& text = "bytes") {
    test::WriteFile(Abs(rel), text);
    return Abs(rel);
  }
  void Sidecar(const std::string& rel, sidecar::Meta m) {
    auto s = sidecar::Write(Abs(rel), m);
    EXPECT_TRUE(s.has_value()) << s.error().Message();
  }
  void Tags(const std::string& rel, const std::vector<std::string>& t) {
    auto s = tags::Write(Abs(rel), t);
    EXPECT_TRUE(s.has_value()) << s.error().Message();
  }

  Linter NewLinter() const {
    auto l = New(*cfg_);
    EXPECT_TRUE(l.has_value()) << l.error().Message();
    return std::move(*l);
  }
  std::vector<Finding> Run() const {
    auto l = NewLinter();
    auto f = l.Run(Context());
    EXPECT_TRUE(f.has_value()) << f.error().Message();
    return f ? *f : std::vector<Finding>{};
  }

 private:
  test::TempDir dir_;
  std::string root_;
  std::unique_ptr<config::Config> cfg_;
};

// "rule path" per finding, in order.
inline std::vector<std::string> Summary(const std::vector<Finding>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(f.Rule + " " + f.Path);
  return out;
}

inline std::vector<Finding> OfRule(const std::vector<Finding>& fs, const std::string& rule) {
  std::vector<Finding> out;
  for (const auto& f : fs) {
    if (f.Rule == rule) out.push_back(f);
  }
  return out;
}

}  // namespace tavro::lint::testing
