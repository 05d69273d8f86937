// How a value is written after `key: ` or `- ` so that YAML, and this model's
// own reading, give back the same string.
#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <locale.h>

#include <QChar>

#include "core/configfile/config_document.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;

namespace {

// The code point at `i`, moving `i` past it; a lone surrogate stands for itself.
char32_t nextCodePoint(QStringView s, qsizetype& i) {
  const QChar c = s[i++];
  if (c.isHighSurrogate() && i < s.size() && s[i].isLowSurrogate()) {
    return QChar::surrogateToUcs4(c, s[i++]);
  }
  return c.unicode();
}

void appendCodePoint(QString& out, char32_t c) {
  if (QChar::requiresSurrogates(c)) {
    out.append(QChar(QChar::highSurrogate(c)));
    out.append(QChar(QChar::lowSurrogate(c)));
  } else {
    out.append(QChar(char16_t(c)));
  }
}

bool isIndicator(char32_t c) {
  switch (c) {
    case U':': case U'#': case U'{': case U'}': case U'[': case U']': case U',': case U'&':
    case U'*': case U'!': case U'|': case U'>': case U'%': case U'@': case U'`': case U'"':
    case U'\'':
      return true;
    default:
      return false;
  }
}

bool isControl(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

// Code points a YAML reader takes as line breaks (U+0085, U+2028, U+2029),
// or that YAML does not allow unescaped (the other C1 controls, U+FFFE and
// U+FFFF). Written
// escaped, so a name pasted from a PDF stays one line.
bool mustEscape(char32_t c) {
  return isControl(c) || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFE ||
         c == 0xFFFF;
}

// Whether the value opens a block sequence entry or a mapping key.
bool opensEntry(QStringView value) {
  return (value[0] == u'-' || value[0] == u'?') && (value.size() == 1 || value[1] == u' ');
}

bool isReservedWord(QStringView value) {
  static constexpr std::array<QStringView, 8> kWords{u"true", u"false", u"null", u"yes",
                                                     u"no",   u"on",    u"off",  u"~"};
  const QString lower = value.toString().toLower();
  return std::ranges::find(kWords, QStringView(lower)) != kWords.end();
}

// Whether strtod in the C locale reads the whole value. The locale is fixed
// so that "1.5" counts as a number in a German session too.
bool readsAsNumber(QStringView value) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  if (cLocale == locale_t(nullptr)) {
    return true;  // cannot tell, so quote
  }
  const QByteArray bytes = value.toUtf8();
  if (bytes.isEmpty() || std::strchr(" \t\n\v\f\r", bytes[0]) != nullptr) {
    return false;
  }
  char* end = nullptr;
  strtod_l(bytes.constData(), &end, cLocale);
  return end == bytes.constData() + bytes.size();
}

bool needsQuotes(QStringView value) {
  if (value.isEmpty()) {
    return true;
  }
  for (qsizetype i = 0; i < value.size();) {
    const char32_t c = nextCodePoint(value, i);
    if (isIndicator(c) || mustEscape(c)) {
      return true;
    }
  }
  // Whitespace at either end would be lost on reading; a value that starts a
  // list item, a key or a merge would not read back as a plain string.
  if (ConfigDocument::isWhitespace(value.front().unicode()) ||
      ConfigDocument::isWhitespace(value.back().unicode()) || opensEntry(value) ||
      ConfigDocument::isNodeSyntax(value)) {
    return true;
  }
  return isReservedWord(value) || readsAsNumber(value);
}

int hexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
  return -1;
}

// The code point spelled by the `digits` code points from `i`, moving `i`
// past them; none when they are too few, not hexadecimal or no scalar value.
std::optional<char32_t> hexCodePoint(QStringView s, qsizetype& i, int digits) {
  qsizetype at = i;
  char32_t value = 0;
  for (int n = 0; n < digits; ++n) {
    if (at >= s.size()) {
      return std::nullopt;
    }
    const int d = hexDigit(nextCodePoint(s, at));
    if (d < 0) {
      return std::nullopt;
    }
    value = value * 16 + char32_t(d);
  }
  if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  i = at;
  return value;
}

}  // namespace

QString ConfigDocument::quoteIfNeeded(QStringView value) {
  if (!needsQuotes(value)) {
    return value.toString();
  }
  return u'"' + escapeDoubleQuoted(value) + u'"';
}

QString ConfigDocument::unquote(QStringView written) {
  if (written.size() >= 2 && written.front() == u'"' && written.back() == u'"') {
    return unescapeDoubleQuoted(written.mid(1, written.size() - 2));
  }
  if (written.size() >= 2 && written.front() == u'\'' && written.back() == u'\'') {
    return written.mid(1, written.size() - 2).toString().replace(u"''"_s, u"'"_s);
  }
  return written.toString();
}

QString ConfigDocument::escapeDoubleQuoted(QStringView value) {
  QString out;
  out.reserve(value.size() + 2);
  for (qsizetype i = 0; i < value.size();) {
    const char32_t c = nextCodePoint(value, i);
    switch (c) {
      case 0x00: out += u"\\0"; break;
      case U'\t': out += u"\\t"; break;
      case U'\n': out += u"\\n"; break;
      case U'\r': out += u"\\r"; break;
      case U'"': out += u"\\\""; break;
      case U'\\': out += u"\\\\"; break;
      default:
        if (isControl(c) || (c >= 0x80 && c <= 0x9F)) {
          out += u"\\x"_s + QString::number(uint(c), 16).rightJustified(2, u'0');
        } else if (mustEscape(c)) {
          out += u"\\u"_s + QString::number(uint(c), 16).rightJustified(4, u'0');
        } else {
          appendCodePoint(out, c);
        }
    }
  }
  return out;
}

QString ConfigDocument::unescapeDoubleQuoted(QStringView escaped) {
  QString out;
  out.reserve(escaped.size());
  for (qsizetype i = 0; i < escaped.size();) {
    const char32_t c = nextCodePoint(escaped, i);
    if (c != U'\\' || i >= escaped.size()) {
      appendCodePoint(out, c);
      continue;
    }
    const char32_t e = nextCodePoint(escaped, i);
    switch (e) {
      case U'0': out += QChar(u'\0'); break;
      case U'n': out += u'\n'; break;
      case U'r': out += u'\r'; break;
      case U't': out += u'\t'; break;
      case U'u':
      case U'x':
        // A malformed escape drops the backslash and the letter only.
        if (const auto decoded = hexCodePoint(escaped, i, e == U'u' ? 4 : 2)) {
          appendCodePoint(out, *decoded);
        }
        break;
      default:
        appendCodePoint(out, e);
    }
  }
  return out;
}

}  // namespace tavro::app
