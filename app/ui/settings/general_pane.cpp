/*
 * Ties the general settings to three sources: the launch choice, the vault name switch and the
 * dashboard tag are kept in Preferences, the login switch reflects the autostart entry, and the
 * count comes from the AppModel. Controls write to their source and are then set from it:
 * refresh() works by preference key, showLogin() reads the entry again, and showCount() follows
 * the model's signal. The constructor builds the blocks, connects the signals and then calls all
 * three, so that the pane starts out filled.
 */
#include "ui/settings/general_pane.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/preferences/launch_behaviour.hpp"
#include "core/preferences/login_item.hpp"
#include "core/preferences/preferences.hpp"
#include "core/settings/settings_texts.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/segmented_choice.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {

namespace texts = settings_texts;

namespace {

// Written when the vault name is switched on. Reading does not look for it, since refresh() takes
// everything but kFalse as on.
const QString kTrue = QStringLiteral("true");

// firstLaunch leaves the switch for the last return, so a value outside the enum is labelled as
// first launch only.
QString label(LaunchBehaviour v) {
  switch (v) {
    case LaunchBehaviour::everyLaunch: return texts::kEveryLaunch.toString();
    case LaunchBehaviour::never: return texts::kNever.toString();
    case LaunchBehaviour::firstLaunch: break;
  }
  return texts::kFirstLaunchOnly.toString();
}

}  // namespace

GeneralPane::GeneralPane(AppModel& model, Preferences& prefs, QWidget* parent)
    : PaneColumn(parent),
      model_(model),
      prefs_(prefs),
      launch_(new SegmentedChoice({}, SegmentedChoice::Size::block)),
      vaultName_(new SettingsToggle(true, texts::kShowVaultName.toString(), texts::kShowVaultNameHelp.toString(),
                                    SettingsToggle::Tag{texts::kTodayTag.toString(), &TavroPalette::green,
                                                        &TavroPalette::greenTint})),
      login_(new ToggleSwitch()),
      loginProblem_(new WrapText(QString(), TavroFonts::sansFont(11), &TavroPalette::red)),
      tag_(new TavroField(true)),
      recount_(new TavroButton(texts::kRecount.toString(), TavroButton::Kind::secondary)),
      count_(new WrapText(QString(), TavroFonts::monoFont(12, QFont::Medium), &TavroPalette::ink2)) {
  addBlock(new PaneTitle(texts::kGeneralTitle.toString(), texts::kGeneralSubtitle.toString()));

  QList<SegmentedChoice::Option> options;
  // The choice is created empty and gets its options from kAllLaunchBehaviours, so a new behaviour
  // needs an entry there and a case in label(). This has to precede refresh(), which selects an
  // option by its raw value.
  for (LaunchBehaviour v : kAllLaunchBehaviours) options.append({rawValue(v), label(v)});
  launch_->setOptions(options);
  launch_->setAccessibleName(texts::kOpenWindowBlock.toString());
  auto* open = new SettingsBlock(texts::kOpenWindowBlock.toString(), SettingScope::appPreference(), false,
                                 texts::kOpenWindowNote.toString());
  open->addWidget(launch_);
  addBlock(open);

  // The login row: the switch 1 below the top, then its title and note.
  auto* loginRow = new QWidget();
  auto* loginBox = stacks::line(loginRow, 12);
  loginBox->addLayout(stacks::lowered(login_, 1));
  auto* words = new QVBoxLayout();
  words->setSpacing(3);
  auto* title = stacks::row(7);
  title->addWidget(new WrapText(texts::kOpenAtLogin.toString(), TavroFonts::sansFont(12.5, QFont::Medium),
                                &TavroPalette::ink2));
  title->addWidget(new NewBadge());
  title->addStretch(1);
  words->addLayout(title);
  auto* note = new WrapText(texts::kOpenAtLoginNote.toString(), TavroFonts::sansFont(11), &TavroPalette::ink2);
  note->setLineSpacing(2);
  note->setMaximumTextWidth(430);
  words->addWidget(note);
  loginProblem_->setMaximumTextWidth(430);
  // Hidden until changing the login entry fails; after that each click decides whether it shows.
  loginProblem_->hide();
  words->addWidget(loginProblem_);
  login_->setAccessibleName(texts::kOpenAtLogin.toString());
  login_->setAccessibleDescription(texts::kOpenAtLoginNote.toString());
  loginBox->addLayout(words, 1);

  auto* tray = new SettingsBlock(texts::kTrayBlock.toString(), SettingScope::appPreference(), false, {}, true);
  auto* trayColumn = new QWidget();
  auto* trayBox = stacks::column(trayColumn, 12);
  trayBox->addWidget(vaultName_);
  trayBox->addWidget(loginRow);
  tray->addWidget(trayColumn);
  addBlock(tray);

  tag_->setFixedWidth(kTagFieldWidth);
  tag_->setAccessibleName(texts::kFindTagLabel.toString());
  // In a QDialog, Return presses an auto-default button. The tag field has its own action for
  // Return, so this button must not take the key too.
  recount_->setAutoDefault(false);
  auto* dashboardRow = new QWidget();
  auto* dashboardBox = stacks::line(dashboardRow, 10);
  dashboardBox->addWidget(new WrapText(texts::kFindTagLabel.toString(), TavroFonts::sansFont(11), &TavroPalette::ink2),
                          0, Qt::AlignVCenter);
  dashboardBox->addWidget(tag_, 0, Qt::AlignVCenter);
  dashboardBox->addWidget(recount_, 0, Qt::AlignVCenter);
  dashboardBox->addWidget(count_, 0, Qt::AlignVCenter);
  dashboardBox->addStretch(1);
  auto* dashboard = new SettingsBlock(texts::kDashboardBlock.toString(), SettingScope::appPreference(), false,
                                      texts::kDashboardNote.toString(), true);
  dashboard->addWidget(dashboardRow);
  addBlock(dashboard);

  // A raw value that matches no behaviour gives an empty optional, and then nothing is stored.
  connect(launch_, &SegmentedChoice::pressed, this, [this](const QVariant& value) {
    if (auto v = launchBehaviourFromRaw(value.toString())) setLaunchBehaviour(prefs_, *v);
  });
  connect(vaultName_, &SettingsToggle::toggled, this, [this](bool on) {
    // A file that cannot be written keeps the value for this run of the app.
    [[maybe_unused]] const auto stored =
        prefs_.setText(model_texts::kShowVaultNameKey.toString(), on ? kTrue : model_texts::kFalse.toString());
  });
  // Every keystroke is stored; the count changes only when a refresh ends.
  connect(login_, &QAbstractButton::clicked, this, [this](bool on) {
    // By the time clicked() arrives the switch has already flipped, so a failure has to be undone:
    // showLogin() reads the entry back, and a failed attempt to switch on ends with the switch off
    // and the error below it. The setChecked() in there emits no clicked(), so reading back does
    // not write again.
    const auto done = setOpensAtLogin(autostartPath(), QCoreApplication::applicationFilePath(), on);
    loginProblem_->setText(done ? QString() : done.error());
    loginProblem_->setVisible(!done);
    showLogin();
  });
  // textEdited() comes from the user's editing and not from setText(), so a tag that refresh()
  // puts into the field is not stored a second time.
  connect(tag_, &QLineEdit::textEdited, this, [this](const QString& text) {
    [[maybe_unused]] const auto stored = prefs_.setText(model_texts::kDashboardTagKey.toString(), text);
  });
  // Return calls refreshDashboard(), while the button calls recount(). The model is the context
  // object, so Qt drops the connection when the model is destroyed.
  connect(tag_, &QLineEdit::returnPressed, &model_, [model = &model_] { model->refreshDashboard(); });
  connect(recount_, &QAbstractButton::clicked, &model_, [model = &model_] { model->recount(); });
  connect(&prefs_, &Preferences::changed, this, &GeneralPane::refresh);
  connect(&model_, &AppModel::dashboardChanged, this, &GeneralPane::showCount);
  refresh(QString());
  showCount();
  showLogin();
}

// Preferences::changed does not cover the autostart entry, so it is read again whenever the pane
// is shown, which picks up a change made elsewhere in the meantime.
void GeneralPane::showEvent(QShowEvent* event) {
  PaneColumn::showEvent(event);
  showLogin();
}

void GeneralPane::showLogin() {
  login_->setChecked(opensAtLogin(autostartPath(), QCoreApplication::applicationFilePath()));
}

// An empty key means all preferences, as the constructor asks for; a key from Preferences::changed
// updates just the control it belongs to, and other keys do nothing.
void GeneralPane::refresh(const QString& key) {
  const bool all = key.isEmpty();
  if (all || key == kOpenWindowAtLaunchKey) launch_->setSelection(rawValue(launchBehaviour(prefs_)));
  if (all || key == model_texts::kShowVaultNameKey) {
    // An absent key gives an empty optional, which is unequal to kFalse, so the switch is on until
    // off has been stored.
    vaultName_->setOn(prefs_.text(model_texts::kShowVaultNameKey.toString()) != model_texts::kFalse);
  }
  if (all || key == model_texts::kDashboardTagKey) {
    // An absent key shows the default; a cleared one stays empty.
    const QString tag = prefs_.text(model_texts::kDashboardTagKey.toString())
                            .value_or(model_texts::kDefaultDashboardTag.toString());
    // Each keystroke is stored and comes back here through Preferences::changed.
    // QLineEdit::setText() moves the cursor to the end, so without this comparison it would jump
    // while the user types in the middle of a tag.
    if (tag_->text() != tag) tag_->setText(tag);
  }
}

// Also governs the button, which stays disabled while the model is refreshing and is looked at
// again on each dashboardChanged().
void GeneralPane::showCount() {
  recount_->setEnabled(!model_.refreshing());
  const std::optional<qint64> count = model_.toActionCount();
  // No count and a count of zero differ: an empty optional hides the label, while 0 is shown as a
  // number.
  count_->setText(count ? QString::number(*count) : QString());
  count_->setVisible(count.has_value());
}

}  // namespace tavro::app
