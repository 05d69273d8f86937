/*
 * Builds the two sheets around resolving a document for external send: one asks before a gated
 * resolve goes ahead, the other shows what a finished resolve returned. Each constructor does all
 * the work: it reads the payload through the review helpers, fills column() from top to bottom and
 * wires the buttons, and nothing here changes the contents afterwards. The sheets run no resolve
 * themselves; their answer is the dialog's result. Views for parts the payload lacks are not
 * created, so their accessors return null and callers must check.
 */
#include "ui/review/confidential_confirmation_view.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/review/detail_texts.hpp"
#include "core/review/review_sheets.hpp"
#include "ui/design/button.hpp"
#include "ui/design/chips.hpp"
#include "ui/design/flow_layout.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app {

namespace texts = detail_texts;

namespace {

// The view is created without a parent and gets an owner once it is placed in a layout or block,
// so each result has to be added somewhere.
WrapText* text(const QString& shown, const QFont& font, Tint tint, qreal lineSpacing) {
  auto* view = new WrapText(shown, font, tint);
  view->setLineSpacing(lineSpacing);
  return view;
}

}  // namespace

// --- The confirmation -------------------------------------------------------------------

ConfidentialConfirmationView::ConfidentialConfirmationView(const ResolvePayload& payload, const QString& command,
                                                           QWidget* parent)
    : ReviewSheet(kWidth, 14, parent),
      payload_(payload),
      path_(text(payload.path, TavroFonts::monoFont(11.5), &TavroPalette::ink, 2)),
      command_(text(command, TavroFonts::monoFont(10), &TavroPalette::ink3, 2)),
      footnote_(text(texts::kGateFootnote.toString(), TavroFonts::sansFont(10.5), &TavroPalette::ink3, 2)),
      decline_(new TavroButton(texts::kDontResolve.toString(), TavroButton::Kind::ink)),
      confirm_(new TavroButton(texts::kResolveForSend.toString(), TavroButton::Kind::secondary)) {
  setObjectName(QStringLiteral("confidential-confirmation"));
  setWindowTitle(texts::kConfirmationRequired.toString());
  column()->addWidget(new StateHeading({texts::kConfirmationRequired.toString(), &TavroPalette::ochre, 7, 9}));

  auto* notice = new DeclinedNotice;
  path_->setSelectable(true);
  notice->addWidget(path_);
  // Without a reason no view is made and reason_ stays null, so the notice leaves no blank line
  // between the path and the chips.
  if (const std::optional<QString> reason = review::gatedReason(payload)) {
    reason_ = text(*reason, TavroFonts::sansFont(13), &TavroPalette::ink, 2);
    notice->addWidget(reason_);
  }
  // The chips' container is made only when there are tags; an empty widget would still take its
  // share of the notice's spacing.
  if (!payload.tags.isEmpty()) {
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(5, 5, chips);
    for (const review::GatedTag& tag : review::gatedTags(payload)) {
      // The confidential flag from gatedTags picks the look, not a comparison of the tag's text
      // here. Chips join tags_ in display order, so tags_.last() is the one just made.
      tags_.append(tag.confidential ? new TagChip({tag.text, Tint(&TavroPalette::ochre), true})
                                    : new TagChip({tag.text, Tint(&TavroPalette::ink2), false}));
      flow->addWidget(tags_.last());
    }
    notice->addWidget(chips);
  }
  column()->addWidget(notice);

  auto* well = new WellBlock;
  well->addWidget(text(texts::kRecordedEitherWay.toString(), TavroFonts::sansFont(11.5), &TavroPalette::ink, 2));
  command_->setSelectable(true);
  well->addWidget(command_);
  column()->addWidget(well);

  column()->addWidget(footnote_);
  // This comes after the footnote because both share the small grey style and the message is
  // optional: without it the column ends at the footnote and message_ stays null.
  if (const std::optional<QString> message = review::gatedMessage(payload)) {
    message_ = text(*message, TavroFonts::sansFont(10.5), &TavroPalette::ink3, 0);
    column()->addWidget(message_);
  }

  confirm_->setTint(Tint(&TavroPalette::ochre));
  addButtons(decline_, confirm_);
  // Accepting is wired to this one button, so an accepted result means it was clicked; Escape or
  // closing the window rejects the dialog.
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
}

// --- The result --------------------------------------------------------------------------

ResolvedForSendView::ResolvedForSendView(const ResolvePayload& payload, FileRevealer& revealer, QWidget* parent)
    : ReviewSheet(kWidth, 12, parent),
      payload_(payload),
      done_(new TavroButton(texts::kDone.toString(), TavroButton::Kind::primary)) {
  setObjectName(QStringLiteral("resolved-for-send"));
  setWindowTitle(texts::kResolvedForSend.toString());
  column()->addWidget(new StateHeading({texts::kResolvedForSend.toString(), &TavroPalette::green, 7, 9}));
  // Applied before the path is looked at, so both outcomes start with a "Done" that Return does
  // not press; the branch with a path turns that round at its end.
  noReturn(done_);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);

  const std::optional<QString> path = review::resolvedPath(payload);
  // A success without a path ends the constructor here: path_, audit_, copy_ and reveal_ stay
  // null, and "Done" is the one button, pushed to the right by the stretch.
  if (!path) {
    noPath_ = text(texts::kNoPath.toString(), TavroFonts::sansFont(12), &TavroPalette::red, 0);
    column()->addWidget(noPath_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(done_);
    column()->addLayout(buttons);
    return;
  }
  path_ = new MonoBlock(*path, 11.5);
  column()->addWidget(path_);
  if (review::showsAuditSentence(payload)) {
    audit_ = text(texts::kRecorded.toString(), TavroFonts::sansFont(11), &TavroPalette::ink2, 0);
    column()->addWidget(audit_);
  }
  copy_ = new TavroButton(texts::kCopyPath.toString(), TavroButton::Kind::secondary);
  reveal_ = new TavroButton(texts::kShowInFolder.toString(), TavroButton::Kind::secondary);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(9);
  buttons->addWidget(noReturn(copy_), 0, Qt::AlignVCenter);
  buttons->addWidget(noReturn(reveal_), 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(done_, 0, Qt::AlignVCenter);
  column()->addLayout(buttons);
  // Only a shown path makes "Done" the answer to Return.
  done_->setDefault(true);
  // Both handlers keep their own copy of the path, since the local optional is gone when the
  // constructor returns. The revealer is held by reference and used at click time.
  connect(copy_, &QPushButton::clicked, this, [copied = *path] { QGuiApplication::clipboard()->setText(copied); });
  connect(reveal_, &QPushButton::clicked, this, [&revealer, shown = *path] { revealer.reveal(shown); });
}

}  // namespace tavro::app
