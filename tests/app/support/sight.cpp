#include "app/support/sight.hpp"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <optional>

#include "ui/design/button.hpp"
#include "ui/design/middle_elided_text.hpp"
#include "ui/design/wrap_text.hpp"

namespace tavro::app::test {
namespace {

// A button's label as shown when it is not cut: "&" marks a mnemonic, "&&"
// is a literal "&".
QString withoutMnemonics(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out.append(text[i]);
  }
  return out;
}

QString textOf(const QWidget* w) {
  if (const auto* t = qobject_cast<const WrapText*>(w)) return t->text();
  if (const auto* m = qobject_cast<const MiddleElidedText*>(w)) return m->text();
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return withoutMnemonics(b->text());
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  return w->accessibleName();
}

QString describe(const QWidget* w) {
  QString out = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) out += u' ' + w->objectName();
  const QString text = textOf(w).simplified();
  if (!text.isEmpty()) out += QStringLiteral(" \"") + (text.size() > 60 ? text.left(59) + QChar(0x2026) : text) + u'"';
  return out;
}

// Whether `layout`, or a layout nested in it, places `w`.
bool places(const QLayout* layout, const QWidget* w) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return true;
    if (item->layout() && places(item->layout(), w)) return true;
  }
  return false;
}

bool laidOut(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  return parent && parent->layout() && places(parent->layout(), w);
}

// The text of `w` cut off by its box, said; nothing when it is whole.
std::optional<QString> cutOff(const QWidget* w) {
  if (textOf(w).isEmpty()) return std::nullopt;
  int needs = 0;
  if (qobject_cast<const WrapText*>(w) || qobject_cast<const MiddleElidedText*>(w)) {
    needs = w->heightForWidth(w->width());
  } else if (const auto* b = qobject_cast<const TavroButton*>(w)) {
    if (b->shownLabel() != withoutMnemonics(b->text())) {
      return QStringLiteral("%1 shows its label cut short as \"%2\"").arg(describe(w), b->shownLabel());
    }
  } else if (const auto* l = qobject_cast<const QLabel*>(w); l && l->pixmap().isNull()) {
    if (l->wordWrap()) {
      needs = l->heightForWidth(l->width());
    } else if (l->sizeHint().width() > l->width()) {
      return QStringLiteral("%1 is cut off: it needs %2 px of width and has %3")
          .arg(describe(w))
          .arg(l->sizeHint().width())
          .arg(l->width());
    }
  }
  if (needs > w->height()) {
    return QStringLiteral("%1 is cut off: it needs %2 px of height and has %3").arg(describe(w)).arg(needs).arg(w->height());
  }
  return std::nullopt;
}

}  // namespace

QStringList flaws(QWidget* window) {
  QStringList out;
  QList<QWidget*> shown;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() == window && w->isVisibleTo(window)) shown.append(w);
  }
  for (const QWidget* w : shown) {
    if (auto cut = cutOff(w)) out.append(*cut);
    if (laidOut(w) && !w->parentWidget()->rect().contains(w->geometry())) {
      out.append(QStringLiteral("%1 reaches past the edge of %2").arg(describe(w), describe(w->parentWidget())));
    }
  }
  // Two widgets one layout placed over each other.
  QHash<const QWidget*, QList<const QWidget*>> byParent;
  for (const QWidget* w : shown) {
    if (laidOut(w)) byParent[w->parentWidget()].append(w);
  }
  for (const QList<const QWidget*>& siblings : byParent) {
    for (qsizetype i = 0; i < siblings.size(); ++i) {
      for (qsizetype j = i + 1; j < siblings.size(); ++j) {
        if (siblings[i]->geometry().intersects(siblings[j]->geometry())) {
          out.append(QStringLiteral("%1 and %2 lie over each other").arg(describe(siblings[i]), describe(siblings[j])));
        }
      }
    }
  }
  return out;
}

}  // namespace tavro::app::test
