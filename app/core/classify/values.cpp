#include "core/classify/values.hpp"

#include <locale.h>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tavro::app {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The end of the run of digits from `i`.
qsizetype skipDigits(QStringView s, qsizetype i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

bool matchesDecimalSyntax(QStringView s) {
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  const qsizetype whole = skipDigits(s, i);
  bool digits = whole > i;
  i = whole;
  if (i < s.size() && s[i] == u'.') {
    const qsizetype fraction = skipDigits(s, i + 1);
    digits = digits || fraction > i + 1;
    i = fraction;
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    const qsizetype exponent = skipDigits(s, i);
    if (exponent == i) return false;
    i = exponent;
  }
  return i == s.size();
}

bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

}  // namespace

QStringView trimSpacesAndTabs(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isSpaceOrTab(text[begin])) ++begin;
  while (end > begin && isSpaceOrTab(text[end - 1])) --end;
  return text.sliced(begin, end - begin);
}

std::optional<double> readDecimal(QStringView text) {
  if (!matchesDecimalSyntax(text)) return std::nullopt;
  // The syntax is checked above; strtod in the C locale only converts, so a
  // session whose decimal mark is "," changes nothing.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  if (cLocale == locale_t(nullptr)) return std::nullopt;
  const QByteArray bytes = text.toLatin1();
  const double value = strtod_l(bytes.constData(), nullptr, cLocale);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

QString formatDecimal(double value, int places) {
  // Wide enough for the largest double with its decimals.
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, places);
  if (error != std::errc()) return {};
  return QString::fromLatin1(buffer.data(), end - buffer.data());
}

}  // namespace tavro::app
