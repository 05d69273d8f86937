// The views the tray panel and the main window place: the start-up problem
// in its compact form, no vault, the activity row and the drop zone.
#include <QDragEnterEvent>
#include <QMimeData>
#include <gtest/gtest.h>

#include "app/support/fake_dialogs.hpp"
#include "app/ui/shell/shell_fixture.hpp"
#include "ui/design/button.hpp"
#include "ui/design/drop_glyph.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/design/progress_track.hpp"
#include "ui/design/command_line.hpp"
#include "ui/platform/activity_row.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/shell/drop_zone.hpp"
#include "ui/shell/no_vault_view.hpp"
#include "ui/shell/startup_problem_view.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {
namespace {

using test::FakeDialogs;
using test::PanelPage;
using test::waitUntil;

class Views : public test::ShellTest {};

TEST_F(Views, TheCompactStartupProblemDropsTheNotes) {
  BinaryNotFound search;
  search.locations = {{"/nonexistent", "$TAVRO_BIN \u2014 not executable"},
                      {"/usr/local/bin/tavro", "local install"},
                      {"/usr/bin/tavro", "system package"}};
  search.environmentProblem = "/nonexistent is not an executable file";
  // ShellTest's constructor leaves the fake finding a binary, so the failure has to be in place
  // before start() looks for one.
  fake().found = std::unexpected(TavroCLIError::binaryNotFound(search));
  model().start();
  auto* view = new StartupProblemView(model(), true);
  // The page's layout takes the view as a child of the page, so the page deletes it when the test
  // ends.
  PanelPage page(view);
  page.fit();
  EXPECT_EQ(TavroFonts::pixelSize(view->headlineView()->font()), 14);
  ASSERT_NE(view->environmentBlock(), nullptr);
  ASSERT_EQ(view->lookedInRows().size(), 3);
  // Three places were looked in and three rows stand, but notes such as "local install" come out
  // empty while the paths stay.
  for (EnumeratedRow* row : view->lookedInRows()) EXPECT_EQ(row->noteView()->text(), "");
  EXPECT_EQ(view->lookedInRows()[2]->textView()->text(), "/usr/bin/tavro");
  test::shoot(&page, "startup-compact");
}

using test::FakeDialogs;

TEST_F(Views, NoVaultShowsTheProblemAndStoresTheChoiceAsIs) {
  ASSERT_TRUE(prefs_.setText("vaultPath", "/elsewhere"));
  model().refreshVaultIdentity();
  // next() waits for the identity call to open; failing it is what gives the model the
  // vaultProblem that the view below shows.
  fake().fail(next("vaultIdentity"),
              TavroCLIError::commandFailed("no vault.yaml found at /elsewhere", "choose the vault.yaml, or the folder containing one", 1));
  ASSERT_TRUE(waitUntil([&] { return model().vaultProblem().has_value(); }));
  FakeDialogs dialogs;
  auto* view = new NoVaultView(model(), dialogs);
  PanelPage page(view);
  page.fit();
  EXPECT_EQ(view->messageBlock()->textView()->text(), "no vault.yaml found at /elsewhere");
  EXPECT_EQ(view->chooseButton()->text(), "Choose vault\u2026");
  test::shoot(&page, "novault");

  // Cancelled: nothing changes, nothing runs.
  const qsizetype calls = fake().calls().size();
  // No path is queued in the fake, so the chooser comes back cancelled. It still records what it
  // was asked, which is how the texts are checked.
  view->chooseButton()->click();
  ASSERT_EQ(dialogs.asked.size(), 1);
  EXPECT_EQ(dialogs.asked[0].chooser, "fileOrFolder");
  EXPECT_EQ(dialogs.asked[0].message, "Choose a vault.yaml, or the folder containing one");
  EXPECT_EQ(dialogs.asked[0].prompt, "Choose");
  EXPECT_EQ(model().vaultPath(), "/elsewhere");
  EXPECT_EQ(fake().calls().size(), calls);

  dialogs.filesOrFolders.append("/home/ada/Paperwork Vault");
  view->chooseButton()->click();
  // The folder is stored just as chosen, with no vault.yaml added to it.
  EXPECT_EQ(model().vaultPath(), "/home/ada/Paperwork Vault");
  EXPECT_GE(next("use"), 0);
}

TEST_F(Views, AnActivityWithoutCommandOrDetailShowsTitleCancelAndTrack) {
  auto* row = new ActivityRow(model());
  PanelPage page(row);
  page.fit();
  // fit() has shown the page, so it is the row that hides itself while nothing runs.
  EXPECT_FALSE(row->isVisible());
  // The body does nothing with its action, so the activity is still there when the row is read,
  // until the Cancel click below takes it away.
  model().perform("Checking the vault…", std::nullopt, {}, [](const AppModel::Action&) {});
  QCoreApplication::processEvents();
  EXPECT_TRUE(row->isVisible());
  EXPECT_EQ(row->titleView()->text(), "Checking the vault…");
  EXPECT_TRUE(row->cancelButton()->isVisible());
  EXPECT_TRUE(row->track()->isVisible());
  EXPECT_TRUE(row->track()->isAnimating());
  EXPECT_FALSE(row->commandView()->isVisible());
  EXPECT_FALSE(row->detailView()->isVisible());
  row->cancelButton()->click();
  EXPECT_EQ(model().activity(), std::nullopt);
  EXPECT_FALSE(row->isVisible());
}

// Feeds the zone hand-made drag events, with no pointer involved. page_ must stay the last member:
// it takes zone_ as its child, and being destroyed first it deletes the zone while windows_ and
// main_ still stand.
class DropZoneTest : public test::ShellTest {
 protected:
  // Sends a drag entering, or a drop, with `data` to the zone.
  bool enter(QMimeData& data) {
    QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the zone's answer can be read from the event as soon as it
    // returns.
    QApplication::sendEvent(zone_, &event);
    return event.isAccepted();
  }
  void drop(QMimeData& data) {
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone_, &event);
  }
  static std::unique_ptr<QMimeData> urls(const QStringList& texts) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& text : texts) list.append(QUrl(text));
    data->setUrls(list);
    return data;
  }

  QWidget main_;
  WindowManager windows_{[this] { return &main_; }, [] { return nullptr; }};
  DropZone* zone_ = new DropZone(model(), windows_);
  PanelPage page_{zone_};
};

TEST_F(DropZoneTest, FileUrlsAreProposedInOrderThenTheMainWindowComes) {
  main_.setObjectName("tavro-main");
  page_.fit();
  test::shoot(&page_, "dropzone");

  auto text = std::make_unique<QMimeData>();
  text->setText("some words");
  EXPECT_FALSE(enter(*text));
  EXPECT_FALSE(zone_->isTargeted());

  const auto mixed = urls({"file:///b/z.pdf", "https://x.org/", "file:///a/y.pdf"});
  // One web address among files does not refuse the drag.
  EXPECT_TRUE(enter(*mixed));
  EXPECT_TRUE(zone_->isTargeted());
  test::shoot(&page_, "dropzone-targeted");
  drop(*mixed);
  EXPECT_FALSE(zone_->isTargeted());
  const qsizetype i = next("proposeIngest");
  ASSERT_GE(i, 0);
  // The files are the call's last two arguments. The web address is gone, and /a/y.pdf comes
  // before /b/z.pdf although the drag held them the other way round.
  EXPECT_EQ(fake().calls()[i].arguments.mid(fake().calls()[i].arguments.size() - 2),
            (QStringList{"/a/y.pdf", "/b/z.pdf"}));
  EXPECT_TRUE(main_.isVisible());
}

TEST_F(DropZoneTest, AWebAddressAloneDoesNothing) {
  page_.fit();
  const auto web = urls({"https://x.org/"});
  EXPECT_FALSE(enter(*web));
  // Dropped despite the refusal, to show that the drop sorts out web addresses by itself and does
  // not rely on the drag entering.
  drop(*web);
  QCoreApplication::processEvents();
  EXPECT_EQ(fake().count("proposeIngest"), 0);
  EXPECT_FALSE(main_.isVisible());
  EXPECT_EQ(model().activity(), std::nullopt);
}

}  // namespace
}  // namespace tavro::app
