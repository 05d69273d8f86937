// The Settings window: its sidebar, footer and start-up, and what each of
// its General, Appearance and Privacy & audit panes shows and stores.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/support/contrast.hpp"
#include "app/ui/settings/settings_support.hpp"
#include "core/classify/classify_defaults.hpp"
#include "core/preferences/launch_behaviour.hpp"
#include "core/preferences/login_item.hpp"
#include "ui/classify/defaults_pane.hpp"
#include "ui/design/button.hpp"
#include "ui/design/chrome.hpp"
#include "ui/design/field.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/root_theme.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/settings/appearance_pane.hpp"
#include "ui/settings/general_pane.hpp"
#include "ui/settings/privacy_pane.hpp"
#include "ui/platform/activity_row.hpp"

namespace tavro::app::test {
namespace {

using Settings = SettingsTest;

// The fixture has stored only the vault path, so the indigo accent, the standard density and the
// "unset" hint are what the window falls back to by itself.
TEST_F(Settings, OpensOnGeneralWithNothingStored) {
  SettingsWindow& window = open();
  EXPECT_EQ(window.size(), QSize(860, 596));
  EXPECT_EQ(window.windowTitle(), "Settings");
  EXPECT_EQ(view().pane(), SettingsPane::general);
  EXPECT_NE(qobject_cast<GeneralPane*>(view().surface()), nullptr);
  QStringList labels;
  for (SettingsPane pane : kAllSettingsPanes) {
    labels.append(view().navRow(pane)->title());
    EXPECT_EQ(view().navRow(pane)->isSelected(), pane == SettingsPane::general);
  }
  EXPECT_EQ(labels, QStringList({"General", "Appearance", "Classification", "Privacy & audit"}));
  EXPECT_EQ(view().navRow(SettingsPane::classification)->hint(), "unset");
  // A row without a hint has no value at all, which differs from Classification, where the missing
  // engine is spelled out as "unset".
  EXPECT_EQ(view().navRow(SettingsPane::general)->hint(), std::nullopt);
  EXPECT_EQ(view().footer()->appLine()->text(), "tavro-app from source");
  EXPECT_EQ(view().footer()->cliLine()->text(), u"tavro \u2014 no answer yet"_s);
  EXPECT_FALSE(view().footer()->warningRow()->isVisible());
  const TavroPalette theme = Theme::of(&view());
  EXPECT_FALSE(theme.isDark);
  EXPECT_EQ(theme.accent, lightValue(TavroAccent::indigo));
  EXPECT_EQ(theme.density, TavroDensity::standard);

  // Storing an engine in the Classification pane changes the hint at once.
  auto& classification = shown<ClassificationDefaultsPane>(SettingsPane::classification);
  // Chooses by id rather than by position. If no option had this id, nothing would be stored and
  // the check of the preference below would fail.
  for (const DefaultEngineOption& option : classification.engineOptions()) {
    if (option.id == u"mlx") option.choose();
  }
  EXPECT_EQ(pref(ClassifyDefaults::Key::engine), "mlx");
  EXPECT_EQ(view().navRow(SettingsPane::classification)->hint(), "mlx");

  // Each opening starts on General again.
  shown<PrivacyPane>(SettingsPane::privacy);
  // The fixture still holds the window, so open() shows the same object again instead of making
  // one. Going back to General is therefore the work of the showing, not of a new view.
  window.close();
  open();
  EXPECT_EQ(view().pane(), SettingsPane::general);
  EXPECT_TRUE(view().navRow(SettingsPane::general)->isSelected());
  EXPECT_FALSE(view().navRow(SettingsPane::privacy)->isSelected());
}

// Both versions pass through the same window. The one that warns comes first, so the second pass
// also proves that the ochre dot and the footer's warning go away again once a fitting version
// answers.
TEST_F(Settings, AVersionSkewTurnsThePrivacyDotOchreAndWarnsInTheFooter) {
  const struct {
    const char* version;
    bool warns;
  } cases[] = {{"0.0.1", true}, {"0.2.0", false}};
  for (const auto& c : cases) {
    open();
    started(c.version);
    // Checks the model's verdict before the window's, so a change in how versions are compared
    // fails here and not as a puzzling colour below.
    ASSERT_EQ(model().skew().isWarning(), c.warns);
    SettingsNavRow* privacy = view().navRow(SettingsPane::privacy);
    const TavroPalette theme = Theme::of(privacy);
    EXPECT_EQ(privacy->dotColour(), c.warns ? theme.ochre : theme.ink3) << c.version;
    // General is the pane on show after each opening, and its dot keeps the accent whether or not
    // the version fits.
    EXPECT_EQ(view().navRow(SettingsPane::general)->dotColour(), theme.accent);
    EXPECT_EQ(view().footer()->cliLine()->text(), u"tavro "_s + c.version);
    EXPECT_EQ(view().footer()->warningRow()->isVisible(), c.warns) << c.version;
    if (c.warns) {
      EXPECT_EQ(view().footer()->warningText()->text(), *model().skew().message());
      shoot(window_.get(), "settings-footer-skew");
    }
    window_->close();
  }
}

// The fake's call counts add up over the whole test, so 1 after the first showing and 2 after the
// second mean one doctor request for each. The editor's draft, in contrast, has to survive the
// second showing.
TEST_F(Settings, EachShowingRefreshesTheDoctorAndTheEditorLoadsOnce) {
  QTemporaryDir vault;
  const QString file = vault.filePath("vault.yaml");
  {
    // The braces close the file, which writes out its buffer, before the model is told of the path
    // and the editor reads it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name: Home\n");
  }
  open();
  EXPECT_EQ(fake().count("vaultDoctor"), 1);
  // Asked for the chosen vault: after the window's start pointed the runner there.
  EXPECT_EQ(fake().call(fake().open("vaultDoctor")).vault, "/v");
  // The editor waits for the doctor: it is still unloaded while the request is open, and an empty
  // report is enough to let it load.
  EXPECT_FALSE(model().configEditor().loaded());
  answerDoctor({});
  // The editor asks which vault.yaml it is, after the model's own start did.
  ASSERT_TRUE(waitUntil([&] { return model().configEditor().loaded(); }, 5s));
  ASSERT_TRUE(waitUntil([&] {
    // Each poll answers all the identity requests open at that moment, because the editor's own
    // request can turn up after the first poll. The answer names the file written above, so there
    // is real text to make a draft from.
    for (qsizetype i; (i = fake().open("vaultIdentity")) >= 0;) fake().answer(i, VaultIdentity{file, u"Home"_s});
    return model().configEditor().draft().has_value();
  }, 5s));

  window_->close();
  open();
  EXPECT_EQ(fake().count("vaultDoctor"), 2);
  answerDoctor({});
  // A second load would have cleared the draft first.
  EXPECT_TRUE(model().configEditor().draft().has_value());
}

TEST_F(Settings, TheActivityRowShowsWhileAnActionRuns) {
  open();
  // The row's parent stands for the sidebar. Its height is taken before the action starts, so the
  // later comparison shows that the activity row takes no space from the entries.
  const int sidebar = view().navRow(SettingsPane::general)->parentWidget()->height();
  EXPECT_FALSE(view().activityArea()->isVisible());
  // The empty body leaves the action running, so the row stays up for the checks and the picture
  // until cancel() ends it.
  model().perform(u"Checking the vault…"_s, std::nullopt, {}, [](const AppModel::Action&) {});
  QCoreApplication::processEvents();
  EXPECT_TRUE(view().activityArea()->isVisible());
  EXPECT_EQ(view().activityRow()->titleView()->text(), u"Checking the vault…"_s);
  EXPECT_EQ(view().navRow(SettingsPane::general)->parentWidget()->height(), sidebar);
  shoot(window_.get(), "settings-activity");
  model().cancel();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view().activityArea()->isVisible());
}

TEST_F(Settings, DensitySetsTheEntriesPaddingAndThePanesBlockSpacing) {
  open();
  // The part of an entry's height that is not padding, taken at the standard density with 9 above
  // and below. The cases add their own padding to it: compact expects label + 12, roomy label + 28
  // and standard label + 18, the height it began with. A window that opened at another density
  // would spoil each sum.
  const int label = view().navRow(SettingsPane::appearance)->sizeHint().height() - 2 * 9;
  const struct {
    TavroDensity density;
    int padding, blocks;
    const char* shot;
  } cases[] = {{TavroDensity::compact, 6, 14, "settings-general-compact"},
               {TavroDensity::roomy, 14, 30, "settings-general-roomy"},
               {TavroDensity::standard, 9, 22, "settings-general"}};
  // Standard comes last, so the final pass also checks the way back to the spacing the window
  // opened with.
  for (const auto& c : cases) {
    ASSERT_TRUE(prefs_.setDensity(c.density));
    QCoreApplication::processEvents();
    EXPECT_EQ(view().navRow(SettingsPane::appearance)->sizeHint().height(), label + 2 * c.padding);
    // Asked for again in each pass, so the check reads the pane that is on show after the change
    // of density.
    auto* general = qobject_cast<GeneralPane*>(view().surface());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->blocks()->spacing(), c.blocks);
    shoot(window_.get(), c.shot);
  }
}

// --- General ------------------------------------------------------------------------

TEST_F(Settings, GeneralShowsTheDefaultsAndStoresEachChange) {
  // A stored value that is none of the three choices has to read as "firstLaunch", the middle
  // segment (index 1). It is stored before the window is made, so the pane meets it on its first
  // reading.
  ASSERT_TRUE(prefs_.setText(kOpenWindowAtLaunchKey, u"bogus"_s));
  open();
  auto& general = shown<GeneralPane>(SettingsPane::general);
  EXPECT_EQ(general.launchChoice()->selection().toString(), "firstLaunch");
  EXPECT_TRUE(general.launchChoice()->isFilled(1));
  EXPECT_TRUE(general.vaultNameToggle()->isOn());
  EXPECT_EQ(general.tagField()->text(), "to-action");
  EXPECT_EQ(general.tagField()->accessibleName(), "Tag to count");
  // The model's start is left unanswered in this test, so there is no count to show yet. Once
  // started() has answered, the same view is visible and reads "0".
  EXPECT_FALSE(general.countView()->isVisible());

  QTest::mouseClick(general.launchChoice()->segments().at(0), Qt::LeftButton);
  EXPECT_EQ(pref(kOpenWindowAtLaunchKey), "everyLaunch");
  EXPECT_TRUE(general.launchChoice()->isFilled(0));
  // The toggle starts on with nothing stored, so one click turns it off and writes the text
  // "false".
  general.vaultNameToggle()->switchView()->click();
  EXPECT_EQ(pref(u"showVaultNameInMenuBar"_s), "false");
  EXPECT_FALSE(general.vaultNameToggle()->isOn());
  EXPECT_FALSE(general.loginSwitch()->isChecked());

  // Cleared, the field stays empty; the dashboard counts "to-action".
  general.tagField()->setFocus();
  general.tagField()->selectAll();
  QTest::keyClick(general.tagField(), Qt::Key_Backspace);
  // pref() gives "<absent>" for a missing key, so the empty string here means that an empty value
  // was stored. The model then falls back to "to-action" for counting, while the field keeps
  // showing what was typed.
  EXPECT_EQ(pref(u"dashboardTag"_s), "");
  EXPECT_EQ(general.tagField()->text(), "");
  EXPECT_EQ(model().dashboardTag(), "to-action");
}

// "Open at login" shows and switches the autostart entry under the test's own
// XDG_CONFIG_HOME; an entry edited outside reads as off until switched on.
TEST_F(Settings, OpenAtLoginFollowsTheAutostartEntry) {
  const QString entry = autostartPath();
  const QString exe = QCoreApplication::applicationFilePath();
  // Stops the test before its first click unless the entry lies under the configured folder, since
  // the steps below write, edit and delete the file at this path.
  ASSERT_TRUE(entry.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart/"_s)) << entry.toStdString();
  open();
  auto& general = shown<GeneralPane>(SettingsPane::general);
  ToggleSwitch* login = general.loginSwitch();
  EXPECT_FALSE(login->isChecked());
  EXPECT_EQ(login->accessibleName(), "Open at login");

  QTest::mouseClick(login, Qt::LeftButton, {}, login->rect().center());
  EXPECT_TRUE(login->isChecked());
  EXPECT_TRUE(opensAtLogin(entry, exe));
  EXPECT_FALSE(general.loginProblem()->isVisible());
  shoot(window_.get(), "settings-general-login-on");

  // Hidden by the desktop's own settings: shown as off the next time the pane shows.
  QFile file(entry);
  // "Hidden=true" is the desktop entry standard's way of saying that an entry counts as deleted
  // although its file is still there. The file is closed before the pane looks, so the line is on
  // disk by then.
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("Hidden=true\n");
  file.close();
  // Leaving General and coming back is what makes it read the entry again. The switch is then
  // taken from the pane now on show, not from the earlier reference.
  shown<PrivacyPane>(SettingsPane::privacy);
  auto& again = shown<GeneralPane>(SettingsPane::general);
  login = again.loginSwitch();
  EXPECT_FALSE(login->isChecked());
  // The file still exists at this point with the hiding line in it. Switching on has to produce an
  // entry that counts again, not merely find that a file is there.
  QTest::keyClick(login, Qt::Key_Space);
  EXPECT_TRUE(login->isChecked());
  EXPECT_TRUE(opensAtLogin(entry, exe));

  QTest::keyClick(login, Qt::Key_Space);
  EXPECT_FALSE(login->isChecked());
  // Off means that the file is gone, not that it is marked as hidden.
  EXPECT_FALSE(QFile::exists(entry));

  // A folder where the entry goes cannot be replaced: the switch stays off and says why.
  ASSERT_TRUE(QDir().mkpath(entry));
  QTest::keyClick(login, Qt::Key_Space);
  EXPECT_FALSE(login->isChecked());
  EXPECT_TRUE(again.loginProblem()->isVisible());
  // The message has to name the step that failed and the path it failed on. What follows the colon
  // is left open, as that reason may differ between systems.
  EXPECT_TRUE(again.loginProblem()->text().startsWith(u"replace "_s + entry + u": "_s))
      << again.loginProblem()->text().toStdString();
  shoot(window_.get(), "settings-general-login-problem");
  // Left in place, the folder would go on blocking the entry for whatever uses this configuration
  // folder next.
  ASSERT_TRUE(QDir().rmdir(entry));
}

// A switch that is off is still seen, and where its knob stands: its outline
// against the pane and its knob against its track reach 3:1 (what
// accessibility guidelines ask of a control), light and dark.
TEST_F(Settings, TheLoginSwitchStandsOutWhenOffInLightAndDark) {
  for (const char* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    // Set before the SystemScheme below is made, so that the scheme starts out with this value.
    // The variable is put back only after that scheme has gone, as locals are destroyed in reverse
    // order.
    ScopedEnv env("TAVRO_COLOR_SCHEME", QByteArray(scheme));
    SystemScheme system;
    open(&system);
    auto& general = shown<GeneralPane>(SettingsPane::general);
    ToggleSwitch* login = general.loginSwitch();
    ASSERT_FALSE(login->isChecked());
    EXPECT_EQ(Theme::of(login).isDark, QByteArray(scheme) == "dark");
    const QImage image = shoot(window_.get(), u"settings-general-"_s + QLatin1StringView(scheme));
    // The switch's top left corner in the window's coordinates. The samples below use it as image
    // pixels, which fits as long as the picture has one pixel for each unit of the window.
    const QPoint at = login->mapTo(window_.get(), QPoint(0, 0));
    // The four samples depend on the size of the switch and on its being off: the middle of the
    // top edge for the outline, 3 pixels to its left for the pane, the left end for the knob and
    // the right part for the bare track. Switched on, the knob would stand elsewhere, hence the
    // ASSERT above.
    const QColor outline = image.pixelColor(at + QPoint(15, 0));
    const QColor pane = image.pixelColor(at + QPoint(-3, 9));
    const QColor knob = image.pixelColor(at + QPoint(9, 9));
    const QColor track = image.pixelColor(at + QPoint(24, 9));
    EXPECT_GE(contrast(outline, pane), 3.0) << outline.name().toStdString() << " on " << pane.name().toStdString();
    EXPECT_GE(contrast(knob, track), 3.0) << knob.name().toStdString() << " on " << track.name().toStdString();
    // The window was made with this pass's local scheme, so it has to go before that scheme does.
    // It also has to go for the next pass to count, because open() ignores the scheme it is given
    // while a window exists.
    window_.reset();
  }
}

// A screen reader presses each switch and choice as a click would: what the
// click stores (or writes) is stored, and the control says it is on.
TEST_F(Settings, EverySwitchAndChoiceDoesThroughAccessibilityWhatAClickDoes) {
  const QString entry = autostartPath();
  const QString exe = QCoreApplication::applicationFilePath();
  // Each control's first accessible action, as a reader invokes it.
  const auto press = [](QWidget* control) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(access, nullptr);
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty()) << control->accessibleName().toStdString();
    actions->doAction(actions->actionNames().first());
    QCoreApplication::processEvents();
  };
  const auto checked = [](QWidget* control) { return QAccessible::queryAccessibleInterface(control)->state().checked; };
  open();
  auto& general = shown<GeneralPane>(SettingsPane::general);
  press(general.loginSwitch());
  EXPECT_TRUE(opensAtLogin(entry, exe));
  EXPECT_TRUE(checked(general.loginSwitch()));
  // The same action works both ways: the first press wrote the autostart entry and this one
  // deletes it again.
  press(general.loginSwitch());
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(checked(general.loginSwitch()));
  // This toggle is on to begin with, so a single press leaves it off, both in what is stored and
  // in what a reader is told.
  press(general.vaultNameToggle()->switchView());
  EXPECT_EQ(pref(u"showVaultNameInMenuBar"_s), "false");
  EXPECT_FALSE(checked(general.vaultNameToggle()->switchView()));
  press(general.launchChoice()->segments().at(2));
  EXPECT_EQ(pref(kOpenWindowAtLaunchKey), "never");
  EXPECT_TRUE(checked(general.launchChoice()->segments().at(2)));
  // One of three: a radio group named as its block, of three radio buttons
  // (not check boxes), the chosen one checked.
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(general.launchChoice());
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), "Open the window");
  QStringList options;
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* option = QAccessible::queryAccessibleInterface(general.launchChoice()->segments().at(i));
    options.append(option->text(QAccessible::Name));
    EXPECT_EQ(option->role(), QAccessible::RadioButton) << i;
    EXPECT_TRUE(option->state().checkable) << i;
    EXPECT_EQ(option->state().checked, i == 2) << i;
    // indexOfChild() gives -1 for an interface that is not a child, so this proves that the reader
    // finds each button inside the group and not beside it.
    EXPECT_GE(group->indexOfChild(option), 0) << i;
  }
  EXPECT_EQ(options, (QStringList{"Every launch", "First launch only", "Never"}));

  // A press may be Qt's animated click, which lands a moment later.
  auto& appearance = shown<AppearancePane>(SettingsPane::appearance);
  press(appearance.modeCard(TavroAppearance::dark));
  EXPECT_TRUE(waitUntil([&] { return prefs_.appearance() == TavroAppearance::dark; }, 2s));
  press(appearance.swatch(TavroAccent::teal));
  EXPECT_TRUE(waitUntil([&] { return prefs_.accent() == TavroAccent::teal; }, 2s));
  // Mode and Accent are radio groups too: "Dark" and "Teal" say they are
  // the ones chosen, and nothing else does.
  const struct {
    QWidget* group;
    QString name;
    QList<QWidget*> options;
    // An index into options that follows from the presses above: Dark is number 2 of system, light
    // and dark, and Teal is number 1 of indigo, teal and terracotta. Pressing another card or
    // swatch means changing it here as well.
    int chosen;
  } groups[] = {
      {appearance.modeChoice(), u"Mode"_s,
       {appearance.modeCard(TavroAppearance::system), appearance.modeCard(TavroAppearance::light),
        appearance.modeCard(TavroAppearance::dark)},
       2},
      {appearance.accentChoice(), u"Accent"_s,
       {appearance.swatch(TavroAccent::indigo), appearance.swatch(TavroAccent::teal),
        appearance.swatch(TavroAccent::terracotta)},
       1},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.name.toStdString());
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(g.group);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), g.name);
    for (int i = 0; i < g.options.size(); ++i) {
      QAccessibleInterface* option = QAccessible::queryAccessibleInterface(g.options[i]);
      EXPECT_EQ(option->role(), QAccessible::RadioButton) << i;
      EXPECT_TRUE(option->state().checkable) << i;
      EXPECT_EQ(option->state().checked, i == g.chosen) << i;
      EXPECT_GE(group->indexOfChild(option), 0) << i;
    }
  }
  // The first segment is the compact density. Like the cards and swatches it may act a moment
  // later, so the stored value is waited for.
  press(appearance.densityChoice()->segments().at(0));
  EXPECT_TRUE(waitUntil([&] { return prefs_.density() == TavroDensity::compact; }, 2s));
}

TEST_F(Settings, TheWindowIsAWindowToAReaderClosesWithEscOrCtrlWAndNamesEveryStop) {
  SettingsWindow& window = open();
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->role(), QAccessible::Window);
  EXPECT_EQ(access->text(QAccessible::Name), "Settings");

  // Every control Tab reaches on each pane says what it is.
  for (SettingsPane pane : kAllSettingsPanes) {
    view().navRow(pane)->click();
    QCoreApplication::processEvents();
    QStringList unnamed;
    // Qt's focus chain is a ring, so a walk that begins at the window comes back to it. The test
    // sits at the end of the loop because the walk also starts there and would otherwise stop at
    // once.
    QWidget* w = &window;
    do {
      w = w->nextInFocusChain();
      // The chain also holds widgets that are hidden or disabled, which Tab passes over. Masking
      // with TabFocus keeps the strong and wheel policies, as both contain that bit, and drops
      // widgets that take focus by a click only. A name made of blanks counts as none.
      if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
          QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).trimmed().isEmpty()) {
        unnamed.append(QString::fromUtf8(w->metaObject()->className()));
      }
    } while (w != &window);
    // Compares lists rather than counts, so a failure prints the class of each widget that has no
    // name.
    EXPECT_EQ(unnamed, QStringList()) << rawValue(pane).toStdString();
  }

  // Esc and Ctrl+W close it from wherever the focus is, a field included.
  const QKeySequence keys[] = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
  for (const QKeySequence& key : keys) {
    SCOPED_TRACE(key.toString().toStdString());
    // The key of the pass before has closed the window, so it is shown again. It is the same
    // object, which keeps the reference taken at the top good.
    open();
    auto& general = shown<GeneralPane>(SettingsPane::general);
    // focusWidget() is null while the application has no active window, so the window is made
    // active before the switch takes the focus. Should there still be no focus widget, the key
    // goes to the window itself.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    general.loginSwitch()->setFocus();
    ASSERT_TRUE(window.isVisible());
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(Settings, ReturnAndRecountRefreshTheDashboardWithTheTypedTag) {
  open();
  started(u"0.2.0"_s);
  auto& general = shown<GeneralPane>(SettingsPane::general);
  EXPECT_EQ(general.countView()->text(), "0");
  EXPECT_TRUE(general.countView()->isVisible());

  general.tagField()->setFocus();
  general.tagField()->selectAll();
  QTest::keyClicks(general.tagField(), "inbox");
  // The tag is stored while it is being typed, before Return. What Return adds is the refresh.
  EXPECT_EQ(pref(u"dashboardTag"_s), "inbox");
  // The start has already run finds of its own, so the later check compares with this number
  // instead of with zero.
  const qsizetype before = fake().count("find");
  QTest::keyClick(general.tagField(), Qt::Key_Return);
  ASSERT_TRUE(model().refreshing());
  EXPECT_FALSE(general.recountButton()->isEnabled());
  // The identity read at the start still stands.
  const qsizetype find = next("find");
  ASSERT_GE(find, 0);
  EXPECT_EQ(fake().call(find).arguments, QStringList({"find", "--tag", "inbox", "--limit", "1"}));
  // The first find is the one for the typed tag, and its 3 is what the pane has to show. The
  // second gets a different number, 5, so a pane that took the wrong answer would be noticed. The
  // lint has to be answered too, or the refresh would not end.
  fake().answer(find, FakeModelCLI::counted(3));
  fake().answer(next("find"), FakeModelCLI::counted(5));
  fake().answer(next("lint"), FakeModelCLI::envelope(LintPayload{}));
  ASSERT_TRUE(waitUntil([&] { return !model().refreshing(); }, 5s));
  EXPECT_GT(fake().count("find"), before);
  EXPECT_TRUE(general.recountButton()->isEnabled());
  EXPECT_EQ(general.countView()->text(), "3");

  // A refresh the shell starts itself greys the button out too.
  model().refreshDashboard();
  // Checked without running the event loop first: the button is off as soon as the refresh begins.
  EXPECT_FALSE(general.recountButton()->isEnabled());
}

// --- Appearance -------------------------------------------------------------------

TEST_F(Settings, DarkIsStoredAndEveryWindowFollows) {
  // Stands for any other window of the app: it shares only the preferences and the scheme with
  // Settings, so a change of its colours has to come through those. Its theme is declared after it
  // and therefore destroyed before it.
  QWidget other;
  RootTheme otherTheme(&other, prefs_, scheme_, Chrome::yes);
  other.show();
  open();
  // A pointer and not a reference, because it is set again further down, after another pane has
  // been on show.
  AppearancePane* appearance = &shown<AppearancePane>(SettingsPane::appearance);
  EXPECT_TRUE(appearance->modeCard(TavroAppearance::system)->isSelected());
  EXPECT_EQ(appearance->modeBlock()->noteView()->text(),
            u"Following the system \u2014 currently light. It changes with the system's colour scheme."_s);
  // Kept from before any change and compared after both the mode and the accent have changed, so
  // the previews are shown to depend on neither.
  const auto previews = appearance->modeCard(TavroAppearance::dark)->previewColours();
  shoot(window_.get(), "settings-appearance-light");

  QTest::mouseClick(appearance->modeCard(TavroAppearance::dark), Qt::LeftButton);
  EXPECT_EQ(pref(u"appearance"_s), "dark");
  EXPECT_EQ(appearance->modeBlock()->noteView()->text(), "Pinned to dark, whatever the system is set to.");
  EXPECT_TRUE(Theme::of(&view()).isDark);
  EXPECT_TRUE(Theme::of(&other).isDark);
  EXPECT_TRUE(appearance->modeCard(TavroAppearance::dark)->isSelected());
  for (TavroAccent accent : kAllAccents) EXPECT_EQ(appearance->swatch(accent)->circleColour(), darkValue(accent));
  const QImage shot = shoot(window_.get(), "settings-appearance-dark");
  // A point near the top left that has to be bare background. Accent and density are still the
  // defaults here, so the expected paper is that of the dark palette for indigo and standard.
  EXPECT_EQ(shot.pixelColor(100, 20), TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard).paper);
  shown<PrivacyPane>(SettingsPane::privacy);
  shoot(window_.get(), "settings-privacy-dark");
  appearance = &shown<AppearancePane>(SettingsPane::appearance);

  // A new accent repaints the windows but not the previews.
  QTest::mouseClick(appearance->swatch(TavroAccent::terracotta), Qt::LeftButton);
  EXPECT_EQ(pref(u"accent"_s), "terracotta");
  // The mode is still pinned to dark, so the dark variant of the new accent is expected and not
  // the light one.
  EXPECT_EQ(Theme::of(&other).accent, darkValue(TavroAccent::terracotta));
  EXPECT_TRUE(appearance->swatch(TavroAccent::terracotta)->isSelected());
  EXPECT_EQ(appearance->modeCard(TavroAppearance::dark)->previewColours(), previews);

  QTest::mouseClick(appearance->densityChoice()->segments().at(2), Qt::LeftButton);
  EXPECT_EQ(pref(u"density"_s), "roomy");
  // The middle segment is the standard density, which users see as "Default". The cast is needed
  // because the text is read from the button class, and it holds only while the segments are
  // buttons.
  EXPECT_EQ(static_cast<QAbstractButton*>(appearance->densityChoice()->segments().at(1))->text(), "Default");

  QTest::mouseClick(appearance->modeCard(TavroAppearance::light), Qt::LeftButton);
  EXPECT_EQ(appearance->modeBlock()->noteView()->text(), "Pinned to light, whatever the system is set to.");
  for (TavroAccent accent : kAllAccents) EXPECT_EQ(appearance->swatch(accent)->circleColour(), lightValue(accent));
}

TEST_F(Settings, FollowingADarkSystemSaysSo) {
  ScopedEnv dark("TAVRO_COLOR_SCHEME", QByteArray("dark"));
  SystemScheme scheme;
  open(&scheme);
  auto& appearance = shown<AppearancePane>(SettingsPane::appearance);
  EXPECT_EQ(appearance.modeNote(),
            u"Following the system \u2014 currently dark. It changes with the system's colour scheme."_s);
  // Pinning the mode the system already shows keeps the chrome as it is. The
  // retries the opening started would still count: a pass of our own ends them.
  WindowChrome::apply(true, 0);
  // Read after the pass above, so that pass is already in the number and only a pass caused by the
  // click could raise it.
  const int passes = WindowChrome::passesRun();
  QTest::mouseClick(appearance.modeCard(TavroAppearance::dark), Qt::LeftButton);
  // Gives a pass that the click might have put off until later time to run. Without the wait the
  // two numbers could agree merely because it was too early.
  QTest::qWait(50);
  EXPECT_EQ(WindowChrome::passesRun(), passes);
}

// --- Privacy & audit ----------------------------------------------------------------

class PrivacySettings : public SettingsTest {
 protected:
  // The current vault's vault.yaml holds `text`; the doctor reports its root.
  PrivacyPane& showVault(const QByteArray& text, const QList<DoctorCheck>& checks,
                         const std::optional<QString>& version = std::nullopt,
                         const std::optional<QString>& auditLog = std::nullopt) {
    // The order below matters: the file is in place before an identity answer names it, the window
    // is shown before the doctor is answered because showing it is what asks, and the pane is
    // picked last, when the answers are in.
    const QString file = vault_.filePath("vault.yaml");
    QFile f(file);
    // The model follows this file once told of it: rewriting it unchanged
    // would start a refresh of its own amid the answers below.
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != text) {
      // A QFile that is open cannot be opened again, so it is closed before the second open. If
      // the file did not exist, the first open failed and this does nothing.
      f.close();
      EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(text);
    }
    f.close();
    open();
    // Without a version the start is left unanswered, which suits tests that do not look at the
    // version or the counts.
    if (version) started(*version);
    model().refreshVaultIdentity();
    fake().answer(next("vaultIdentity"), VaultIdentity{file, u"Home"_s});
    answerDoctor(checks, auditLog);
    // The editor's load asks too, once the doctor answered.
    for (qsizetype i; (i = fake().open("vaultIdentity")) >= 0;) fake().answer(i, VaultIdentity{file, u"Home"_s});
    return shown<PrivacyPane>(SettingsPane::privacy);
  }
  // A passing check carries the vault's folder in its detail, while a failing one carries the
  // reason, such as "vault.yaml not found". The detail is a path only when the status is "ok".
  static DoctorCheck root(const QString& detail, const QString& status = u"ok"_s) {
    return {.name = u"vault-root"_s, .status = status, .detail = detail};
  }

  // New for each test, but kept between several showVault() calls within one. That is how a second
  // call with the same text finds its file unchanged.
  QTemporaryDir vault_;
};

// The pane names only the engines this computer's doctor reports ready,
// never an engine that does not exist here.
TEST_F(PrivacySettings, LocalReadingNamesTheEnginesThisComputerHas) {
  PrivacyPane& pane = showVault("name: Home\n", {});
  const QString before = pane.localFact()->bodyView()->text();
  EXPECT_FALSE(before.contains(u"Apple"_s)) << before.toStdString();
  EXPECT_FALSE(before.contains(u"MLX"_s)) << before.toStdString();
  // The machine's doctor is a request apart from the vault's, so it is still open after
  // showVault() and the text read above is the one shown before any engine is known.
  const qsizetype i = fake().open("machineDoctor");
  ASSERT_GE(i, 0);
  DoctorPayload machine;
  // Only "ok" makes an engine ready. Two fail and ollama merely warns, so the sentence expected
  // below names tavro's own rules and nothing else.
  for (const auto& [name, status] : {std::pair{u"classify:apple"_s, u"fail"_s}, std::pair{u"classify:mlx"_s, u"fail"_s},
                                     std::pair{u"classify:ollama"_s, u"warn"_s}, std::pair{u"classify:rules"_s, u"ok"_s}}) {
    machine.checks.append(DoctorCheck{.name = name, .status = status, .detail = {}});
  }
  fake().answer(i, FakeModelCLI::envelope(machine));
  ASSERT_TRUE(waitUntil([&] { return pane.localFact()->bodyView()->text() != before; }, 5s));
  EXPECT_EQ(pane.localFact()->bodyView()->text(),
            u"OCR, extraction and classification all run locally \u2014 here with tavro's own rules. This app "
            u"only asks tavro and shows you its answers; it opens no network connection of its own."_s);
  shoot(window_.get(), "settings-privacy-engines");
}

TEST_F(PrivacySettings, TheAuditLogIsShownAndRevealedInItsFolder) {
  // Where tavro's report says it writes the log, whatever vault.yaml says.
  const QString log = vault_.filePath("audit.jsonl");
  // This vault.yaml has no audit_log key, so the path on show can only have come from the report.
  PrivacyPane& pane = showVault("name: Home\n", {root(vault_.path())}, std::nullopt, log);
  EXPECT_EQ(pane.auditFact()->monoView()->text(), log);
  ASSERT_TRUE(pane.revealButton()->isEnabled());
  // Not written yet: its folder is shown.
  pane.revealButton()->click();
  QFile written(log);
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.close();
  pane.revealButton()->click();
  // One entry for each click, in order: the folder while the log was missing, then the log once an
  // empty file stood there. The button looks at the disk when it is clicked, not when the pane is
  // filled.
  EXPECT_EQ(services_.revealed, QStringList({vault_.path(), log}));
  EXPECT_TRUE(services_.opened.isEmpty());
}

TEST_F(PrivacySettings, AnotherVaultIsAskedAgainAndNothingOfTheOldOneStays) {
  PrivacyPane& pane = showVault("name: Home\n", {root(u"/v"_s)}, std::nullopt, u"/v/audit.jsonl"_s);
  ASSERT_EQ(pane.auditFact()->monoView()->text(), "/v/audit.jsonl");

  // At once: no path made of the old root and the new file, no "Reveal".
  model().setVaultPath(u"/w"_s);
  QCoreApplication::processEvents();
  // The fallback names the setting instead of a path, so it is true of any vault while the new one
  // has not answered.
  EXPECT_EQ(pane.auditFact()->monoView()->text(), "confidential.audit_log, under the vault root");
  EXPECT_FALSE(pane.revealButton()->isEnabled());
  // The pane asks the doctor again; the new vault's answers fill it.
  answerDoctor({root(u"/w"_s)}, u"/w/audit.jsonl"_s);
  model().refreshVaultIdentity();
  fake().answer(next("vaultIdentity"), VaultIdentity{vault_.filePath("vault.yaml"), u"Work"_s});
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.auditFact()->monoView()->text(), "/w/audit.jsonl");
  EXPECT_TRUE(pane.revealButton()->isEnabled());

  // A doctor asked for /w that answers after the window moved to /x stands
  // for nothing.
  window_.reset();
  // An empty report first takes away the root check already known for /w. If one is found at the
  // end, it can only have come from the late answer.
  model().refreshDoctor();
  fake().answer(next("vaultDoctor"), FakeModelCLI::envelope(DoctorPayload{}));
  QCoreApplication::processEvents();
  ASSERT_FALSE(model().doctorCheck(u"vault-root"_s));
  model().refreshDoctor();
  // The request made for /w is kept by its index, so it can still be answered after the path has
  // moved on to /x.
  const qsizetype late = next("vaultDoctor");
  ASSERT_GE(late, 0);
  model().setVaultPath(u"/x"_s);
  DoctorPayload report;
  report.checks = {root(u"/w"_s)};
  fake().answer(late, FakeModelCLI::envelope(report));
  QCoreApplication::processEvents();
  // The late report is put down to the vault it was asked for, /w, and its check is not handed out
  // while /x is current. The run still counts as finished, so the doctor does not seem to go on
  // for ever.
  EXPECT_EQ(model().doctorVault(), u"/w"_s);
  EXPECT_FALSE(model().doctorCheck(u"vault-root"_s));
  EXPECT_FALSE(model().doctorRunning());
}

// Both files do name a log, yet the report passed on holds none. The pane must not work out a path
// from vault.yaml by itself, least of all one that leads out of the vault with "..".
TEST_F(PrivacySettings, WithoutAResolvableLogTheFallbackShowsAndRevealIsOff) {
  // A report naming no log: tavro loaded no vault.
  const struct {
    const char* what;
    QByteArray file;
    QList<DoctorCheck> checks;
  } cases[] = {
      {"failing root", "confidential:\n  audit_log: a.log\n", {root(u"vault.yaml not found"_s, u"fail"_s)}},
      {"a log outside the vault", "confidential:\n  audit_log: ../home/.bashrc\n", {}},
  };
  for (const auto& c : cases) {
    PrivacyPane& pane = showVault(c.file, c.checks);
    EXPECT_EQ(pane.auditFact()->monoView()->text(), "confidential.audit_log, under the vault root") << c.what;
    EXPECT_FALSE(pane.revealButton()->isEnabled()) << c.what;
    // click() does nothing on a disabled button. The empty list after the loop confirms that for
    // both cases.
    pane.revealButton()->click();
    // The next pass needs a new showing, because that is what sends the doctor request its
    // showVault() has to answer.
    window_->close();
  }
  EXPECT_TRUE(services_.revealed.isEmpty());
}

TEST_F(PrivacySettings, ResetClearsTheFirstRunFlagAndSaysSo) {
  setHasOpenedMainWindow(prefs_);
  PrivacyPane& pane = showVault("name: Home\n", {});
  pane.resetButton()->click();
  // The key is removed and not set to false, so the app is back in the state of a first run.
  EXPECT_EQ(prefs_.text(kHasOpenedMainWindowKey), std::nullopt);
  ASSERT_TRUE(model().alert());
  EXPECT_EQ(model().alert()->title, "Reset");
  EXPECT_EQ(model().alert()->message,
            "The app no longer remembers that its window was opened. The window will open by itself on the next "
            "launch, if General is set to open it.");
}

TEST_F(PrivacySettings, EveryTextAPaneShowsIsInAUsersWords) {
  // What a developer reads: a name in camelCase, a C++ scope, a JSON switch;
  // notes on how the program is made; an engine this computer cannot run
  // called the default.
  static const QRegularExpression developerWords(u"\\b[a-z]+[A-Z][A-Za-z]*\\b|::|--json"_s);
  // The last alternative refers back to its own group, so "rules only" is allowed once in a text
  // and matches only when the same text says it twice. Case is ignored for the whole list.
  static const QRegularExpression designNotes(
      u"\\bCLI\\b|spliced|nobody asked|\\d+-row batch|find --tag|classify: block|Create a new vault|"
      u"why it is the default|default engine|app-level config|through tavro-nativa|MLX helper|JSON schema|"
      u"\\bLLM\\b|sandboxed|child process|Ollama client|non-loopback|is validated when|decoded from|left on PATH|"
      u"(rules only).*\\1"_s,
      QRegularExpression::CaseInsensitiveOption);
  showVault("name: Home\n", {});
  for (SettingsPane which : kAllSettingsPanes) {
    view().navRow(which)->click();
    QCoreApplication::processEvents();
    QStringList texts;
    // findChildren() goes through all levels and does not leave out hidden widgets, so texts that
    // show only in some states, such as a problem or a warning, are checked as well.
    for (WrapText* text : view().surface()->findChildren<WrapText*>()) texts.append(text->text());
    for (MonoBlock* block : view().surface()->findChildren<MonoBlock*>()) texts.append(block->textView()->text());
    for (QAbstractButton* button : view().surface()->findChildren<QAbstractButton*>()) texts.append(button->text());
    for (QWidget* w : view().surface()->findChildren<QWidget*>()) texts.append(w->accessibleName());
    // With no texts the loop below would pass without having checked anything.
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
      EXPECT_FALSE(designNotes.match(text).hasMatch()) << text.toStdString();
      if (which == SettingsPane::classification) continue;  // engine and key names are its subject
      // A word matches when it starts in lower case and has a capital later: "appModel" would be
      // caught, "AppModel" and "TAVRO_BIN" would not.
      EXPECT_FALSE(developerWords.match(text).hasMatch()) << text.toStdString();
    }
    if (which == SettingsPane::classification) continue;
    if (which != SettingsPane::appearance) {
      shoot(window_.get(), which == SettingsPane::general ? "settings-general-words" : "settings-privacy-words");
    }
  }
  PrivacyPane& pane = shown<PrivacyPane>(SettingsPane::privacy);
  // The alert's message is held by the model and is not among the pane's widgets searched above,
  // so it is brought up and checked on its own.
  pane.resetButton()->click();
  ASSERT_TRUE(model().alert());
  EXPECT_FALSE(developerWords.match(model().alert()->message).hasMatch()) << model().alert()->message.toStdString();
}

TEST_F(PrivacySettings, WhichTavroAnsweredAndWhetherItFits) {
  const struct {
    const char* version;
    const char* tag;
    const char* shot;
  } cases[] = {{"0.2.0", "fact", "settings-privacy"}, {"0.0.1", "version skew", "settings-privacy-skew"}};
  for (const auto& c : cases) {
    // The file and the report name the same log here, so the audit line has to read alike whether
    // the version fits or not. The second pass finds the file unchanged and leaves it alone.
    PrivacyPane& pane = showVault("name: Home\nconfidential:\n  audit_log: /v/logs/audit.log\n", {root(u"/v"_s)},
                                  QString(c.version), u"/v/logs/audit.log"_s);
    EXPECT_EQ(pane.whichTag()->look().text, c.tag);
    EXPECT_EQ(pane.binaryPath()->text(), "/opt/tavro/bin/tavro");
    EXPECT_EQ(pane.foundVia()->text(), u"found via your TAVRO_BIN variable \u00B7 reports version "_s + c.version);
    EXPECT_FALSE(pane.startupProblem()->isVisible());
    EXPECT_EQ(pane.skewPanel()->isVisible(), model().skew().isWarning());
    EXPECT_EQ(pane.auditFact()->monoView()->text(), "/v/logs/audit.log");
    shoot(window_.get(), c.shot);
    if (!model().skew().isWarning()) {
      // Scrolled to the end for a second picture, as the lower part of the pane may lie outside
      // the first one.
      view().scrollArea()->verticalScrollBar()->setValue(view().scrollArea()->verticalScrollBar()->maximum());
      shoot(window_.get(), "settings-privacy-build");
    }
    window_->close();
  }
}

TEST_F(PrivacySettings, NoProgramFoundShowsTheStartupProblemInRed) {
  // Set before showVault() opens the window, because the start it sets off is what looks for the
  // program.
  fake().found = std::unexpected(TavroCLIError::binaryNotFound(BinaryNotFound::fromSearched({u"/usr/bin/tavro"_s})));
  PrivacyPane& pane = showVault("name: Home\n", {});
  // The problem may reach the model only after the pane is up, so it is waited for. The ASSERT
  // also guards the dereference of the optional below.
  ASSERT_TRUE(waitUntil([&] { return model().startupProblem().has_value(); }, 5s));
  EXPECT_TRUE(pane.startupProblem()->isVisible());
  EXPECT_EQ(pane.startupProblem()->text(), *model().startupProblem());
  EXPECT_EQ(pane.startupProblem()->shownColour(), Theme::of(&pane).red);
  // With no program found there is no path and no origin to report, so both lines give way to the
  // problem.
  EXPECT_FALSE(pane.binaryPath()->isVisible());
  EXPECT_FALSE(pane.foundVia()->isVisible());
}

// Leaves a picture to look at. The one thing checked is that the entry leads to a pane of this
// type, which shown() does.
TEST_F(Settings, ClassificationPaneShot) {
  open();
  shown<ClassificationDefaultsPane>(SettingsPane::classification);
  shoot(window_.get(), "settings-classification");
}

}  // namespace
}  // namespace tavro::app::test
