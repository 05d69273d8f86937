// The main window's top strip: the wordmark, the vault in use, the version
// of tavro and a warning triangle when that version does not suit the app.
// What it shows is MainFrame's (core/shell/main_frame.hpp); missing facts
// leave their element out.
#pragma once

#include <QWidget>

#include "ui/design/middle_elided_text.hpp"

namespace tavro::app {

class AppModel;
class WarningTriangle;
class WrapText;

class ChromeStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaximumVaultWidth = 240;

  explicit ChromeStrip(AppModel& model, QWidget* parent = nullptr);

  WrapText* wordmark() const { return wordmark_; }
  MiddleElidedText* vaultView() const { return vault_; }
  WrapText* versionView() const { return version_; }
  WarningTriangle* skewMark() const { return skew_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  WrapText* wordmark_;
  MiddleElidedText* vault_;
  WrapText* version_;
  WarningTriangle* skew_;
};

}  // namespace tavro::app
