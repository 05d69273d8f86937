// A screen reader holds the children of a list by the indices it read a
// moment ago. When the rows are replaced (a reset, rows removed), it asks
// again by those indices: a row past the end is simply gone, never a warning
// or a stray cell, and a row it holds by its handle reads safely.
#include <QAccessible>
#include <QListView>
#include <QStringListModel>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/design/accessible.hpp"

namespace tavro::app {
namespace {

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) warnings.append(message);
}

QStringList rows(const QString& prefix, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) out.append(prefix + QString::number(i));
  return out;
}

TEST(ItemViewAccess, AReaderAskingByOldIndicesAfterABatchIsReplacedReadsOnlyTheRowsThatRemain) {
  installAccessibleInterfaces();
  struct Case {
    const char* name;
    void (*replace)(QStringListModel&);
  };
  const Case cases[] = {
      {"reset", [](QStringListModel& m) { m.setStringList(rows(QStringLiteral("new "), 10)); }},
      {"rows removed", [](QStringListModel& m) { m.removeRows(10, 990); }},
      {"all removed", [](QStringListModel& m) { m.removeRows(0, 1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringListModel model(rows(QStringLiteral("old "), 1000));
    QListView view;
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 1000);
    QList<QAccessible::Id> held;
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* row = list->child(i);
      ASSERT_NE(row, nullptr);
      held.append(QAccessible::uniqueId(row));
    }
    ASSERT_EQ(list->child(999)->text(QAccessible::Name), QStringLiteral("old 999"));

    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    c.replace(model);
    const int remaining = model.rowCount();
    EXPECT_EQ(list->childCount(), remaining);
    QList<int> wrong;
    for (int i = 0; i < held.size(); ++i) {
      QAccessibleInterface* row = list->child(i);
      if (i < remaining ? row == nullptr : row != nullptr) wrong.append(i);
    }
    EXPECT_EQ(wrong.size(), 0) << "first: " << (wrong.isEmpty() ? -1 : wrong.first());
    // Rows held by their own handles read as gone or as what is there now.
    for (QAccessible::Id id : held) {
      if (QAccessibleInterface* row = QAccessible::accessibleInterface(id); row && row->isValid()) {
        row->text(QAccessible::Name);
        row->state();
      }
    }
    EXPECT_EQ(list->child(-1), nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.size(), 0) << (warnings.isEmpty() ? "" : warnings.first().toStdString());
  }
}

TEST(ItemViewAccess, AReaderAskingWhereTheViewportOrAScrollBarSitsHearsNoneWithoutAWarning) {
  installAccessibleInterfaces();
  QStringListModel model(rows(QStringLiteral("row "), 1000));
  QListView view;
  view.setModel(&model);
  view.resize(300, 400);
  view.show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(list, nullptr);
  // The widgets whose parent widget is the view without being one of its rows.
  QList<QWidget*> parts{view.viewport()};
  for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != view.viewport()) parts.append(child);
  }
  ASSERT_GE(parts.size(), 2);
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  for (QWidget* part : parts) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(part);
    ASSERT_NE(iface, nullptr);
    SCOPED_TRACE(part->metaObject()->className());
    EXPECT_EQ(list->indexOfChild(iface), -1);
  }
  // A row still knows where it sits.
  EXPECT_EQ(list->indexOfChild(list->child(7)), 7);
  qInstallMessageHandler(previous);
  EXPECT_EQ(warnings.size(), 0) << (warnings.isEmpty() ? "" : warnings.first().toStdString());
}

}  // namespace
}  // namespace tavro::app
