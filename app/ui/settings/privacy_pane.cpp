/*
 * Shows which program answered and whether its version fits, then four statements and two actions.
 * The constructor builds the widgets once and connects the model's signals; after that refresh()
 * rewrites texts, tints and visibility from the model, so the pane keeps no copy of the state.
 * auditLogPath() alone decides whether the log's place is known: refresh() uses it for the audit
 * line and the button, and reveal() asks it again at the click. FactBlock gives the statements
 * their common form and recolours its own tag when the theme changes.
 */
#include "ui/settings/privacy_pane.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/preferences/launch_behaviour.hpp"
#include "core/preferences/preferences.hpp"
#include "core/settings/settings_texts.hpp"
#include "core/settings/settings_window.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/stacks.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/platform_services.hpp"

namespace tavro::app {

namespace texts = settings_texts;

namespace {

constexpr qreal kParagraphWidth = 500;
constexpr qreal kTagOpacity = 0.14;

WrapText* paragraph(QStringView words) {
  auto* out = new WrapText(words.toString(), TavroFonts::sansFont(11.5), &TavroPalette::ink2);
  out->setLineSpacing(2);
  out->setMaximumTextWidth(kParagraphWidth);
  return out;
}

// The title and its tag, 8 apart, centred on one line.
QWidget* headingRow(const QString& title, Badge* tag) {
  // Built without a parent: the layout the row is added to takes it over. The stretch at the end
  // takes the spare width, so the tag stays beside the title instead of drifting to the far edge.
  auto* row = new QWidget();
  auto* box = stacks::line(row, 8);
  box->addWidget(new WrapText(title, TavroFonts::sansFont(12.5, QFont::DemiBold)), 0, Qt::AlignVCenter);
  box->addWidget(tag, 0, Qt::AlignVCenter);
  box->addStretch(1);
  return row;
}

}  // namespace

// --- One fact ---------------------------------------------------------------------------

FactBlock::FactBlock(const QString& title, const QString& tag, Tint tint, const QString& body, const QString& mono,
                     QWidget* parent)
    : FactNotice(tint, parent),
      tint_(tint),
      tag_(new Badge({tag, tint, std::nullopt, std::nullopt})),
      body_(paragraph(body)),
      mono_(new WrapText(mono, TavroFonts::monoFont(10), &TavroPalette::ink3)) {
  // Selectable, so that a path shown here can be copied.
  mono_->setLineSpacing(1.5);
  mono_->setSelectable(true);
  addWidget(headingRow(title, tag_));
  addWidget(body_);
  addWidget(mono_);
  paintTag();
}

bool FactBlock::event(QEvent* event) {
  // Polish: the first time it is shown, in the window whose palette it takes.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish) paintTag();
  return FactNotice::event(event);
}

// The fill is a colour worked out from the palette of the moment, not a reference into the
// palette, so it would keep the old theme's shade unless it were computed again. The rest of the
// look is read back from the tag and kept. The constructor calls this too, because the tag is made
// without a fill.
void FactBlock::paintTag() {
  BadgeLook look = tag_->look();
  look.fill = Tint(faded(tint_.in(Theme::of(this)), kTagOpacity));
  tag_->setLook(look);
}

// --- The pane ---------------------------------------------------------------------------

PrivacyPane::PrivacyPane(AppModel& model, Preferences& prefs, PlatformServices& services, QWidget* parent)
    : PaneColumn(parent),
      model_(model),
      prefs_(prefs),
      services_(services),
      which_(new FactNotice()),
      whichTag_(new Badge()),
      path_(new WrapText(QString(), TavroFonts::monoFont(10))),
      via_(new WrapText(QString(), TavroFonts::sansFont(10.5), &TavroPalette::ink3)),
      problem_(new WrapText(QString(), TavroFonts::monoFont(10), &TavroPalette::red)),
      skewArea_(new QWidget()),
      skew_(new WellBlock(&TavroPalette::ochreTint)),
      skewMessage_(new WrapText(QString(), TavroFonts::sansFont(11))),
      audit_(new FactBlock(texts::kAuditTitle.toString(), texts::kFactTag.toString(), &TavroPalette::green,
                           texts::kAuditBody.toString(), QString())),
      reveal_(new TavroButton(texts::kRevealAuditLog.toString())),
      reset_(new TavroButton(texts::kResetFirstRun.toString())) {
  addBlock(new PaneTitle(texts::kPrivacyTitle.toString(), texts::kPrivacySubtitle.toString()));

  // Which tavro answered: 13 above and below its content.
  QMargins margins = which_->contentLayout()->contentsMargins();
  // Only top and bottom are replaced; the sides keep the margins FactNotice gave them.
  margins.setTop(13);
  margins.setBottom(13);
  which_->contentLayout()->setContentsMargins(margins);
  which_->addWidget(headingRow(texts::kWhichTavro.toString(), whichTag_));
  which_->addWidget(paragraph(texts::kWhichTavroBody));
  path_->setSelectable(true);
  problem_->setSelectable(true);
  which_->addWidget(path_);
  which_->addWidget(via_);
  which_->addWidget(problem_);
  // The skew panel: 3 more above it; inside, padded 9, the triangle 3 low
  // and the message 7 beside it.
  skew_->contentLayout()->setContentsMargins(9, 9, 9, 9);
  skewMessage_->setLineSpacing(2);
  auto* skewRow = new QWidget();
  auto* skewBox = stacks::line(skewRow, 7);
  skewBox->addLayout(stacks::lowered(new WarningTriangle({9, &TavroPalette::ochre}), 3));
  skewBox->addWidget(skewMessage_, 1);
  skew_->addWidget(skewRow);
  auto* skewPadding = new QVBoxLayout(skewArea_);
  skewPadding->setContentsMargins(0, 3, 0, 0);
  skewPadding->addWidget(skew_);
  which_->addWidget(skewArea_);
  addBlock(which_);

  // Must exist before the first refresh() below, which writes to its body without a null check.
  // The same holds for a new widget that refresh() is made to touch.
  local_ = new FactBlock(texts::kLocalTitle.toString(), texts::kFactTag.toString(), &TavroPalette::green,
                         localReadingBody(model_.machineReport()), texts::kLocalMono.toString());
  addBlock(local_);
  addBlock(new FactBlock(texts::kNeverLeavesTitle.toString(), texts::kNeverLeavesTag.toString(),
                         &TavroPalette::green, texts::kNeverLeavesBody.toString(),
                         texts::kNeverLeavesMono.toString()));
  addBlock(new FactBlock(texts::kGateTitle.toString(), texts::kGateTag.toString(), &TavroPalette::ochre,
                         texts::kGateBody.toString(), texts::kGateMono.toString()));
  addBlock(audit_);

  auto* build = new SettingsBlock(texts::kThisBuildBlock.toString(), std::nullopt, false,
                                  texts::kThisBuildNote.toString(), true);
  auto* buttons = new QWidget();
  auto* buttonRow = stacks::line(buttons, 9);
  reveal_->setAutoDefault(false);
  reset_->setAutoDefault(false);
  buttonRow->addWidget(reveal_);
  buttonRow->addWidget(reset_);
  buttonRow->addStretch(1);
  build->addWidget(buttons);
  addBlock(build);

  connect(reveal_, &QAbstractButton::clicked, this, &PrivacyPane::reveal);
  connect(reset_, &QAbstractButton::clicked, this, &PrivacyPane::resetFirstRun);
  connect(&model_, &AppModel::startupChanged, this, &PrivacyPane::refresh);
  connect(&model_, &AppModel::identityChanged, this, &PrivacyPane::refresh);
  connect(&model_, &AppModel::doctorChanged, this, &PrivacyPane::refresh);
  // Another vault: its own report and file, asked again, and nothing of the
  // old one shown meanwhile.
  connect(&model_, &AppModel::vaultPathChanged, this, [this] {
    // The order matters. The model already names the new vault while its report may still belong
    // to the old one, so refresh() finds no log path, shows the fallback text and disables the
    // button. The report is asked for after that, and doctorChanged brings the pane up to date
    // when it arrives.
    refresh();
    model_.refreshDoctor();
  });
  refresh();
  // Which engines this computer has is the machine doctor's to say.
  model_.refreshMachineDoctor();
}

// For example, after a switch from vault A to vault B, doctorVault() may still be A: the paths
// differ and the answer is none, even though a report is at hand. Both the report and the identity
// have to catch up before a path is given.
std::optional<QString> PrivacyPane::auditLogPath() const {
  // The report and the vault.yaml must both be the current vault's.
  if (model_.doctorVault() != model_.vaultPath() || model_.identityVault() != model_.vaultPath()) {
    return std::nullopt;
  }
  // The qualified name reaches the free function; unqualified, the lookup would stop at this
  // member, which takes no argument.
  return tavro::app::auditLogPath(model_.doctorReport());
}

// Takes no account of which signal called it: everything is read again and each widget is set in
// both directions, shown or hidden, filled or emptied. That is why several signals can share it
// and why calling it twice does no harm.
void PrivacyPane::refresh() {
  const bool compatible = !model_.skew().isWarning();
  which_->setTint(compatible ? &TavroPalette::green : &TavroPalette::ochre);
  whichTag_->setLook(compatible ? BadgeLook{texts::kFactTag.toString(), &TavroPalette::green,
                                            &TavroPalette::greenTint, std::nullopt}
                                : BadgeLook{texts::kSkewTag.toString(), &TavroPalette::ochre,
                                            &TavroPalette::ochreTint, std::nullopt});

  // One of three states shows. With a binary, its path and how it was found are visible; with none
  // but a start-up problem, only the problem; with neither, all three lines are hidden. A problem
  // is therefore not shown beside a binary that was found.
  const std::optional<ResolvedBinary>& binary = model_.binary();
  path_->setText(binary ? binary->path : QString());
  via_->setText(binary ? foundViaLine(binary->source, model_.cliVersion()) : QString());
  path_->setVisible(binary.has_value());
  via_->setVisible(binary.has_value());
  const bool problem = !binary && model_.startupProblem();
  // The dereference relies on `problem`, which is true only while the model holds a start-up
  // problem.
  problem_->setText(problem ? *model_.startupProblem() : QString());
  problem_->setVisible(problem);

  // The outer area is hidden, not just the panel in it, so that the extra 3 above the panel goes
  // too.
  const std::optional<QString> message = model_.skew().message();
  skewMessage_->setText(message.value_or(QString()));
  skewArea_->setVisible(message.has_value());

  local_->bodyView()->setText(localReadingBody(model_.machineReport()));

  // The text and the button turn on the same value: whenever the fallback wording stands in for a
  // path, the button is disabled.
  const std::optional<QString> log = auditLogPath();
  audit_->monoView()->setText(log.value_or(texts::kAuditFallback.toString()));
  reveal_->setEnabled(log.has_value());
}

// Works from a fresh path and not from the text on screen, which may be the fallback wording. If
// the path can no longer be told, the click does nothing.
void PrivacyPane::reveal() {
  // Read again: the file may have changed since the pane was drawn. Only
  // its folder is shown: opening the log would run whatever handles it.
  if (const std::optional<QString> log = auditLogPath()) services_.revealFile(revealedForLog(*log));
}

// The key is removed, not set to false, so a later read finds nothing stored, as before it was
// first written. The message goes through the model, which leaves its display to whatever listens
// there.
void PrivacyPane::resetFirstRun() {
  [[maybe_unused]] const auto removed = prefs_.remove(kHasOpenedMainWindowKey);
  model_.raiseAlert(texts::kResetTitle.toString(), texts::kResetMessage.toString());
}

}  // namespace tavro::app
