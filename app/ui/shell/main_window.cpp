#include "ui/shell/main_window.hpp"

#include <QShortcut>

#include "core/shell/app_model.hpp"
#include "ui/design/root_theme.hpp"
#include "ui/shell/scene_start.hpp"
#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

MainWindowView::MainWindowView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

MainWindow::MainWindow(AppModel& model, Preferences& prefs, SystemScheme& scheme, QWidget* parent)
    : QMainWindow(parent), view_(new MainWindowView(model)) {
  setObjectName(texts::kMainWindowId);
  setWindowTitle(texts::kMainWindowTitle);
  resize(1280, 780);
  setCentralWidget(view_);
  theme_ = new RootTheme(this, prefs, scheme, Chrome::yes);
  new SceneStart(this, model);
  auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  connect(settings, &QShortcut::activated, this, &MainWindow::settingsRequested);
}

}  // namespace tavro::app
