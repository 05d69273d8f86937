// Platform services that answer from a script and record every call, so
// screens that choose folders, show or open files and watch presses run in
// tests without a dialog or a desktop.
#pragma once

#include <map>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/support/fake_dialogs.hpp"
#include "ui/platform/platform_services.hpp"

namespace tavro::app::test {

class FakePlatformServices : public PlatformServices {
 public:
  FakeDialogs fakeDialogs;
  QStringList revealed;
  QStringList opened;

  Dialogs& dialogs() override { return fakeDialogs; }
  void revealFile(const QString& path) override { revealed.append(path); }
  void openFile(const QString& path) override { opened.append(path); }
  LeftClickMonitor addLeftClickMonitor(LeftClickHandler handler) override {
    const int id = next_++;
    handlers_.emplace(id, std::move(handler));
    return LeftClickMonitor([this, id] { handlers_.erase(id); });
  }

  // The handlers installed now.
  int monitors() const { return int(handlers_.size()); }
  // A left press on `hit`, heard by every installed handler in the order
  // they were added.
  void press(QWidget* hit) {
    const auto now = handlers_;  // a handler may remove itself
    for (const auto& [id, handler] : now) handler(hit);
  }

 private:
  std::map<int, LeftClickHandler> handlers_;
  int next_ = 0;
};

}  // namespace tavro::app::test
