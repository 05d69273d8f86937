// Fixtures for the classifier tests: a catalog of the built-in types, a
// lookup environment that sees nothing of the real machine, and fake
// helpers that answer the classify command.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/support.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify::testing {

inline std::shared_ptr<const doctypes::Catalog> BuiltinCatalog() {
  config::Config cfg;
  cfg.Version = 1;
  cfg.VaultRoot = "/vault";
  for (const char* key : {"financial", "utility", "identity", "legal", "personal"}) {
    cfg.Structure[key] = {key, "_Shared", "{Owner}"};
  }
  auto cat = doctypes::Resolve(cfg);
  EXPECT_TRUE(cat.has_value()) << (cat ? "" : cat.error().Message());
  return std::make_shared<const doctypes::Catalog>(std::move(*cat));
}

// Rules place this as an invoice and extract its number, total and date.
inline const std::string kInvoiceText =
    "ACME Corp.\nTAX INVOICE\nInvoice number: INV-2024-0042\nInvoice no. of order: 7\n"
    "Customer: Nina Vesk\nDate: 05/03/2024\nTotal: 1,234.50\n";

// Only `vars` exist; no program path, no extra helper folders.
inline ocr::Env FakeEnv(std::map<std::string, std::string> vars) {
  ocr::Env e;
  e.Getenv = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  e.Executable = "";
  e.HelperDirs = {};
  return e;
}

inline std::string WriteScript(const std::string& path, const std::string& body) {
  test::WriteFile(path, body);
  EXPECT_EQ(::chmod(path.c_str(), 0755), 0) << path;
  return path;
}

// A helper that answers a probe with `probe` and a classification with
// `answer` (each a shell snippet), recording its arguments and input in
// `dir`/args and `dir`/stdin.
inline std::string FakeHelper(const std::string& dir, const std::string& name,
                              const std::string& probe, const std::string& answer) {
  return WriteScript(dir + "/" + name, fmt::format(R"(#!/bin/sh
for a in "$@"; do
  if [ "$a" = "--probe" ]; then
{}
  fi
done
printf '%s\n' "$@" > '{}/args'
cat > '{}/stdin'
{}
)",
                                                   probe, dir, dir, answer));
}

// A snippet printing `json` and exiting with `code`.
inline std::string Print(const std::string& json, int code = 0) {
  return fmt::format("cat <<'JSON'\n{}\nJSON\nexit {}", json, code);
}

inline const std::string kProbeOK = Print(R"({"contract":1,"available":true})");

}  // namespace tavro::classify::testing
