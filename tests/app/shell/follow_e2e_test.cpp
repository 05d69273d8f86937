// The app following a vault that changes under it, over the tree's tavro on
// demo vaults: a vault.yaml saved with a mistake and put right again, filings
// and deletions made by a second process, and Triage rows whose files went.
#include <sys/inotify.h>

#include <cerrno>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "app/support/follow_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/vaults/vault_watch.hpp"
#include "core/vaults/tree_watch.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using test::Save;

class FollowingTheVault : public test::DemoModelTest {
 protected:
  // The tree's tavro run as a second process, as from a terminal.
  static void runTavro(const QStringList& arguments) {
    QProcess tavro;
    tavro.setStandardInputFile(QProcess::nullDevice());
    tavro.start(TAVRO_BINARY, arguments);
    ASSERT_TRUE(tavro.waitForFinished(120000));
    ASSERT_EQ(tavro.exitCode(), 0) << tavro.readAllStandardError().toStdString();
  }
  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString inbox() const { return home_.path() + "/inbox"; }
  // A note the rules decline, in the inbox.
  QString note(const QString& name) {
    EXPECT_TRUE(QDir().mkpath(inbox()));
    const QString path = inbox() + "/" + name;
    EXPECT_TRUE(write(path, "Quarterly thing for " + name.toUtf8() + "\nAmount due 120.00\n"));
    return path;
  }

  test::ScopedSettleDelay settle_;
  test::ScopedEnv bin_{"TAVRO_BIN", QByteArray(TAVRO_BINARY)};
};

TEST_F(FollowingTheVault, AVaultYamlSavedWithAMistakeIsSaidSoAndReadAgainOncePutRight) {
  model().start();
  ASSERT_TRUE(idle());
  ASSERT_EQ(model().vaultName(), "Demo");
  const QByteArray good = read(vaultFile());
  // A key tavro does not know, on a line of its own.
  const QByteArray before("\nversion: 1\n");
  ASSERT_TRUE(good.contains(before));
  const int line = int(good.left(good.indexOf(before)).count('\n')) + 3;
  const QByteArray bad = QByteArray(good).replace(before, before + "vesrion: 1\n");
  for (const auto& [breaking, mending] : {std::pair(Save::inPlace, Save::renamedOver),
                                          std::pair(Save::renamedOver, Save::inPlace)}) {
    SCOPED_TRACE(std::string("broken ") + test::nameOf(breaking) + ", put right " + test::nameOf(mending));
    ASSERT_TRUE(test::save(breaking, vaultFile(), bad));
    ASSERT_TRUE(test::waitUntil([&] { return model().vaultProblem().has_value(); }, 60s));
    ASSERT_TRUE(model().vaultFileMistake());
    EXPECT_EQ(model().vaultFileMistake()->file, vaultFile());
    EXPECT_EQ(model().vaultFileMistake()->line, line) << model().vaultFileMistake()->detail.toStdString();
    EXPECT_EQ(model().vaultFileMistake()->detail,
              vaultFile() + QString(": parse: yaml: line %1: unknown key \"vesrion\"").arg(line));
    EXPECT_EQ(model().vaultFileMistake()->headline(), QString("vault.yaml has a mistake at line %1").arg(line));
    // The same vault: its name stays on show while its file is put right.
    EXPECT_EQ(model().vaultName(), "Demo");
    EXPECT_EQ(model().vaultConfigPath(), vaultFile());

    ASSERT_TRUE(test::save(mending, vaultFile(), good));
    ASSERT_TRUE(test::waitUntil([&] { return !model().vaultProblem() && !model().refreshing(); }, 60s));
    EXPECT_FALSE(model().vaultFileMistake());
    EXPECT_EQ(model().vaultName(), "Demo");
    EXPECT_TRUE(model().activeCount());
    ASSERT_TRUE(idle());
  }
}

// Whatever the kind of mistake, it is said with the line a person corrects:
// a quote left open where it opened (not where the next quote closed it),
// an expression that does not compile where it is written.
TEST_F(FollowingTheVault, EveryKindOfMistakeIsSaidAtTheLineToCorrect) {
  model().start();
  ASSERT_TRUE(idle());
  const QByteArray good = read(vaultFile());
  const auto lineOf = [&](const QByteArray& text) { return int(good.left(good.indexOf(text)).count('\n')) + 1; };
  const struct {
    const char* what;
    QByteArray written, instead;
  } cases[] = {
      {"a quote left open", "name: \"Demo\"\n", "name: \"Demo's papers\n"},
      {"an extract that does not compile", "purchase_date: '", "purchase_date: 'total ([0-9]+' #"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(good.contains(c.written));
    ASSERT_TRUE(test::save(Save::inPlace, vaultFile(), QByteArray(good).replace(c.written, c.instead)));
    ASSERT_TRUE(test::waitUntil([&] { return model().vaultFileMistake().has_value(); }, 60s));
    EXPECT_EQ(model().vaultFileMistake()->file, vaultFile());
    EXPECT_EQ(model().vaultFileMistake()->line, lineOf(c.written)) << model().vaultFileMistake()->detail.toStdString();
    EXPECT_EQ(model().vaultFileMistake()->headline(),
              QString("vault.yaml has a mistake at line %1").arg(lineOf(c.written)));
    ASSERT_TRUE(test::save(Save::inPlace, vaultFile(), good));
    ASSERT_TRUE(test::waitUntil([&] { return !model().vaultProblem() && !model().refreshing(); }, 60s));
    ASSERT_TRUE(idle());
  }
}

// With the user's watches used up, the vault in use and another are
// followed in part, and their pages say so; another vault followed whole
// says nothing.
TEST_F(FollowingTheVault, AVaultTheSystemCannotFollowWhollyIsSaidSo) {
  const QString other = home_.path() + "/other";
  runTavro({"init", "--demo", "--name", "Other", "--root", other});
  const QString small = home_.path() + "/small";
  runTavro({"init", "--name", "Small", "--root", small});
  RecentVaults::remember(model().prefs(), small);
  RecentVaults::remember(model().prefs(), other);
  RecentVaults::remember(model().prefs(), root());
  // Each demo vault has more folders than the system lets a vault follow here.
  struct Refusing {
    static int addWatch(int fd, const char* path, quint32 mask) {
      const QString folder = QFile::decodeName(path);
      if (folder.contains(u"/vault/Financial/") || folder.contains(u"/other/Financial/")) {
        errno = ENOSPC;
        return -1;
      }
      return ::inotify_add_watch(fd, path, mask);
    }
  };
  TreeWatch::setAddWatch(Refusing::addWatch);
  const auto restore = qScopeGuard([] { TreeWatch::setAddWatch(nullptr); });
  model().start();
  VaultsRegistry& registry = model().vaults();
  registry.sync();
  registry.refresh(false);
  const auto gapOf = [&](const QString& path) {
    const VaultFacts* f = registry.byPath().value(path);
    return f ? f->followGap() : TreeWatch::Gap::none;
  };
  EXPECT_TRUE(test::waitUntil(
      [&] {
        return gapOf(root()) == TreeWatch::Gap::systemLimit && gapOf(other) == TreeWatch::Gap::systemLimit &&
               registry.byPath().value(small) && registry.byPath().value(small)->settled();
      },
      120s));
  EXPECT_EQ(gapOf(small), TreeWatch::Gap::none);
  ASSERT_TRUE(idle());
}

TEST_F(FollowingTheVault, EveryCardCountsWhatASecondProcessFiledAndAFreshCountSeesADeletionByHand) {
  const QString other = home_.path() + "/other";
  runTavro({"init", "--demo", "--name", "Other", "--root", other});
  RecentVaults::remember(model().prefs(), other);
  RecentVaults::remember(model().prefs(), root());
  model().start();
  VaultsRegistry& registry = model().vaults();
  registry.sync();
  registry.refresh(false);
  const auto documents = [&](const QString& path) {
    const VaultFacts* facts = registry.byPath().value(path);
    return facts && facts->settled() && !facts->probing() ? facts->documents() : std::nullopt;
  };
  ASSERT_TRUE(test::waitUntil([&] { return documents(root()) && documents(other); }, 120s));
  ASSERT_TRUE(idle());
  const qint64 mine = *documents(root());
  const qint64 theirs = *documents(other);

  // The vault in use, which the model follows, and another one.
  for (const QString& vault : {root(), other}) {
    runTavro({"--vault", vault, "ingest", note("note-" + QFileInfo(vault).fileName() + ".txt"), "--set-doctype",
              "receipt", "--yes"});
  }
  EXPECT_TRUE(test::waitUntil([&] { return documents(root()) == mine + 1 && documents(other) == theirs + 1; }, 60s))
      << documents(root()).value_or(-1) << " and " << documents(other).value_or(-1);

  // A document deleted by hand leaves no manifest: the next fresh count sees it.
  QDir folder(other + "/Travel/Nina-Vesk");
  const QStringList pdfs = folder.entryList({"*.pdf"}, QDir::Files);
  ASSERT_FALSE(pdfs.isEmpty());
  ASSERT_TRUE(folder.remove(pdfs.first()));
  ASSERT_TRUE(idle());
  registry.recount();
  EXPECT_TRUE(test::waitUntil([&] { return documents(other) == theirs && documents(root()) == mine + 1; }, 60s))
      << documents(other).value_or(-1) << " and " << documents(root()).value_or(-1);
  ASSERT_TRUE(idle());
}

// Changes made by hand, with nothing asked again and no screen left: a
// filed document deleted with its sidecar, then one moved out of the vault
// (its sidecar left behind). The counts and lint of the vault in use, its
// card (as its open page shows them) and the card of another vault follow
// within seconds.
TEST_F(FollowingTheVault, DocumentsDeletedOrMovedOutByHandAreCountedWithinSeconds) {
  const QString other = home_.path() + "/other";
  runTavro({"init", "--demo", "--name", "Other", "--root", other});
  RecentVaults::remember(model().prefs(), other);
  RecentVaults::remember(model().prefs(), root());
  model().start();
  VaultsRegistry& registry = model().vaults();
  registry.sync();
  registry.refresh(false);
  const auto facts = [&](const QString& path) -> const VaultFacts* {
    const VaultFacts* f = registry.byPath().value(path);
    return f && f->settled() && !f->probing() ? f : nullptr;
  };
  const auto documents = [&](const QString& path) {
    const VaultFacts* f = facts(path);
    return f ? f->documents() : std::nullopt;
  };
  const auto findings = [&](const QString& path) -> qsizetype {
    const VaultFacts* f = facts(path);
    return f && f->lint() ? f->lint()->findings.size() : -1;
  };
  ASSERT_TRUE(test::waitUntil([&] { return documents(root()) && documents(other); }, 120s));
  ASSERT_TRUE(idle());
  const qint64 mine = *documents(root());
  const qint64 theirs = *documents(other);

  for (const QString& vault : {root(), other}) {
    SCOPED_TRACE(vault.toStdString());
    QDir folder(vault + "/Financial/Jonah-Vesk/FY 2026");
    const QStringList pdfs = folder.entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_GE(pdfs.size(), 2);
    // Deleted with its sidecar: one document fewer, nothing for lint.
    ASSERT_TRUE(folder.remove(pdfs[0]));
    ASSERT_TRUE(folder.remove("." + pdfs[0] + ".meta.yaml"));
    const qint64 expected = (vault == root() ? mine : theirs) - 1;
    EXPECT_TRUE(test::waitUntil([&] { return documents(vault) == expected; }, 30s))
        << documents(vault).value_or(-1);
    ASSERT_TRUE(idle());
    const qsizetype found = findings(vault);
    ASSERT_GE(found, 0);
    if (vault == root()) {
      ASSERT_TRUE(model().lintSummary());
      ASSERT_EQ(model().lintSummary()->findings.size(), found);
    }
    // Moved out in a terminal: its sidecar is left, which lint names.
    ASSERT_TRUE(QFile::rename(folder.filePath(pdfs[1]), home_.path() + "/" + QFileInfo(vault).fileName() + "-" + pdfs[1]));
    EXPECT_TRUE(test::waitUntil([&] { return documents(vault) == expected - 1; }, 30s))
        << documents(vault).value_or(-1);
    if (vault == root()) {
      EXPECT_TRUE(test::waitUntil(
          [&] {
            return findings(root()) == found + 1 && model().lintSummary() &&
                   model().lintSummary()->findings.size() == found + 1 && !model().refreshing();
          },
          30s))
          << findings(root());
    } else {
      EXPECT_TRUE(test::waitUntil([&] { return findings(other) == found + 1; }, 30s)) << findings(other);
    }
  }
  ASSERT_TRUE(idle());
}

TEST_F(FollowingTheVault, TheLintScreenShowsWhatAMoveAndItsRollbackInATerminalLeftNeverTheFindingsBefore) {
  model().start();
  ASSERT_TRUE(idle());
  model().refreshLint();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().lintDetail());
  const qsizetype before = model().lintDetail()->findings.size();
  const auto shown = [&]() -> qsizetype {
    return model().lintDetail() && !model().refreshing() ? model().lintDetail()->findings.size() : -1;
  };

  // A document moved out of every category folder from a terminal, then the
  // move rolled back there too.
  QDir folder(root() + "/Travel/Nina-Vesk");
  const QStringList pdfs = folder.entryList({"*.pdf"}, QDir::Files);
  ASSERT_FALSE(pdfs.isEmpty());
  ASSERT_TRUE(QDir().mkpath(root() + "/Misc"));
  runTavro({"--vault", root(), "move", folder.filePath(pdfs.first()), "Misc/moved.pdf", "--yes"});
  EXPECT_TRUE(test::waitUntil([&] { return shown() > before; }, 60s)) << shown();
  const QStringList moves = QDir(root() + "/manifests").entryList({"*_move.csv"}, QDir::Files, QDir::Name);
  ASSERT_EQ(moves.size(), 1);
  runTavro({"--vault", root(), "rollback", root() + "/manifests/" + moves.first(), "--yes"});
  EXPECT_TRUE(test::waitUntil([&] { return shown() == before; }, 60s)) << shown();
  ASSERT_TRUE(idle());
}

TEST_F(FollowingTheVault, ATriageRowWhoseFileWentLeavesTriageAndIsNamedInWords) {
  model().start();
  ASSERT_TRUE(idle());
  const QStringList notes = {note("note-0.txt"), note("note-1.txt"), note("note-2.txt")};
  model().propose(notes);
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model().alert()) << model().alert()->message.toStdString();
  const auto rowSources = [&] {
    QStringList out;
    for (const ProposalRef& row : model().triageRows()) out.append(row->source);
    return out;
  };
  ASSERT_EQ(rowSources(), notes);

  // Filed from a terminal, then moved away by hand: each leaves Triage.
  runTavro({"--vault", root(), "ingest", notes[0], "--set-doctype", "receipt", "--yes"});
  EXPECT_TRUE(test::waitUntil([&] { return rowSources() == notes.mid(1); }, 30s)) << rowSources().join(", ").toStdString();
  ASSERT_TRUE(QDir().mkpath(home_.path() + "/elsewhere"));
  ASSERT_TRUE(QFile::rename(notes[1], home_.path() + "/elsewhere/note-1.txt"));
  EXPECT_TRUE(test::waitUntil([&] { return rowSources() == notes.mid(2); }, 30s)) << rowSources().join(", ").toStdString();
  EXPECT_FALSE(model().alert());

  // Deleted just before a preview, before Triage looked again: the preview
  // reads nothing and says which file went, in words.
  qint64 index = -1;
  for (const ProposalRef& row : model().triageRows()) index = row->index;
  ASSERT_TRUE(QFile::remove(notes[2]));
  model().previewHumanClassification({index}, HumanClassification("receipt", QStringList(), std::nullopt, std::nullopt));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model().alert());
  EXPECT_EQ(model().alert()->title, "No longer there");
  EXPECT_EQ(model().alert()->message,
            "\u201Cnote-2.txt\u201D is no longer in " + inbox() +
                ", so it has left Triage and nothing was read: another run may have filed it, or it was moved or "
                "deleted.");
  EXPECT_FALSE(model().triagePreview());
  EXPECT_TRUE(rowSources().isEmpty());
}

// The vault's folder moved away and a copy put in its place, as a restore or
// a sync tool making the folder again does: its vault.yaml is followed in
// the new folder (a mistake saved there is said within seconds, and so is
// its mending), and so is what it holds.
TEST_F(FollowingTheVault, AVaultFolderReplacedIsFollowedWithItsVaultYaml) {
  model().start();
  ASSERT_TRUE(idle());
  ASSERT_EQ(model().vaultName(), "Demo");
  ASSERT_TRUE(model().lintSummary());
  const qsizetype findings = model().lintSummary()->findings.size();
  ASSERT_TRUE(QDir().rename(root(), root() + ".away"));
  QProcess copy;
  copy.start("cp", {"-a", root() + ".away", root()});
  ASSERT_TRUE(copy.waitForFinished(60000));
  ASSERT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
  ASSERT_TRUE(idle());

  const QByteArray good = read(vaultFile());
  ASSERT_TRUE(test::save(Save::inPlace, vaultFile(), "name: \"Demo\n" + good));
  EXPECT_TRUE(test::waitUntil([&] { return model().vaultFileMistake().has_value(); }, 60s));
  ASSERT_TRUE(test::save(Save::renamedOver, vaultFile(), good));
  EXPECT_TRUE(test::waitUntil([&] { return !model().vaultProblem() && !model().refreshing(); }, 60s));
  EXPECT_EQ(model().vaultName(), "Demo");

  // A document moved out of the new folder leaves its sidecar, which lint names.
  QDir folder(root() + "/Travel/Nina-Vesk");
  const QStringList pdfs = folder.entryList({"*.pdf"}, QDir::Files);
  ASSERT_FALSE(pdfs.isEmpty());
  ASSERT_TRUE(QFile::rename(folder.filePath(pdfs.first()), home_.path() + "/" + pdfs.first()));
  EXPECT_TRUE(test::waitUntil(
      [&] { return model().lintSummary() && model().lintSummary()->findings.size() == findings + 1; }, 60s));
  ASSERT_TRUE(idle());
}

// A vault opened through a link, the link then pointed at another copy of
// it (`ln -sfn`, which writes the link aside and renames it over): the copy
// it points at now is followed, and the one before no longer.
TEST_F(FollowingTheVault, ALinkedRootPointedElsewhereIsFollowedWhereItPointsNow) {
  const QString second = home_.path() + "/second";
  QProcess copy;
  copy.start("cp", {"-a", root(), second});
  ASSERT_TRUE(copy.waitForFinished(60000));
  ASSERT_EQ(copy.exitCode(), 0);
  const QString linked = home_.path() + "/current";
  ASSERT_TRUE(QFile::link(root(), linked));
  model().setVaultPath(linked);
  model().start();
  VaultsRegistry& registry = model().vaults();
  registry.sync();
  registry.refresh(false);
  const auto documents = [&]() -> std::optional<qint64> {
    const VaultFacts* f = registry.byPath().value(linked);
    return f && f->settled() && !f->probing() ? f->documents() : std::nullopt;
  };
  ASSERT_TRUE(test::waitUntil([&] { return documents().has_value(); }, 120s));
  ASSERT_TRUE(idle());
  const qint64 before = *documents();

  ASSERT_TRUE(QFile::link(second, linked + ".new"));
  ASSERT_EQ(std::rename(QFile::encodeName(linked + ".new").constData(), QFile::encodeName(linked).constData()), 0);
  ASSERT_TRUE(idle());
  QDir folder(second + "/Financial/Jonah-Vesk/FY 2026");
  const QStringList pdfs = folder.entryList({"*.pdf"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(pdfs.isEmpty());
  QTest::qWait(int(VaultWatch::lookInterval().count()) + 500);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(folder.remove(pdfs[0]));
  ASSERT_TRUE(folder.remove("." + pdfs[0] + ".meta.yaml"));
  EXPECT_TRUE(test::waitUntil([&] { return documents() == before - 1; }, 60s)) << documents().value_or(-1);
  // The copy it pointed at before is no longer followed.
  ASSERT_TRUE(idle());
  QDir old(root() + "/Financial/Jonah-Vesk/FY 2026");
  ASSERT_TRUE(old.remove(pdfs[1]));
  QTest::qWait(1500);
  EXPECT_EQ(documents(), before - 1);
  ASSERT_TRUE(idle());
}

// "Let tavro decide" chosen, the app quit and started again: it still lets
// tavro decide, and shows the vault a terminal's `tavro use` names, then the
// one it names next.
TEST_F(FollowingTheVault, LetTavroDecideStaysChosenAcrossAStartAndFollowsTavroUse) {
  const QString other = home_.path() + "/other";
  runTavro({"init", "--name", "Klient B", "--root", other});
  const QString conf = home_.path() + "/restart.conf";
  {
    Preferences prefs(conf);
    AppModel first(prefs);
    first.setVaultPath(root());
    first.start();
    ASSERT_TRUE(test::waitUntil([&] { return !first.isBusy() && first.runsInFlight() == 0; }, 120s));
    first.setVaultPath(QString());
    ASSERT_TRUE(test::waitUntil([&] { return first.runsInFlight() == 0; }, 60s));
    first.cancelAll();
    QCoreApplication::processEvents();
  }
  // `use` names the vault the app last chose.
  Preferences prefs(conf);
  AppModel again(prefs);
  again.start();
  const auto settled = [&] { return again.startsRunning() == 0 && !again.refreshing() && again.runsInFlight() == 0; };
  ASSERT_TRUE(test::waitUntil(settled, 120s));
  EXPECT_EQ(prefs.text("vaultPath"), QString());
  EXPECT_EQ(again.vaultPath(), QString());
  EXPECT_EQ(again.vaultName(), "Demo");

  runTavro({"use", other + "/vault.yaml"});
  EXPECT_TRUE(test::waitUntil([&] { return again.vaultName() == "Klient B" && settled(); }, 60s))
      << again.vaultName().value_or("none").toStdString();
  EXPECT_EQ(again.vaultPath(), QString());
  again.cancelAll();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tavro::app
