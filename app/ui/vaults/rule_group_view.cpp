/*
 * Measures and paints the two kinds of row in a grouped list of findings: a one-line group header
 * and a finding with two wrapped columns. Nothing is kept between calls except the font figures
 * used for guesses, so a row's texts are laid out again for each measurement and each paint.
 * Measuring and painting share the same constants, formats and layout helpers, and a row fits only
 * if it is painted with the width, place and density it was measured with. The estimate follows
 * the same sum but counts characters instead of laying out text.
 */
#include "ui/vaults/rule_group_view.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/design/fonts.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"

namespace tavro::app {

namespace {

// Header.
constexpr qreal kInset = 18, kSpacing = 10, kTriangle = 7, kTriangleFrame = 8, kDot = 6, kMicro = 8;
constexpr qreal kCountWidth = 26, kBadgeWidth = 104, kBadgePadY = 2;
// Finding rows.
constexpr qreal kLead = 46, kTrail = 18, kColumnGap = 14, kStackGap = 3;
constexpr int kBlockTop = 4, kBlockBottom = 14;

QFont ruleFont() { return TavroFonts::monoFont(12, QFont::Medium); }
QFont firstMessageFont() { return TavroFonts::sansFont(11); }
QFont countFont() { return TavroFonts::monoFont(11); }
QFont badgeFont() { return TavroFonts::sansFont(10, QFont::Medium); }

// The number after the font is the extra space between lines. estimatedFindingHeight repeats these
// values (2, 1.5 and 2) as literals, so change both together.
TextFormat pathFormat() { return {TavroFonts::monoFont(10.5), 2}; }
TextFormat messageFormat() { return {TavroFonts::sansFont(11), 1.5}; }
TextFormat repairFormat() { return {TavroFonts::monoFont(10), 2}; }

int headerInset(TavroDensity d) { return byDensity(d, 8, 11, 16); }
int findingInset(TavroDensity d) { return byDensity(d, 6, 9, 14); }

// Two equal columns share what the margins and the gap leave: a width of 640 gives (640 - 46 - 18
// - 14) / 2 = 281. The floor of 1 keeps very narrow views from giving a zero or negative column,
// by which Guess would divide.
qreal columnWidth(qreal width) { return std::max<qreal>(1, (width - kLead - kTrail - kColumnGap) / 2); }

// Space outside the finding's own insets: 4 above the first of a group and 14 below the last. A
// group's only finding is both and gets 18.
int extra(RuleGroupView::Place place) { return (place.first ? kBlockTop : 0) + (place.last ? kBlockBottom : 0); }

qreal centredTop(const QRectF& rect, qreal height) { return rect.top() + (rect.height() - height) / 2; }

// The four texts of a finding row, laid out for one column width.
struct FindingBlocks {
  TextBlock path, message, proof, repair;

  // The three wrapping texts must be laid out before left() and right() are read, because their
  // heights depend on the column. The proof label is a short caption and is not fitted to it.
  FindingBlocks(const LintFinding& f, qreal column)
      : path(f.path, pathFormat()),
        message(findingText(f), messageFormat()),
        proof(MicroLabel::block(proofLabel(f), kMicro)),
        repair(repairText(f), repairFormat()) {
    path.layout(column);
    message.layout(column);
    repair.layout(column);
  }
  qreal left() const { return path.size().height() + kStackGap + message.size().height(); }
  qreal right() const { return proof.size().height() + kStackGap + repair.size().height(); }
};

// Per font: the line height and the mean advance of path-like text, for
// guesses only.
struct Guess {
  qreal line, advance;
  explicit Guess(const QFont& font) {
    const QString sample = QStringLiteral("Lab-Report_Nina-Vesk_City-Clinic_2026.pdf belongs in the wrong");
    const TextBlock b = oneLine(sample, font);
    line = b.size().height();
    // The mean advance is the sample's width over its number of characters, so the sample should
    // resemble the texts being guessed.
    advance = b.size().width() / sample.size();
  }
  // Counts lines from characters alone, ignoring where words break. With an advance of 6, a column
  // of 281 and a line of 13, 100 characters need ceil(600 / 281) = 3 lines, and a spacing of 2
  // gives 3 * 13 + 2 * 2 = 43.
  qreal height(const QString& text, qreal column, qreal spacing) const {
    qsizetype lines = 0;
    for (const QStringView part : QStringView(text).split(u'\n')) {
      // An empty part, such as a blank line, still takes one line.
      lines += std::max<qsizetype>(1, qsizetype(std::ceil(part.size() * advance / column)));
    }
    return lines * line + (lines - 1) * spacing;
  }
};

void hairline(QPainter& painter, qreal left, qreal right, qreal y, const QColor& colour) {
  painter.fillRect(QRectF(left, y, right - left, 1), colour);
}

// The header's pieces left to right, up to the severity label's right edge.
struct HeaderLeft {
  TextBlock rule, severity;
  qreal ruleX, severityX, right;

  explicit HeaderLeft(const RuleGroup& group, qreal left)
      : rule(oneLine(group.rule, ruleFont())), severity(MicroLabel::block(group.severity(), kMicro)) {
    // The same steps paintHeader takes for the triangle and the dot, which start at 18 and 36 from
    // the left; the rule name then starts at 52. Change both together.
    ruleX = left + kInset + kTriangleFrame + kSpacing + kDot + kSpacing;
    severityX = ruleX + rule.size().width() + kSpacing;
    right = severityX + severity.size().width();
  }
};

// Worked back from the right edge, so counts and badges line up across headers whatever the texts.
// In a row 640 wide the count column spans 482 to 508 and the badge 518 to 622.
qreal countLeft(const QRectF& rect) { return rect.right() - kInset - kBadgeWidth - kSpacing - kCountWidth; }

// The first message, cut to one line in the space between the severity and
// the count, against the count.
struct HeaderMessage {
  TextBlock text;
  QRectF frame;
};

std::optional<HeaderMessage> headerMessage(const QRectF& r, const RuleGroup& group) {
  const HeaderLeft left(group, r.left());
  // The spacer between the severity and the message may shrink to nothing;
  // the row's spacing stays on both sides of it.
  const qreal from = left.right + 2 * kSpacing;
  const qreal to = countLeft(r) - kSpacing;
  // A group without findings has no message, and a space under one pixel has no room for it; the
  // header is then painted without one.
  if (group.findings.isEmpty() || to - from < 1) return std::nullopt;
  TextBlock text(findingText(group.findings.first()), {firstMessageFont(), 0, 1});
  text.layout(to - from);
  const QSizeF size = text.size();
  const qreal width = std::min(size.width(), to - from);
  // Set against the right end: with room from 230 to 472, a text 150 wide starts at 322. Its size
  // is read above, before the text is moved away.
  return HeaderMessage{std::move(text), {to - width, centredTop(r, size.height()), width, size.height()}};
}

}  // namespace

QColor RuleGroupView::tint(SeverityTone tone, const TavroPalette& palette) {
  switch (tone) {
    case SeverityTone::red: return palette.red;
    case SeverityTone::ochre: return palette.ochre;
    // Leaves the switch for the final return, which also catches a value outside the enumeration.
    case SeverityTone::ink3: break;
  }
  return palette.ink3;
}

// Takes neither a group nor a width, so one result serves every header at a density. The tallest
// piece decides, rounded up: 15.2 with an inset of 11 gives 16 + 22 = 38.
int RuleGroupView::headerHeight(TavroDensity density) {
  const qreal content = std::max({oneLine(QStringLiteral("Xg"), ruleFont()).size().height(),
                                  MicroLabel::block(QStringLiteral("X"), kMicro).size().height(),
                                  oneLine(QStringLiteral("Xg"), firstMessageFont()).size().height(),
                                  oneLine(QStringLiteral("0"), countFont()).size().height(),
                                  oneLine(QStringLiteral("Xg"), badgeFont()).size().height() + 2 * kBadgePadY,
                                  kTriangle, kDot});
  return int(std::ceil(content)) + 2 * headerInset(density);
}

void RuleGroupView::paintHeader(QPainter& painter, const QRect& rect, const RuleGroup& group, bool expanded,
                                bool endsGroup, const TavroPalette& palette) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect);
  if (expanded) painter.fillRect(r, palette.sunk);
  const QColor tone = tint(group.tone(), palette);

  qreal x = r.left() + kInset;
  DisclosureTriangle::paint(painter, QRectF(x, r.top(), kTriangleFrame, r.height()),
                            {kTriangle, expanded, &TavroPalette::ink3}, palette);
  x += kTriangleFrame + kSpacing;
  StatusDot::paint(painter, QRectF(x, r.top(), kDot, r.height()), {tone, kDot}, palette);

  const HeaderLeft left(group, r.left());
  left.rule.draw(painter, {left.ruleX, centredTop(r, left.rule.size().height())}, palette.ink);
  left.severity.draw(painter, {left.severityX, centredTop(r, left.severity.size().height())}, tone);

  if (const std::optional<HeaderMessage> message = headerMessage(r, group)) {
    message->text.draw(painter, message->frame.topLeft(), palette.ink2);
  }

  const qreal countX = countLeft(r);
  const TextBlock count = oneLine(QString::number(group.findings.size()), countFont());
  // Aligned to the right of its column, so the units of different counts stand under each other.
  count.draw(painter, {countX + kCountWidth - count.size().width(), centredTop(r, count.size().height())},
             palette.ink2);

  const FixBadge badge = fixBadge(group);
  const TextBlock label = oneLine(badge.text, badgeFont());
  const qreal badgeHeight = label.size().height() + 2 * kBadgePadY;
  const QRectF capsule(countX + kCountWidth + kSpacing, centredTop(r, badgeHeight), kBadgeWidth, badgeHeight);
  // Only a provable fix gets the filled capsule; other labels stay centred in the same space,
  // without a fill.
  if (badge.provable) paint::fill(painter, paint::capsule(capsule), palette.greenTint);
  label.draw(painter,
             {capsule.left() + (capsule.width() - label.size().width()) / 2, capsule.top() + kBadgePadY},
             badge.provable ? palette.green : palette.ink3);

  // One pixel up from the bottom edge, so the line falls inside this row and the next row does not
  // paint over it.
  if (endsGroup) hairline(painter, r.left(), r.right(), r.bottom() - 1, palette.rule);
  painter.restore();
}

// The taller column sets the height. Columns of 43 and 30 with an inset of 9, for the first of
// several findings, give 43 + 18 + 4 = 65.
int RuleGroupView::findingHeight(const LintFinding& finding, int width, Place place, TavroDensity density) {
  const FindingBlocks blocks(finding, columnWidth(width));
  return int(std::ceil(std::max(blocks.left(), blocks.right()))) + 2 * findingInset(density) + extra(place);
}

int RuleGroupView::estimatedFindingHeight(const LintFinding& finding, int width, Place place,
                                          TavroDensity density) {
  // Made at the first call and then reused, so a guess costs only arithmetic. They cannot be made
  // at program start, as measuring fonts needs the running application.
  static const Guess path(pathFormat().font), message(messageFormat().font), repair(repairFormat().font);
  static const qreal proof = MicroLabel::block(QStringLiteral("X"), kMicro).size().height();
  const qreal column = columnWidth(width);
  const qreal left = path.height(finding.path, column, 2) + kStackGap + message.height(findingText(finding), column, 1.5);
  const qreal right = proof + kStackGap + repair.height(repairText(finding), column, 2);
  return int(std::ceil(std::max(left, right))) + 2 * findingInset(density) + extra(place);
}

void RuleGroupView::paintFinding(QPainter& painter, const QRect& rect, const LintFinding& finding, Place place,
                                 const TavroPalette& palette) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect);
  const qreal column = columnWidth(r.width());
  const FindingBlocks blocks(finding, column);
  // Only the top space is added here. The bottom space of a last finding is already in the rect's
  // height and stays blank above the closing rule.
  const qreal top = r.top() + (place.first ? kBlockTop : 0);
  const qreal left = r.left() + kLead;
  hairline(painter, left, r.right() - kTrail, top, palette.rule2);

  // The inset starts at the hairline, whose one pixel lies within it and so is not part of the
  // measured height.
  const qreal y = top + findingInset(palette.density);
  blocks.path.draw(painter, {left, y}, palette.ink);
  blocks.message.draw(painter, {left, y + blocks.path.size().height() + kStackGap}, palette.ink2);
  const QColor proof = finding.fixable ? palette.green : palette.ink3;
  const qreal right = left + column + kColumnGap;
  blocks.proof.draw(painter, {right, y}, proof);
  blocks.repair.draw(painter, {right, y + blocks.proof.size().height() + kStackGap}, proof);

  if (place.last) hairline(painter, r.left(), r.right(), r.bottom() - 1, palette.rule);
  painter.restore();
}

}  // namespace tavro::app
