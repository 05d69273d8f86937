/*
 * Shows one proposal as a scrolling column of sections, built anew from the proposal each time one
 * is set. Each section function makes its widgets, records the notable ones in parts_ and returns
 * the section, or null when it has nothing to show; setProposal stacks them and hands the column
 * to the scroll area. What to say comes from the review functions, while fonts, tints and spacing
 * are chosen here. The two buttons lead out of the pane: one emits a signal with the proposal, the
 * other calls the revealer.
 */
#include "ui/review/proposal_detail_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/review/copies.hpp"
#include "core/review/detail_texts.hpp"
#include "core/review/proposal_detail.hpp"
#include "ui/design/button.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/chips.hpp"
#include "ui/design/flow_layout.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/painted.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/review_view_texts.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app {

namespace texts = detail_texts;

namespace {

// A section: a column of `spacing`, its parts at the leading edge.
std::pair<QWidget*, QVBoxLayout*> section(int spacing) {
  // Made without a parent: the section belongs to nobody until the caller adds it to a layout that
  // has a widget, which then owns it.
  auto* widget = new QWidget;
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return {widget, column};
}

WrapText* text(const QString& shown, const QFont& font, Tint tint = &TavroPalette::ink, qreal lineSpacing = 0,
               bool selectable = false) {
  auto* view = new WrapText(shown, font, tint);
  view->setLineSpacing(lineSpacing);
  view->setSelectable(selectable);
  return view;
}

MicroLabel* caption(QStringView label, std::optional<Tint> tint = {}) {
  return new MicroLabel(label.toString(), 8.5, tint);
}

// A box on `ochreTint` (radius 6) padded 8, its content 3 apart.
class OchreBox : public ContentBlock {
 public:
  OchreBox() : ContentBlock(Tint(&TavroPalette::ochreTint), {8, 8, 8, 8}, 3, nullptr) {}

 protected:
  // Does not call the base's painting, so the rounded fill is the one background drawn here.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint::fill(painter, paint::rounded(QRectF(rect()), paint::Corners::all(6)), tint(&TavroPalette::ochreTint));
  }
};

// A dropped tag: mono 10 struck through, `paper` on `ochre` (radius 4),
// padded 6 × 1.
struct StruckTagLook {
  QString text;
};

class StruckTag : public Painted<StruckTag, StruckTagLook> {
 public:
  static QFont font() {
    QFont f = TavroFonts::monoFont(10);
    f.setStrikeOut(true);
    return f;
  }
  // The added 12 × 2 is the padding on both sides, so a text of 40 × 13 gives a tag of 52 × 15. It
  // must match the offset of 6 and 1 in paint, or the text sits off centre.
  static QSizeF measure(const StruckTagLook& look) { return oneLine(look.text, font()).size() + QSizeF(12, 2); }
  static void paint(QPainter& painter, const QRectF& rect, const StruckTagLook& look, const TavroPalette& palette) {
    paint::fill(painter, paint::rounded(rect, paint::Corners::all(4)), palette.ochre);
    oneLine(look.text, font()).draw(painter, rect.topLeft() + QPointF(6, 1), palette.paper);
  }
  static QString spoken(const StruckTagLook& look) { return look.text; }

  explicit StruckTag(const QString& text) : Painted(StruckTagLook{text}, nullptr) {}
};

// A row of a label and its note, vertically centred 6 apart, over a reason.
OchreBox* droppedBox(QWidget* label, QWidget* note, const QString& reason) {
  // Takes over both widgets: once the row joins the box's layout, they become the box's children.
  // The stretch at the end keeps them together at the leading edge.
  auto* box = new OchreBox;
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(label, 0, Qt::AlignVCenter);
  row->addWidget(note, 0, Qt::AlignVCenter);
  row->addStretch(1);
  box->contentLayout()->addLayout(row);
  box->addWidget(text(reason, TavroFonts::sansFont(10.5), &TavroPalette::ink2, 1.5));
  return box;
}

TavroButton* paneButton(QStringView label) {
  auto* button = new TavroButton(label.toString(), TavroButton::Kind::secondary);
  button->setFont(TavroFonts::sansFont(11, QFont::Medium));
  // In a dialog an auto-default button can be triggered by Enter; these must be pressed
  // themselves.
  button->setAutoDefault(false);
  return button;
}

ChipLook chipLook(const review::HeadlineChip& chip) {
  // A tone other than accent or ochre leaves `filled` empty, so the chip keeps its unfilled look.
  ChipLook look{chip.text, std::nullopt, chip.mono, 10.5};
  if (chip.tone == review::ChipTone::accent) look.filled = ChipLook::Filled{&TavroPalette::accent, &TavroPalette::accentTint};
  if (chip.tone == review::ChipTone::ochre) look.filled = ChipLook::Filled{&TavroPalette::ochre, &TavroPalette::ochreTint};
  return look;
}

}  // namespace

ProposalDetailView::ProposalDetailView(FileRevealer& revealer, QWidget* parent)
    : QScrollArea(parent), revealer_(revealer) {
  setObjectName(QStringLiteral("proposal-detail"));
  setFrameShape(QFrame::NoFrame);
  // The content takes the viewport's width, so long texts wrap to it; with the horizontal bar off,
  // anything wider could not be scrolled to.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The pane's own fill shows through.
  viewport()->setAutoFillBackground(false);
  setAccessibleName(review_view_texts::kDetailName);
}

int ProposalDetailView::sectionSpacing() const { return Theme::of(this).scale(14, 22, 30); }

bool ProposalDetailView::event(QEvent* event) {
  // Events can arrive before the first proposal is set, when there is no column yet. The event
  // still goes on to the base class, whichever way this test falls.
  if (event->type() == Theme::changeEvent() && column_) column_->setSpacing(sectionSpacing());
  return QScrollArea::event(event);
}

void ProposalDetailView::setProposal(const Proposal& proposal, const std::optional<Guidance>& guidance,
                                     const std::optional<QString>& filedAs) {
  proposal_ = proposal;
  // Emptied before the sections are built, because they append to its lists and leave a pointer
  // null when its part is absent. Without this, the lists would mix parts of two proposals, and
  // some pointers would lead into the content about to be deleted.
  parts_ = {};
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(16, 16, 16, 16);
  column_->setSpacing(sectionSpacing());
  for (QWidget* part : {headline(proposal), skipNoticeSection(proposal, guidance), destinationSection(proposal, filedAs),
                        whySection(proposal), fieldsSection(proposal), droppedFieldsSection(proposal),
                        tagsSection(proposal), warningsSection(proposal), provenanceSection(proposal)}) {
    // Skip notice, fields, dropped fields and warnings may be null; a proposal with none of them
    // still shows headline, destination, reasons, tags and provenance, so five sections.
    if (part) column_->addWidget(part);
  }
  column_->addStretch(1);
  // Its texts stay selectable with the mouse and readable by a screen
  // reader, but Tab passes them: from the ledger it reaches the pane's
  // buttons in a few steps, not one per line.
  for (WrapText* view : content->findChildren<WrapText*>()) {
    // A view that takes no focus at all is left so; giving it ClickFocus would let a click move
    // the focus there.
    if (view->focusPolicy() != Qt::NoFocus) view->setFocusPolicy(Qt::ClickFocus);
  }
  // Deletes the previous content with all its widgets, so pointers to its parts must not be kept
  // past this call.
  setWidget(content);
  // Has to come after setWidget, which turns the content's background fill on; set earlier, it
  // would be undone and the content would cover the pane's fill.
  content->setAutoFillBackground(false);
  // Done for each new content, since the former one's place in the tab order went with its
  // widgets.
  followInTabOrder(this, content);
}

QWidget* ProposalDetailView::headline(const Proposal& p) {
  auto [widget, column] = section(6);
  parts_.name = text(p.sourceName(), TavroFonts::tracked(TavroFonts::sansFont(14.5, QFont::DemiBold), -0.14),
                     &TavroPalette::ink, 0, true);
  parts_.path = text(p.source, TavroFonts::monoFont(10), &TavroPalette::ink3, 1.5, true);
  auto* chips = new QWidget;
  auto* flow = new FlowLayout(5, 5, chips);
  for (const review::HeadlineChip& chip : review::headlineChips(p)) {
    parts_.chips.append(new Chip(chipLook(chip)));
    flow->addWidget(parts_.chips.last());
  }
  column->addWidget(parts_.name);
  column->addWidget(parts_.path);
  column->addWidget(chips);
  return widget;
}

QWidget* ProposalDetailView::skipNoticeSection(const Proposal& p, const std::optional<Guidance>& guidance) {
  // No notice means no section; skipReason, cause, nextStep and skipNotice then stay null in
  // parts_.
  const std::optional<review::SkipNotice> notice = review::skipNotice(p, guidance);
  if (!notice) return nullptr;
  auto* box = new DeclinedNotice;
  box->addWidget(new MicroLabel(review::skipCaption(p), 8.5, Tint(&TavroPalette::ochre)));
  if (notice->reason) {
    parts_.skipReason = text(*notice->reason, TavroFonts::sansFont(12), &TavroPalette::ink, 2, true);
    box->addWidget(parts_.skipReason);
  }
  // Reason and guidance are independent: either may be shown without the other. Within guidance
  // the cause is optional, but a next step is always shown.
  if (notice->guidance) {
    if (notice->guidance->cause) {
      parts_.cause = text(*notice->guidance->cause, TavroFonts::sansFont(11), &TavroPalette::ink2, 1.5);
      box->addWidget(parts_.cause);
    }
    parts_.nextStep = new MonoBlock(notice->guidance->nextStep, 10);
    box->addWidget(parts_.nextStep);
  }
  parts_.skipNotice = box;
  return box;
}

QWidget* ProposalDetailView::destinationSection(const Proposal& p, const std::optional<QString>& filedAs) {
  auto [widget, column] = section(7);
  column->addWidget(caption(texts::kDestination));
  // The name it was filed under wins over the proposed destination. With neither, the block says
  // that none is proposed, in the fainter `ink3`, so parts_.destination is set in all three cases.
  const std::optional<QString> destination = filedAs ? filedAs : review::proposedDestination(p);
  parts_.destination = destination ? new MonoBlock(*destination, 10.5)
                                   : new MonoBlock(texts::kNoneProposed.toString(), 10.5, Tint(&TavroPalette::ink3));
  column->addWidget(parts_.destination);
  // Shown just when filedAs replaced the proposed destination above; the note carries the
  // proposal's own file name, so the reader can compare the two.
  if (filedAs) {
    parts_.renamed = text(texts::kRenamedByTicks.arg(p.destName()), TavroFonts::sansFont(11), &TavroPalette::ink2,
                          1.5);
    column->addWidget(parts_.renamed);
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(7);
  // Moving a copy could only put it onto what is filed.
  if (!review::isCopy(p)) {
    parts_.correct = paneButton(texts::kCorrectDestination);
    // Captures the proposal by value: the click comes long after the caller's reference may have
    // gone.
    connect(parts_.correct, &QPushButton::clicked, this, [this, p] { Q_EMIT correctRequested(p); });
    row->addWidget(parts_.correct, 0, Qt::AlignVCenter);
  }
  // Offered for a copy too, unlike correcting, where parts_.correct stays null; code that reaches
  // for that button must check it.
  parts_.reveal = paneButton(texts::kRevealSource);
  connect(parts_.reveal, &QPushButton::clicked, this, [this, source = p.source] { revealer_.reveal(source); });
  row->addWidget(parts_.reveal, 0, Qt::AlignVCenter);
  row->addStretch(1);
  column->addLayout(row);
  return widget;
}

QWidget* ProposalDetailView::whySection(const Proposal& p) {
  auto [widget, column] = section(8);
  column->addWidget(caption(texts::kWhy));
  const QList<Reason> lines = review::whyLines(p);
  // With no lines the loop below adds nothing, so the caption is followed by this one text instead
  // of an empty space.
  if (lines.isEmpty()) {
    parts_.noRationale = text(texts::kNoRationale.toString(), TavroFonts::sansFont(12), &TavroPalette::ink3);
    column->addWidget(parts_.noRationale);
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    auto* number = text(QString::number(i + 1), TavroFonts::monoFont(10), &TavroPalette::ink3);
    // A fixed width keeps the details in one column whether the number is 9 or 10: they start at
    // 16 plus the line's spacing of 8, so 24 from the edge.
    number->setFixedWidth(16);
    auto* numberBox = new QVBoxLayout;
    numberBox->setContentsMargins(0, 2, 0, 0);
    numberBox->addWidget(number);
    // Holds the number beside the detail's first line when the detail wraps over several; without
    // the stretch the number could drift down with the row's height.
    numberBox->addStretch(1);
    auto* said = new QVBoxLayout;
    said->setSpacing(3);
    auto* detail = text(lines[i].detail, TavroFonts::sansFont(12), &TavroPalette::ink, 2, true);
    said->addWidget(detail);
    if (!lines[i].source.isEmpty()) {
      said->addWidget(text(lines[i].source, TavroFonts::monoFont(9.5), &TavroPalette::ink3));
    }
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addLayout(numberBox);
    line->addLayout(said, 1);
    auto* row = new QVBoxLayout;
    row->setSpacing(0);
    row->addLayout(line);
    // With the section's own spacing of 8 after the rule, the rule stands midway between one
    // reason and the next.
    row->addSpacing(8);
    row->addWidget(new Rule);
    column->addLayout(row);
    // Both lists grow once per reason, so entry i of each belongs to the number i + 1.
    parts_.whyNumbers.append(number);
    parts_.whyDetails.append(detail);
  }
  return widget;
}

QWidget* ProposalDetailView::fieldsSection(const Proposal& p) {
  if (p.fields.isEmpty()) return nullptr;
  auto [widget, column] = section(6);
  column->addWidget(caption(texts::kExtractedFields));
  // parts_.fields follows this sorted order, which need not be the order in the proposal.
  for (const auto& [key, value] : review::sortedFields(p)) {
    parts_.fields.append(new FactRow(key, value, true, true));
    column->addWidget(parts_.fields.last());
  }
  return widget;
}

QWidget* ProposalDetailView::droppedFieldsSection(const Proposal& p) {
  if (p.droppedFields.isEmpty()) return nullptr;
  auto [widget, column] = section(6);
  column->addWidget(caption(texts::kDroppedFields));
  for (const DroppedField& dropped : p.droppedFields) {
    // Field name and value share the first line, and the reason for dropping it goes beneath.
    parts_.droppedFields.append(droppedBox(text(dropped.field, TavroFonts::monoFont(10.5)),
                                           text(dropped.value, TavroFonts::sansFont(11), &TavroPalette::ink2),
                                           dropped.reason));
    column->addWidget(parts_.droppedFields.last());
  }
  return widget;
}

QWidget* ProposalDetailView::tagsSection(const Proposal& p) {
  using Kind = review::TagRunItem::Kind;
  auto [widget, column] = section(7);
  column->addWidget(caption(texts::kTags));
  auto* run = new QWidget;
  auto* flow = new FlowLayout(5, 5, run);
  for (const review::TagRunItem& item : review::tagsRun(p)) {
    // An arrow is plain text and stays out of parts_.tags, so a run of tag, arrow, tag fills three
    // places on screen but two in that list. An index into the run is therefore no index into
    // parts_.tags.
    if (item.kind == Kind::arrow) {
      flow->addWidget(text(item.text, TavroFonts::sansFont(11), &TavroPalette::ink3));
      continue;
    }
    TagChipLook look{item.text};
    // Tags of this kind get the accent tint; the rest keep the look made from the text alone.
    if (item.kind == Kind::after) look = {item.text, Tint(&TavroPalette::accent), true};
    parts_.tags.append(new TagChip(look));
    flow->addWidget(parts_.tags.last());
  }
  column->addWidget(run);
  for (const DroppedTag& dropped : p.droppedTags) {
    // Dropped tags come in boxes under the run, each with its reason, and are kept in a list of
    // their own. The word beside the tag says in text what the strike-through shows only to the
    // eye.
    parts_.droppedTags.append(droppedBox(new StruckTag(dropped.tag),
                                         new MicroLabel(texts::kDropped.toString(), 8, Tint(&TavroPalette::ochre)),
                                         dropped.reason));
    column->addWidget(parts_.droppedTags.last());
  }
  return widget;
}

QWidget* ProposalDetailView::warningsSection(const Proposal& p) {
  if (p.warnings.isEmpty()) return nullptr;
  auto [widget, column] = section(5);
  column->addWidget(caption(texts::kWarnings, Tint(&TavroPalette::ochre)));
  for (const QString& warning : p.warnings) {
    parts_.warnings.append(text(warning, TavroFonts::sansFont(11), &TavroPalette::ochre, 1.5));
    column->addWidget(parts_.warnings.last());
  }
  return widget;
}

QWidget* ProposalDetailView::provenanceSection(const Proposal& p) {
  auto [widget, column] = section(4);
  column->addWidget(caption(texts::kHowRead));
  // Adds to the column's spacing of 4, so the caption stands 7 above the first row while the rows
  // stay 4 apart.
  column->addSpacing(3);
  for (const review::FactLine& line : review::provenanceRows(p)) {
    parts_.provenance.append(new FactRow(line.key, line.value));
    column->addWidget(parts_.provenance.last());
  }
  return widget;
}

}  // namespace tavro::app
