/*
 * Asks for a new vault's folder, name and demo choice, has the vault created and reports how it
 * went, in one sheet. Input goes to the creator, and its change signals come back to the show
 * methods, which redraw the form from the creator's state. The first outcome swaps the form for a
 * report, and there is no way back to the form. The form has to be built before the sheet's
 * buttons are wired, as makeForm makes cancel_ and the other widgets the show methods use.
 */
#include "ui/vaults/create_vault_sheet.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/classify/classify_defaults.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/field.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/settings_blocks.hpp"
#include "ui/design/sheet_dialog.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/platform_services.hpp"
#include "ui/vaults/create_vault_texts.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = create_vault_texts;

namespace {

// Comes without a parent: the layout it is added to gives it its owner, so each caller must add it
// to one.
WrapText* paragraph(const QString& text, qreal size, Tint tint, qreal lineSpacing) {
  auto* view = new WrapText(text, TavroFonts::sansFont(size), tint);
  view->setLineSpacing(lineSpacing);
  return view;
}

// Selectable mono text in the colour of the block around it.
WrapText* preview(const QString& text) {
  auto* view = new WrapText(text, TavroFonts::monoFont(10.5));
  view->setLineSpacing(3);
  view->setSelectable(true);
  return view;
}

TavroButton* formButton(const QString& text, TavroButton::Kind kind) {
  auto* button = new TavroButton(text, kind);
  // Return must never press a form button.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

CreateVaultSheet::CreateVaultSheet(AppModel& model, PlatformServices& services,
                                   std::function<void()> onDone, QWidget* parent)
    : ClassifySheet(kWidth, 14, parent),
      model_(model),
      services_(services),
      creator_(new VaultCreator(&model)) {
  setWindowTitle(texts::kTitle);
  form_ = makeForm();
  ClassifySheet::column()->addWidget(form_);
  // Cancel gets a copy of onDone, since the second use below moves the original away.
  setDismiss(cancel_, onDone);
  // Only the report's button is the default, and only once it shows.
  done_ = new TavroButton(texts::kDone, TavroButton::Kind::primary, this);
  done_->hide();
  setMain(done_, std::move(onDone));

  connect(creator_, &VaultCreator::rootChanged, this, &CreateVaultSheet::showRoot);
  connect(creator_, &VaultCreator::nameChanged, this, &CreateVaultSheet::showRoot);
  connect(creator_, &VaultCreator::demoChanged, this, &CreateVaultSheet::showDemo);
  connect(creator_, &VaultCreator::runningChanged, this, &CreateVaultSheet::showRunning);
  connect(creator_, &VaultCreator::outcomeChanged, this, &CreateVaultSheet::showOutcome);
  connect(&model_.prefs(), &Preferences::changed, this, &CreateVaultSheet::showDefaults);
  // The signals tell of changes only, so the first state is drawn by hand; the creator has not run
  // yet, so showOutcome is left out.
  showRoot();
  showDemo();
  showDefaults();
  showRunning();
  // It opens on its first question, not on the hidden report's default button.
  folderButton_->setFocus();
}

CreateVaultSheet::~CreateVaultSheet() {
  // A run under way goes on to its end; the creator then goes by itself.
  if (creator_) creator_->dismiss();
}

QWidget* CreateVaultSheet::makeForm() {
  auto* form = new QWidget;
  QVBoxLayout* asking = stacks::column(form, 14);
  title_ = new SheetTitle(texts::kTitle, texts::kDetail);
  asking->addWidget(title_);

  // The body scrolls on a screen too short for it; title and buttons stay.
  auto* body = new QWidget;
  QVBoxLayout* bodyColumn = stacks::column(body, 13);
  auto* scrolling = new SheetBody(body);
  scrolling->setObjectName(u"sheetBody"_s);
  asking->addWidget(scrolling, 1);
  setScrollingBody(scrolling);

  // The folder.
  auto* folderRow = new QWidget;
  QVBoxLayout* folderColumn = stacks::column(folderRow, 6);
  folderButton_ = formButton(texts::kChooseFolder, TavroButton::Kind::secondary);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(9);
  buttonRow->addWidget(folderButton_);
  buttonRow->addStretch(1);
  folderColumn->addLayout(buttonRow);
  folder_ = new WrapText({}, TavroFonts::monoFont(11));
  folder_->setSelectable(true);
  // What the button above it chose: Tab goes from the button to the name.
  folder_->setFocusPolicy(Qt::ClickFocus);
  hint_ = paragraph(texts::kFolderHint, 11, &TavroPalette::ink3, 0);
  folderColumn->addWidget(folder_);
  folderColumn->addWidget(hint_);
  bodyColumn->addWidget(folderRow);
  connect(folderButton_, &QPushButton::clicked, this, &CreateVaultSheet::chooseFolder);

  // What follows the folder sits in this one widget, so showRoot can hide it as a whole until a
  // folder is chosen.
  details_ = new QWidget;
  QVBoxLayout* detailsColumn = stacks::column(details_, 13);
  bodyColumn->addWidget(details_);

  // The name.
  auto* nameRow = new QWidget;
  QVBoxLayout* nameColumn = stacks::column(nameRow, 5);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(9);
  auto* nameLabel = new WrapText(texts::kName, TavroFonts::sansFont(12), &TavroPalette::ink2);
  nameLabel->setFixedWidth(60);
  nameField_ = new TavroField(false, Tint(QColor(Qt::transparent)));
  nameField_->setMaximumWidth(320);
  nameField_->setAccessibleName(texts::kName);
  nameLine->addWidget(nameLabel, 0, Qt::AlignVCenter);
  nameLine->addWidget(nameField_, 1, Qt::AlignVCenter);
  nameLine->addStretch(0);
  nameColumn->addLayout(nameLine);
  nameColumn->addWidget(paragraph(texts::kNameNote, 10.5, &TavroPalette::ink3, 1.5));
  detailsColumn->addWidget(nameRow);
  // textEdited reports typing only, not setText, so the text showRoot writes into the field does
  // not come back as a new name.
  connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (creator_) creator_->setName(text);
  });

  // The demo switch; while it is on, its warning below it.
  auto* demoRow = new QWidget;
  QVBoxLayout* demoColumn = stacks::column(demoRow, 6);
  demo_ = new SettingsToggle(false, texts::kDemoLabel, texts::kDemoOff);
  demoWarning_ = paragraph(texts::kDemoWarning, 11, &TavroPalette::ochre, 2);
  demoWarning_->setMaximumTextWidth(500);
  demoColumn->addWidget(demo_);
  demoColumn->addWidget(demoWarning_);
  detailsColumn->addWidget(demoRow);
  // The switch only reports; demoChanged brings the state back to showDemo, which sets the switch,
  // its help and the warning.
  connect(demo_, &SettingsToggle::toggled, this, [this](bool on) {
    if (creator_) creator_->setDemo(on);
  });

  willRun_ = new WillRunBlock({}, texts::kWillRun);
  willRun_->commandView()->setSelectable(true);
  detailsColumn->addWidget(willRun_);

  auto* writes = new WellBlock;
  writes->addWidget(new MicroLabel(texts::kWritesLabel, 8.5));
  writes->addWidget(paragraph(texts::kWrites, 11, &TavroPalette::ink2, 2));
  detailsColumn->addWidget(writes);

  auto* defaults = new WellBlock;
  defaults->addWidget(new MicroLabel(texts::kDefaultsLabel, 8.5));
  defaultsText_ = paragraph({}, 11, &TavroPalette::ink2, 2);
  defaultsPreview_ = preview({});
  defaults->addWidget(defaultsText_);
  defaults->addWidget(defaultsPreview_);
  detailsColumn->addWidget(defaults);

  // The buttons, at the leading edge.
  confirm_ = formButton(texts::kCreate, TavroButton::Kind::primary);
  cancel_ = formButton(texts::kCancel, TavroButton::Kind::secondary);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(9);
  buttons->addWidget(confirm_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  asking->addLayout(buttons);
  // The stored defaults are read at the press, not when the sheet opened, so a change made in
  // between counts.
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // Not while the folder is being chosen again: the vault would be made
    // in the folder the person is leaving.
    if (creator_ && !hasOpenDialog()) creator_->create(model_, ClassifyDefaults::load(model_.prefs()));
  });
  return form;
}

void CreateVaultSheet::chooseFolder() {
  // No path means nothing was chosen, and the folder chosen earlier stays.
  const std::optional<QString> path =
      services_.dialogs().chooseFolder(this, texts::kFolderMessage, texts::kFolderPrompt);
  if (path && creator_) creator_->adoptFolder(*path);
}

// An empty root is the sheet's first state: hint shown, folder line and details hidden, confirm
// off. Once a folder is set these flip, except that confirm also waits for a run to end.
void CreateVaultSheet::showRoot() {
  if (!creator_) return;
  const QString& root = creator_->root();
  folderButton_->setText(root.isEmpty() ? texts::kChooseFolder : texts::kChooseOtherFolder);
  folder_->setText(root);
  folder_->setVisible(!root.isEmpty());
  hint_->setVisible(root.isEmpty());
  details_->setVisible(!root.isEmpty());
  // setText puts the cursor at the end and drops the undo history, so it is skipped when the text
  // is the same; otherwise a letter typed into the middle of a name would throw the cursor to the
  // end.
  if (nameField_->text() != creator_->name()) nameField_->setText(creator_->name());
  willRun_->setCommand(creator_->command());
  confirm_->setEnabled(!root.isEmpty() && !creator_->running());
  fit();
}

void CreateVaultSheet::showDemo() {
  if (!creator_) return;
  const bool on = creator_->demo();
  demo_->setOn(on);
  demo_->setHelp(on ? texts::kDemoOn : texts::kDemoOff);
  demoWarning_->setVisible(on);
  willRun_->setCommand(creator_->command());
  fit();
}

void CreateVaultSheet::showDefaults() {
  // Works from the preferences alone, so unlike its siblings it needs no creator_ check.
  const ClassifyDefaults defaults = ClassifyDefaults::load(model_.prefs());
  defaultsText_->setText(defaults.isEmpty() ? texts::kDefaultsNone : texts::kDefaultsSet);
  defaultsPreview_->setText(defaults.isEmpty() ? QString() : defaults.yamlPreview());
  defaultsPreview_->setVisible(!defaults.isEmpty());
  fit();
}

void CreateVaultSheet::showRunning() {
  if (!creator_) return;
  const bool running = creator_->running();
  confirm_->setText(running ? texts::kCreating : texts::kCreate);
  // The same condition as in showRoot, repeated since either signal can arrive alone; the two must
  // be kept alike. A run in progress blocks a second one.
  confirm_->setEnabled(!creator_->root().isEmpty() && !running);
}

void CreateVaultSheet::showOutcome() {
  // Only the first outcome is shown: done_ moves into the report, and a second report would take
  // it away from the first.
  if (!creator_ || !creator_->outcome() || report_) return;
  report_ = makeReport(*creator_->outcome());
  form_->hide();
  ClassifySheet::column()->addWidget(report_);
  // Shown now rather than when the layout gets to it, so done_ is visible when it takes the focus.
  report_->show();
  done_->setFocus();
  fit();
}

QWidget* CreateVaultSheet::makeReport(const VaultCreator::Outcome& outcome) {
  auto* report = new QWidget;
  QVBoxLayout* layout = stacks::column(report, 14);
  // A payload with existing set counts as not created, just like no payload at all: the heading is
  // then kNotCreated, and the detail is kNothingChanged, or kStopped when initStopped is set.
  const bool created = outcome.created && !outcome.created->existing;
  reportTitle_ = new SheetTitle(
      created ? texts::kCreated : texts::kNotCreated,
      created ? texts::kCreatedDetail
              : (outcome.initStopped ? texts::kStopped : texts::kNothingChanged));
  layout->addWidget(reportTitle_);
  if (outcome.initFailure) {
    problems_.append(new ProblemBlock(texts::kInitLabel, *outcome.initFailure));
  }
  for (const QString& warning : outcome.warnings) {
    // Warnings appear whether or not the vault was made, in ochre, where the failure above keeps
    // the block's default colours.
    problems_.append(new ProblemBlock(texts::kWarningLabel, warning, &TavroPalette::ochre,
                                      &TavroPalette::ochreTint));
  }
  for (ProblemBlock* block : std::as_const(problems_)) {
    block->detailView()->setSelectable(true);
    layout->addWidget(block);
  }
  if (created) {
    const InitPayload& payload = *outcome.created;
    auto* well = new WellBlock;
    well->addWidget(new MicroLabel(texts::kInitLabel, 8.5));
    facts_ = {new FactRow(texts::kFactVault, payload.vault),
              new FactRow(texts::kFactName, payload.name),
              new FactRow(texts::kFactFolders, payload.created.join(QStringLiteral(", ")))};
    if (payload.demo) {
      facts_.append(new FactRow(texts::kFactDemo, QString::number(payload.documents)));
    }
    for (FactRow* row : std::as_const(facts_)) well->addWidget(row);
    layout->addWidget(well);
    // Inside this branch, so the outcome of the defaults is reported only for a vault that was
    // made; otherwise the report leaves them out.
    layout->addWidget(defaultsReport(outcome.defaults));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Adding the button to this layout makes it a child of the report instead of the sheet.
  buttons->addWidget(done_);
  // The constructor hid the button explicitly, and such a widget stays hidden when its parent is
  // shown, so it needs its own show().
  done_->show();
  layout->addLayout(buttons);
  return report;
}

// What defaults.text holds follows the kind: the text shown as written on success, the message on
// failure. nothingStored does not use it and leaves the switch for the plain line at the end.
QWidget* CreateVaultSheet::defaultsReport(const VaultCreator::DefaultsOutcome& defaults) {
  using Kind = VaultCreator::DefaultsOutcome::Kind;
  switch (defaults.kind) {
    case Kind::written: {
      // The green wash of a success, the label in green.
      auto* well = new WellBlock(&TavroPalette::greenTint);
      well->setObjectName(QStringLiteral("defaultsWritten"));
      well->addWidget(new MicroLabel(texts::kLanded, 8.5, &TavroPalette::green));
      well->addWidget(preview(defaults.text));
      return well;
    }
    case Kind::failed: {
      auto* notice = new DeclinedNotice;
      notice->setObjectName(QStringLiteral("defaultsFailed"));
      notice->addWidget(new WrapText(texts::kNotLandedHeading,
                                     TavroFonts::sansFont(12, QFont::DemiBold),
                                     &TavroPalette::ochre));
      notice->addWidget(paragraph(texts::kNotLanded, 11, &TavroPalette::ink2, 2));
      auto* message = new WrapText(defaults.text, TavroFonts::monoFont(10));
      message->setSelectable(true);
      notice->addWidget(message);
      return notice;
    }
    case Kind::nothingStored:
      break;
  }
  auto* text = paragraph(texts::kNothingStored, 11, &TavroPalette::ink3, 2);
  text->setObjectName(QStringLiteral("defaultsNothingStored"));
  return text;
}

}  // namespace tavro::app
