// Fixtures for the extraction tests: a lookup environment that sees nothing
// of the real machine, executable fake tools, and tiny PDFs built by hand.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/support.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr::testing {

// Only `vars` exist; the program's own path is `exe` ("" = unknown); no extra
// helper folders unless given.
inline Env FakeEnv(std::map<std::string, std::string> vars, std::string exe = "",
                   std::vector<std::string> helperDirs = {}) {
  Env e;
  e.Getenv = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  e.Executable = std::move(exe);
  e.HelperDirs = std::move(helperDirs);
  return e;
}

// A file with mode 0755 (or `mode`).
inline std::string WriteScript(const std::string& path, const std::string& body,
                               unsigned mode = 0755) {
  test::WriteFile(path, body);
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  return path;
}

// A PDF with one page per entry of `pages`, each line of a page drawn in
// Helvetica; an empty page has no content at all (a scan without text).
inline std::string MakePDF(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> objs;  // object i+1
  const size_t n = pages.size();
  // 1 catalog, 2 pages, 3 font, then per page: page object, content stream.
  std::string kids;
  for (size_t i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push_back(fmt::format("<< /Type /Pages /Kids [ {}] /Count {} >>", kids, n));
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < n; ++i) {
    std::string content = "BT /F1 10 Tf 12 TL 40 750 Td\n";
    for (const auto& line : pages[i]) content += "(" + line + ") Tj T*\n";
    content += "ET\n";
    if (pages[i].empty()) content.clear();
    objs.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents {} 0 R >>",
        5 + 2 * i));
    objs.push_back(fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objs[i]);
  }
  size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objs.size() + 1);
  for (size_t off : offsets) pdf += fmt::format("{:010} 00000 n \n", off);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objs.size() + 1,
                     xref);
  return pdf;
}

// A reply of the helper's `ocr --json` command as a script that prints it.
inline std::string PrintingHelper(const std::string& json, int exitCode = 0) {
  return fmt::format("#!/bin/sh\ncat <<'JSON'\n{}\nJSON\nexit {}\n", json, exitCode);
}

}  // namespace tavro::ocr::testing
