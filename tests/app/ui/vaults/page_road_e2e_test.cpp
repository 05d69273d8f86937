// The roads on which a vault page's edits used to land in another vault's
// file, over the tavro built in this tree in a private home: "Use this vault"
// on a second vault's page, then a rename saved from the bar; the same with
// unsaved edits of the first vault held by the window's editor; and a page
// of a vault not in use after its file changed on disk.
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/core_support.hpp"
#include "app/support/fake_platform_services.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/configfile/config_document.hpp"
#include "core/preferences/preferences.hpp"
#include "core/preferences/recent_vaults.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vaults_registry.hpp"
#include "ui/classify/classification_save_bar.hpp"
#include "ui/design/button.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/vaults/editing.hpp"
#include "ui/vaults/vault_card.hpp"
#include "ui/vaults/vault_detail.hpp"
#include "ui/vaults/vault_name_heading.hpp"
#include "ui/vaults/vaults_view.hpp"

namespace tavro::app::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Kind = ConfigEditorState::Status::Kind;

QByteArray bytesOf(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class PageRoadE2E : public testing::Test {
 protected:
  void SetUp() override {
    const QStringList vaults = init({u"Alpha"_s, u"Beta"_s});
    ASSERT_EQ(vaults.size(), 2);
    a_ = vaults[0];
    b_ = vaults[1];
    RecentVaults::remember(prefs_, b_);
    RecentVaults::remember(prefs_, a_);
  }
  void TearDown() override {
    // A save has the saved vault's card asked again; that ends first.
    if (model_) {
      waitUntil(
          [&] {
            for (const VaultFacts* f : model_->vaults().cards()) {
              if (f->probing()) return false;
            }
            return true;
          },
          120s);
    }
    delete window_;
    window_ = nullptr;
    if (model_) {
      model_->cancelAll();
      waitUntil([&] { return model_->runsInFlight() == 0; }, 60s);
    }
    model_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // A vault per name, each made by `tavro init` (side by side); their
  // folders, or fewer when one failed.
  QStringList init(const QStringList& names) {
    std::vector<std::unique_ptr<QProcess>> runs;
    QStringList roots;
    for (const QString& name : names) {
      roots.append(home_.path() + u"/"_s + name);
      runs.push_back(std::make_unique<QProcess>());
      runs.back()->start(QString::fromUtf8(TAVRO_BINARY), {u"init"_s, u"--root"_s, roots.back(), u"--name"_s, name});
    }
    QStringList made;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      QProcess& tavro = *runs[i];
      if (!tavro.waitForFinished(120'000) || tavro.exitCode() != 0) {
        ADD_FAILURE() << tavro.readAllStandardError().toStdString();
        continue;
      }
      made.append(roots[int(i)]);
    }
    return made;
  }
  static QString fileOf(const QString& root) { return root + u"/vault.yaml"_s; }

  // The Vaults screen of a window pointed at `current`, its cards settled.
  VaultsView& screen(const QString& current) {
    EXPECT_TRUE(prefs_.setText(u"vaultPath"_s, current));
    model_ = std::make_unique<AppModel>(prefs_);
    model_->configEditor().setCheckDelay(20ms);
    // The choice is shared with tavro and counted before any card is asked:
    // shared later, it has the cards asked a second time.
    model_->setVaultPath(current);
    EXPECT_TRUE(waitUntil([&] { return model_->runsInFlight() == 0 && !model_->refreshing(); }, 120s));
    window_ = new QWidget;
    Theme::apply(window_, lightPalette());
    auto* column = new QVBoxLayout(window_);
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new VaultsView(*model_);
    column->addWidget(view_);
    enableVaultPages(*view_, services_);
    window_->resize(1280, 860);
    window_->show();
    EXPECT_TRUE(waitUntil([&] { return settled(); }, 120s));
    return *view_;
  }
  bool settled() const {
    for (const VaultFacts* f : view_->registry().cards()) {
      if (!f->settled() || f->probing()) return false;
    }
    return true;
  }
  VaultDetail& open(const QString& path) {
    view_->open(path);
    auto* page = qobject_cast<VaultDetail*>(view_->page());
    EXPECT_NE(page, nullptr);
    return *page;
  }
  static bool readFile(ConfigEditorState* editor, const QString& file) {
    return waitUntil([&] { return editor->draft() && editor->draft()->path() == file; }, 120s);
  }
  static void rename(VaultDetail& page, const QString& name) {
    QTest::mouseDClick(page.heading()->label(), Qt::LeftButton);
    ASSERT_TRUE(page.heading()->isEditing());
    page.heading()->field()->selectAll();
    QTest::keyClicks(page.heading()->field(), name);
    QTest::keyClick(page.heading()->field(), Qt::Key_Return);
  }
  static void save(VaultDetail& page) {
    ConfigEditorState* editor = page.editor();
    page.saveBar()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return editor->status().kind != Kind::checking && !editor->isWorking(); }, 120s));
    ASSERT_EQ(editor->status().kind, Kind::saved) << editor->status().text.toStdString();
  }

  // The second vault's page, "Use this vault", a rename and "Save to
  // vault.yaml" write the second vault's file and nothing else.
  void useSecondAndRename(const QString& current) {
    screen(current);
    VaultDetail& first = open(current);
    if (!current.isEmpty()) {
      ASSERT_TRUE(readFile(first.editor(), fileOf(a_)));
    }
    first.backButton()->click();
    const QByteArray aBefore = bytesOf(fileOf(a_));
    const QByteArray bBefore = bytesOf(fileOf(b_));

    VaultDetail& page = open(b_);
    page.useButton()->click();
    EXPECT_EQ(model_->vaultPath(), b_);
    ASSERT_EQ(page.editor(), &model_->configEditor());
    ASSERT_TRUE(readFile(page.editor(), fileOf(b_)));
    EXPECT_FALSE(page.editor()->loadError());
    EXPECT_EQ(page.editor()->draft()->scalar(u"name"), u"Beta"_s);
    EXPECT_FALSE(page.strandedBlock()->isVisible());
    rename(page, u"Beta Renamed"_s);
    save(page);
    EXPECT_TRUE(bytesOf(fileOf(b_)).contains("name: Beta Renamed\n")) << bytesOf(fileOf(b_)).toStdString();
    EXPECT_EQ(bytesOf(fileOf(a_)), aBefore);
    EXPECT_NE(bytesOf(fileOf(b_)), bBefore);
  }

  PrivateHome home_;
  ScopedEnv bin_{"TAVRO_BIN", QByteArray(TAVRO_BINARY)};
  ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  // Every doctor asks tavro-nativa twice; so set, it starts once each time
  // rather than starting again to set it.
  ScopedEnv ompLimit_{"OMP_THREAD_LIMIT", QByteArray("1")};
  FakePlatformServices services_;
  Preferences prefs_{home_.path() + u"/app.conf"_s};
  std::unique_ptr<AppModel> model_;
  QWidget* window_ = nullptr;
  VaultsView* view_ = nullptr;
  QString a_, b_;
};

TEST_F(PageRoadE2E, UseThisVaultFromAnotherVaultThenRenameWritesThePagesOwnFile) { useSecondAndRename(a_); }

// Where the window's editor could not read a file at all.
TEST_F(PageRoadE2E, UseThisVaultFromLetTavroDecideThenRenameWritesThePagesOwnFile) {
  useSecondAndRename(QString());
}

// The window's editor holds unsaved edits of the first vault: the second
// vault's page, once in use, names them and offers nothing that writes.
TEST_F(PageRoadE2E, StrandedEditsOfAnotherFileAreNeverSavedFromThePage) {
  screen(a_);
  VaultDetail& first = open(a_);
  ASSERT_TRUE(readFile(first.editor(), fileOf(a_)));
  rename(first, u"Alpha Draft"_s);
  ASSERT_TRUE(model_->configEditor().isDirty());
  first.backButton()->click();
  const QByteArray aBefore = bytesOf(fileOf(a_));
  const QByteArray bBefore = bytesOf(fileOf(b_));

  VaultDetail& page = open(b_);
  page.useButton()->click();
  QCoreApplication::processEvents();
  ASSERT_TRUE(page.strandedBlock()->isVisible());
  EXPECT_TRUE(page.strandedBlock()->detailView()->text().contains(fileOf(a_)))
      << page.strandedBlock()->detailView()->text().toStdString();
  EXPECT_FALSE(page.saveBar()->saveButton()->isEnabled());
  EXPECT_TRUE(page.saveBar()->revertButton()->isEnabled());
  EXPECT_FALSE(page.form()->isEnabled());
  QTest::mouseDClick(page.heading()->label(), Qt::LeftButton);
  EXPECT_FALSE(page.heading()->isEditing());
  page.saveBar()->saveButton()->click();
  QTest::qWait(300);
  EXPECT_EQ(bytesOf(fileOf(a_)), aBefore);
  EXPECT_EQ(bytesOf(fileOf(b_)), bBefore);

  // Reverted, the page reads its own file at once.
  page.saveBar()->revertButton()->click();
  ASSERT_TRUE(readFile(page.editor(), fileOf(b_)));
  EXPECT_FALSE(page.strandedBlock()->isVisible());
  EXPECT_TRUE(page.form()->isEnabled());
  rename(page, u"Beta Renamed"_s);
  save(page);
  EXPECT_EQ(bytesOf(fileOf(a_)), aBefore);
  EXPECT_TRUE(bytesOf(fileOf(b_)).contains("name: Beta Renamed\n"));
}

// A rename saved from the page of a vault not in use names its card at once
// (the vault in use: VaultsFlowE2E).
TEST_F(PageRoadE2E, ARenameSavedFromThePageOfAVaultNotInUseNamesItsCard) {
  screen(a_);
  VaultDetail& page = open(b_);
  ASSERT_NE(page.editor(), &model_->configEditor());
  ASSERT_TRUE(readFile(page.editor(), fileOf(b_)));
  rename(page, u"Beta Renamed"_s);
  save(page);
  page.backButton()->click();
  const auto title = [&] {
    for (VaultCard* card : view_->cards()) {
      if (card->facts() && card->facts()->path() == b_) return card->look().title;
    }
    return QString();
  };
  EXPECT_TRUE(waitUntil([&] { return settled() && title() == u"Beta Renamed"_s; }, 120s)) << title().toStdString();
}

// A vault not in use re-reads a file changed on disk when its page opens
// again and on "Refresh", but never over unsaved edits.
TEST_F(PageRoadE2E, AVaultNotInUseReadsItsFileAgain) {
  screen(a_);
  VaultDetail& page = open(b_);
  ConfigEditorState* editor = page.editor();
  ASSERT_NE(editor, &model_->configEditor());
  ASSERT_TRUE(readFile(editor, fileOf(b_)));
  page.backButton()->click();

  // Someone else renames the vault in its file.
  const auto writeName = [&](const QString& name) {
    auto file = ConfigDocument::load(fileOf(b_));
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->document.settingScalar(u"name", name)->writeIgnoringChangesOnDisk().has_value());
  };

  writeName(u"Outside"_s);
  open(b_);
  ASSERT_TRUE(waitUntil([&] { return editor->draft() && editor->draft()->scalar(u"name") == u"Outside"_s; }, 120s));
  view_->back();

  writeName(u"Beta"_s);
  view_->refreshButton()->click();
  ASSERT_TRUE(waitUntil([&] { return editor->draft() && editor->draft()->scalar(u"name") == u"Beta"_s; }, 120s));

  // Unsaved edits stay, though the card reads the new name.
  editor->setName(u"Mine"_s);
  writeName(u"Outside"_s);
  view_->refreshButton()->click();
  open(b_);
  ASSERT_TRUE(waitUntil([&] { return settled(); }, 120s));
  EXPECT_EQ(vaultTitle(*view_->registry().byPath().value(b_)), u"Outside"_s);
  QTest::qWait(300);
  EXPECT_EQ(editor->draft()->scalar(u"name"), u"Mine"_s);
}

}  // namespace
}  // namespace tavro::app::test
