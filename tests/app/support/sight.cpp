#include "app/support/sight.hpp"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <optional>

#include "app/support/contrast.hpp"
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

// The part of `w` its ancestors leave in sight, in `window`'s coordinates.
QRect inSight(const QWidget* w, const QWidget* window) {
  QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
  for (const QWidget* up = w->parentWidget(); up && area.isValid(); up = up->parentWidget()) {
    area &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    if (up == window) break;
  }
  return area;
}

// The colour most of `area` of `picture` is painted in: what a text there
// is read against.
QColor ground(const QImage& picture, const QRect& area) {
  QHash<QRgb, int> seen;
  const QRect within = area & picture.rect();
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) ++seen[picture.pixel(x, y) | 0xff000000u];
  }
  QRgb most = 0;
  int count = -1;
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
    if (it.value() > count) {
      count = it.value();
      most = it.key();
    }
  }
  return QColor::fromRgb(most);
}

QColor over(const QColor& colour, const QColor& under) {
  const double a = colour.alphaF();
  return QColor::fromRgbF(float(colour.redF() * a + under.redF() * (1 - a)),
                          float(colour.greenF() * a + under.greenF() * (1 - a)),
                          float(colour.blueF() * a + under.blueF() * (1 - a)));
}

std::optional<QString> faint(const QWidget* w, QColor ink, const QColor& behind) {
  ink = over(ink, behind);
  const double ratio = contrast(ink, behind);
  if (ratio >= kLeastTextContrast) return std::nullopt;
  return QStringLiteral("%1 is too faint to read: %2 on %3 is %4:1")
      .arg(describe(w), ink.name(), behind.name())
      .arg(ratio, 0, 'f', 2);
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

QStringList flaws(QWidget* window, QImage picture) {
  if (picture.isNull()) picture = window->grab().toImage();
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
    // Disabled controls are exempt, as readers' guidelines have them.
    const QRect seen = inSight(w, window);
    if (!w->isEnabled() || seen.isEmpty() || textOf(w).isEmpty()) continue;
    std::optional<QString> low;
    if (const auto* t = qobject_cast<const WrapText*>(w)) {
      low = faint(w, t->shownColour(), ground(picture, seen));
    } else if (const auto* b = qobject_cast<const TavroButton*>(w); b && b->currentOpacity() == 1) {
      const QColor fill = b->fillColour();
      low = faint(w, b->textColour(), fill.alpha() == 255 ? fill : ground(picture, seen));
    }
    if (low) out.append(*low);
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
