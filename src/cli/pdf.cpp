#include <array>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "cli/demo.hpp"

namespace tavro::cli {

std::string escapePDFText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t r = str::DecodeRune(text, pos);
    if (r == U'\\' || r == U'(' || r == U')') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (r == U'\n' || r == U'\r' || r == U'\t') {
      out += ' ';
    } else if (r < 0x20) {
      // Other control characters have no glyph; drop them.
    } else if (r <= 0x7E) {
      out += static_cast<char>(r);
    } else if (r == 0x2013 || r == 0x2014) {
      out += '-';
    } else if (r <= 0xFF) {
      // Helvetica with WinAnsiEncoding shows Latin-1 as single bytes.
      out += static_cast<char>(static_cast<unsigned char>(r));
    } else {
      out += '?';
    }
  }
  return out;
}

std::string renderPDF(std::string_view title, const std::vector<std::string>& lines) {
  std::string content = "BT\n";
  content += fmt::format("/F1 {} Tf\n", 14);
  content += fmt::format("{} {} Td\n", 64, 708);
  content += fmt::format("{} TL\n", 20);
  content += fmt::format("({}) Tj\n", escapePDFText(title));
  content += "T*\n";
  content += fmt::format("/F1 {} Tf\n", 11);
  content += fmt::format("{} TL\n", 14);
  content += "T*\n";
  for (const auto& line : lines) {
    content += fmt::format("({}) Tj\n", escapePDFText(line));
    content += "T*\n";
  }
  content += "ET\n";

  const std::array<std::string, 5> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 5 0 R >> >> "
                  "/Contents 4 0 R >>",
                  612, 792),
      fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };

  // The binary comment marks the file as binary for tools that guess.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::array<size_t, objects.size()> offsets{};
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets[i] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n", objects.size() + 1);
  out += "0000000000 65535 f \n";
  for (size_t off : offsets) out += fmt::format("{:010d} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

}  // namespace tavro::cli
