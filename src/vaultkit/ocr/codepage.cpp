// Bytes of a legacy code page to UTF-8, for the readers of files older than
// Unicode (Rich Text, Excel 95 workbooks, Word 6/95 documents).
#include <unicode/ucnv.h>

#include <array>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr::detail {

namespace {

// Apple's double-byte pages are their Windows neighbours' characters under
// other lead bytes, plus a few single bytes of their own.
struct macDoubleByte {
  int cp;
  int windows;
  std::array<std::pair<unsigned char, unsigned char>, 2> leads;
  std::array<std::pair<unsigned char, char32_t>, 5> singles;
};

constexpr macDoubleByte kMacDoubleByte[] = {
    {10001, 932, {{{0x81, 0x9F}, {0xE0, 0xFC}}}, {{{0x80, 0x5C}, {0xA0, 0xA0}, {0xFD, 0xA9}, {0xFE, 0x2122}, {0xFF, 0x2026}}}},
    {10002, 950, {{{0xA1, 0xFC}, {0xA1, 0xFC}}}, {{{0x80, 0x5C}, {0xA0, 0xA0}, {0xFD, 0xA9}, {0xFE, 0x2122}, {0xFF, 0x2026}}}},
    {10008, 936, {{{0xA1, 0xFC}, {0xA1, 0xFC}}}, {{{0x80, 0xFC}, {0xA0, 0xA0}, {0xFD, 0xA9}, {0xFE, 0x2122}, {0xFF, 0x2026}}}},
};

const macDoubleByte* macDoubleByteOf(int cp) {
  for (const auto& m : kMacDoubleByte) {
    if (m.cp == cp) return &m;
  }
  return nullptr;
}

// ICU's name for a code page it knows by another number than Windows'.
std::optional<std::string_view> knownAs(int cp) {
  switch (cp) {
    case 32768: return "windows-10000";  // Mac Roman, as a workbook numbers it
    case 10003: return "windows-949";    // Mac Korean: EUC-KR, which Windows' page extends
    case 10017: return "windows-10007";  // Mac Ukrainian: Mac Cyrillic since Mac OS 9
  }
  return std::nullopt;
}

}  // namespace

void codePages::closer::operator()(UConverter* c) const { ucnv_close(c); }

codePages::codePages() = default;
codePages::~codePages() = default;

void codePages::decode(int cp, std::string_view bytes, std::string& out) {
  const macDoubleByte* mac = macDoubleByteOf(cp);
  if (!mac) return decodeWith(cp, bytes, out);
  auto within = [](unsigned char b, std::pair<unsigned char, unsigned char> r) { return b >= r.first && b <= r.second; };
  size_t from = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (within(b, mac->leads[0]) || within(b, mac->leads[1])) {
      i += 2;
      continue;
    }
    auto single = std::find_if(mac->singles.begin(), mac->singles.end(), [b](const auto& s) { return s.first == b; });
    if (single == mac->singles.end()) {
      ++i;
      continue;
    }
    decodeWith(mac->windows, bytes.substr(from, i - from), out);
    str::AppendRune(out, single->second);
    from = ++i;
  }
  if (from < bytes.size()) decodeWith(mac->windows, bytes.substr(from), out);
}

void codePages::decodeWith(int cp, std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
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
  // ICU knows most pages, Apple's and KOI8 among them, as windows-N.
  std::vector<std::string> names;
  if (auto name = knownAs(cp)) names.emplace_back(*name);
  for (std::string_view form : {"windows-{}", "cp{}", "ibm-{}"}) names.push_back(fmt::format(fmt::runtime(form), cp));
  for (const std::string& name : names) {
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
