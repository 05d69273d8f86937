// The engine readiness sheets and the apply-defaults sheet, opened over a
// themed window and answered with the keys a person would press.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/apply_defaults_sheet.hpp"
#include "ui/classify/readiness_sheets.hpp"
#include "ui/design/button.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;
using test::hex;
using test::near;

// The detail, impact and fix texts are what the problem block is expected to print, joined by
// newlines in that order, so a change here has to be repeated in PreconditionForMissingMlxWeights.
// The reason does not appear in that text.
DoctorCheck weightsMissing() {
  return DoctorCheck{.name = u"classify:mlx"_s,
                     .status = u"warn"_s,
                     .detail = u"the MLX weights are not downloaded"_s,
                     .impact = u"ingest refuses while mlx is forced"_s,
                     .fix = u"run tavro model pull --engine mlx"_s,
                     .reason = u"weights_missing"_s};
}

// The engine goes into both the request and its status, so the two cannot disagree. Passing
// std::nullopt as the check builds a request for an engine without a doctor row.
PendingEngine request(ClassifyEngine engine, std::optional<DoctorCheck> check) {
  return PendingEngine{QUuid::createUuid(), engine, EngineStatus(engine, std::move(check))};
}

// A themed window to open sheets over, an app model whose activity the
// precondition sheet follows, and counters for the sheets' actions.
class Sheets : public testing::Test {
 protected:
  // prefs_ is already built when this body runs, as it is initialised where it is declared. The
  // page starts out light, which is why the colour checks compare with the light palette first.
  Sheets() {
    auto cli = std::make_unique<test::FakeModelCLI>();
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
    window_ = test::page(false, 700, [](QVBoxLayout*) {});
  }
  // The next answer is set through a static call, so one that a test left unused would answer the
  // first sheet of the following test. Cancelling ends the action that busy() leaves running. The
  // window goes before the model, and deferred deletions are sent by hand because processEvents()
  // does not deliver them outside a running event loop.
  ~Sheets() override {
    ClassifySheet::setNextAnswer(std::nullopt);
    model_->cancel();
    window_.reset();
    model_.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The two actions only add to the fixture's counters through `this`. The caller owns the sheet,
  // and as a local of the test body it is gone before the fixture's destructor resets the window.
  std::unique_ptr<EnginePreconditionSheet> precondition(const PendingEngine& r,
                                                        std::optional<ClassifyEngine> current,
                                                        const std::optional<QString>& model) {
    return std::make_unique<EnginePreconditionSheet>(
        *model_, r, current, model, [this] { ++downloads_; }, [this] { ++keeps_; }, window_.get());
  }
  // Keeps the app model busy with an action that does not end by itself.
  void busy() {
    // Callers check the download button right after this call without running the event loop, so
    // the model has to report itself busy before perform() returns.
    model_->perform(u"Busy"_s, std::nullopt, [](ModelCLI&) { return QString(); }, [](const AppModel::Action&) {});
  }

  // Declared before prefs_ because the path of the preferences file is taken from it: members are
  // built in declaration order and destroyed in reverse, so the directory also outlives the
  // preferences.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<QWidget> window_;
  // All sheets of one test share these counters, so the expected numbers add up over the test and
  // do not start again with a new sheet.
  int downloads_ = 0, keeps_ = 0;
};

TEST_F(Sheets, PreconditionForMissingMlxWeights) {
  // No current engine is given, so the keep button has none to name and falls back to its general
  // wording.
  auto sheet = precondition(request(ClassifyEngine::mlx, weightsMissing()), std::nullopt, u"qwen2.5:3b"_s);
  sheet->present();
  ASSERT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->width(), 560);
  // The height must be what the layout asks for at this width, so that wrapped text is neither cut
  // off nor followed by a gap.
  EXPECT_EQ(sheet->height(), sheet->layout()->totalHeightForWidth(560));

  EXPECT_EQ(sheet->titleView()->titleView()->text(), u"mlx is not ready on this computer"_s);
  ASSERT_NE(sheet->problemBlock(), nullptr);
  // The heading ends in the name of the check in capitals: classify:mlx becomes CLASSIFY:MLX.
  EXPECT_EQ(sheet->problemBlock()->labelView()->text(), u"TAVRO DOCTOR \u00b7 CLASSIFY:MLX"_s);
  EXPECT_EQ(sheet->problemBlock()->detailView()->text(),
            u"the MLX weights are not downloaded\ningest refuses while mlx is forced\nrun tavro model pull --engine mlx"_s);
  // An assertion that stops the test, since the loop below indexes three rows.
  ASSERT_EQ(sheet->needRows().size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sheet->needRows()[i]->numberView()->text(), QString::number(i + 1));
    // The texts are compared with the engine's own list of preconditions, so rewording that list
    // needs no change here, while adding or removing an entry does.
    EXPECT_EQ(sheet->needRows()[i]->textView()->text(), ClassifyEngine(ClassifyEngine::mlx).preconditions()[i]);
  }
  ASSERT_NE(sheet->downloadOffer(), nullptr);
  // The draft's model is the Ollama model: the line never names it.
  EXPECT_EQ(sheet->commandView()->text(), u"tavro model pull --engine mlx --json"_s);
  EXPECT_TRUE(sheet->commandView()->isSelectable());
  EXPECT_EQ(sheet->ollamaHowTo(), nullptr);
  // The button is missing for engines that offer no download, so the pointer is checked before it
  // is used.
  ASSERT_NE(sheet->downloadButton(), nullptr);
  EXPECT_EQ(sheet->downloadButton()->text(), u"Download the weights\u2026"_s);
  EXPECT_TRUE(sheet->downloadButton()->isDefault());
  EXPECT_EQ(sheet->keepButton()->text(), u"Keep the current setting"_s);
  // Both buttons at the leading edge, the download first.
  EXPECT_LT(sheet->downloadButton()->x(), sheet->keepButton()->x());
  EXPECT_EQ(sheet->downloadButton()->x(), 20);

  // While any command runs, no pull can start here.
  EXPECT_TRUE(sheet->downloadButton()->isEnabled());
  // Both busy() and the later cancel() must reach the button of the sheet that is already open,
  // not just of one opened afterwards.
  busy();
  EXPECT_FALSE(sheet->downloadButton()->isEnabled());
  // Return would normally press the default button. While that button is disabled the key must
  // neither start the download nor close the sheet.
  QTest::keyClick(sheet.get(), Qt::Key_Return);
  EXPECT_EQ(downloads_, 0);
  EXPECT_TRUE(sheet->isVisible());
  model_->cancel();
  EXPECT_TRUE(sheet->downloadButton()->isEnabled());

  // Escape keeps the current setting, once, and closes the sheet.
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  EXPECT_EQ(keeps_, 1);
  EXPECT_EQ(downloads_, 0);
  EXPECT_FALSE(sheet->isVisible());
  // Closing a sheet that has already been answered must not run the keep action a second time.
  sheet->close();
  EXPECT_EQ(keeps_, 1);

  // With apple named by the draft, the keep button names it; Return downloads.
  auto apple = precondition(request(ClassifyEngine::mlx, weightsMissing()), ClassifyEngine::apple, std::nullopt);
  apple->present();
  EXPECT_EQ(apple->keepButton()->text(), u"Keep apple"_s);
  QTest::keyClick(apple.get(), Qt::Key_Return);
  EXPECT_EQ(downloads_, 1);
  // Still 1 from the Escape above: accepting the download closes the sheet without also counting
  // as a keep.
  EXPECT_EQ(keeps_, 1);
  EXPECT_FALSE(apple->isVisible());
}

TEST_F(Sheets, PreconditionForOllamaAndForAnEngineWithoutARow) {
  // Only the detail is filled in; impact, fix and reason stay unset.
  DoctorCheck down{.name = u"classify:ollama"_s, .status = u"fail"_s, .detail = u"no daemon answers"_s};
  auto ollama = precondition(request(ClassifyEngine::ollama, down), ClassifyEngine::ollama, std::nullopt);
  EXPECT_EQ(ollama->downloadOffer(), nullptr);
  EXPECT_EQ(ollama->downloadButton(), nullptr);
  ASSERT_NE(ollama->ollamaHowTo(), nullptr);
  // With no model in the request the pull line names qwen2.5:3b. Splitting at the newline checks
  // the number and the order of the lines along with their text.
  const QStringList lines = ollama->ollamaCommandsView()->text().split(u'\n');
  EXPECT_EQ(lines, (QStringList{u"install Ollama from https://ollama.com/download (optional)"_s,
                                u"ollama serve"_s, u"ollama pull qwen2.5:3b"_s}));
  EXPECT_TRUE(ollama->ollamaCommandsView()->isSelectable());
  EXPECT_EQ(ollama->keepButton()->text(), u"Keep ollama"_s);
  // A model is shown as typed, quoted for a shell.
  auto quoted = precondition(request(ClassifyEngine::ollama, down), std::nullopt, u"a;b"_s);
  // An unquoted semicolon would end the shell command after "a", so the name has to come out in
  // single quotes.
  EXPECT_TRUE(quoted->ollamaCommandsView()->text().endsWith(u"\nollama pull 'a;b'"_s));

  // No doctor row: no problem block, no download, only the keep button.
  auto unknown = precondition(request(ClassifyEngine::apple, std::nullopt), std::nullopt, std::nullopt);
  EXPECT_EQ(unknown->problemBlock(), nullptr);
  EXPECT_EQ(unknown->downloadOffer(), nullptr);
  EXPECT_EQ(unknown->ollamaHowTo(), nullptr);
  // findChildren searches all levels below the sheet, so a button inside a nested block would be
  // counted too.
  EXPECT_EQ(unknown->findChildren<TavroButton*>().size(), 1);
  // Return has nothing to run; closing the window keeps.
  unknown->present();
  QTest::keyClick(unknown.get(), Qt::Key_Return);
  EXPECT_TRUE(unknown->isVisible());
  // The two Ollama sheets were never presented and added nothing, so the single keep expected
  // below comes from this close.
  unknown->close();
  EXPECT_EQ(keeps_, 1);
  EXPECT_EQ(downloads_, 0);
}

// The preset answer is taken up inside present(): the sheet stays hidden and its action has
// already run when the call returns, so the counter can be read at once.
TEST_F(Sheets, NextAnswerAnswersWithoutShowing) {
  ClassifySheet::setNextAnswer(ClassifySheet::Answer::main);
  auto sheet = precondition(request(ClassifyEngine::mlx, weightsMissing()), std::nullopt, std::nullopt);
  sheet->present();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(downloads_, 1);
  // Used once: the next sheet shows.
  auto shown = precondition(request(ClassifyEngine::mlx, weightsMissing()), std::nullopt, std::nullopt);
  shown->present();
  EXPECT_TRUE(shown->isVisible());
  // Rejecting a shown sheet counts as a keep. This one brings keeps_ to 1, and the busy sheet at
  // the end brings it to 2.
  shown->reject();

  // The main answer while the download is disabled keeps, as a person could.
  busy();
  ClassifySheet::setNextAnswer(ClassifySheet::Answer::main);
  auto busySheet = precondition(request(ClassifyEngine::mlx, weightsMissing()), std::nullopt, std::nullopt);
  busySheet->present();
  EXPECT_EQ(downloads_, 1);
  EXPECT_EQ(keeps_, 2);
}

// The point (3, 3) lies inside the sheet's margin of 20, away from text and buttons, so it shows
// the bare background.
TEST_F(Sheets, SheetsTakeThePaletteOfTheirWindow) {
  auto sheet = precondition(request(ClassifyEngine::mlx, weightsMissing()), std::nullopt, std::nullopt);
  sheet->present();
  const TavroPalette light = test::lightPalette(), dark = test::darkPalette();
  EXPECT_TRUE(near(sheet->grab().toImage().pixelColor(3, 3), light.paper));
  // The theme changes while the sheet is open. Background and title must both follow without the
  // sheet being presented again.
  Theme::apply(window_.get(), dark);
  const QImage image = sheet->grab().toImage();
  EXPECT_TRUE(near(image.pixelColor(3, 3), dark.paper)) << hex(image.pixelColor(3, 3));
  EXPECT_EQ(sheet->titleView()->titleView()->shownColour(), dark.ink);
}

// A pull that had nothing left to fetch: no downloaded files and nine reused ones. Neither a
// revision nor a directory is set, and PullResult expects no rows for them.
ModelPullPayload reusedNine() {
  ModelPullPayload p;
  p.engine = u"mlx"_s;
  p.repo = u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s;
  p.alreadyReady = true;
  for (int i = 0; i < 9; ++i) p.reused.append(u"model-%1.safetensors"_s.arg(i));
  p.license = u""_s;
  return p;
}

// Done ends 20 pixels from the right edge of a sheet 560 wide. QRect::right() names the last pixel
// inside the rectangle, hence the further 1 in the check: 560 - 20 - 1 = 539.
TEST_F(Sheets, PullResult) {
  int dismissed = 0;
  ModelPullResultSheet sheet(reusedNine(), [&] { ++dismissed; }, window_.get());
  sheet.present();
  EXPECT_EQ(sheet.titleView()->titleView()->text(), u"Already downloaded"_s);
  QStringList rows;
  // Joining key and value with "=" lets one comparison cover the texts, the number of rows and
  // their order.
  for (FactRow* row : sheet.factRows()) rows.append(row->keyView()->text() + u'=' + row->valueView()->text());
  EXPECT_EQ(rows, (QStringList{u"repo=mlx-community/Qwen2.5-3B-Instruct-4bit"_s, u"downloaded=0 file(s)"_s,
                               u"reused=9 file(s)"_s}));
  EXPECT_EQ(sheet.licenceBlock(), nullptr);
  EXPECT_EQ(sheet.doneButton()->text(), u"Done"_s);
  // Done sits at the trailing edge.
  EXPECT_EQ(sheet.doneButton()->geometry().right(), 560 - 20 - 1);
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(sheet.isVisible());

  // A copy that differs only in its licence text, so the licence block can only come from that
  // field.
  ModelPullPayload licensed = reusedNine();
  licensed.license = u"Apache-2.0 \u2014 see the model card"_s;
  ModelPullResultSheet withNote(licensed, [&] { ++dismissed; }, window_.get());
  ASSERT_NE(withNote.licenceBlock(), nullptr);
  EXPECT_EQ(withNote.licenceView()->textView()->text(), u"Apache-2.0 \u2014 see the model card"_s);
  EXPECT_EQ(withNote.licenceBlock()->findChild<MicroLabel*>()->text(),
            u"THE LICENCE NOTE, AS TAVRO PRINTED IT"_s);
  // Escape dismisses too, once.
  withNote.present();
  QTest::keyClick(&withNote, Qt::Key_Escape);
  // One dismissal by Return on the first sheet and one by Escape here; the counter is shared.
  EXPECT_EQ(dismissed, 2);
}

// Returns the first n rows, for n from 0 to 3. The order matters to the caller: row 0 replaces a
// value, row 1 has no present value, and row 2 holds a list long enough to wrap.
QList<ClassifyDraft::PendingDefault> pending(int n) {
  const QList<ClassifyDraft::PendingDefault> all = {
      {u"classify.engine"_s, u"apple"_s, u"ollama"_s, {}},
      {u"classify.model"_s, std::nullopt, u"qwen2.5:3b"_s, {}},
      {u"ocr.vision_languages"_s, u"de"_s,
       u"de, en, fr, it, es, pt, nl, sv, da, nb, fi, pl, cs, sk, hu, ro, bg, el, tr, uk"_s, {}},
  };
  return all.mid(0, n);
}

TEST_F(Sheets, ApplyDefaults) {
  const TavroPalette p = test::lightPalette();
  int cancels = 0, applies = 0;
  // Builds a fresh sheet on each call. The counters are captured by reference and declared
  // earlier, so they outlive the sheets.
  const auto sheet = [&](int n) {
    return std::make_unique<ApplyDefaultsSheet>(pending(n), [&] { ++cancels; }, [&] { ++applies; }, window_.get());
  };
  EXPECT_EQ(sheet(1)->countView()->text(), u"1 KEY WOULD CHANGE"_s);
  // Zero takes the plural just as three does; only 1 gives "KEY".
  EXPECT_EQ(sheet(0)->countView()->text(), u"0 KEYS WOULD CHANGE"_s);
  EXPECT_EQ(sheet(0)->rows().size(), 0);

  auto three = sheet(3);
  three->present();
  EXPECT_EQ(three->width(), 580);
  EXPECT_EQ(three->countView()->text(), u"3 KEYS WOULD CHANGE"_s);
  EXPECT_EQ(three->header().key->text(), u"key"_s);
  EXPECT_EQ(three->header().becomes->text(), u"would become"_s);
  ASSERT_EQ(three->rows().size(), 3);
  // A key without a present value reads "not set" in ink3. That sets it apart from a real old
  // value in ink2 and from the new value in ink.
  const auto& absent = three->rows()[1];
  EXPECT_EQ(absent.now->text(), u"not set"_s);
  EXPECT_EQ(absent.now->shownColour(), p.ink3);
  EXPECT_EQ(three->rows()[0].now->shownColour(), p.ink2);
  EXPECT_EQ(three->rows()[0].becomes->shownColour(), p.ink);
  // The key column is 168 wide and the two value columns share the rest.
  const auto& languages = three->rows()[2];
  EXPECT_EQ(languages.key->width(), 168);
  // One pixel of difference is allowed because the width left over for the two columns may be odd.
  EXPECT_NEAR(languages.now->width(), languages.becomes->width(), 1);
  // x() is measured from the parent widget, so cells line up with the header only while header and
  // rows start at the same left edge.
  EXPECT_EQ(languages.now->x(), three->header().now->x());
  EXPECT_EQ(languages.becomes->x(), three->header().becomes->x());
  // The long list wraps inside its column; the row grows.
  EXPECT_GT(languages.becomes->lineCount(), 1);
  EXPECT_FALSE(languages.becomes->isCut());
  // The height must match what the wrapped text needs at the width the cell really got.
  EXPECT_EQ(languages.becomes->height(), languages.becomes->heightForWidth(languages.becomes->width()));
  // The right edge of the cell is mapped into the sheet's coordinates, where it may reach at most
  // 580 - 20 = 560 and so stays out of the margin.
  EXPECT_LE(languages.becomes->mapTo(three.get(), QPoint(languages.becomes->width(), 0)).x(), 580 - 20);
  EXPECT_GT(languages.becomes->parentWidget()->height(), absent.becomes->parentWidget()->height());

  EXPECT_EQ(three->cancelButton()->text(), u"Cancel"_s);
  EXPECT_EQ(three->applyButton()->text(), u"Apply defaults"_s);
  EXPECT_LT(three->cancelButton()->x(), three->applyButton()->x());
  QTest::keyClick(three.get(), Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(applies, 0);

  // The first sheet was used up by Escape, so Return needs a new one. Cancels staying at 1 shows
  // that applying does not also cancel.
  auto again = sheet(1);
  again->present();
  QTest::keyClick(again.get(), Qt::Key_Return);
  EXPECT_EQ(applies, 1);
  EXPECT_EQ(cancels, 1);
}

}  // namespace
}  // namespace tavro::app
