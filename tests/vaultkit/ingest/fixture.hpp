// A small vault on disk for the ingest tests: two people, a few companies,
// rules-only classification, and fakes for the extractor and classifier.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/support.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/ingest/ingest.hpp"

namespace tavro::ingest::testing {

inline constexpr const char* kVaultYAML = R"(version: 1
vault_root: {ROOT}
people:
  - name: Jonah Vesk
    tag: jonah-vesk
  - name: Nina Vesk
    tag: nina-vesk
tags:
  companies: [acme]
classify:
  engine: rules
)";

// A vault under a fresh temporary folder: <tmp>/vault with vault.yaml, and
// <tmp>/inbox for loose files.
class Vault {
 public:
  explicit Vault(std::string yaml = kVaultYAML) {
    auto pos = yaml.find("{ROOT}");
    if (pos != std::string::npos) yaml.replace(pos, 6, Root());
    test::WriteFile(Root() + "/vault.yaml", yaml);
    auto cfg = config::LoadFile(Root() + "/vault.yaml");
    EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Message());
    if (cfg) cfg_ = std::make_unique<config::Config>(std::move(*cfg));
  }

  std::string Root() const { return dir_.Sub("vault"); }
  std::string Inbox(const std::string& rel = "") const {
    return rel.empty() ? dir_.Sub("inbox") : dir_.Sub("inbox/" + rel);
  }
  std::string Sub(const std::string& rel) const { return dir_.Sub(rel); }
  const config::Config& Cfg() const { return *cfg_; }

  // A loose file with modification time 2023-05-06 12:00 UTC.
  std::string Loose(const std::string& rel, const std::string& text) const {
    std::string p = Inbox(rel);
    test::WriteFile(p, text);
    struct timeval tv[2] = {{1683374400, 0}, {1683374400, 0}};
    ::utimes(p.c_str(), tv);
    return p;
  }

  Pipeline NewPipeline() const {
    auto p = New(cfg_.get());
    EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().Message());
    return std::move(*p);
  }

 private:
  test::TempDir dir_;
  std::unique_ptr<config::Config> cfg_;
};

// An extractor that answers from a table of path -> text (with the
// warnings of `warnings`), or fails.
class FakeExtractor final : public ocr::TextExtractor {
 public:
  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<std::string>> warnings;
  ocr::Extraction Extract(const Context&, const std::string& path) const override {
    auto it = texts.find(path);
    if (it == texts.end()) return Fail(Error(ocr::ErrNoText).Context(path));
    ocr::Result r{it->second, "fake", 1, 1};
    if (auto w = warnings.find(path); w != warnings.end()) r.Warnings = w->second;
    return r;
  }
};

// A classifier that always gives the same answer (or error). The analysis
// may ask it from several workers at once.
class FakeClassifier final : public Classifier {
 public:
  classify::Result answer;
  std::optional<Error> err;
  mutable std::atomic<int> calls = 0;
  classify::Classification Classify(const Context&, const classify::Request&) const override {
    ++calls;
    if (err) return Fail(*err);
    return answer;
  }
};

}  // namespace tavro::ingest::testing
