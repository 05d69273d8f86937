/*
 * Builds the app's long-lived objects in the order they need one another and takes them down in a
 * set order. The constructor makes the preferences, scheme, model, desktop services, window
 * manager and alert presenter and, where the desktop has a tray, the icon and its menu. Windows
 * come later: mainWindow, settingsWindow and panel make theirs on first use. Changes of preference
 * and of system scheme both meet in followAppearance. Once the event loop has ended, shutDown
 * stops the runs still going, before the destructor takes the windows and the model away.
 */
#include "ui/settings/settings_window_view.hpp"
#include "ui/shell/tavro_app.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "core/cli/run.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_events.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"
#include "core/shell/panel_content.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/chrome.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/system_scheme.hpp"
#include "ui/shell/app_event_bridge.hpp"
#include "ui/shell/app_menus.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/platform/file_revealer.hpp"
#include "ui/shell/main_window.hpp"
#include "ui/shell/menu_bar_view.hpp"
#include "ui/platform/platform_services.hpp"
#include "ui/shell/presenters.hpp"
#include "ui/shell/termination.hpp"
#include "ui/shell/shell_texts.hpp"
#include "ui/shell/tray_glyph.hpp"
#include "ui/shell/window_manager.hpp"

namespace tavro::app {

TavroApp::TavroApp(QObject* parent) : TavroApp(std::make_unique<FileDialogs>(), parent) {}

TavroApp::TavroApp(std::unique_ptr<Dialogs> dialogs, QObject* parent)
    : TavroApp(std::move(dialogs), defaultIsExecutable, parent) {}

TavroApp::TavroApp(std::unique_ptr<Dialogs> dialogs, IsExecutable isExecutable, QObject* parent)
    : QObject(parent), dialogs_(std::move(dialogs)) {
  TavroFonts::registerFonts();
  installAccessibleInterfaces();
  prefs_ = std::make_unique<Preferences>();
  // Before the app palette is set: the scheme reads the platform's.
  scheme_ = std::make_unique<SystemScheme>();
  model_ = std::make_unique<AppModel>(*prefs_, std::move(isExecutable));
  auto services = std::make_unique<DesktopServices>(*dialogs_, desktopFileRevealer());
  // A desktop with no file manager and no xdg-open shows nothing: the
  // person gets the path instead.
  services->setOpenFailureHandler([model = model_.get()](const QString& path) {
    model->raiseAlert(model_texts::kCouldNotOpenTitle.toString(), texts::kCouldNotOpen.arg(path));
  });
  services_ = std::move(services);
  // The revealer comes as a reference to a base type and may be of another kind; then no handler
  // is set.
  if (auto* desktop = dynamic_cast<DesktopFileRevealer*>(&desktopFileRevealer())) {
    // The revealer outlives this app object: the model is held weakly.
    desktop->setFailureHandler([model = QPointer<AppModel>(model_.get())](const QString& path) {
      if (model) model->raiseAlert(model_texts::kCouldNotShowTitle.toString(), texts::kCouldNotReveal.arg(path));
    });
  }
  followAppearance();
  connect(prefs_.get(), &Preferences::changed, this, [this](const QString& key) {
    if (key == kAppearanceKey) followAppearance();
  });
  connect(scheme_.get(), &SystemScheme::changed, this, [this] { followAppearance(); });
  // The manager gets callbacks, not windows, so neither window is made until it asks for one.
  windows_ = std::make_unique<WindowManager>([this] { return &mainWindow(); },
                                             [this] { return &settingsWindow(); });
  windows_->startObserving();
  // These read the members rather than call mainWindow() or panel(), so looking for a window does
  // not make one; they give null until it exists.
  alerts_ = std::make_unique<AlertPresenter>(
      *model_, [this]() -> QWidget* { return main_.get(); },
      [this]() -> QWidget* { return panel_.get(); });
  events_ = std::make_unique<AppEvents>();
  bridge_ = std::make_unique<AppEventBridge>(*events_, *model_, *windows_);

  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    trayMenu_ = std::make_unique<QMenu>();
    connect(trayMenu_->addAction(texts::kTrayOpen), &QAction::triggered, this, &TavroApp::showMainWindow);
    QAction* resolve = trayMenu_->addAction(texts::kResolveDocumentForSend);
    enableWhileIdle(resolve, *model_);
    connect(resolve, &QAction::triggered, this, [this] {
      chooseDocumentToResolveForSend(*model_, *dialogs_, *events_, nullptr);
    });
    connect(trayMenu_->addAction(texts::kTraySettings), &QAction::triggered, this, &TavroApp::showSettingsWindow);
    trayMenu_->addSeparator();
    connect(trayMenu_->addAction(texts::kTrayQuit), &QAction::triggered, this, [] { requestQuit(); });
    tray_ = std::make_unique<QSystemTrayIcon>(trayGlyph(scheme_->isDark()));
    tray_->setToolTip(PanelContent::trayToolTip(model_->menuBarLabel()));
    connect(model_.get(), &AppModel::menuBarLabelChanged, this,
            [this] { tray_->setToolTip(PanelContent::trayToolTip(model_->menuBarLabel())); });
    // The icon does not take ownership of the menu, so trayMenu_ holds it and the destructor
    // resets the icon first.
    tray_->setContextMenu(trayMenu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
      // Trigger is the plain click; the context menu opens by itself through setContextMenu.
      if (why == QSystemTrayIcon::Trigger) togglePanel();
    });
    connect(scheme_.get(), &SystemScheme::changed, this, [this](bool dark) { tray_->setIcon(trayGlyph(dark)); });
    tray_->show();
  }
  // Closing the last window quits only without a tray, where no icon would be left to come back
  // by.
  QApplication::setQuitOnLastWindowClosed(!tray_);
}

TavroApp::~TavroApp() {
  // The presenter and the manager watch the windows; they go first.
  bridge_.reset();
  alerts_.reset();
  windows_.reset();
  events_.reset();
  tray_.reset();
  trayMenu_.reset();
  panel_.reset();
  settings_.reset();
  main_.reset();
  // The windows were given references to the model, so it goes after them. Services, scheme,
  // preferences and dialogs go later still, as members, in reverse order of declaration.
  model_.reset();
  // With them go the last holders of ended runs (the vault.yaml editor keeps
  // its last check's), and a run is deleted from the event loop, which has
  // ended by now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TavroApp::followAppearance() { WindowChrome::applyAppAppearance(prefs_->appearance(), scheme_->isDark()); }

MainWindow& TavroApp::mainWindow() {
  if (!main_) {
    main_ = std::make_unique<MainWindow>(*model_, *prefs_, *scheme_, *services_);
    menus_ = new AppMenus(*main_, *model_, *dialogs_, *events_,
                          {[this] { showSettingsWindow(); }, [] { requestQuit(); }});
  }
  return *main_;
}

SettingsWindow& TavroApp::settingsWindow() {
  if (!settings_) settings_ = std::make_unique<SettingsWindow>(*model_, *prefs_, *scheme_, *services_);
  return *settings_;
}

MenuBarPanel& TavroApp::panel() {
  if (!panel_) {
    // panelKind_ counts only here; changing it later leaves a panel already made as it is.
    panel_ = std::make_unique<MenuBarPanel>(*model_, *prefs_, *scheme_, *windows_, *dialogs_,
                                            panelKind_);
  }
  return *panel_;
}

void TavroApp::showPanelAsWindow() {
  if (!panel_) panelKind_ = MenuBarPanel::Kind::window;
  // toggle would hide a visible panel, so it is called only for a hidden one. The empty rectangle
  // stands for having no icon to place it next to.
  if (!panel().isVisible()) panel().toggle(QRect());
}

void TavroApp::raisePanel() {
  showPanelAsWindow();
  panel().raise();
  panel().activateWindow();
}

void TavroApp::launch() {
  if (!tray_) showMainWindow();
}

void TavroApp::showMainWindow() { windows_->showMainWindow(); }

void TavroApp::showSettingsWindow() { windows_->showSettingsWindow(); }

void TavroApp::shutDown() {
  model_->cancelAll();
  // Not only the model's runs: a vault card or page may still be asking
  // tavro, and a run left going would outlive the app and never be freed.
  // One started while these end is stopped too.
  Run::cancelEvery();
  if (Run::unfinished() > 0) {
    // A cancelled child gets SIGTERM, and SIGKILL 5 s later.
    const QDeadlineTimer deadline(7000);
    // The timer below needs a running event loop, and the app's own has ended.
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&loop, &deadline] {
      Run::cancelEvery();
      if (Run::unfinished() == 0 || deadline.hasExpired()) loop.quit();
    });
    // Checks every 10 ms. A child that ignores SIGTERM is killed at 5 s, which leaves 2 s for its
    // run to finish and a check to end the loop; at 7 s the wait ends even if some run is
    // unfinished, so quitting cannot hang here.
    check.start(10);
    loop.exec();
  }
  // Deletions put off with deleteLater wait for an event loop, and the app's has ended, so they
  // are carried out now; null means for every object.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TavroApp::togglePanel() { panel().toggle(tray_ ? tray_->geometry() : QRect()); }

}  // namespace tavro::app
