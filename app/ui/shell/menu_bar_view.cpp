#include "ui/shell/menu_bar_view.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "core/shell/panel_placement.hpp"
#include "ui/design/root_theme.hpp"
#include "ui/shell/scene_start.hpp"
#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

MenuBarView::MenuBarView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFixedWidth(width);
  setMinimumHeight(160);
}

MenuBarPanel::MenuBarPanel(AppModel& model, Preferences& prefs, SystemScheme& scheme)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), view_(new MenuBarView(model)) {
  setWindowTitle(texts::kAppName);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  new RootTheme(this, prefs, scheme);
  new SceneStart(this, model);
}

void MenuBarPanel::toggle(const QRect& icon) {
  if (isVisible()) {
    hide();
    return;
  }
  adjustSize();
  QScreen* screen = QGuiApplication::screenAt(icon.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) move(panelPosition(icon, size(), screen->availableGeometry()));
  show();
  raise();
  activateWindow();
}

bool MenuBarPanel::event(QEvent* event) {
  // Like a menu: clicking elsewhere closes it.
  if (event->type() == QEvent::WindowDeactivate) hide();
  return QWidget::event(event);
}

}  // namespace tavro::app
