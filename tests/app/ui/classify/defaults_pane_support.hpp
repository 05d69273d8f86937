// Settings › Classification over an in-process app model and preferences in
// a temporary file, shown in a themed window 612 wide.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "app/ui/design/design_support.hpp"
#include "core/classify/classify_defaults.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/classify/defaults_pane.hpp"

namespace tavro::app::test {

using namespace Qt::StringLiterals;

inline constexpr int kPaneWidth = 612;

class DefaultsPaneHost {
 protected:
  ~DefaultsPaneHost() {
    window_.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The pane for `model` in a shown window painted with `palette`.
  ClassificationDefaultsPane& build(AppModel& model, const TavroPalette& palette = lightPalette()) {
    window_ = std::make_unique<QWidget>();
    Theme::apply(window_.get(), palette);
    auto* column = new QVBoxLayout(window_.get());
    column->setContentsMargins(20, 20, 20, 20);
    pane_ = new ClassificationDefaultsPane(prefs_, model);
    column->addWidget(pane_);
    window_->resize(kPaneWidth, 400);
    window_->show();
    settle();
    return *pane_;
  }
  // Lays the window out again for its content and lets pending events run.
  void settle() {
    QCoreApplication::processEvents();
    if (window_) window_->resize(kPaneWidth, window_->layout()->totalHeightForWidth(kPaneWidth));
    QCoreApplication::processEvents();
  }
  QString pref(const QString& key) const { return prefs_.text(key).value_or(u"<absent>"_s); }
  void set(const QString& key, const QString& value) { ASSERT_TRUE(prefs_.setText(key, value)); }

  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath("app.conf")};
  std::unique_ptr<QWidget> window_;
  ClassificationDefaultsPane* pane_ = nullptr;
};

}  // namespace tavro::app::test
