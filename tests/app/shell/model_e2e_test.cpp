// The model over real child processes: the tree's tavro on a demo vault, and
// fakes that ignore SIGTERM or exit while a cancel arrives.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <thread>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/support/demo_vault.hpp"
#include "core/cli/command.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/review/result_summary.hpp"
#include "core/review/review_screen.hpp"
#include "core/shell/main_frame.hpp"
#include "core/shell/panel_content.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<TavroModelCLI> runnerOf(const QString& program) {
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", program);
  return std::make_unique<TavroModelCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
}

using ModelOnDemoVault = test::DemoVaultTest;

TEST_F(ModelOnDemoVault, StartNamesAndCountsTheVault) {
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("vaultPath", root()));
  AppModel model(prefs, runnerOf(TAVRO_BINARY));
  QElapsedTimer clock;
  clock.start();
  model.start();
  ASSERT_TRUE(test::waitUntil([&] { return model.toActionCount() && model.activeCount(); }, 120s));
  const qint64 firstCounts = clock.elapsed();
  ASSERT_TRUE(test::waitUntil(
      [&] { return model.startsRunning() == 0 && model.runsInFlight() == 0; }, 120s));
  // For the record, never asserted.
  std::cout << "[ timing ] start to first counts on the demo vault: " << firstCounts << " ms\n";
  RecordProperty("start_to_first_counts_ms", int(firstCounts));

  const CLIResult<QString> version = finished(cli_->version());
  ASSERT_OK(version);
  EXPECT_EQ(model.cliVersion(), *version);
  EXPECT_FALSE(model.startupProblem());
  EXPECT_EQ(model.vaultName(), "Demo");
  EXPECT_EQ(model.vaultConfigPath(), vaultFile());
  EXPECT_TRUE(model.vaultNameIsAuthored());
  EXPECT_EQ(model.menuBarLabel(), "Demo");
  EXPECT_FALSE(model.vaultProblem());
  EXPECT_FALSE(model.dashboardError());

  const auto toAction = finished(cli_->find({.tag = QString("to-action"), .limit = 1}));
  const auto active = finished(cli_->find({.active = true, .limit = 1}));
  ASSERT_OK(toAction);
  ASSERT_OK(active);
  EXPECT_EQ(model.toActionCount(), toAction->payload.count);
  EXPECT_EQ(model.activeCount(), active->payload.count);
  EXPECT_GT(*model.activeCount(), 0);
  EXPECT_TRUE(model.lintSummary());
}

// Four documents the demo vault's rules file, different from one another.
const QList<std::pair<const char*, QByteArray>> kInbox{
    {"b-invoice.txt",
     "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\n"
     "Bill To: Jonah Vesk\nSubtotal 1,000.00\nTotal: 1,180.00\n"},
    {"c-statement.txt",
     "Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 28/02/2026\n"
     "Opening balance 1,000.00\nClosing balance 1,250.00\n"},
    {"d-invoice.txt",
     "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2025-0042\nInvoice Date: 03/06/2025\n"
     "Bill To: Jonah Vesk\nSubtotal 200.00\nTotal: 236.00\n"},
    {"e-statement.txt",
     "Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\nStatement date: 31/01/2025\n"
     "Opening balance 800.00\nClosing balance 1,000.00\n"},
};

// A launch whose window opens on the Vaults screen, over the tree's tavro
// with every run logged: the remembered vault is counted first, each card
// asks each question once, and the vault asked under a second name (where
// tavro decides) is not asked again.
TEST_F(ModelOnDemoVault, ALaunchOnTheVaultsScreenAsksEachVaultOnceUnderAnyNameAndCountsFirst) {
  test::FakeTavro logged(QStringLiteral("os.execv('%1', ['%1'] + sys.argv[1:])").arg(TAVRO_BINARY));
  test::ScopedEnv bin("TAVRO_BIN", logged.program().toUtf8());
  // tavro's own choice is this vault too, as `tavro use` in a terminal left it.
  const auto use = cli_->run({"use", vaultFile()}, Timeout::mutation, CommandKind::mutation, IncludeVault::no,
                             Detached::yes);
  ASSERT_TRUE(test::waitForFinished(*use, 120s));
  ASSERT_TRUE(use->result() && use->result()->exitCode == 0);
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("vaultPath", root()));
  ASSERT_TRUE(prefs.setText("recentVaults", root()));
  AppModel model(prefs, runnerOf(logged.program()));

  // The tray names the vault at launch, the window starts, the Vaults screen shows.
  model.refreshVaultIdentity();
  model.start();
  VaultsRegistry& cards = model.vaults();
  cards.sync();
  cards.recount();
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const bool settled = std::ranges::all_of(cards.cards(), [](const VaultFacts* f) {
          return f->settled() && !f->probing();
        });
        return settled && !model.refreshing() && model.runsInFlight() == 0;
      },
      120s));
  EXPECT_EQ(cards.byPath().value("")->documents(), cards.byPath().value(root())->documents());

  QStringList asked;
  for (const QJsonObject& run : logged.runs()) {
    QStringList argv;
    for (const QJsonValue& v : run.value("argv").toArray()) argv.append(v.toString());
    argv.removeAll("--json");
    if (argv.value(0) == "--vault") argv[1] = argv[1] == root() ? "V" : "other";
    asked.append(argv.join(u' '));
  }
  // Where tavro decides asks the doctor which vault that is; its count, lint
  // and catalog are the card's questions, asked once by whichever asks first.
  asked.replaceInStrings(QRegularExpression("^(find|lint|doctypes)"), "--vault V \\1");
  // One doctor run (the sidebar's identity, asked at launch) answers the
  // card too; the card's count comes before its lint.
  const qsizetype count = asked.indexOf("--vault V find --limit 1");
  ASSERT_GE(count, 0);
  EXPECT_LT(count, asked.indexOf("--vault V lint"));
  asked.sort();
  // The sidebar's identity and lint and the card's doctor and lint are the
  // same questions about the same vault: asked once for both.
  EXPECT_EQ(asked, (QStringList{"--vault V doctor", "--vault V doctypes", "--vault V find --active --limit 1",
                                "--vault V find --limit 1", "--vault V find --tag to-action --limit 1",
                                "--vault V lint", "--version", "doctor"}))
      << asked.join(u'\n').toStdString();
}

// The vault a terminal chose with `tavro use` is the one the app shows at
// launch; using another, imported one keeps it among the vaults, remembered.
TEST_F(ModelOnDemoVault, UsingAnImportedVaultKeepsTheOneATerminalChose) {
  const auto run = [&](const QStringList& arguments) {
    const auto asked = cli_->run(arguments, Timeout::mutation, CommandKind::mutation, IncludeVault::no, Detached::yes);
    EXPECT_TRUE(test::waitForFinished(*asked, 120s));
    return asked->result() ? asked->result()->exitCode : -1;
  };
  const QString imported = home_.path() + "/client-b";
  ASSERT_EQ(run({"init", "--name", "Client B", "--root", imported}), 0);
  ASSERT_EQ(run({"use", vaultFile()}), 0);
  test::ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("recentVaults", imported));
  AppModel model(prefs, runnerOf(TAVRO_BINARY));
  const auto idle = [&] {
    return test::waitUntil([&] { return !model.isBusy() && model.runsInFlight() == 0 && !model.refreshing(); }, 120s);
  };
  model.start();
  ASSERT_TRUE(idle());
  ASSERT_EQ(model.vaultPath(), vaultFile());
  VaultsRegistry& cards = model.vaults();
  cards.sync();
  ASSERT_EQ(cards.rememberedPaths(), QStringList({vaultFile(), imported}));

  // "Use this vault" on the imported one.
  model.setVaultPath(imported);
  ASSERT_TRUE(idle());
  EXPECT_EQ(cards.rememberedPaths(), QStringList({vaultFile(), imported}));
  EXPECT_EQ(RecentVaults::load(prefs), QStringList({vaultFile(), imported}));
}

TEST_F(ModelOnDemoVault, ApprovalFilesTheTickedDocumentsEvenWhenTheFolderGrew) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  for (const auto& [name, text] : kInbox) ASSERT_TRUE(write(inbox + "/" + name, text));
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("vaultPath", root()));
  AppModel model(prefs, runnerOf(TAVRO_BINARY));
  model.cli().setVault(root());
  const auto idle = [&] {
    return test::waitUntil([&] { return !model.isBusy() && model.runsInFlight() == 0; }, 120s);
  };

  model.propose({inbox});
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_TRUE(model.batch());
  ASSERT_EQ(model.batch()->fileable().size(), 4);
  qint64 statement = 0;
  for (const Proposal& p : model.batch()->payload.proposals) {
    if (p.sourceName() == "c-statement.txt") statement = p.index;
  }
  ASSERT_GT(statement, 0);
  model.toggle(statement);
  // Arrives after the review and sorts first: a run over the folder would
  // number it 1.
  ASSERT_TRUE(write(inbox + "/a-invoice.txt", kInbox.first().second));

  model.approveSelected();
  ASSERT_EQ(model.activity()->title, "Filing 3 documents\u2026");
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_TRUE(model.lastIngestResult());
  QStringList filed;
  for (const MoveRecord& m : model.lastIngestResult()->filed)
    filed.append(QFileInfo(m.from).fileName());
  filed.sort();
  EXPECT_EQ(filed, QStringList({"b-invoice.txt", "d-invoice.txt", "e-statement.txt"}));
  EXPECT_EQ(QDir(inbox).entryList(QDir::Files, QDir::Name),
            QStringList({"a-invoice.txt", "c-statement.txt"}));
  // The one left unticked stays with the batch, which is now approved.
  ASSERT_TRUE(model.batch());
  EXPECT_TRUE(model.batch()->approved);
  ASSERT_EQ(model.batch()->payload.proposals.size(), 1);
  EXPECT_EQ(model.batch()->payload.proposals.first().sourceName(), "c-statement.txt");
  EXPECT_EQ(model.lastIngestResult()->proposals.size(), 4);
}

// tavro refuses a filing before it moves anything, as it says in its
// answer's fields: the alert says it could not start, why in the app's
// words, and what to change; nothing moved.
TEST_F(ModelOnDemoVault, AFilingRefusedBeforeItBeganIsSaidAsOne) {
  const QString inbox = home_.path() + "/inbox";
  const QString stateFile = home_.path() + "/state-file";
  ASSERT_TRUE(write(stateFile, "a file where the state folder belongs"));
  const QString log = root() + "/vault.log";
  const struct {
    const char* what;
    std::function<void()> refuse, undo;
    QString said;
  } cases[] = {
      {"the audit log a FIFO", [&] { ASSERT_TRUE(QFile::remove(log) || !QFile::exists(log)); ASSERT_EQ(::mkfifo(QFile::encodeName(log), 0644), 0); },
       [&] { ASSERT_TRUE(QFile::remove(log)); },
       "Nothing was changed: the vault\u2019s log of changes, " + log +
           ", is not a file tavro can add this change to. Put a plain file in its place, or remove it and tavro "
           "starts a new one."},
      {"no record of a crossing can be kept", [&] { qputenv("XDG_STATE_HOME", QFile::encodeName(stateFile)); },
       [] { qunsetenv("XDG_STATE_HOME"); },
       "Nothing was moved: a move into or out of the vault needs a record that tavro keeps outside the vault, so "
       "that it can be undone, and tavro cannot write that record in " + stateFile + "/tavro/crossings. That folder "
       "has to be one you can write, and lie outside the vault."},
  };
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("vaultPath", root()));
  AppModel model(prefs, runnerOf(TAVRO_BINARY));
  model.cli().setVault(root());
  const auto idle = [&] {
    return test::waitUntil([&] { return !model.isBusy() && model.runsInFlight() == 0; }, 120s);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(inbox));
    ASSERT_TRUE(write(inbox + "/" + kInbox.first().first, kInbox.first().second));
    model.propose({inbox});
    ASSERT_TRUE(idle());
    ASSERT_TRUE(model.batch());
    model.setAlert(std::nullopt);
    c.refuse();
    model.approveSelected();
    ASSERT_TRUE(idle());
    c.undo();
    ASSERT_TRUE(model.alert());
    EXPECT_EQ(model.alert()->title, "Could not start: Filing 1 document");
    EXPECT_EQ(model.alert()->message, c.said);
    EXPECT_TRUE(QFile::exists(inbox + "/" + kInbox.first().first));
    model.discardBatch();
  }
}

// "Let tavro decide" chosen while a terminal's `tavro use` saved this vault:
// the saved choice stays (the terminal's `tavro find` still finds the
// vault), and the entry said beforehand what choosing it gives.
TEST_F(ModelOnDemoVault, LettingTavroDecideKeepsTheVaultATerminalUses) {
  const auto run = [&](const QStringList& arguments) {
    const auto asked = cli_->run(arguments, Timeout::mutation, CommandKind::mutation, IncludeVault::no, Detached::yes);
    EXPECT_TRUE(test::waitForFinished(*asked, 120s));
    return asked->result() ? std::optional(*asked->result()) : std::nullopt;
  };
  ASSERT_EQ(run({"use", vaultFile()})->exitCode, 0);
  // The cards' runners find tavro as the app does.
  test::ScopedEnv bin("TAVRO_BIN", QByteArray(TAVRO_BINARY));
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("vaultPath", root()));
  AppModel model(prefs, runnerOf(TAVRO_BINARY));
  const auto idle = [&] {
    return test::waitUntil([&] { return !model.isBusy() && model.runsInFlight() == 0 && !model.refreshing(); }, 120s);
  };
  model.start();
  ASSERT_TRUE(idle());
  VaultsRegistry& cards = model.vaults();
  cards.sync();
  cards.refresh(false);
  ASSERT_TRUE(test::waitUntil([&] { return cards.byPath().value("")->settled() && !cards.byPath().value("")->probing(); },
                              120s));
  // What choosing it gives, before it is chosen.
  EXPECT_EQ(PanelContent::cardName(*cards.byPath().value("")), "Let tavro decide \u00B7 Demo");
  EXPECT_TRUE(PanelContent::entryToolTip(*cards.byPath().value("")).endsWith("Choosing it now gives " + vaultFile() + "."));

  model.setVaultPath(QString());
  ASSERT_TRUE(idle());
  const std::optional<CommandOutput> saved = run({"use", "--json"});
  ASSERT_TRUE(saved);
  EXPECT_TRUE(QString::fromUtf8(saved->standardOutput).contains(vaultFile())) << saved->standardOutput.toStdString();
  const std::optional<CommandOutput> found = run({"find", "--limit", "1", "--json"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->exitCode, 0) << found->standardErrorText().toStdString();
  // And the app shows that vault, by its name.
  EXPECT_FALSE(model.vaultProblem()) << model.vaultProblem()->toStdString();
  EXPECT_EQ(model.vaultName(), "Demo");
  EXPECT_EQ(model.vaultConfigPath(), vaultFile());
  EXPECT_EQ(PanelContent::currentName(PanelContent::SwitcherFacts::of(model), nullptr), "Let tavro decide \u00B7 Demo");
}

bool writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Six invoices in `inbox`, the fourth larger (1.5 MiB) than the megabyte a
// limited filing may write; its filing's record of the first 256 KiB of its
// text is not.
void writeInvoices(const QString& inbox) {
  ASSERT_TRUE(QDir().mkpath(inbox));
  for (int n = 1; n <= 6; ++n) {
    QByteArray text = "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-01" + QByteArray::number(n) +
                      "\nInvoice Date: 14/03/2026\nBill To: Jonah Vesk\nTotal: 1,180.00\n";
    for (int line = 0; n == 4 && line < 50000; ++line) text += "Item line " + QByteArray::number(line) + " of the list\n";
    ASSERT_TRUE(writeFile(inbox + QStringLiteral("/invoice-%1.txt").arg(n), text));
  }
}

// The tree's tavro, whose next filing (while `limited` exists) may write at
// most a megabyte to a file: beyond it, the system kills it (`signal` SIG_DFL)
// or refuses the write (SIG_IGN).
QString limitedFiling(const QString& limited, const char* signal) {
  return QStringLiteral("import resource, signal\n"
                        "if '--select' in sys.argv and os.path.exists('%1'):\n"
                        "    os.remove('%1')\n"
                        "    signal.signal(signal.SIGXFSZ, signal.%3)\n"
                        "    resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))\n"
                        "os.execv('%2', ['%2'] + sys.argv[1:])")
      .arg(limited, TAVRO_BINARY, signal);
}

// Proposes the six invoices in `inbox` and approves them all in one filing,
// the limited one: the three before the large one move, the rest stay.
// `manifest` receives the manifest it left in the vault at `root`.
void fileSixLimited(AppModel& model, const QString& inbox, const QString& limited, const QString& root,
                    const std::function<bool()>& idle, QString* manifest) {
  model.propose({inbox});
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.batch());
  ASSERT_EQ(model.batch()->fileable().size(), 6);
  model.approveSelected();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(QFileInfo::exists(limited)) << "the filing was not the limited run";
  EXPECT_EQ(QDir(inbox).entryList(QDir::Files, QDir::Name),
            QStringList({"invoice-4.txt", "invoice-5.txt", "invoice-6.txt"}));
  const QStringList manifests = QDir(root + "/manifests").entryList({"*_ingest.csv"}, QDir::Files);
  ASSERT_EQ(manifests.size(), 1);
  *manifest = root + "/manifests/" + manifests.first();
}

// Approves the three left after the limited filing (whose manifest is
// `first`): they are filed, the first part is not called another run's, and
// the result offers the rollback of each part, the last first.
void approveTheRest(AppModel& model, const QString& inbox, const QString& first, const std::function<bool()>& idle) {
  model.setAlert(std::nullopt);
  model.approveSelected();
  ASSERT_TRUE(idle());
  if (model.alert()) {
    EXPECT_FALSE(model.alert()->message.contains("another run")) << model.alert()->message.toStdString();
  }
  ASSERT_TRUE(model.lastIngestResult());
  EXPECT_EQ(model.lastIngestResult()->filed.size(), 3);
  EXPECT_TRUE(model.lastNotFiled().isEmpty());
  EXPECT_TRUE(QDir(inbox).entryList(QDir::Files).isEmpty());
  ASSERT_TRUE(model.lastIngestResult()->manifest);
  EXPECT_EQ(review::rollbackCommand(*model.lastIngestResult(), model.earlierManifests()),
            "tavro rollback " + shellQuote(*model.lastIngestResult()->manifest) + "\ntavro rollback " +
                shellQuote(first));
}

// The app's own filing dies part-way: the tree's tavro, run with a limit on
// the bytes it may write, is killed by the system while copying the fourth
// of six invoices. The app asks tavro what happened and says it in words;
// Review keeps only what did not move, the sidebar counts the unfinished
// filing on Lint, and approving it again files the rest (finishing the
// first part) without calling it another run's; both parts can be undone.
TEST_F(ModelOnDemoVault, AFilingKilledPartWayIsSaidInWordsAndReviewKeepsWhatDidNotMove) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_NO_FATAL_FAILURE(writeInvoices(inbox));
  // The first filing dies as a process killed part-way does.
  const QString limited = home_.path() + "/limit-the-next-filing";
  ASSERT_TRUE(write(limited, "1"));
  test::FakeTavro dying(limitedFiling(limited, "SIG_DFL"));
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("vaultPath", root()));
  AppModel model(prefs, runnerOf(dying.program()));
  model.cli().setVault(root());
  const auto idle = [&] {
    return test::waitUntil([&] { return !model.isBusy() && model.runsInFlight() == 0; }, 120s);
  };
  QString manifest;
  ASSERT_NO_FATAL_FAILURE(fileSixLimited(model, inbox, limited, root(), idle, &manifest));

  ASSERT_TRUE(model.alert());
  EXPECT_EQ(model.alert()->title, "Filing interrupted");
  EXPECT_EQ(model.alert()->message,
            "The filing was stopped part-way by the system, as a file grew past the size limit set for this "
            "session: it had moved 3 of the 6 documents into the vault.\n"
                "The other 3 are still where they were, and still in Review.\n"
                "What it moved still lacks its sidecar, tags or audit line until the filing is finished: "
                "\u201CFinish the interrupted filing\u201D on the Lint screen finishes it, and so does the next "
                "filing.\n"
                "To take its moves back instead: tavro rollback " + shellQuote(manifest));

  // Review: what moved left the batch; the rest is still ticked to file.
  ASSERT_TRUE(model.batch());
  const AppModel::ProposalBatch& batch = *model.batch();
  QStringList left;
  for (const Proposal& p : batch.payload.proposals) left.append(p.sourceName());
  EXPECT_EQ(left, QStringList({"invoice-4.txt", "invoice-5.txt", "invoice-6.txt"}));
  EXPECT_EQ(batch.selection.size(), 3);
  ASSERT_TRUE(batch.interrupted);
  EXPECT_EQ(batch.interrupted->given, 6);
  EXPECT_EQ(batch.interrupted->manifest, manifest);
  ASSERT_EQ(batch.interrupted->moved.size(), 3);
  for (const MoveRecord& m : batch.interrupted->moved) {
    EXPECT_FALSE(QFileInfo::exists(m.from)) << m.from.toStdString();
    EXPECT_TRUE(QFileInfo(m.to).isFile()) << m.to.toStdString();
  }
  EXPECT_EQ(review::summarySentence(batch), "3 proposals from 1 path \u00B7 3 moved before the filing was interrupted");
  const std::optional<review::InterruptedNote> note = review::interruptedNote(batch, model.lintSummary());
  ASSERT_TRUE(note);
  EXPECT_EQ(note->heading, "The filing was interrupted");
  EXPECT_TRUE(note->text.startsWith("It had moved 3 of the 6 documents into the vault before it stopped"))
      << note->text.toStdString();
  EXPECT_TRUE(note->text.contains("tavro rollback " + shellQuote(manifest))) << note->text.toStdString();
  EXPECT_EQ(review::approveLabel(batch), "Approve 3 and file");
  // Lint lists the unfinished filing beside its findings, and so does the
  // sidebar.
  ASSERT_TRUE(model.lintSummary());
  ASSERT_EQ(model.lintSummary()->interrupted.size(), 1);
  const MainFrame::SidebarFacts unfinished = MainFrame::SidebarFacts::of(model);
  EXPECT_EQ(MainFrame::count(MainTab::lint, unfinished), model.lintSummary()->findings.size() + 1);
  EXPECT_NE(MainFrame::dot(MainTab::lint, unfinished), FrameTint::green);

  // Approved again: the first part is finished too.
  ASSERT_NO_FATAL_FAILURE(approveTheRest(model, inbox, manifest, idle));
  ASSERT_TRUE(model.lintSummary());
  EXPECT_TRUE(model.lintSummary()->interrupted.isEmpty());
  EXPECT_TRUE(model.lintSummary()->pending.isEmpty());
}

// tavro stops a filing itself, part-way, and answers what it did: here a
// write it may not make (the fourth invoice is larger than the file-size
// limit, whose signal is ignored), as for SIGTERM from a logout or a
// `timeout`. The app counts the vault again and says it as for a kill:
// Review keeps what did not move, Approve files the rest, and the result
// offers both parts' rollbacks.
TEST_F(ModelOnDemoVault, AFilingTavroStopsPartWayIsCountedAndSaidAsForAKill) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_NO_FATAL_FAILURE(writeInvoices(inbox));
  const QString limited = home_.path() + "/limit-the-next-filing";
  ASSERT_TRUE(write(limited, "1"));
  test::FakeTavro refused(limitedFiling(limited, "SIG_IGN"));
  Preferences prefs(home_.path() + "/app.conf");
  ASSERT_TRUE(prefs.setText("vaultPath", root()));
  AppModel model(prefs, runnerOf(refused.program()));
  model.cli().setVault(root());
  const auto idle = [&] {
    return test::waitUntil([&] { return !model.isBusy() && model.runsInFlight() == 0 && !model.refreshing(); }, 120s);
  };
  const auto activeNow = [&] {
    const auto found = finished(cli_->find({.active = true, .limit = 1}));
    return found ? std::optional(found->payload.count) : std::nullopt;
  };
  model.refreshDashboard();
  ASSERT_TRUE(idle());
  const std::optional<qint64> activeBefore = model.activeCount();
  ASSERT_TRUE(activeBefore);
  QString manifest;
  ASSERT_NO_FATAL_FAILURE(fileSixLimited(model, inbox, limited, root(), idle, &manifest));

  // Counted again: the dashboard holds the three filed.
  EXPECT_EQ(model.activeCount(), activeNow());
  EXPECT_EQ(model.activeCount(), *activeBefore + 3);
  ASSERT_TRUE(model.alert());
  EXPECT_EQ(model.alert()->title, "Filing interrupted");
  const QStringList said = model.alert()->message.split(u'\n');
  ASSERT_EQ(said.size(), 4) << model.alert()->message.toStdString();
  EXPECT_EQ(said[0], "The filing stopped part-way on a failure: it had moved 3 of the 6 documents into the vault.");
  EXPECT_EQ(said[1], "The other 3 are still where they were, and still in Review.");
  EXPECT_EQ(said[2], "To take its moves back: tavro rollback " + shellQuote(manifest));
  EXPECT_TRUE(said[3].startsWith("What stopped it: ") && said[3].contains("invoice-4.txt")) << said[3].toStdString();

  ASSERT_TRUE(model.batch());
  const AppModel::ProposalBatch& batch = *model.batch();
  QStringList left;
  for (const Proposal& p : batch.payload.proposals) left.append(p.sourceName());
  EXPECT_EQ(left, QStringList({"invoice-4.txt", "invoice-5.txt", "invoice-6.txt"}));
  ASSERT_TRUE(batch.interrupted);
  EXPECT_EQ(batch.interrupted->manifest, manifest);
  ASSERT_EQ(batch.interrupted->moved.size(), 3);
  for (const MoveRecord& m : batch.interrupted->moved) EXPECT_TRUE(QFileInfo(m.to).isFile()) << m.to.toStdString();
  EXPECT_EQ(review::summarySentence(batch), "3 proposals from 1 path \u00B7 3 moved before the filing was interrupted");
  const std::optional<review::InterruptedNote> note = review::interruptedNote(batch, model.lintSummary());
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->text.endsWith("To take its moves back: tavro rollback " + shellQuote(manifest)))
      << note->text.toStdString();
  EXPECT_EQ(review::approveLabel(batch), "Approve 3 and file");

  ASSERT_NO_FATAL_FAILURE(approveTheRest(model, inbox, manifest, idle));
  EXPECT_EQ(model.activeCount(), *activeBefore + 6);
}

// A fake tavro whose `find --tag slow` and `lint --fix` ignore SIGTERM and
// sleep 60 s (noting each SIGTERM and their pid); everything else answers at
// once.
class Stubborn : public testing::Test {
 protected:
  Stubborn() {
    model_ = std::make_unique<AppModel>(prefs_, runnerOf(fake_.program()));
    tavro_ = &static_cast<TavroModelCLI&>(model_->cli()).tavro();
  }

  QString marker(const char* name) const { return fake_.logPath() + "." + name; }
  qint64 pid() const {
    QFile f(marker("pid"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toLongLong() : 0;
  }
  bool gone(qint64 pid) const { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

  // Cancels once the child runs; checks it got SIGTERM at once and was gone
  // within 6 s.
  void cancelWhenStarted() {
    ASSERT_TRUE(test::waitUntil([&] { return pid() > 0; }));
    const qint64 child = pid();
    QElapsedTimer clock;
    clock.start();
    model_->cancel();
    EXPECT_FALSE(model_->activity());
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(marker("term")); }, 2s));
    EXPECT_LT(clock.elapsed(), 2000);
    ASSERT_TRUE(test::waitUntil([&] { return gone(child); }, 6500ms));
    ASSERT_TRUE(
        test::waitUntil([&] { return !model_->isChangingVault() && model_->runsInFlight() == 0; }));
    EXPECT_FALSE(model_->activity());
  }

  test::PrivateHome home_;
  test::ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  test::FakeTavro fake_{QStringLiteral(
      "import signal, time\n"
      "a = [x for x in sys.argv[1:] if x != '--json']\n"
      "log = os.path.join(os.path.dirname(sys.argv[0]), 'log')\n"
      "def env(cmd, **k):\n"
      "    d = {'command': cmd, 'status': 'ok', 'schema_version': 1}\n"
      "    d.update(k)\n"
      "    print(json.dumps(d), flush=True)\n"
      "if a[:3] == ['find', '--tag', 'slow'] or a[:2] == ['lint', '--fix']:\n"
      "    signal.signal(signal.SIGTERM, lambda *_: open(log + '.term', 'a').write('x'))\n"
      "    open(log + '.pid', 'w').write(str(os.getpid()))\n"
      "    time.sleep(60)\n"
      "elif a[:1] == ['doctor']:\n"
      "    env('doctor', checks=[{'name': 'vault', 'status': 'ok', 'detail': '/v/vault.yaml'}])\n"
      "elif a[:1] == ['find']: env('find', count=1)\n"
      "else: env('lint')\n")};
  Preferences prefs_{home_.path() + "/app.conf"};
  std::unique_ptr<AppModel> model_;
  TavroCLI* tavro_;
};

TEST_F(Stubborn, CancellingAQueryIsSilent) {
  model_->perform("Searching…", std::nullopt, {}, [this](const AppModel::Action& action) {
    action.await(tavro_->find({.tag = QString("slow")}),
                 [action](const Envelope<FindPayload>&) { action.finish(); });
  });
  cancelWhenStarted();
  EXPECT_FALSE(model_->alert());
}

TEST_F(Stubborn, CancellingAVaultChangeSaysItMayBePartlyApplied) {
  model_->perform(
      "Applying the repairs tavro can prove…", std::nullopt, {},
      [this](const AppModel::Action& action) {
        action.await(tavro_->lintFix(),
                     [action](const Envelope<LintPayload>&) { action.finish(); });
      },
      ChangesVault::yes);
  cancelWhenStarted();
  ASSERT_TRUE(model_->alert());
  EXPECT_EQ(model_->alert()->title, "Could not finish: Applying the repairs tavro can prove");
  EXPECT_TRUE(model_->alert()->message.contains("partly applied"))
      << model_->alert()->message.toStdString();
  EXPECT_FALSE(model_->alert()->message.contains("Nothing was changed."));
  // The dashboard was counted again before the action ended.
  EXPECT_TRUE(model_->refreshedAt());
}

// The state letter of a process ('Z' once it exited and waits to be reaped).
char processState(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

TEST(ModelCancel, AVaultChangeThatHadAlreadyExitedIsPublished) {
  test::PrivateHome home;
  QTemporaryDir dir;
  const QString go = dir.filePath("go");
  const QString pidFile = dir.filePath("pid");
  test::FakeTavro fake(QStringLiteral("import time\n"
                                      "open(%1, 'w').write(str(os.getpid()))\n"
                                      "while not os.path.exists(%2): time.sleep(0.01)\n"
                                      "print(json.dumps({'command': 'lint', 'status': 'ok', "
                                      "'schema_version': 1, 'fixable': 7}))\n")
                           .arg("'" + pidFile + "'", "'" + go + "'"));
  Preferences prefs(home.path() + "/app.conf");
  AppModel model(prefs, runnerOf(fake.program()));
  TavroCLI& tavro = static_cast<TavroModelCLI&>(model.cli()).tavro();
  std::optional<qint64> published;
  model.perform(
      "Applying the repairs tavro can prove…", std::nullopt, {},
      [&](const AppModel::Action& action) {
        action.await(tavro.lintFix(), [&, action](const Envelope<LintPayload>& answer) {
          published = answer.payload.fixable;
          action.finish();
        });
      },
      ChangesVault::yes);
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(pidFile); }));
  ASSERT_TRUE(test::waitUntil([&] { return QFile(pidFile).size() > 0; }));
  QFile f(pidFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const qint64 child = f.readAll().toLongLong();
  // Let it answer and exit, but keep the event loop from hearing of it
  // before the cancel does.
  QFile(go).open(QIODevice::WriteOnly);
  QElapsedTimer clock;
  clock.start();
  while (processState(child) != 'Z' && clock.elapsed() < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(processState(child), 'Z');
  model.cancel();
  EXPECT_FALSE(model.activity());
  ASSERT_TRUE(test::waitUntil([&] { return published.has_value(); }, 5s));
  EXPECT_EQ(published, 7);
  ASSERT_TRUE(test::waitUntil([&] { return !model.isChangingVault(); }));
  EXPECT_FALSE(model.alert());
  EXPECT_FALSE(model.activity());
}

// A filing the person cancels part-way: tavro, told to stop, answers what it
// had filed before it ends; the app takes that answer (the moves and the
// manifest) rather than guess from what is left on disk.
TEST(ModelCancel, AFilingCancelledPartWaySaysWhatTavroAnsweredAsItStopped) {
  test::PrivateHome home;
  QTemporaryDir dir;
  const QString a = dir.filePath("a.txt");
  const QString b = dir.filePath("b.txt");
  ASSERT_TRUE(writeFile(a, "a") && writeFile(b, "b"));
  const QString pidFile = dir.filePath("pid");
  test::FakeTavro fake(QStringLiteral(
      "import signal, time\n"
      "def p(i, src): return {'index': i, 'source': src, 'doctype': 'invoice', 'dest': '/v/' + os.path.basename(src)}\n"
      "props = [p(1, %1), p(2, %2)]\n"
      "def say(**k):\n"
      "    d = {'command': 'ingest', 'schema_version': 1}\n"
      "    d.update(k)\n"
      "    print(json.dumps(d), flush=True)\n"
      "if '--propose-only' in sys.argv: say(status='proposed', proposals=props)\n"
      "elif '--select' in sys.argv:\n"
      "    def stop(*_):\n"
      "        say(status='error', message='context canceled', stopped='canceled', proposals=props, executed=True,\n"
      "            filed=[{'from': %1, 'to': '/v/a.txt'}], manifest='/v/manifests/1_ingest.csv')\n"
      "        sys.exit(1)\n"
      "    signal.signal(signal.SIGTERM, stop)\n"
      "    open(%3, 'w').write(str(os.getpid()))\n"
      "    time.sleep(60)\n"
      "else: sys.exit(1)\n")
                           .arg("'" + a + "'", "'" + b + "'", "'" + pidFile + "'"));
  Preferences prefs(home.path() + "/app.conf");
  AppModel model(prefs, runnerOf(fake.program()));
  const auto idle = [&] {
    return test::waitUntil([&] { return !model.isChangingVault() && !model.isBusy() && model.runsInFlight() == 0; });
  };
  model.propose({a, b});
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.batch());
  ASSERT_EQ(model.batch()->fileable().size(), 2);

  model.approveSelected();
  ASSERT_TRUE(test::waitUntil([&] { return QFile(pidFile).size() > 0; }));
  model.cancel();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.alert());
  EXPECT_EQ(model.alert()->title, "Filing interrupted");
  EXPECT_EQ(model.alert()->message,
            "The filing was cancelled part-way: it had moved 1 of the 2 documents into the vault.\n"
            "The other one is still where it was, and still in Review.\n"
            "To take its moves back: tavro rollback /v/manifests/1_ingest.csv");
  ASSERT_TRUE(model.batch());
  ASSERT_EQ(model.batch()->payload.proposals.size(), 1);
  EXPECT_EQ(model.batch()->payload.proposals.first().source, b);
  ASSERT_TRUE(model.batch()->interrupted);
  EXPECT_EQ(model.batch()->interrupted->manifest, "/v/manifests/1_ingest.csv");
  EXPECT_EQ(model.batch()->interrupted->moved, (QList<MoveRecord>{{a, "/v/a.txt"}}));
}

}  // namespace
}  // namespace tavro::app
