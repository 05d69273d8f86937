// Readable GoogleTest output for Qt strings.
#pragma once

#include <ostream>

#include <QString>
#include <QStringList>

// Prints Qt strings in GoogleTest messages as quoted text, with control and non-ASCII characters
// escaped. GoogleTest finds these overloads through argument-dependent lookup, so they must stay
// in the global namespace, where QString lives.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"';
  for (const QChar c : s) {
    if (c == u'\n') {
      *os << "\\n";
    } else if (c == u'\r') {
      *os << "\\r";
    } else if (c.unicode() < 0x20 || c.unicode() >= 0x7F) {
      *os << "\\u{" << std::hex << unsigned(c.unicode()) << std::dec << '}';
    } else {
      *os << char(c.unicode());
    }
  }
  *os << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[';
  for (qsizetype i = 0; i < list.size(); ++i) {
    *os << (i ? ", " : "");
    PrintTo(list[i], os);
  }
  *os << ']';
}
