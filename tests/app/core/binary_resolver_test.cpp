/*
 * Checks where the tavro binary is searched for and what is reported when it is not found. The
 * search goes through TAVRO_BIN, the bundled copy, the standard locations and then PATH, and stops
 * at the first path its predicate accepts. Most cases inject a predicate that answers from a fixed
 * set and logs each question, so the order can be compared exactly without a real tavro. The error
 * must list the same places as that log. The real predicate is tested on files made in a temporary
 * folder.
 */
#include "core/cli/binary_resolver.hpp"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"

namespace tavro::app {
namespace {

using Source = ResolvedBinary::Source;

// Starts from an empty environment, not the one the tests run in, so a HOME, PATH or TAVRO_BIN set
// on the machine cannot change a result. A variable that is not listed is unset, which is a
// different input from one listed with an empty value.
QProcessEnvironment environmentOf(std::initializer_list<std::pair<QString, QString>> vars) {
  QProcessEnvironment env;
  for (const auto& [k, v] : vars) env.insert(k, v);
  return env;
}

// The resolver's predicate writes to `tried` through a pointer to this object. A copy of it would
// go on logging into the original, so it is handed around by shared pointer.
struct Tested {
  BinaryResolver resolver;
  QStringList tried;  // every path handed to isExecutable, in order
};

// A resolver whose predicate answers from `executables` and logs each call.
std::shared_ptr<Tested> resolverWith(QProcessEnvironment env, QSet<QString> executables,
                                     std::optional<QString> bundled = std::nullopt) {
  auto t = std::make_shared<Tested>();
  // The predicate gets a raw pointer because a captured shared pointer would make the object own
  // itself and never be freed. The caller must therefore hold the returned pointer for as long as
  // it uses the resolver.
  Tested* raw = t.get();
  // `executables` is captured by copy, since the parameter is gone by the time `resolve` asks the
  // predicate.
  t->resolver = BinaryResolver{std::move(env),
                               [raw, executables](const QString& p) {
                                 // Logged before the answer is known, so rejected paths appear in
                                 // the list too.
                                 raw->tried.append(p);
                                 return executables.contains(p);
                               },
                               std::move(bundled)};
  return t;
}

const QString kHome = QStringLiteral("/home/u");
const QString kUserInstall = QStringLiteral("/home/u/.local/bin/tavro");
// The order is part of what is tested. The last entry depends on HOME, which is why the cases set
// it to `kHome`. It must stay below `kUserInstall`, as these constants are initialized in the
// order they are declared.
const QStringList kStandard = {"/usr/local/bin/tavro", "/usr/bin/tavro", kUserInstall};

// `executables` are the paths the predicate accepts, `found` is empty when the search must fail,
// and `tried` is the exact sequence of questions, repeats included.
struct Case {
  const char* name;
  QProcessEnvironment env;
  std::optional<QString> bundled;
  QSet<QString> executables;
  std::optional<ResolvedBinary> found;
  QStringList tried;
};

// PATH entries are compared as text with the standard locations already tried. With
// `/usr/bin:/opt/t` only `/opt/t/tavro` is added, but `/usr/local/bin/` yields a path with two
// slashes, which counts as new. TAVRO_BIN stays out of that comparison, so a standard path named
// there is asked about twice. With PATH unset or empty, `/bin/tavro` is the one fallback path not
// yet tried.
TEST(BinaryResolver, SearchOrderTable) {
  // Some rows accept more paths than they expect to be tried. `bin/tavro` is executable in the row
  // on relative entries and the search still fails, which proves that the entry is skipped and not
  // merely rejected.
  const Case cases[] = {
      {"TAVRO_BIN beats the bundled copy and is the only location tried",
       environmentOf({{"TAVRO_BIN", "/opt/x/tavro"}, {"HOME", kHome}}), "/app/tavro",
       {"/opt/x/tavro", "/app/tavro"}, ResolvedBinary{"/opt/x/tavro", Source::environment},
       {"/opt/x/tavro"}},
      {"a leading tilde in TAVRO_BIN is the home folder",
       environmentOf({{"TAVRO_BIN", "~/bin/tavro"}, {"HOME", kHome}}), std::nullopt,
       {"/home/u/bin/tavro"}, ResolvedBinary{"/home/u/bin/tavro", Source::environment},
       {"/home/u/bin/tavro"}},
      {"the copy beside the app", environmentOf({{"HOME", kHome}}), "/app/tavro",
       {"/app/tavro", "/usr/bin/tavro"}, ResolvedBinary{"/app/tavro", Source::bundled},
       {"/app/tavro"}},
      {"a standard location before PATH",
       environmentOf({{"HOME", kHome}, {"PATH", "/opt/t"}}), std::nullopt,
       {"/usr/bin/tavro", "/opt/t/tavro"}, ResolvedBinary{"/usr/bin/tavro", Source::standard},
       {"/usr/local/bin/tavro", "/usr/bin/tavro"}},
      {"the user install under the environment's HOME", environmentOf({{"HOME", kHome}}),
       std::nullopt, {kUserInstall}, ResolvedBinary{kUserInstall, Source::standard}, kStandard},
      {"PATH, skipping entries already tried",
       environmentOf({{"HOME", kHome}, {"PATH", "/usr/bin:/opt/t"}}), std::nullopt,
       {"/opt/t/tavro"}, ResolvedBinary{"/opt/t/tavro", Source::path},
       kStandard + QStringList{"/opt/t/tavro"}},
      {"an empty TAVRO_BIN is no TAVRO_BIN",
       environmentOf({{"TAVRO_BIN", ""}, {"HOME", kHome}, {"PATH", "/opt/t"}}), std::nullopt,
       {}, std::nullopt, kStandard + QStringList{"/opt/t/tavro"}},
      {"no PATH searches the fallback, each path once", environmentOf({{"HOME", kHome}}),
       std::nullopt, {}, std::nullopt, kStandard + QStringList{"/bin/tavro"}},
      {"an empty PATH searches the fallback", environmentOf({{"HOME", kHome}, {"PATH", ""}}),
       std::nullopt, {}, std::nullopt, kStandard + QStringList{"/bin/tavro"}},
      {"empty PATH pieces are dropped",
       environmentOf({{"HOME", kHome}, {"PATH", "::/opt/t::"}}), std::nullopt, {},
       std::nullopt, kStandard + QStringList{"/opt/t/tavro"}},
      {"a trailing slash doubles the slash and is no repeat",
       environmentOf({{"HOME", kHome}, {"PATH", "/usr/local/bin/"}}), std::nullopt, {},
       std::nullopt, kStandard + QStringList{"/usr/local/bin//tavro"}},
      {"relative PATH entries are skipped",
       environmentOf({{"HOME", kHome}, {"PATH", "bin:./x:/opt/t"}}), std::nullopt, {"bin/tavro"},
       std::nullopt, kStandard + QStringList{"/opt/t/tavro"}},
      {"an unusable TAVRO_BIN naming a standard location is tried twice",
       environmentOf({{"TAVRO_BIN", "/usr/local/bin/tavro"}, {"HOME", kHome}, {"PATH", "/x"}}),
       std::nullopt, {}, std::nullopt,
       QStringList{"/usr/local/bin/tavro"} + kStandard + QStringList{"/x/tavro"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = resolverWith(c.env, c.executables, c.bundled);
    const auto result = t->resolver.resolve();
    // Compared for hits and misses alike. On a hit it shows that the search stopped: with both
    // `/app/tavro` and `/usr/bin/tavro` executable, only the first is asked about.
    EXPECT_EQ(t->tried, c.tried);
    if (c.found) {
      // The value may be read only after a successful search, so the test has to stop here if
      // there is none.
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, *c.found);
    } else {
      ASSERT_FALSE(result.has_value());
      // Everything tried is recorded, in order, and nothing else.
      EXPECT_EQ(result.error().searched(), c.tried);
    }
  }
}

// The set of executables is empty, so every place is rejected and all of them end up in the error.
TEST(BinaryResolver, NotFoundRecordsHowEachPlaceWasReached) {
  auto t = resolverWith(
      environmentOf({{"TAVRO_BIN", "/opt/x/tavro"}, {"HOME", kHome}, {"PATH", "/opt/t"}}), {},
      "/app/tavro");
  const auto result = t->resolver.resolve();
  ASSERT_FALSE(result.has_value());
  // TAVRO_BIN and the bundled copy carry a note that they are not executable, while the standard
  // locations and PATH entries only say what kind of place they are.
  const QList<SearchedLocation> expected = {
      {"/opt/x/tavro", "$TAVRO_BIN \u2014 not executable"},
      {"/app/tavro", "shipped with this app \u2014 not executable"},
      {"/usr/local/bin/tavro", "local install"},
      {"/usr/bin/tavro", "system package"},
      {kUserInstall, "user install"},
      {"/opt/t/tavro", "PATH"},
  };
  EXPECT_EQ(result.error().locations, expected);
  EXPECT_EQ(result.error().environmentProblem, "/opt/x/tavro is not an executable file");
}

// The three lines are the headline, the places searched and the advice. `/bin/tavro` is among the
// places because no PATH is set and the fallback is used.
TEST(BinaryResolver, MessageHasThreeLinesWithoutAnEnvironmentProblem) {
  auto t = resolverWith(environmentOf({{"HOME", kHome}}), {});
  const auto result = t->resolver.resolve();
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().environmentProblem.has_value());
  EXPECT_EQ(result.error().description(),
            "The tavro command-line tool could not be found.\n"
            "Looked in: /usr/local/bin/tavro, /usr/bin/tavro, /home/u/.local/bin/tavro, "
            "/bin/tavro\n"
            "Tavro ships with its own copy beside the app, so this usually means the "
            "installation is incomplete \u2014 reinstall it. A separate install also works: put "
            "tavro in /usr/local/bin or ~/.local/bin, or set TAVRO_BIN to the binary's full "
            "path.");
}

// A folder usually has its execute bits set, so a check of permissions alone would accept this
// one.
TEST(BinaryResolver, DirectoryAsTavroBinIsAnEnvironmentProblem) {
  QTemporaryDir tmp;
  const QString dir = tmp.path() + "/tavro";
  ASSERT_TRUE(QDir().mkpath(dir));
  // The real predicate, kept inside the temporary folder so that a tavro
  // installed on this machine does not change the answer.
  const BinaryResolver resolver{
      environmentOf({{"TAVRO_BIN", dir}, {"HOME", kHome}, {"PATH", "/nowhere"}}),
      [&](const QString& p) { return p.startsWith(tmp.path()) && defaultIsExecutable(p); },
      std::nullopt};
  const auto result = resolver.resolve();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().locations.first(),
            (SearchedLocation{dir, "$TAVRO_BIN \u2014 not executable"}));
  const QStringList lines = result.error().description().split('\n');
  // The unusable variable adds a line after the headline, making four instead of three. The count
  // is asserted first because the next line indexes into the list.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[1], "$TAVRO_BIN is set but unusable: " + dir + " is not an executable file");
}

// Links are followed: one to an executable file counts, and one whose target is missing does not.
TEST(BinaryResolver, DefaultIsExecutable) {
  QTemporaryDir tmp;
  const QString exec = test::writeProgram(tmp.path() + "/run", "#!/bin/sh\n");
  QFile plain(tmp.path() + "/plain");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  ASSERT_TRUE(QFile::link(exec, tmp.path() + "/link"));
  ASSERT_TRUE(QFile::link(tmp.path() + "/missing", tmp.path() + "/dangling"));
  ASSERT_TRUE(QDir(tmp.path()).mkdir("dir"));
  // The folder is given the owner's execute permission, so its rejection must come from being a
  // folder and not from a missing bit.
  QFile(tmp.path() + "/dir").setPermissions(QFile::ReadOwner | QFile::ExeOwner);

  const std::pair<const char*, bool> cases[] = {
      {"run", true},      {"link", true},  {"plain", false}, {"dangling", false},
      {"missing", false}, {"dir", false},  {"", false},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    // An empty name stands for an empty path. Joining it to the folder would test the temporary
    // folder itself instead.
    EXPECT_EQ(defaultIsExecutable(*name ? tmp.path() + '/' + name : QString()), expected);
  }
}

// The raw value must lead back to the same source, and an unknown one gives nullopt instead of
// some default.
TEST(BinaryResolver, SourceNames) {
  const std::tuple<Source, const char*, const char*> cases[] = {
      {Source::environment, "TAVRO_BIN", "your TAVRO_BIN variable"},
      {Source::bundled, "Bundled", "the copy beside the app"},
      {Source::standard, "Standard", "a standard location"},
      {Source::path, "PATH", "your PATH"},
  };
  for (const auto& [source, raw, described] : cases) {
    EXPECT_EQ(ResolvedBinary::rawValue(source), raw);
    EXPECT_EQ(ResolvedBinary::fromRawValue(raw), source);
    EXPECT_EQ(ResolvedBinary::describedAs(source), described);
  }
  EXPECT_EQ(ResolvedBinary::fromRawValue("Homebrew"), std::nullopt);
  // Paths given without a note get the plain note `searched`.
  EXPECT_EQ(BinaryNotFound::fromSearched({"/a"}).locations,
            (QList<SearchedLocation>{{"/a", "searched"}}));
}

// With nullopt the resolver leaves this step out altogether. A path to a missing copy would be
// tried and then listed in the error as not executable.
TEST(BinaryResolver, NoBundledCopyBesideTheTestProgram) {
  // The test executable's folder holds no tavro, so nothing is offered.
  EXPECT_EQ(defaultBundledPath(), std::nullopt);
}

}  // namespace
}  // namespace tavro::app
