// Finding the tavro program before the first run: $TAVRO_BIN, the copy beside
// the app, the standard install locations, then PATH. Every candidate tried is
// recorded, so a failed search can say where it looked.
#pragma once

#include <expected>
#include <functional>
#include <optional>

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tavro::app {

// Where the program was found.
struct ResolvedBinary {
  enum class Source { environment, bundled, standard, path };

  QString path;
  Source source = Source::path;

  // The raw names ("TAVRO_BIN", "Bundled", "Standard", "PATH").
  static QString rawValue(Source source);
  static std::optional<Source> fromRawValue(const QString& raw);
  // What the views show after the found path, e.g. "the copy beside the app".
  static QString describedAs(Source source);

  bool operator==(const ResolvedBinary&) const = default;
};

// One candidate as it was tested, and how the search reached it.
struct SearchedLocation {
  QString path;
  QString via;

  bool operator==(const SearchedLocation&) const = default;
};

// The failed search: every location in the order tried.
struct BinaryNotFound {
  QList<SearchedLocation> locations;
  // Only when $TAVRO_BIN named something that cannot be run.
  std::optional<QString> environmentProblem;

  // Records each plain path as reached by "searched".
  static BinaryNotFound fromSearched(const QStringList& paths,
                                     std::optional<QString> environmentProblem = std::nullopt);
  // The path of every location, in order.
  QStringList searched() const;
  // The text shown to people: three lines, four with an environment problem.
  QString description() const;
};

// Decides whether a candidate can be run.
using IsExecutable = std::function<bool(const QString& path)>;

// A plain value: everything it learns from outside is handed to it, so tests
// drive it with any environment and any file-system predicate.
struct BinaryResolver {
  QProcessEnvironment environment;  // the only source of TAVRO_BIN, PATH and HOME
  IsExecutable isExecutable;
  std::optional<QString> bundledPath;

  static constexpr QStringView binaryName = u"tavro";
  static constexpr QStringView fallbackPath = u"/usr/local/bin:/usr/bin:/bin";

  // Searches from scratch on every call; touches the file system only through
  // isExecutable.
  std::expected<ResolvedBinary, BinaryNotFound> resolve() const;
};

// True for an existing non-directory (links followed) that this process may execute.
bool defaultIsExecutable(const QString& path);

// The tavro beside the app's own executable, when something is there. Needs a
// QCoreApplication.
std::optional<QString> defaultBundledPath();

}  // namespace tavro::app
