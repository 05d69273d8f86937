/*
 * Checks the wrapping arithmetic of `arrange` on plain sizes, then checks that `FlowLayout` gives
 * real widgets those same frames. Since the second test takes its expected values from `arrange`,
 * it relies on the table in the first one being right. The last test lays out mixed chips at three
 * widths for screenshots.
 */
#include "ui/design/flow_layout.hpp"

#include <QHBoxLayout>
#include <gtest/gtest.h>

#include "app/ui/design/design_support.hpp"
#include "ui/design/chips.hpp"
#include "ui/design/labels.hpp"

namespace tavro::app {
namespace {

// Gaps are 5 px across and 4 px down. Three children of 30, 40 and 20 need 30 + 5 + 40 + 5 + 20 =
// 100 px; at 99 the third moves to y = 10 + 4 = 14, and the size becomes 75 by 24.
TEST(FlowLayout, Arrange) {
  struct Case {
    const char* name;
    QList<QSize> sizes;
    // No value means unlimited width, so nothing wraps.
    std::optional<int> width;
    // As wide as the widest row, but never wider than the given width: a 150 px child in 100 px
    // keeps its 150 px frame while the size reports 100.
    QSize size;
    // One frame per child, in input order. A shorter child is centred in its row: 10 px high in a
    // 30 px row, it starts at y = (30 - 10) / 2 = 10.
    QList<QRect> frames;
  } cases[] = {
      {"no children", {}, 100, {0, 0}, {}},
      {"no children, no width", {}, std::nullopt, {0, 0}, {}},
      {"an exact fit stays in the row",
       {{30, 10}, {40, 10}, {20, 10}},
       30 + 5 + 40 + 5 + 20,
       {100, 10},
       {{0, 0, 30, 10}, {35, 0, 40, 10}, {80, 0, 20, 10}}},
      {"one pixel short breaks the row",
       {{30, 10}, {40, 10}, {20, 10}},
       99,
       {75, 24},
       {{0, 0, 30, 10}, {35, 0, 40, 10}, {0, 14, 20, 10}}},
      {"one child wider than the width", {{150, 12}}, 100, {100, 12}, {{0, 0, 150, 12}}},
      {"a wide child after others stands alone",
       {{30, 10}, {150, 10}, {10, 10}},
       100,
       {100, 38},
       {{0, 0, 30, 10}, {0, 14, 150, 10}, {0, 28, 10, 10}}},
      {"no width: one row as wide as its children",
       {{30, 10}, {150, 10}, {10, 10}},
       std::nullopt,
       {200, 10},
       {{0, 0, 30, 10}, {35, 0, 150, 10}, {190, 0, 10, 10}}},
      {"mixed heights are centred; the next row starts below the tallest",
       {{20, 10}, {20, 30}, {20, 20}},
       65,
       {45, 30 + 4 + 20},
       {{0, 10, 20, 10}, {25, 0, 20, 30}, {0, 34, 20, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FlowArrangement a = arrange(c.sizes, c.width, 5, 4);
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.frames, c.frames);
  }
}

QStringList twentyTags() {
  return {"alex",      "sam",         "fy-2024", "fy-2023", "insurance", "tax",     "receipts", "archived",
          "household", "acme-gmbh",   "car",     "health",  "pension",   "bank",    "utility",  "rent",
          "contracts", "confidential", "school", "travel"};
}

TEST(FlowLayout, PlacesWidgetsAsArranged) {
  QWidget host;
  auto* flow = new FlowLayout(6, 6, &host);
  QList<QSize> sizes;
  for (const QString& tag : twentyTags()) {
    auto* chip = new TagChip({tag});
    flow->addWidget(chip);
    // Kept in the order of insertion, so index i means the same chip in `sizes`, in the frames and
    // in `itemAt`.
    sizes.append(chip->sizeHint());
  }
  const int width = 260;
  EXPECT_EQ(flow->heightForWidth(width), arrange(sizes, width, 6, 6).size.height());
  EXPECT_EQ(flow->sizeHint(), arrange(sizes, std::nullopt, 6, 6).size);
  host.resize(width, flow->heightForWidth(width));
  host.show();
  QCoreApplication::processEvents();
  const FlowArrangement a = arrange(sizes, width, 6, 6);
  // Frames are compared with widget positions directly, which works only while the layout adds no
  // margins of its own.
  for (int i = 0; i < flow->count(); ++i) EXPECT_EQ(flow->itemAt(i)->widget()->geometry(), a.frames[i]) << i;

  // Hidden children take no place.
  flow->itemAt(0)->widget()->hide();
  // Lays out again at once instead of waiting for the event loop. The hidden chip keeps index 0 in
  // the layout, so the one that moves to the origin is still item 1.
  flow->activate();
  EXPECT_EQ(flow->itemAt(1)->widget()->geometry().topLeft(), QPoint(0, 0));
}

TEST(FlowLayout, Screenshots) {
  test::shootBoth("design-flow", 520, [](QVBoxLayout* column, bool) {
    for (int width : {460, 300, 180}) {
      column->addWidget(new MicroLabel(QStringLiteral("width %1").arg(width), 8));
      auto* box = new QWidget;
      box->setFixedWidth(width);
      auto* flow = new FlowLayout(6, 6, box);
      int n = 0;
      for (const QString& tag : twentyTags()) {
        // Mixed kinds, so rows hold children of different heights.
        if (n % 5 == 4) {
          // Taken for n = 4, 9, 14 and 19, so the taller kind is spread through the rows.
          flow->addWidget(new Chip({tag, ChipLook::Filled{&TavroPalette::onAccent, &TavroPalette::accent}, false, 12}));
        } else {
          flow->addWidget(new TagChip({tag, std::nullopt, n % 3 == 0}));
        }
        ++n;
      }
      // In a row, so the flow's height is asked for at its own width.
      auto* line = new QHBoxLayout;
      line->addWidget(box);
      line->addStretch(1);
      column->addLayout(line);
    }
  });
}

}  // namespace
}  // namespace tavro::app
