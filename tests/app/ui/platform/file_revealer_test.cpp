// "Show in Folder": the file's folder is what opens when no file manager
// answers over D-Bus; the file itself never is.
#include <QDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "ui/platform/file_revealer.hpp"

namespace tavro::app {
namespace {

TEST(FileRevealer, NamesTheFileAndOpensOnlyItsFolder) {
  EXPECT_EQ(DesktopFileRevealer::itemUrl("/v/My Vault/a b.pdf"), QUrl::fromLocalFile("/v/My Vault/a b.pdf"));
  EXPECT_EQ(DesktopFileRevealer::folderUrl("/v/My Vault/a b.pdf"), QUrl::fromLocalFile("/v/My Vault"));
  EXPECT_EQ(DesktopFileRevealer::folderUrl("inbox/x.txt"), QUrl::fromLocalFile(QDir::currentPath() + "/inbox"));

  QList<QUrl> opened;
  DesktopFileRevealer revealer([&opened](const QUrl& url) {
    opened.append(url);
    return true;
  });
  // No file manager runs here: the D-Bus call fails (or there is no bus),
  // and the folder opens instead.
  revealer.reveal("/v/My Vault/a b.pdf");
  EXPECT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/v/My Vault")});

  // Nothing opened the folder either: the failure handler hears the path.
  QStringList failed;
  DesktopFileRevealer nothing([](const QUrl&) { return false; });
  nothing.setFailureHandler([&failed](const QString& path) { failed.append(path); });
  nothing.reveal("/v/a.pdf");
  EXPECT_TRUE(test::waitUntil([&] { return !failed.isEmpty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(failed, QStringList{"/v/a.pdf"});
}

}  // namespace
}  // namespace tavro::app
