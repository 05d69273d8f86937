// The real file-or-folder dialog keeps its accept button's label when the
// typed path is a folder (Qt would make it "Open").
#include "ui/platform/dialogs.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace tavro::app {
namespace {

TEST(FileOrFolderDialog, TheAcceptButtonKeepsItsLabelForATypedFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList labels;
  // Queued before the dialog exists, because chooseFileOrFolder() blocks until it closes; the
  // timer then fires inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The object name Qt gives the path field in its own, non-native file dialog.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QPushButton* accept = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_TRUE(edit && accept);
    labels.append(accept->text());
    edit->setFocus();
    QTest::keyClicks(edit, dir.path());
    labels.append(accept->text());
    // Set in one go with a trailing slash, a second spelling of the same folder after the typed
    // one.
    edit->setText(dir.path() + QStringLiteral("/"));
    labels.append(accept->text());
    dialog->reject();
  });
  FileDialogs dialogs;
  EXPECT_EQ(dialogs.chooseFileOrFolder(nullptr, QStringLiteral("Choose a vault"), QStringLiteral("Import")),
            std::nullopt);
  // Three entries, for the untouched, typed and slashed path, also prove that the timer's steps
  // ran through.
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Import"), QStringLiteral("Import"), QStringLiteral("Import")}));
}

}  // namespace
}  // namespace tavro::app
