/*
 * Shows the draft of a vault's file as a numbered listing, with changed lines and a failed check's
 * line marked. VaultFilePane::sync() runs on the editing state's signals, works out the changed
 * lines from the draft and the saved text, and passes them to FileListing, or shows the load error
 * or the reading notice when there is no draft. FileListing builds a text document from the lines,
 * and its visibleRows() gives the geometry that both the listing and its ListingGutter paint from.
 * Colours are stored in that document, so a theme change means building it again.
 */
#include "ui/vaults/vault_file_pane.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "core/vaults/vault_page.hpp"
#include "core/vaults/vault_page_texts.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/rules.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/platform/platform_services.hpp"

namespace tavro::app {

namespace page = vault_page_texts;

// --- LineCountBadge ------------------------------------------------------------------

namespace {

QFont badgeFont() { return TavroFonts::monoFont(10); }
QFont listingFont() { return TavroFonts::monoFont(11); }

// Row padding, the space between wrapped lines and the listing's own
// padding above and below.
constexpr qreal kRowPadding = 3.2;
// Twice kRowPadding: half of the gap belongs to the row above and half to the row below, so
// neighbouring rows touch. Change the two together.
constexpr qreal kLineSpacing = 6.4;
constexpr qreal kListingPadding = 10;
constexpr qreal kTextLeft = 8, kTextRight = 10;
constexpr qreal kNumberRightPadding = 9;

}  // namespace

QSizeF LineCountBadge::measure(const LineCountBadgeLook& look) {
  // Adds 7 on the left and right and 2 above and below: a text of 80 × 12 gives a badge of 94 ×
  // 16. paint() uses the same font and centres the text, which brings out those margins.
  return oneLine(look.text, badgeFont()).size() + QSizeF(14, 4);
}

void LineCountBadge::paint(QPainter& painter, const QRectF& rect, const LineCountBadgeLook& look,
                           const TavroPalette& palette) {
  paint::fill(painter, paint::rounded(rect, paint::Corners::all(4)), palette.ochreTint);
  const TextBlock text = oneLine(look.text, badgeFont());
  text.draw(painter,
            {rect.left() + (rect.width() - text.size().width()) / 2,
             rect.top() + (rect.height() - text.size().height()) / 2},
            palette.ochre);
}

// --- ListingGutter -------------------------------------------------------------------

ListingGutter::ListingGutter(FileListing* listing) : QWidget(listing), listing_(listing) {
  // Lets mouse events through to the listing beneath, which the gutter would otherwise block.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ListingGutter::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  const QFont numbers = listingFont();
  const QFont mark = TavroFonts::monoFont(11, QFont::DemiBold);
  const QFontMetricsF numberMetrics(numbers, this);
  const QFontMetricsF markMetrics(mark, this);
  // From the viewport's coordinates to the gutter's.
  const qreal shift = listing_->viewport()->y() - y();
  // These are the rows the listing tints, so numbers, signs and tints stay level with the text. A
  // wrapped line is one row and gets one number, at its first text line.
  for (const FileListing::Row& row : listing_->visibleRows()) {
    const QRectF frame = row.frame.translated(0, shift);
    const qreal baseline = row.baseline + shift;
    if (row.marked) painter.fillRect(QRectF(0, frame.top(), width(), frame.height()), palette.ochreTint);
    if (row.problem) painter.fillRect(QRectF(0, frame.top(), width(), frame.height()), palette.redTint);
    const QString number = QString::number(row.index + 1);
    painter.setFont(numbers);
    painter.setPen(palette.ink3);
    // Right-aligns the number at x = 36 - 9 = 27, so one that is 14 wide starts at 13.
    painter.drawText(QPointF(kNumberWidth - kNumberRightPadding - numberMetrics.horizontalAdvance(number), baseline),
                     number);
    if (row.marked || row.problem) {
      // A row that is both changed and at fault shows "!", with the red tint painted over the
      // ochre one.
      const QString sign = row.problem ? QStringLiteral("!") : QStringLiteral("+");
      painter.setFont(mark);
      painter.setPen(row.problem ? palette.red : palette.ochre);
      // Centres the sign in its 12-wide column: a sign 6 wide starts at 36 + (12 - 6) / 2 = 39.
      painter.drawText(QPointF(kNumberWidth + (kMarkWidth - markMetrics.horizontalAdvance(sign)) / 2, baseline),
                       sign);
    }
  }
}

// --- FileListing ---------------------------------------------------------------------

FileListing::FileListing(QWidget* parent) : QTextEdit(parent), gutter_(new ListingGutter(this)) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setAcceptRichText(false);
  setUndoRedoEnabled(false);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  document()->setDocumentMargin(0);
  // Reserves the strip that resizeEvent() places the gutter in, so both must use the same
  // thickness.
  setViewportMargins(ListingGutter::kThickness, 0, 0, 0);
  setAccessibleName(page::kListingName);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, gutter_, qOverload<>(&QWidget::update));
}

void FileListing::setLines(const QStringList& lines, const QList<qsizetype>& changed) {
  // Each change of the editing state leads here, so equal input must not cost a rebuild. An empty
  // document is built regardless, which covers the first call.
  if (lines == lines_ && changed == changed_ && !document()->isEmpty()) return;
  lines_ = lines;
  changed_ = changed;
  rebuild();
}

// Checks the index against the lines now held, so setLines() has to come first when both change.
// An index out of range counts as no problem.
void FileListing::setProblemLine(std::optional<qsizetype> index) {
  if (index && (*index < 0 || *index >= lines_.size())) index = std::nullopt;
  // An unchanged line returns early, so later syncs do not pull the view back after the reader has
  // scrolled away.
  if (index == problem_) return;
  problem_ = index;
  if (problem_) {
    // In the middle of the view, where the eye goes.
    const QTextCursor at(document()->findBlockByNumber(int(*problem_)));
    setTextCursor(at);
    QScrollBar* bar = verticalScrollBar();
    // cursorRect() is in viewport coordinates, so the current scroll value is added. Scrolled to
    // 100, with the caret's centre at 350 in a view 400 high, the bar goes to 100 + 350 - 200 =
    // 250; the scroll bar limits the value to its range.
    bar->setValue(bar->value() + cursorRect(at).center().y() - viewport()->height() / 2);
  }
  gutter_->update();
  viewport()->update();
}

// Rebuilds palette, font and document from lines_. One text block is made per line, so a block's
// number is its line's index, which setProblemLine() and visibleRows() rely on.
void FileListing::rebuild() {
  const TavroPalette palette = Theme::of(this);
  // event() compares this palette with the current one to decide whether the document is out of
  // date.
  builtWith_ = palette;
  QPalette colours = Theme::qpalette(palette);
  colours.setColor(QPalette::Base, palette.sunk);
  colours.setColor(QPalette::Window, palette.sunk);
  colours.setColor(QPalette::Text, palette.ink);
  setPalette(colours);
  setFont(listingFont());

  // Read before clear(), which empties the document and loses the position.
  const int scrolled = verticalScrollBar()->value();
  QTextDocument* doc = document();
  doc->clear();
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  // Blocks' vertical margins collapse into one another, so rows get no
  // margins: the line spacing follows every line, which gives each row its
  // padding, and the frame pads the listing.
  QTextFrameFormat frame = doc->rootFrame()->frameFormat();
  frame.setMargin(0);
  // The first row's frame begins kRowPadding above its text, so the text starts at 13.2 to leave
  // 10 clear. Below the last line the spacing already adds 6.4, of which the row takes 3.2, so a
  // margin of 6.8 leaves 10 there too.
  frame.setTopMargin(kListingPadding + kRowPadding);
  frame.setBottomMargin(kListingPadding - kRowPadding);
  doc->rootFrame()->setFrameFormat(frame);
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    QTextBlockFormat block;
    block.setLeftMargin(kTextLeft);
    block.setRightMargin(kTextRight);
    block.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat text;
    text.setFont(listingFont());
    text.setForeground(vault_file::isComment(lines_[i]) ? palette.ink3 : palette.ink);
    // A cleared document still has one block, and the first line takes it. Inserting a block here
    // would leave an empty row on top and shift the line numbers by one.
    if (i == 0) {
      cursor.setBlockFormat(block);
      cursor.setBlockCharFormat(text);
    } else {
      cursor.insertBlock(block, text);
    }
    cursor.insertText(lines_[i], text);
  }
  cursor.endEditBlock();
  // The caret at the end would scroll there.
  setTextCursor(QTextCursor(doc));
  // Comes after the caret is moved, so the old position has the last word. If the text became
  // shorter, the bar stops at its new end.
  verticalScrollBar()->setValue(scrolled);
  gutter_->update();
  viewport()->update();
}

QList<FileListing::Row> FileListing::visibleRows() const {
  QList<Row> out;
  const qreal dy = -verticalScrollBar()->value();
  const qreal height = viewport()->height();
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* text = block.layout();
    // Without laid-out lines there is no position to take, and lineAt(0) would not be valid.
    if (!text || text->lineCount() == 0) continue;
    // The row: its lines with their padding, so marked rows meet unbroken.
    const QTextLine first = text->lineAt(0);
    const QTextLine last = text->lineAt(text->lineCount() - 1);
    const qreal origin = text->position().y() + dy;
    const qreal top = origin + first.y() - kRowPadding;
    const qreal bottom = origin + last.y() + last.height() + kRowPadding;
    // Rows above the view are skipped, but the first one below it ends the walk, since blocks come
    // in order from top to bottom.
    if (bottom < 0) continue;
    if (top > height) break;
    const qsizetype index = block.blockNumber();
    // The binary search needs changed_ in ascending order; in another order, marks could be
    // missed.
    out.append({index, std::binary_search(changed_.begin(), changed_.end(), index), index == problem_,
                QRectF(0, top, viewport()->width(), bottom - top), origin + first.y() + first.ascent()});
  }
  return out;
}

bool FileListing::event(QEvent* event) {
  // Colours are baked into the document: a new palette, or the window's
  // once the listing joined it, builds it again.
  const QEvent::Type type = event->type();
  // Polish and Show can come when the colours are already right; the comparison avoids a rebuild
  // then.
  if ((type == Theme::changeEvent() || type == QEvent::Polish || type == QEvent::Show) &&
      Theme::of(this) != builtWith_) {
    rebuild();
  }
  return QTextEdit::event(event);
}

void FileListing::paintEvent(QPaintEvent* event) {
  {
    // The tints go on first so that the text is drawn over them. The inner scope ends this painter
    // before QTextEdit opens its own on the viewport, as a device takes one active painter at a
    // time.
    QPainter painter(viewport());
    const TavroPalette palette = Theme::of(this);
    for (const Row& row : visibleRows()) {
      if (row.marked) painter.fillRect(row.frame, palette.ochreTint);
      if (row.problem) painter.fillRect(row.frame, palette.redTint);
    }
  }
  QTextEdit::paintEvent(event);
}

void FileListing::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  const QRect inside = contentsRect();
  // No layout manages the gutter, so it is placed by hand at each resize, over the strip the
  // viewport margin leaves free.
  gutter_->setGeometry(inside.left(), inside.top(), ListingGutter::kThickness, inside.height());
}

void FileListing::scrollContentsBy(int dx, int dy) {
  QTextEdit::scrollContentsBy(dx, dy);
  // The gutter lies outside the viewport and does not move with it, so its numbers have to be
  // painted again at the new offset.
  gutter_->update();
}

// --- VaultFilePane -------------------------------------------------------------------

namespace {

// A page of the middle section: `block` at the top, padded 14 × 12.
QWidget* topPage(QWidget* block) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(9);
  layout->addWidget(block, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addStretch(1);
  return page;
}

}  // namespace

// Keeps references to the state and the services, so both must outlive the pane. onHide may be
// empty; the link then does nothing.
VaultFilePane::VaultFilePane(ConfigEditorState& state, PlatformServices& services,
                             std::function<void()> onHide, QWidget* parent)
    : QWidget(parent),
      state_(state),
      services_(services),
      onHide_(std::move(onHide)),
      title_(new MicroLabel({}, 8.5)),
      badge_(new LineCountBadge),
      open_(new TavroButton(page::kOpen, TavroButton::Kind::link)),
      hide_(new TavroButton(page::kHide, TavroButton::Kind::link)),
      middle_(new QStackedWidget),
      listing_(new FileListing),
      problem_(new ProblemBlock(page::kUnreadable)),
      reading_(new StateHeading({page::kReading, &TavroPalette::ink3, 7, 9})),
      footer_(new WrapText(page::kSplicingFooter, TavroFonts::sansFont(10.5), &TavroPalette::ink3)) {
  open_->setTint(&TavroPalette::accent);
  open_->setLinkSize(11);
  open_->setToolTip(page::kOpenHelp);
  hide_->setTint(&TavroPalette::ink3);
  hide_->setLinkSize(11);
  connect(open_, &QAbstractButton::clicked, this, &VaultFilePane::openFile);
  connect(hide_, &QAbstractButton::clicked, this, [this] {
    if (onHide_) onHide_();
  });
  problem_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  problemPage_ = topPage(problem_);
  readingPage_ = topPage(reading_);
  middle_->addWidget(listing_);
  middle_->addWidget(problemPage_);
  middle_->addWidget(readingPage_);
  footer_->setLineSpacing(2.75);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(14, 11, 14, 11);
  header->setSpacing(9);
  header->addWidget(title_, 0, Qt::AlignVCenter);
  header->addWidget(badge_, 0, Qt::AlignVCenter);
  header->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  header->addWidget(open_, 0, Qt::AlignVCenter);
  header->addWidget(hide_, 0, Qt::AlignVCenter);

  auto* footer = new QVBoxLayout;
  footer->setContentsMargins(14, 10, 14, 10);
  footer->addWidget(footer_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(new Rule({.strong = true}));
  layout->addWidget(middle_, 1);
  layout->addWidget(new Rule({.strong = true}));
  layout->addLayout(footer);
  // Here width is the class's constant of 440, which hides QWidget::width().
  setFixedWidth(width);

  for (auto signal : {&ConfigEditorState::draftChanged, &ConfigEditorState::savedChanged,
                      &ConfigEditorState::loadErrorChanged, &ConfigEditorState::statusChanged}) {
    connect(&state_, signal, this, &VaultFilePane::sync);
  }
  sync();
}

// The stack holds padded pages around the problem and reading blocks, so the current page is
// mapped back to the block inside it. The listing was added without such a page.
QWidget* VaultFilePane::middle() const {
  QWidget* page = middle_->currentWidget();
  if (page == problemPage_) return problem_;
  if (page == readingPage_) return reading_;
  return listing_;
}

void VaultFilePane::openFile() {
  // The link is disabled without a draft, but this method is public and needs the path, so it
  // checks again.
  if (!state_.draft()) return;
  services_.openFile(state_.draft()->path());
}

// Refreshes everything from the editing state. A draft takes precedence over a load error, and
// with neither the pane shows that it is still reading.
void VaultFilePane::sync() {
  const std::optional<ConfigDocument>& draft = state_.draft();
  title_->setText(vault_file::shortPath(draft) + page::kDraftSuffix);
  // One list feeds both the badge's count and the listing's marks, so they cannot disagree.
  const QList<qsizetype> changed = vault_file::changed(draft, state_.saved());
  const std::optional<QString> badge = vault_file::badge(changed.size());
  badge_->setText(badge.value_or(QString()));
  badge_->setVisible(badge.has_value());
  open_->setEnabled(draft.has_value());

  if (draft) {
    // Lines go in before the problem line, whose index is checked against them and whose scrolling
    // needs the new document.
    listing_->setLines(vault_file::lines(draft), changed);
    const ConfigEditorState::Status& status = state_.status();
    // A status of another kind passes no line, which clears an earlier mark.
    listing_->setProblemLine(status.kind == ConfigEditorState::Status::Kind::problem ? status.line : std::nullopt);
    middle_->setCurrentWidget(listing_);
  } else if (state_.loadError()) {
    problem_->setDetail(*state_.loadError());
    middle_->setCurrentWidget(problemPage_);
  } else {
    middle_->setCurrentWidget(readingPage_);
  }
}

void VaultFilePane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::of(this).sunk);
}

}  // namespace tavro::app
