// Config records built in code, so these tests need no vault.yaml parser.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vaultkit/config/config.hpp"

namespace tavro::doctypes::test {

// A defaulted vault with the eleven default categories and no doctypes: entries.
inline config::Config DefaultConfig() {
  config::Config cfg;
  cfg.Version = 1;
  cfg.VaultRoot = "/vault";
  // The folder is spelled out beside its key because it can't always be had by capitalising the
  // key: utility files under Utilities.
  const std::vector<std::pair<std::string, std::string>> cats = {
      {"personal", "Personal"}, {"company", "Company"},     {"financial", "Financial"},
      {"travel", "Travel"},     {"identity", "Identity"},   {"insurance", "Insurance"},
      {"medical", "Medical"},   {"legal", "Legal"},         {"property", "Property"},
      {"vehicles", "Vehicles"}, {"utility", "Utilities"},
  };
  for (const auto& [key, folder] : cats) {
    // These three keys get a fiscal-year level beneath the owner; the other eight stop at the
    // owner's folder.
    bool byYear = key == "company" || key == "financial" || key == "utility";
    cfg.Structure[key] = {folder, "_Shared", byYear ? "{Owner}/{FY}" : "{Owner}"};
  }
  return cfg;
}

inline config::DocType VaultDocType(std::string name, std::string category,
                                    std::vector<std::string> keywords,
                                    std::vector<std::string> patterns = {},
                                    std::vector<std::pair<std::string, std::string>> extract = {}) {
  // The initialiser is positional, with keywords and patterns nested in their own braces. Both are
  // vectors of strings, so swapping them would still compile and turn keywords into expressions.
  return {std::move(name), std::move(category), {std::move(keywords), std::move(patterns)},
          std::move(extract)};
}

}  // namespace tavro::doctypes::test
