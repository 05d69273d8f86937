// The whole app read as a screen reader reads it, in process, over the tree's
// tavro: a session analyses six documents, approves the two it may file,
// visits Triage and Lint, discards the result, opens another vault's page,
// uses that vault and closes the window. After each step every accessible
// object is read as the desktop's accessibility bridge answers a reader, and
// each object still known is asked again for every child it had before the
// step (a reader holds indices it read a moment ago). Every event the
// widgets announce is read as it comes. Under the sanitizers a stray object
// anywhere on these roads is a failure.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/ui/shell/shell_fixture.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/design/button.hpp"
#include "ui/review/proposal_review_view.hpp"
#include "ui/review/result_summary_view.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/tavro_app.hpp"
#include "ui/vaults/vault_detail.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::waitUntil;

class Reader {
 public:
  // Everything under `root`, each object's child count remembered.
  void walk(QAccessibleInterface* root) {
    counts_.clear();
    walk(root, 0);
  }
  // Each object of the last walk still known, asked for every child it had.
  void replay() {
    for (auto it = counts_.cbegin(); it != counts_.cend(); ++it) {
      QAccessibleInterface* iface = QAccessible::accessibleInterface(it.key());
      if (!iface || !iface->isValid()) continue;
      for (int i = 0; i < it.value(); ++i) read(iface->child(i));
    }
  }
  // What a reader asks of one object.
  void read(QAccessibleInterface* iface) {
    if (!iface || !iface->isValid()) return;
    ++read_;
    iface->text(QAccessible::Name);
    iface->text(QAccessible::Description);
    iface->role();
    iface->state();
    iface->rect();
    if (QAccessibleInterface* parent = iface->parent()) {
      parent->text(QAccessible::Name);
      parent->indexOfChild(iface);
    }
    for (const auto& [related, relation] : iface->relations()) {
      if (related && related->isValid()) related->text(QAccessible::Name);
    }
    if (QAccessibleActionInterface* actions = iface->actionInterface()) actions->actionNames();
    // Past the last child there is none, item views' rows included.
    EXPECT_EQ(iface->child(iface->childCount()), nullptr)
        << iface->role() << " " << iface->text(QAccessible::Name).toStdString();
  }
  int objectsRead() const { return read_; }

 private:
  void walk(QAccessibleInterface* iface, int depth) {
    if (!iface || !iface->isValid() || depth > 60) return;
    read(iface);
    const int count = iface->childCount();
    counts_.insert(QAccessible::uniqueId(iface), count);
    for (int i = 0; i < count; ++i) walk(iface->child(i), depth + 1);
  }

  QHash<QAccessible::Id, int> counts_;
  int read_ = 0;
};

Reader* eventReader = nullptr;

void readEvent(QAccessibleEvent* event) {
  if (eventReader) eventReader->read(event->accessibleInterface());
}

QString initVault(const QString& root, const QStringList& extra) {
  QProcess init;
  init.start(TAVRO_BINARY, QStringList{u"init"_s, u"--root"_s, root} + extra);
  if (!init.waitForFinished(120000) || init.exitCode() != 0) return init.readAllStandardError();
  return {};
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class ScreenReader : public testing::Test {
 protected:
  ScreenReader() { previous_ = QAccessible::installUpdateHandler(readEvent); }
  ~ScreenReader() override {
    QAccessible::installUpdateHandler(previous_);
    eventReader = nullptr;
  }

  QTemporaryDir dir_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()};
  test::ScopedEnv tavroConfig_{"TAVRO_CONFIG_DIR", dir_.filePath("config/tavro").toUtf8()};
  test::ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  test::ScopedEnv bin_{"TAVRO_BIN", QByteArray(TAVRO_BINARY)};
  QAccessible::UpdateHandler previous_ = nullptr;
};

TEST_F(ScreenReader, ReadsEveryScreenThroughApproveDiscardAVaultSwitchAndClose) {
  const QString demo = dir_.filePath("demo"), other = dir_.filePath("other"), inbox = dir_.filePath("inbox");
  ASSERT_EQ(initVault(demo, {u"--demo"_s, u"--name"_s, u"Demo"_s}), QString());
  ASSERT_EQ(initVault(other, {u"--name"_s, u"Other"_s}), QString());
  ASSERT_TRUE(QDir().mkpath(inbox));
  // Two documents the demo rules file, four they leave for Triage.
  const QList<std::pair<const char*, QByteArray>> documents = {
      {"b-invoice.txt", "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2026-0117\nInvoice Date: 14/03/2026\n"
                        "Bill To: Jonah Vesk\nTotal: 1,180.00\n"},
      {"c-statement.txt", "Northwind Bank\nAccount statement\nAccount holder: Nina Vesk\n"},
      {"d-invoice.txt", "ACME Supplies Ltd\nTAX INVOICE\nInvoice No: INV-2025-0042\nInvoice Date: 03/06/2025\n"
                        "Bill To: Jonah Vesk\nTotal: 236.00\n"},
      {"e-statement.txt", "Northwind Bank\nStatement date: 31/01/2025\n"},
      {"f-note.txt", "shopping list: eggs, milk\n"},
      {"g-poem.txt", "a poem about the sea\n"}};
  QStringList paths;
  for (const auto& [name, bytes] : documents) {
    paths.append(inbox + u'/' + QString::fromUtf8(name));
    ASSERT_TRUE(writeFile(paths.last(), bytes));
  }

  Reader reader;
  eventReader = &reader;
  {
    TavroApp app;
    ASSERT_TRUE(app.prefs().setText(u"vaultPath"_s, demo));
    ASSERT_TRUE(app.prefs().setText(u"recentVaults"_s, demo + u'\n' + other));
    app.launch();
    AppModel& model = app.model();
    MainWindowView& window = *app.mainWindow().view();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.window());
    ASSERT_NE(root, nullptr);
    const auto idle = [&] { return test::waitUntilIdle(model); };
    // Reads the window again, first by the indices read before the step.
    const auto step = [&] {
      if (!idle()) return false;
      QCoreApplication::processEvents();
      reader.replay();
      reader.walk(root);
      return true;
    };
    ASSERT_TRUE(idle());
    reader.walk(root);

    model.propose(paths);
    ASSERT_TRUE(step());
    ASSERT_TRUE(model.batch().has_value());
    window.setTab(MainTab::triage);
    ASSERT_TRUE(step());
    window.setTab(MainTab::review);
    ASSERT_TRUE(step());
    auto* review = qobject_cast<ProposalReviewView*>(window.currentSurface());
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->batchView()->approveButton()->text(), u"Approve 2 and file"_s);

    review->batchView()->approveButton()->click();
    ASSERT_TRUE(step());
    ASSERT_EQ(review->currentPage(), review->resultView());
    window.setTab(MainTab::triage);
    ASSERT_TRUE(step());
    window.setTab(MainTab::lint);
    ASSERT_TRUE(step());
    window.setTab(MainTab::review);
    ASSERT_TRUE(step());
    review->resultView()->reviewMoreButton()->click();
    ASSERT_TRUE(step());

    window.setTab(MainTab::vaults);
    auto* vaults = qobject_cast<VaultsView*>(window.currentSurface());
    ASSERT_NE(vaults, nullptr);
    ASSERT_TRUE(step());
    vaults->open(other);
    ASSERT_TRUE(step());
    auto* page = qobject_cast<VaultDetail*>(vaults->page());
    ASSERT_NE(page, nullptr);
    page->useButton()->click();
    ASSERT_TRUE(step());
    EXPECT_EQ(model.vaultPath(), other);
    window.setTab(MainTab::review);
    ASSERT_TRUE(step());
    window.setTab(MainTab::triage);
    ASSERT_TRUE(step());

    app.mainWindow().close();
    ASSERT_TRUE(step());
    app.shutDown();
  }
  reader.replay();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The screens were read, not merely their frame.
  EXPECT_GT(reader.objectsRead(), 1000);
}

}  // namespace
}  // namespace tavro::app
