/*
 * Draws a dashed box around a glyph and two centred lines of text, and passes dropped paths on to
 * the model before bringing up the main window. The base class reports the drop through
 * filesDropped(); painting asks it through isTargeted() whether to use the highlighted look.
 */
#include "ui/shell/drop_zone.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "ui/design/drop_glyph.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/shell/shell_texts.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {

DropZone::DropZone(AppModel& model, WindowManager& windows, QWidget* parent)
    : FileDropTarget(parent), model_(model), windows_(windows), glyph_(new DropGlyph({16, std::nullopt})) {
  setGlyph(glyph_);
  auto* title = new WrapText(texts::kDropDocuments, TavroFonts::sansFont(11.5, QFont::Medium));
  auto* detail = new WrapText(texts::kNothingMoves, TavroFonts::sansFont(10), &TavroPalette::ink3);
  for (WrapText* text : {title, detail}) text->setTextAlignment(Qt::AlignHCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 16);
  column->setSpacing(5);
  column->addWidget(glyph_, 0, Qt::AlignHCenter);
  column->addWidget(title);
  column->addWidget(detail);
}

void DropZone::filesDropped(const QStringList& paths) {
  model_.propose(paths);
  windows_.showMainWindow();
}

void DropZone::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal width = isTargeted() ? 2 : 1;
  // Stroked inside the edge: the path is inset by half the line.
  const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  // The tint goes down first and fills the whole widget, so the dashed line painted later lies on
  // top of it.
  if (isTargeted()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accentTint);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  // Dividing by the width keeps the dashes at 4 px and the gaps at 3 px: at width 2 the pattern is
  // 2 and 1.5.
  QPen pen(isTargeted() ? palette.accent : palette.rule, width, Qt::CustomDashLine, Qt::FlatCap,
           Qt::MiterJoin);
  // Qt counts dashes in line widths.
  pen.setDashPattern({4 / width, 3 / width});
  pen.setMiterLimit(10);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The radius shrinks with the inset, so the line's outer edge keeps the 8 px corner; at width 2
  // the path's radius is 7.
  painter.drawRoundedRect(box, 8 - width / 2, 8 - width / 2);
}

}  // namespace tavro::app
