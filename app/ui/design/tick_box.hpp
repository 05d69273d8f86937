// The tick box of the screens' lists, one painter for every list that draws
// one. Unticked: `surf` inside a 1-px `edge` outline (radius 3), so it stands
// out against any row, a current row's tint included. Ticked: `accent`
// filled, the check in `onAccent`. A box that cannot be used keeps the
// faint `rule` outline.
#pragma once

#include <QRectF>

class QPainter;

namespace tavro::app {

struct TavroPalette;

void paintTickBox(QPainter& painter, const QRectF& box, const TavroPalette& palette, bool ticked, bool enabled);

}  // namespace tavro::app
