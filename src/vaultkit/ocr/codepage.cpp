// Bytes of a legacy code page to UTF-8, for the readers of files older than
// Unicode (Rich Text, Excel 95 workbooks, Word 6/95 documents).
#include <unicode/ucnv.h>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr::detail {

void codePages::closer::operator()(UConverter* c) const { ucnv_close(c); }

codePages::codePages() = default;
codePages::~codePages() = default;

void codePages::decode(int cp, std::string_view bytes, std::string& out) {
  UConverter* c = cp == 1252 ? nullptr : converter(cp);
  if (!c) {
    for (char b : bytes) {
      const auto u = static_cast<unsigned char>(b);
      str::AppendRune(out, u < 0x80 ? char32_t{u} : cp1252Rune(u));
    }
    return;
  }
  ucnv_reset(c);
  std::u16string units(bytes.size() * 2 + 4, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  if (U_FAILURE(err)) {
    for (size_t i = 0; i < bytes.size(); ++i) str::AppendRune(out, str::kReplacement);
    return;
  }
  units.resize(static_cast<size_t>(n));
  str::AppendUTF16(out, units);
}

UConverter* codePages::converter(int cp) {
  auto it = open_.find(cp);
  if (it != open_.end()) return it->second.get();
  UConverter* c = nullptr;
  // ICU knows the Windows pages as windows-N, Mac Roman (10000, or 32768 in
  // a workbook) by name.
  const bool mac = cp == 10000 || cp == 32768;
  for (const std::string& name : {mac ? std::string("macintosh") : fmt::format("windows-{}", cp),
                                   fmt::format("cp{}", cp), fmt::format("ibm-{}", cp)}) {
    UErrorCode err = U_ZERO_ERROR;
    c = ucnv_open(name.c_str(), &err);
    if (U_SUCCESS(err) && c) break;
    if (c) ucnv_close(c);
    c = nullptr;
  }
  open_[cp].reset(c);
  return c;
}

}  // namespace tavro::ocr::detail
