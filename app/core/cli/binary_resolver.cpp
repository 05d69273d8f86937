/*
 * Looks for the tavro program in a fixed order and returns the first candidate that the injected
 * predicate accepts. Each step adds its candidate to one list before moving on; that list drives
 * the skipping of repeats in PATH and, when nothing matches, becomes the error from which the
 * message is built. The search keeps nothing between calls. The two default functions at the end
 * are the real file-system answers that a caller can plug into the resolver.
 */
#include "core/cli/binary_resolver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/cli/cli_texts.hpp"

namespace tavro::app {

namespace texts = cli_texts;

QString ResolvedBinary::rawValue(Source source) {
  switch (source) {
    case Source::environment: return QStringLiteral("TAVRO_BIN");
    case Source::bundled: return QStringLiteral("Bundled");
    case Source::standard: return QStringLiteral("Standard");
    case Source::path: return QStringLiteral("PATH");
  }
  return {};
}

// Compares against rawValue() itself, so the two directions cannot drift apart. The match is exact
// and case-sensitive: "PATH" is found, "path" is not. A new source must be added to this list as
// well as to the switches.
std::optional<ResolvedBinary::Source> ResolvedBinary::fromRawValue(const QString& raw) {
  for (Source s : {Source::environment, Source::bundled, Source::standard, Source::path}) {
    if (rawValue(s) == raw) return s;
  }
  return std::nullopt;
}

QString ResolvedBinary::describedAs(Source source) {
  switch (source) {
    case Source::environment: return texts::kDescribedEnvironment.toString();
    case Source::bundled: return texts::kDescribedBundled.toString();
    case Source::standard: return texts::kDescribedStandard.toString();
    case Source::path: return texts::kDescribedPath.toString();
  }
  return {};
}

BinaryNotFound BinaryNotFound::fromSearched(const QStringList& paths,
                                            std::optional<QString> environmentProblem) {
  BinaryNotFound out{.environmentProblem = std::move(environmentProblem)};
  for (const QString& p : paths) out.locations.append({p, texts::kViaSearched.toString()});
  return out;
}

QStringList BinaryNotFound::searched() const {
  QStringList out;
  for (const SearchedLocation& l : locations) out.append(l.path);
  return out;
}

QString BinaryNotFound::description() const {
  QStringList lines{texts::kNotFoundLine1.toString()};
  if (environmentProblem) lines.append(texts::kNotFoundEnvironmentProblem.toString() + *environmentProblem);
  lines.append(texts::kNotFoundLookedIn.toString() + searched().join(u", "));
  QString advice = texts::kInstallAdvice.toString();
  // The advice continues a line that the remedy text has begun, hence the small first letter.
  // Indexing needs the advice text to be non-empty.
  advice[0] = advice[0].toLower();
  lines.append(texts::kNotFoundRemedy.toString() + advice);
  return lines.join(u'\n');
}

namespace {

QString homeOf(const QProcessEnvironment& environment) {
  const QString home = environment.value(QStringLiteral("HOME"));
  // An empty HOME counts as unset; otherwise "~/x" would turn into "/x".
  return home.isEmpty() ? QDir::homePath() : home;
}

// "~" and "~/..." only: a shell has already expanded every other form by the
// time a value reaches the environment.
QString expandTilde(const QString& path, const QProcessEnvironment& environment) {
  if (path == u"~") return homeOf(environment);
  // Dropping only the "~" keeps the slash: with HOME=/home/u, "~/bin/tavro" becomes
  // "/home/u/bin/tavro".
  if (path.startsWith(u"~/")) return homeOf(environment) + path.mid(1);
  return path;
}

}  // namespace

std::expected<ResolvedBinary, BinaryNotFound> BinaryResolver::resolve() const {
  using Source = ResolvedBinary::Source;
  BinaryNotFound notFound;
  auto recorded = [&](const QString& path) {
    for (const SearchedLocation& l : notFound.locations) {
      if (l.path == path) return true;
    }
    return false;
  };
  const QString name = binaryName.toString();

  const QString explicitPath = environment.value(QStringLiteral("TAVRO_BIN"));
  if (!explicitPath.isEmpty()) {
    const QString p = expandTilde(explicitPath, environment);
    if (isExecutable(p)) {
      notFound.locations.append({p, texts::kViaEnvironment.toString()});
      return ResolvedBinary{p, Source::environment};
    }
    notFound.locations.append({p, texts::kViaEnvironmentNotExecutable.toString()});
    // A bad $TAVRO_BIN doesn't end the search. The problem is kept aside and reaches the caller
    // only if every later step fails too.
    notFound.environmentProblem = p + texts::kNotAnExecutableFile.toString();
  }

  if (bundledPath) {
    const QString& b = *bundledPath;
    const bool ok = isExecutable(b);
    notFound.locations.append(
        {b, (ok ? texts::kViaBundled : texts::kViaBundledNotExecutable).toString()});
    if (ok) return ResolvedBinary{b, Source::bundled};
  }

  // Always recorded, even when $TAVRO_BIN named the same file: the list says
  // what each step tried.
  const std::pair<QString, QStringView> standard[] = {
      {QStringLiteral("/usr/local/bin/") + name, texts::kViaLocalInstall},
      {QStringLiteral("/usr/bin/") + name, texts::kViaSystemPackage},
      {homeOf(environment) + QStringLiteral("/.local/bin/") + name, texts::kViaUserInstall},
  };
  for (const auto& [candidate, via] : standard) {
    notFound.locations.append({candidate, via.toString()});
    if (isExecutable(candidate)) return ResolvedBinary{candidate, Source::standard};
  }

  QString searchPath = environment.value(QStringLiteral("PATH"));
  if (searchPath.isEmpty()) searchPath = fallbackPath.toString();
  // Empty entries are dropped, so "/usr/bin::/bin" gives two folders; a shell would read the gap
  // as the current folder.
  for (const QString& dir : searchPath.split(u':', Qt::SkipEmptyParts)) {
    // A relative entry would make the program depend on the app's working folder.
    if (!dir.startsWith(u'/')) continue;
    const QString candidate = dir + u'/' + name;
    // With /usr/bin in PATH, its candidate was already tried as a standard location, so it is
    // neither tested nor listed again. The comparison is by text: "/usr/bin/" yields
    // "/usr/bin//tavro", which counts as new.
    if (recorded(candidate)) continue;
    notFound.locations.append({candidate, texts::kViaPath.toString()});
    if (isExecutable(candidate)) return ResolvedBinary{candidate, Source::path};
  }

  return std::unexpected(std::move(notFound));
}

// Directories are ruled out first because their execute bit means permission to enter, which would
// pass the access test. AT_EACCESS asks for the effective user and group, the ones that count when
// a program is started; plain access() checks the real ones.
bool defaultIsExecutable(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode)) {
    return false;
  }
  return ::faccessat(AT_FDCWD, native.constData(), X_OK, AT_EACCESS) == 0;
}

std::optional<QString> defaultBundledPath() {
  const QString candidate =
      QCoreApplication::applicationDirPath() + u'/' + BinaryResolver::binaryName.toString();
  // Only existence is tested here. Whether the copy can be run is left to resolve(), which can
  // then list it as found but not executable.
  if (!QFileInfo::exists(candidate)) return std::nullopt;
  return candidate;
}

}  // namespace tavro::app
