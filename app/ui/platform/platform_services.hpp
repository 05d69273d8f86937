// What the vault screens ask of the desktop besides their widgets, as one
// seam: the choosers, "Show in Folder", opening a file in the application
// the desktop associates with it, and a watch on left presses anywhere in
// the app. Screens take a PlatformServices&; the app hands them its
// DesktopServices, tests a fake that answers from a script and records every
// call (tests/app/support/fake_platform_services.hpp).
//
//   services.dialogs().chooseFolder(window(), message, prompt);
//   services.openFile(u"/v/vault.yaml"_s);
//   watch_ = services.addLeftClickMonitor([this](QWidget* hit) { ... });
//   watch_.remove();  // or let watch_ go
#pragma once

#include <functional>
#include <utility>

#include <QString>

#include "ui/platform/dialogs.hpp"
#include "ui/platform/file_revealer.hpp"

class QWidget;

namespace tavro::app {

// The handle of one left-press handler: removing it, or destroying the
// handle, takes the handler out. Moving it moves the duty.
class LeftClickMonitor {
 public:
  LeftClickMonitor() = default;
  explicit LeftClickMonitor(std::function<void()> remove) : remove_(std::move(remove)) {}
  LeftClickMonitor(LeftClickMonitor&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
  LeftClickMonitor& operator=(LeftClickMonitor&& other) noexcept {
    if (this != &other) {
      remove();
      remove_ = std::exchange(other.remove_, {});
    }
    return *this;
  }
  LeftClickMonitor(const LeftClickMonitor&) = delete;
  LeftClickMonitor& operator=(const LeftClickMonitor&) = delete;
  ~LeftClickMonitor() { remove(); }

  // Takes the handler out; later calls do nothing.
  void remove() {
    if (auto remove = std::exchange(remove_, {})) remove();
  }
  bool isActive() const { return bool(remove_); }

 private:
  std::function<void()> remove_;
};

class PlatformServices {
 public:
  // Hears a left press before the app delivers it, with the deepest widget
  // under the pointer (none when the press met no widget). The press is
  // always delivered afterwards, unchanged.
  using LeftClickHandler = std::function<void(QWidget* hit)>;

  virtual ~PlatformServices() = default;

  // The folder and file-or-folder choosers.
  virtual Dialogs& dialogs() = 0;
  // Shows the file selected in the desktop's file manager ("Show in
  // Folder"); never opens the file itself.
  virtual void revealFile(const QString& path) = 0;
  // Opens the file with the application the desktop associates with it;
  // when nothing could be started the app says so with the path.
  virtual void openFile(const QString& path) = 0;
  // Installs `handler` until the handle is removed or destroyed.
  [[nodiscard]] virtual LeftClickMonitor addLeftClickMonitor(LeftClickHandler handler) = 0;
};

// The real services: the app's dialogs, its file revealer, the desktop's URL
// handlers and an application event filter. Needs the QApplication;
// `dialogs` and `revealer` outlive it.
class DesktopServices : public PlatformServices {
 public:
  using Failed = std::function<void(const QString& path)>;
  DesktopServices(Dialogs& dialogs, FileRevealer& revealer)
      : dialogs_(dialogs), revealer_(revealer) {}

  // Who is told that nothing could open a path.
  void setOpenFailureHandler(Failed failed) { openFailed_ = std::move(failed); }

  Dialogs& dialogs() override;
  void revealFile(const QString& path) override;
  void openFile(const QString& path) override;
  LeftClickMonitor addLeftClickMonitor(LeftClickHandler handler) override;

 private:
  Dialogs& dialogs_;
  FileRevealer& revealer_;
  Failed openFailed_;
};

}  // namespace tavro::app
