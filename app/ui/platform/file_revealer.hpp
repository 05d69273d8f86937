// "Show in Folder": the file manager shows a file selected in its folder.
// Views take a FileRevealer so that tests record what would be shown.
#pragma once

#include <functional>

#include <QString>
#include <QUrl>

namespace tavro::app {

class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // Shows `path` in its folder; does not check that it still exists. Never
  // opens the file itself.
  virtual void reveal(const QString& path) = 0;
};

// The desktop's own: the file manager's D-Bus ShowItems
// (org.freedesktop.FileManager1), else the parent folder opened as a URL;
// when neither happens, the failure handler hears the path.
class DesktopFileRevealer : public FileRevealer {
 public:
  // How a folder is opened, and whether it was: QDesktopServices::openUrl
  // unless a test says.
  using Opener = std::function<bool(const QUrl&)>;
  using Failed = std::function<void(const QString& path)>;
  explicit DesktopFileRevealer(Opener openFolder = {});

  void reveal(const QString& path) override;
  // Who is told that nothing could show a path (the app raises its alert).
  void setFailureHandler(Failed failed) { failed_ = std::move(failed); }

  // The file's URL (absolute), and the URL of the folder that holds it.
  static QUrl itemUrl(const QString& path);
  static QUrl folderUrl(const QString& path);

 private:
  // Opens the folder of `path`, or tells the failure handler.
  void openFolderOf(const QString& path) const;

  Opener open_;
  Failed failed_;
};

// The one desktop revealer the app's views share.
FileRevealer& desktopFileRevealer();

}  // namespace tavro::app
