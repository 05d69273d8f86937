#include "ui/design/command_line.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {
const QString kCopyCommand = QStringLiteral("Copy Command");
}  // namespace

CommandLine::CommandLine(qreal size, Tint tint, QWidget* parent) : QLabel(parent), tint_(tint) {
  setFont(TavroFonts::monoFont(size));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setWordWrap(false);
}

void CommandLine::setCommand(const QString& command, bool selectable) {
  command_ = command;
  selectable_ = selectable;
  setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                     : Qt::NoTextInteraction);
  setAccessibleName(command);
  cut();
}

bool CommandLine::event(QEvent* event) {
  // The tint may be a role the QPalette has no place for: it is set on the
  // label whenever its theme may have changed.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Show ||
      event->type() == QEvent::ParentChange) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, tint_.in(Theme::of(this)));
    setPalette(colours);
  }
  return QLabel::event(event);
}

void CommandLine::contextMenuEvent(QContextMenuEvent* event) {
  if (!selectable_) {
    QLabel::contextMenuEvent(event);
    return;
  }
  // What is copied is the whole line, never the cut one on show.
  QMenu menu(this);
  menu.addAction(kCopyCommand, this, [this] { QGuiApplication::clipboard()->setText(command_); });
  menu.exec(event->globalPos());
}

void CommandLine::keyPressEvent(QKeyEvent* event) {
  if (selectable_ && event->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(hasSelectedText() && selectedText() != text() ? selectedText()
                                                                                         : command_);
    return;
  }
  QLabel::keyPressEvent(event);
}

QSize CommandLine::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void CommandLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  cut();
}

void CommandLine::cut() {
  // A filing of thousands selects "1,2,…" tens of kilobytes long; no line
  // shows more than its two ends, so only those are measured.
  constexpr qsizetype kEnds = 1000;
  const QString measured = command_.size() <= 2 * kEnds
                               ? command_
                               : command_.first(kEnds) + QChar(0x2026) + command_.last(kEnds);
  const QString shown = QFontMetricsF(font()).elidedText(measured, Qt::ElideMiddle, width());
  if (shown != text()) setText(shown);
  setToolTip(shown == command_ ? QString() : command_);
}

}  // namespace tavro::app
