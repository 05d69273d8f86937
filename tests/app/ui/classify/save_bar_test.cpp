// The save bar beneath a vault's tabs over a real editor and a fake tavro:
// what it says through an edit, its check, a save and a conflict, when its
// buttons work, and a revert that cancels the pending check; and a picture
// of each status.
#include "ui/classify/classification_save_bar.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/shell/scripted_tavro.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/support/shots.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "ui/design/button.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::test {
namespace {

using namespace Qt::StringLiterals;
using Kind = ConfigEditorState::Status::Kind;


// What the bar shows: the visible line's text.
QString lineOf(const ClassificationSaveBar& bar) {
  // The problem line is the fallback and is not checked for being visible, so a test that expects
  // a problem also asserts shown(problemView()) itself.
  if (shown(bar.plainView())) return bar.plainView()->text();
  if (shown(bar.statusView())) return bar.statusView()->look().text;
  return bar.problemView()->text();
}

// Revert and Save must be enabled or disabled together. A mismatch fails the test here, and the
// result speaks for both.
bool buttonsEnabled(const ClassificationSaveBar& bar) {
  EXPECT_EQ(bar.revertButton()->isEnabled(), bar.saveButton()->isEnabled());
  return bar.saveButton()->isEnabled();
}

// Runs the bar against a real vault.yaml in a temporary home and a scripted command line. The file
// and doctor's answer have to exist before the editor loads, and the bar is built only once a
// draft is there.
class SaveBarTest : public ScriptedTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeFile("version: 1\n");
    answer("doctor", QJsonObject{{"payload", QJsonObject{{"checks", QJsonArray{QJsonObject{
                                                             {"name", "vault"}, {"status", "ok"}, {"detail", yaml()}}}}}}});
    cli_ = fake_.cli(folder());
    editor_.load(*cli_);
    // Waits for either outcome, so a failed load ends the wait at once and the next line reports
    // it.
    ASSERT_TRUE(waitUntil([&] { return editor_.draft() || editor_.loadError(); }));
    ASSERT_TRUE(editor_.draft());
    window_ = page(false, 760, [&](QVBoxLayout* column) {
      bar_ = new ClassificationSaveBar(model(), editor_);
      column->addWidget(bar_);
    });
    window_->show();
    // Connected after the load, so kinds_ holds only the changes a test causes. Recording on the
    // signal also catches short states such as checking, which polling could miss.
    QObject::connect(&editor_, &ConfigEditorState::statusChanged, &editor_, [this] {
      kinds_.append(editor_.status().kind);
      // Keeps the delay of the first check only. It is measured from clock_, which the test has to
      // start before its edit.
      if (editor_.status().kind == Kind::checking && !checkedAfter_) checkedAfter_ = clock_.elapsed();
    });
  }
  void TearDown() override {
    // The bar refers to the editor and the model, so it goes first. Then any check or save must
    // end before the members it uses are destroyed.
    window_.reset();
    waitUntil([&] { return editor_.status().kind != Kind::checking && !editor_.isWorking(); });
    idle();
  }

  QString folder() const { return home_.path() + u"/Vault"_s; }
  QString yaml() const { return folder() + u"/vault.yaml"_s; }
  // Replaces the whole file. The bytes are flushed when f closes at the end of the function, so a
  // later read sees them complete.
  void writeFile(const QByteArray& bytes) {
    QFile f(yaml());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QByteArray fileBytes() const {
    QFile f(yaml());
    // An unreadable file gives empty bytes, which then fail the caller's comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  qsizetype doctorRuns() const { return runsOf(u"doctor"_s).size(); }

  std::unique_ptr<TavroCLI> cli_;
  ConfigEditorState editor_;
  std::unique_ptr<QWidget> window_;
  ClassificationSaveBar* bar_ = nullptr;
  QList<Kind> kinds_;
  QElapsedTimer clock_;
  std::optional<qint64> checkedAfter_;
};

TEST_F(SaveBarTest, AnEditIsCheckedThenSavedAndTheDashboardRefreshedBeforeTheBarFrees) {
  EXPECT_EQ(lineOf(*bar_), u"No unsaved changes."_s);
  EXPECT_FALSE(buttonsEnabled(*bar_));

  // Started before the edit, so the time recorded at the first check covers the whole wait after
  // typing.
  clock_.start();
  editor_.setName(u"Household"_s);
  EXPECT_EQ(lineOf(*bar_), u"unsaved \u2014 nothing is written until you save"_s);
  EXPECT_EQ(bar_->statusView()->look().tint, Tint(&TavroPalette::ochre));
  EXPECT_TRUE(buttonsEnabled(*bar_));
  // The expected path is unsaved, checking, unsaved: a passed check does not save anything, so the
  // bar returns to where it was.
  ASSERT_TRUE(waitUntil([&] { return kinds_.size() >= 3; }, 10s));
  EXPECT_EQ(kinds_, (QList<Kind>{Kind::unsaved, Kind::checking, Kind::unsaved}));
  ASSERT_TRUE(checkedAfter_);
  // The check has to hold off for at least 650 ms after the edit, so that it does not run on every
  // keystroke.
  EXPECT_GE(*checkedAfter_, 650);
  EXPECT_EQ(lineOf(*bar_), u"unsaved \u2014 nothing is written until you save"_s);

  // The dashboard's counts wait a little, so the bar is seen held.
  answer("find", QJsonObject{{"sleep", 0.6}, {"payload", QJsonObject{{"count", 0}}}});
  // Marks where the save's own runs begin; the check above has already added a doctor run.
  const qsizetype before = runs().size();
  bar_->saveButton()->click();
  // Read straight after the click, before events run: the buttons must lock at once, or a second
  // click could start another save.
  EXPECT_FALSE(buttonsEnabled(*bar_));
  ASSERT_TRUE(waitUntil([&] { return editor_.status().kind == Kind::saved; }, 10s));
  EXPECT_EQ(lineOf(*bar_), u"Saved and checked by tavro doctor"_s);
  EXPECT_EQ(bar_->statusView()->look().tint, Tint(&TavroPalette::green));
  EXPECT_EQ(fileBytes(), QByteArray("version: 1\n\nname: Household\n"));
  ASSERT_TRUE(waitUntil([&] { return model().refreshing(); }, 5s));
  // The file is already written and the status says saved, but the editor counts as working until
  // the dashboard refresh is over, which keeps the buttons off.
  EXPECT_TRUE(editor_.isWorking());
  EXPECT_FALSE(buttonsEnabled(*bar_));
  ASSERT_TRUE(waitUntil([&] { return !editor_.isWorking(); }, 10s));
  EXPECT_FALSE(model().refreshing());
  // Doctor judged the copy first, then the dashboard counted.
  QStringList order;
  // Records the first run of each command. Doctor is added only to an empty list, so if find came
  // first the result would be just "find" and the comparison would fail. Repeats are ignored:
  // doctor, find, find gives doctor, find.
  for (const QStringList& run : runs().mid(before)) {
    if (run.contains(u"doctor"_s) && order.isEmpty()) order.append(u"doctor"_s);
    if (run.contains(u"find"_s) && !order.contains(u"find"_s)) order.append(u"find"_s);
  }
  EXPECT_EQ(order, (QStringList{u"doctor"_s, u"find"_s}));
  // No longer held by the refresh; the buttons are off now because the draft equals the saved
  // file.
  EXPECT_FALSE(buttonsEnabled(*bar_));
}

TEST_F(SaveBarTest, AFileChangedOnDiskIsNeverOverwritten) {
  editor_.setName(u"Household"_s);
  // Written behind the editor's back, so the file no longer matches what the editor read.
  writeFile("version: 1\n# changed elsewhere\n");
  bar_->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return editor_.status().kind == Kind::stale; }, 10s));
  EXPECT_TRUE(shown(bar_->problemView()));
  EXPECT_EQ(bar_->problemView()->shownColour(), lightPalette().red);
  EXPECT_FALSE(lineOf(*bar_).isEmpty());
  // The other writer's bytes are intact, and the edited name did not reach the disk.
  EXPECT_EQ(fileBytes(), QByteArray("version: 1\n# changed elsewhere\n"));
  ASSERT_TRUE(waitUntil([&] { return !editor_.isWorking(); }, 10s));
  // The draft still differs from what was loaded, so once the attempt ends the user can revert or
  // try again.
  EXPECT_TRUE(buttonsEnabled(*bar_));
}

TEST_F(SaveBarTest, RevertBeforeTheCheckCancelsIt) {
  const qsizetype before = doctorRuns();
  editor_.setName(u"Household"_s);
  // Follows the edit without letting events run, so the delayed check is still pending when it is
  // cancelled.
  bar_->revertButton()->click();
  EXPECT_EQ(lineOf(*bar_), u"No unsaved changes."_s);
  EXPECT_FALSE(buttonsEnabled(*bar_));
  // Longer than the 650 ms delay, so a check that had survived the revert would have started by
  // now.
  QTest::qWait(1000);
  EXPECT_EQ(doctorRuns(), before);
  EXPECT_EQ(editor_.status().kind, Kind::idle);
}

TEST(SaveBarShots, EveryStatus) {
  using Status = ConfigEditorState::Status;
  const QString longProblem =
      u"doctypes: the doctype \u201Cinvoice\u201D names the category \u201Cbills\u201D, which this vault does "
      u"not define. Add it under categories:, or choose one of personal, household, business, or remove the "
      u"record. tavro doctor stops the save while this check fails, so nothing was written."_s;
  // The name serves three ends: it picks the draft below, selects the extra checks and goes into
  // the picture's file name.
  const std::pair<QString, Status> statuses[] = {
      {u"idle"_s, Status::idle()},
      {u"checking"_s, Status::checking()},
      {u"unsaved"_s, Status::unsaved()},
      {u"saved"_s, Status::saved(u"Saved and checked by tavro doctor"_s)},
      {u"problem"_s, Status::problem(longProblem)},
      {u"stale"_s, Status::stale(u"vault.yaml changed on disk since it was read; nothing was written."_s)},
  };
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("app.conf"));
  AppModel model(prefs, std::make_unique<FakeModelCLI>());
  for (const auto& [name, status] : statuses) {
    for (bool dark : {false, true}) {
      // A fresh editor for each picture, so no status or draft carries over from the one before.
      ConfigEditorState editor;
      editor.setSaved(ConfigDocument(u"version: 1\n"_s, u"/v/vault.yaml"_s));
      // For idle and saved the draft equals the saved text; the other states get an added name
      // line, so there is something unsaved.
      editor.setDraft(ConfigDocument(name == u"idle"_s || name == u"saved"_s ? u"version: 1\n"_s
                                                                             : u"name: X\nversion: 1\n"_s,
                                     u"/v/vault.yaml"_s));
      // Set before the bar exists, so the bar must read the current status when it is built and
      // not only react to changes.
      editor.setStatus(status);
      ClassificationSaveBar* bar = nullptr;
      auto window = page(dark, 760, [&](QVBoxLayout* column) {
        bar = new ClassificationSaveBar(model, editor);
        column->addWidget(bar);
      });
      window->show();
      QCoreApplication::processEvents();
      window->resize(760, window->layout()->totalHeightForWidth(760));
      QCoreApplication::processEvents();
      if (name == u"problem"_s) {
        // A long problem may take two lines and is then cut, which keeps the bar from growing with
        // the message.
        EXPECT_EQ(bar->problemView()->lineCount(), 2);
        EXPECT_TRUE(bar->problemView()->isCut());
      }
      if (name == u"stale"_s) {
        EXPECT_EQ(bar->problemView()->lineCount(), 1);
      }
      // Six statuses in two themes give twelve pictures, such as savebar-problem-dark.
      shoot(window.get(), u"savebar-"_s + name + (dark ? u"-dark"_s : u"-light"_s));
    }
  }
}

}  // namespace
}  // namespace tavro::app::test
