// Screenshots of widget tests: each screen is rendered at a fixed size and,
// when $TAVRO_SHOTS names a folder, written there as <name>.png for a person
// to look at. Nothing is written otherwise; pictures are never diffed.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace tavro::app::test {

// `w` rendered with grab() (after pending layout and paint events ran),
// written to $TAVRO_SHOTS/<name>.png when TAVRO_SHOTS is set.
QImage shoot(QWidget* w, const QString& name);

}  // namespace tavro::app::test
