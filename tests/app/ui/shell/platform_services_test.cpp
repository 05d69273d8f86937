// The real left-press monitor: each press a window receives is heard once,
// with the widget under the pointer, and still reaches that widget.
#include "ui/platform/platform_services.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/support/fake_dialogs.hpp"

namespace tavro::app {
namespace {

TEST(LeftClickMonitor, HearsEachPressOnceWithTheWidgetHitAndLetsItThrough) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* field = new QLineEdit;
  auto* button = new QPushButton("Press");
  column->addWidget(field);
  column->addWidget(button);
  window.resize(300, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

  FileDialogs dialogs;
  test::RecordingRevealer revealer;
  DesktopServices services(dialogs, revealer);
  QList<QWidget*> heard;
  LeftClickMonitor monitor = services.addLeftClickMonitor([&](QWidget* hit) { heard.append(hit); });
  EXPECT_TRUE(monitor.isActive());
  QWindow* handle = window.windowHandle();
  const QPoint onButton = button->mapTo(&window, button->rect().center());
  const QPoint onField = field->mapTo(&window, field->rect().center());

  QTest::mouseClick(handle, Qt::LeftButton, {}, onButton);
  QTest::mouseClick(handle, Qt::RightButton, {}, onField);
  QTest::mouseClick(handle, Qt::LeftButton, {}, onField);
  EXPECT_EQ(heard, (QList<QWidget*>{button, field}));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(field->hasFocus());

  // Moved, the handle still owns the handler; removed, nothing is heard.
  LeftClickMonitor moved = std::move(monitor);
  EXPECT_FALSE(monitor.isActive());
  QTest::mouseClick(handle, Qt::LeftButton, {}, onButton);
  EXPECT_EQ(heard.size(), 3);
  moved.remove();
  QTest::mouseClick(handle, Qt::LeftButton, {}, onButton);
  EXPECT_EQ(heard.size(), 3);
  EXPECT_EQ(clicks, 3);

  // "Show in Folder" is the app's revealer.
  services.revealFile("/v/vault.yaml");
  EXPECT_EQ(revealer.revealed, QStringList{"/v/vault.yaml"});
}

}  // namespace
}  // namespace tavro::app
