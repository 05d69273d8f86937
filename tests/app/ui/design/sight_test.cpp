// The check the screen tests make of what a person would see wrong: it
// names a text cut off by its box and widgets laid over each other or past
// their parent's edge, and says nothing of a window laid out whole.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include "app/support/sight.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app {
namespace {

const QString kSentence = QStringLiteral("Every document under its conventional name, in its category's folder");

TEST(Sight, NamesTextCutOffAndWidgetsOverEachOtherAndNothingInAWholeWindow) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("A short line"), &window);
  auto* wrapped = new WrapText(kSentence, TavroFonts::sansFont(11), &TavroPalette::ink, &window);
  layout->addWidget(label);
  layout->addWidget(wrapped);
  window.resize(600, 200);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(test::flaws(&window), QStringList());

  // A line wider than its box, and a wrapped text given fewer lines' height
  // than it needs.
  label->setText(kSentence);
  label->setFixedWidth(60);
  wrapped->setFixedSize(80, 12);
  QApplication::processEvents();
  const QStringList cut = test::flaws(&window);
  ASSERT_EQ(cut.size(), 2) << cut.join(u'\n').toStdString();
  EXPECT_TRUE(cut[0].contains(QStringLiteral("cut off")) && cut[1].contains(QStringLiteral("cut off"))) << cut.join(u'\n').toStdString();

  // Set over each other and past the window's edge by hand, as a layout
  // gone wrong would leave them.
  label->setText(QStringLiteral("A short line"));
  label->setMinimumWidth(0);
  label->setMaximumWidth(QWIDGETSIZE_MAX);
  wrapped->setText(QStringLiteral("Short"));
  wrapped->setMinimumSize(0, 0);
  wrapped->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QApplication::processEvents();
  ASSERT_EQ(test::flaws(&window), QStringList());
  label->setGeometry(0, 0, 300, 40);
  wrapped->setGeometry(200, 0, 500, 40);
  const QStringList placed = test::flaws(&window);
  EXPECT_TRUE(placed.filter(QStringLiteral("lie over each other")).size() == 1) << placed.join(u'\n').toStdString();
  EXPECT_TRUE(placed.filter(QStringLiteral("reaches past the edge")).size() == 1) << placed.join(u'\n').toStdString();
}

}  // namespace
}  // namespace tavro::app
