/*
 * Finds keys in YAML held as a list of lines, without building a tree, and takes single lines
 * apart. locate walks a key path downwards, narrowing the search to the child region of each key
 * it finds, and returns positions for reading or editing the same list. Nothing is kept between
 * calls, so a path must be located again once lines above or inside its region are inserted or
 * removed.
 */
#include "core/configfile/config_lines.hpp"

namespace tavro::app::configlines {

using namespace Qt::StringLiterals;

// Refuses rather than trims: text that writtenValue would still shorten, such as one with a
// trailing comment, gives nullopt.
std::optional<QString> scalarValue(QStringView written) {
  if (ConfigDocument::writtenValue(written) != written || ConfigDocument::isNodeSyntax(written)) {
    return std::nullopt;
  }
  const bool quoted = !written.isEmpty() && (written[0] == u'"' || written[0] == u'\'');
  if (quoted && closingQuote(written) != written.size() - 1) {
    return std::nullopt;  // `"a": b`, `"a" b`: not one quoted string
  }
  return ConfigDocument::unquote(written);
}

bool isComment(QStringView trimmedText) { return trimmedText.startsWith(u'#'); }

// The dash must stand alone or be followed by a space, so `-5` is a plain value.
bool isItemLine(QStringView trimmedText) {
  return trimmedText == u"-" || trimmedText.startsWith(u"- ");
}

// The size test comes first so that the index of the colon exists. For key `a`, `a: 1` matches,
// while `ab: 1` and `a : 1` do not.
bool isKeyLine(QStringView trimmedText, QStringView key) {
  return trimmedText.size() > key.size() && trimmedText.startsWith(key) &&
         trimmedText[key.size()] == u':';
}

QStringView afterKeyColon(QStringView line, QStringView key) {
  const QStringView t = ConfigDocument::trimmed(line);
  // Works only because `t` is a view into the same buffer as `line`. For `  a: 1` and key `a`, 2 +
  // 1 puts the colon at 3.
  const qsizetype colon = (t.data() - line.data()) + key.size();
  return line.mid(colon + 1);
}

QString spaces(qsizetype count) { return QString(count, u' '); }

InlineValue inlineValue(QStringView line, QStringView key) {
  const QString written = ConfigDocument::writtenValue(afterKeyColon(line, key));
  if (written.isEmpty()) {
    return InlineValue::none;
  }
  QString squeezed = written;
  squeezed.removeIf([](QChar c) { return ConfigDocument::isWhitespace(c.unicode()); });
  return squeezed == u"[]" ? InlineValue::emptyList : InlineValue::other;
}

QString withoutInlineValue(QStringView line, QStringView key) {
  const QStringView rest = afterKeyColon(line, key);
  const QStringView head = line.left(line.size() - rest.size());
  // `a: [] # x` becomes `a: # x`. Without a `]`, indexOf gives -1 and the whole rest is kept.
  const QStringView afterList = ConfigDocument::trimmed(rest.mid(rest.indexOf(u']') + 1));
  if (afterList.isEmpty()) {
    return head.toString();
  }
  return head.toString() + u' ' + afterList.toString();
}

namespace {

// The end of the child region of the key on line `keyLine`: the lines after
// it that are blank or deeper, trailing blank lines excluded.
qsizetype childEnd(const QStringList& lines, qsizetype keyLine) {
  const qsizetype indent = ConfigDocument::indentWidth(lines[keyLine]);
  qsizetype end = keyLine + 1;
  while (end < lines.size()) {
    const QString& line = lines[end];
    const qsizetype width = ConfigDocument::indentWidth(line);
    // YAML lets a list stand at its key's own indentation (`key:` then
    // `- item`): those items are the key's value, so they count as children
    // and the key is never taken for an empty scalar.
    if (ConfigDocument::isBlank(line) || width > indent ||
        (width == indent && isItemLine(ConfigDocument::trimmed(line)))) {
      ++end;
    } else {
      break;
    }
  }
  // settingScalar inserts at this end, so a new key lands right under the last child, before the
  // blank lines.
  while (end > keyLine + 1 && ConfigDocument::isBlank(lines[end - 1])) {
    --end;
  }
  return end;
}

}  // namespace

std::optional<Located> locate(const QStringList& path, const QStringList& lines) {
  qsizetype begin = 0;
  qsizetype end = lines.size();
  qsizetype expected = 0;
  std::optional<Located> found;
  for (const QString& key : path) {
    if (begin >= end) {
      return std::nullopt;
    }
    for (qsizetype i = begin; i < end; ++i) {
      if (lines[i].startsWith(u'\t')) {
        return std::nullopt;
      }
    }
    qsizetype at = -1;
    for (qsizetype i = begin; i < end && at < 0; ++i) {
      const QStringView t = ConfigDocument::trimmed(lines[i]);
      // The indentation must match exactly, so a deeper key of the same name is passed over; among
      // equals the first wins.
      if (!t.isEmpty() && !isComment(t) && ConfigDocument::indentWidth(lines[i]) == expected &&
          isKeyLine(t, key)) {
        at = i;
      }
    }
    if (at < 0) {
      return std::nullopt;
    }
    found = Located{.line = at,
                    .indent = ConfigDocument::indentWidth(lines[at]),
                    .childStart = at + 1,
                    .childEnd = childEnd(lines, at)};
    begin = found->childStart;
    end = found->childEnd;
    // The first real child sets the depth: `b` four columns under `a` makes it 4.
    expected = found->indent + 2;
    for (qsizetype i = begin; i < end; ++i) {
      const QStringView t = ConfigDocument::trimmed(lines[i]);
      if (!t.isEmpty() && !isComment(t)) {
        expected = ConfigDocument::indentWidth(lines[i]);
        break;
      }
    }
  }
  return found;
}

bool hasChildren(const Located& located, const QStringList& lines) {
  for (qsizetype i = located.childStart; i < located.childEnd; ++i) {
    // Comment lines count as children, so removingScalar keeps a parent that still holds one.
    if (!ConfigDocument::isBlank(lines[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace tavro::app::configlines
