// Layout helpers the vault page's blocks share.
#pragma once

#include <QList>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/design/rules.hpp"
#include "ui/editor/table_widgets.hpp"

namespace tavro::app {

// Keeps `layout`'s spacing at the page's section spacing (14, 22 or 30 by
// the density of `owner`'s palette), now and whenever the theme changes.
void followSectionSpacing(QWidget* owner, QVBoxLayout* layout);

// Grows or shrinks the rows of `box` to `count`, a plain rule above every
// row but the first; new rows come from `make`. Rows kept are not touched.
template <class Row, class Make>
void fitRows(TableBox* box, QList<Row*>& rows, QList<QWidget*>& rules, qsizetype count, Make make) {
  while (rows.size() > count) {
    box->dropRow(rows.takeLast());
    if (!rules.isEmpty()) box->dropRow(rules.takeLast());
  }
  while (rows.size() < count) {
    if (!rows.isEmpty()) {
      rules.append(new Rule);
      box->rows()->addWidget(rules.last());
    }
    rows.append(make());
    box->rows()->addWidget(rows.last());
  }
}

}  // namespace tavro::app
