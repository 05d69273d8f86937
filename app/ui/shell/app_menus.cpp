#include "ui/shell/app_menus.hpp"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QUrl>

#include "core/shell/app_events.hpp"
#include "core/shell/app_panels.hpp"
#include "core/shell/app_model.hpp"
#include "ui/shell/about_dialog.hpp"
#include "ui/platform/dialogs.hpp"
#include "ui/shell/shell_texts.hpp"

namespace tavro::app {

namespace {

// The focused editor's own slot (undo, copy, …); other widgets ignore it.
void toFocused(const char* slot) {
  if (QWidget* focused = QApplication::focusWidget()) {
    if (focused->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0) {
      QMetaObject::invokeMethod(focused, slot);
    }
  }
}

QAction* add(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> run) {
  QAction* action = menu->addAction(text);
  action->setShortcut(keys);
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
  return action;
}

// An editing command: its keys are shown but stay with the focused widget,
// which handles them itself (a list copies its rows, an editor its text).
QAction* addEditing(QMenu* menu, const QString& text, const QKeySequence& keys, const char* slot) {
  QAction* action = add(menu, text, keys, [slot] { toFocused(slot); });
  action->setShortcutContext(Qt::WidgetShortcut);
  return action;
}

}  // namespace

AppMenus::AppMenus(QMainWindow& window, AppModel& model, Dialogs& dialogs, AppEvents& events,
                   MenuCommands commands)
    : QObject(&window) {
  QMenuBar* bar = window.menuBar();
  QWidget* parent = &window;

  QMenu* file = bar->addMenu(texts::kFileMenu);
  resolve_ = add(file, texts::kResolveDocumentForSend, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                 [&model, &dialogs, &events, parent] {
                   chooseDocumentToResolveForSend(model, dialogs, events, parent);
                 });
  enableWhileIdle(resolve_, model);
  file->addSeparator();
  quit_ = add(file, texts::kQuitItem, QKeySequence(Qt::CTRL | Qt::Key_Q), commands.quit);
  quit_->setMenuRole(QAction::QuitRole);

  QMenu* edit = bar->addMenu(texts::kEditMenu);
  addEditing(edit, texts::kUndo, QKeySequence::Undo, "undo");
  addEditing(edit, texts::kRedo, QKeySequence::Redo, "redo");
  edit->addSeparator();
  addEditing(edit, texts::kCut, QKeySequence::Cut, "cut");
  addEditing(edit, texts::kCopy, QKeySequence::Copy, "copy");
  addEditing(edit, texts::kPaste, QKeySequence::Paste, "paste");
  add(edit, texts::kDelete, {}, [] {
    if (QWidget* focused = QApplication::focusWidget()) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
      QApplication::sendEvent(focused, &press);
    }
  });
  edit->addSeparator();
  addEditing(edit, texts::kSelectAll, QKeySequence::SelectAll, "selectAll");
  edit->addSeparator();
  settings_ = add(edit, texts::kSettingsItem, QKeySequence(Qt::CTRL | Qt::Key_Comma), commands.showSettings);
  settings_->setMenuRole(QAction::PreferencesRole);

  QMenu* windowMenu = bar->addMenu(texts::kWindowMenu);
  mainWindow_ = add(windowMenu, texts::kTavroWindow, QKeySequence(Qt::CTRL | Qt::Key_0),
                    [&events] { Q_EMIT events.openMainWindowRequested(); });

  QMenu* help = bar->addMenu(texts::kHelpMenu);
  // An item that would open nothing is left out.
  if (const std::optional<QUrl> page =
          helpLocation(QStringLiteral(TAVRO_HELP_URL), QCoreApplication::applicationDirPath())) {
    help_ = add(help, texts::kTavroHelp, {}, [page = *page] { QDesktopServices::openUrl(page); });
    help->addSeparator();
  }
  about_ = add(help, texts::kAboutTavro, {}, [&model, parent] { showAboutPanel(model.cliVersion(), parent); });
  about_->setMenuRole(QAction::AboutRole);
}

void enableWhileIdle(QAction* action, AppModel& model) {
  action->setEnabled(!model.isBusy());
  QObject::connect(&model, &AppModel::activityChanged, action,
                   [action, &model] { action->setEnabled(!model.isBusy()); });
}

void chooseDocumentToResolveForSend(AppModel& model, Dialogs& dialogs, AppEvents& events, QWidget* parent) {
  // The documents to hand out live in the vault: the chooser opens at its
  // root (the folder of its vault.yaml), not in the app's working folder.
  const QString root = model.vaultConfigPath() ? QFileInfo(*model.vaultConfigPath()).absolutePath() : QString();
  const std::optional<QString> path = dialogs.chooseDocumentToResolve(parent, root);
  if (!path) return;
  // The main window presents the answer and its confirmation.
  Q_EMIT events.openMainWindowRequested();
  model.requestResolveForSend(*path);
}


}  // namespace tavro::app
