// Scalars below top-level keys, found by key path.
#include "core/configfile/config_document.hpp"
#include "core/configfile/config_lines.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
using configlines::hasChildren;
using configlines::locate;

namespace {

bool anyLineStartsWithTab(const QStringList& lines) {
  for (const QString& line : lines) {
    if (line.startsWith(u'\t')) {
      return true;
    }
  }
  return false;
}

// An anchor, tag or block scalar header on the key's line: rewriting the
// line would change more than the value (an alias elsewhere, the type).
bool holdsNodeSyntax(const configlines::Located& found, const QStringList& lines, QStringView key) {
  return ConfigDocument::isNodeSyntax(
      ConfigDocument::writtenValue(configlines::afterKeyColon(lines[found.line], key)));
}

// The path's top-level block goes on past a comment at column 0: the lines
// after it belong to the block, so the path is left alone.
bool inInterruptedBlock(const QStringList& path, const QStringList& lines) {
  const auto block = configlines::findBlock(lines, path.first());
  return block && block->interrupted;
}

}  // namespace

std::optional<qsizetype> ConfigDocument::keyLine(const QStringList& path) const {
  if (path.isEmpty()) return std::nullopt;
  if (path.size() == 1) {
    const std::optional<Block> found = block(path.first());
    return found ? std::optional(found->headerLine) : std::nullopt;
  }
  const auto found = locate(path, lines());
  return found ? std::optional(found->line) : std::nullopt;
}

std::optional<QString> ConfigDocument::scalar(const QStringList& path) const {
  if (path.isEmpty()) {
    return std::nullopt;
  }
  if (path.size() == 1) {
    return scalar(QStringView(path.first()));
  }
  const QStringList all = lines();
  if (inInterruptedBlock(path, all)) {
    return std::nullopt;
  }
  const auto found = locate(path, all);
  if (!found || hasChildren(*found, all)) {
    return std::nullopt;
  }
  // writtenValue cuts a trailing comment, also after a closing quote, so a
  // comment never becomes part of the setting's value.
  const QString written = writtenValue(configlines::afterKeyColon(all[found->line], path.last()));
  if (written.isEmpty() || isNodeSyntax(written)) {
    return std::nullopt;
  }
  return unquote(written);
}

std::optional<ConfigDocument> ConfigDocument::settingScalar(const QStringList& path,
                                                            QStringView value,
                                                            Literal literal) const {
  if (path.isEmpty()) {
    return std::nullopt;
  }
  if (path.size() == 1) {
    return settingScalar(QStringView(path.first()), value);
  }
  QStringList all = lines();
  if (anyLineStartsWithTab(all) || inInterruptedBlock(path, all)) {
    return std::nullopt;
  }
  const QString written = literal == Literal::yes ? value.toString() : quoteIfNeeded(value);
  if (const auto found = locate(path, all)) {
    if (hasChildren(*found, all) || holdsNodeSyntax(*found, all, path.last())) {
      return std::nullopt;
    }
    all[found->line] = configlines::spaces(found->indent) + path.last() + u": "_s + written;
    return rebuilt(all);
  }
  for (qsizetype depth = path.size() - 1; depth >= 1; --depth) {
    const auto parent = locate(path.first(depth), all);
    if (!parent) {
      continue;
    }
    const bool children = hasChildren(*parent, all);
    if (!children &&
        !trimmed(configlines::afterKeyColon(all[parent->line], path[depth - 1])).isEmpty()) {
      return std::nullopt;  // a key with an inline value cannot take children
    }
    qsizetype childIndent = parent->indent + 2;
    for (qsizetype i = parent->childStart; i < parent->childEnd; ++i) {
      if (!isBlank(all[i])) {
        childIndent = indentWidth(all[i]);
        break;
      }
    }
    for (qsizetype i = parent->childStart; i < parent->childEnd; ++i) {
      const QStringView t = trimmed(all[i]);
      if (!t.isEmpty() && !configlines::isComment(t)) {
        // A key that holds a list cannot take a key as well.
        if (configlines::isItemLine(t)) {
          return std::nullopt;
        }
        break;
      }
    }
    QStringList inserted;
    for (qsizetype k = depth; k < path.size(); ++k) {
      const QString head = configlines::spaces(childIndent + 2 * (k - depth)) + path[k];
      inserted.append(k + 1 == path.size() ? head + u": "_s + written : head + u':');
    }
    for (qsizetype k = 0; k < inserted.size(); ++k) {
      all.insert(parent->childEnd + k, inserted[k]);
    }
    return rebuilt(all);
  }
  QStringList body;
  for (qsizetype k = 1; k < path.size(); ++k) {
    const QString head = configlines::spaces(2 * k) + path[k];
    body.append(k + 1 == path.size() ? head + u": "_s + written : head + u':');
  }
  return appendingBlock(path.first(), body);
}

std::optional<ConfigDocument> ConfigDocument::removingScalar(const QStringList& path) const {
  if (path.isEmpty()) {
    return std::nullopt;
  }
  if (path.size() == 1) {
    return removingScalar(QStringView(path.first()));
  }
  QStringList all = lines();
  if (anyLineStartsWithTab(all) || inInterruptedBlock(path, all)) {
    return std::nullopt;
  }
  const auto found = locate(path, all);
  if (!found || hasChildren(*found, all) || holdsNodeSyntax(*found, all, path.last())) {
    return std::nullopt;
  }
  all.removeAt(found->line);
  for (qsizetype depth = path.size() - 1; depth >= 1; --depth) {
    const auto parent = locate(path.first(depth), all);
    if (!parent || hasChildren(*parent, all)) {
      break;
    }
    all.removeAt(parent->line);
    // A top-level key goes with the blank line that set it apart.
    if (depth == 1 && parent->line < all.size() && isBlank(all[parent->line])) {
      all.removeAt(parent->line);
    }
  }
  return rebuilt(all);
}

}  // namespace tavro::app
