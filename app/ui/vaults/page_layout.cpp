/*
 * Keeps a layout's spacing in step with the theme: an event filter on the owner widget sets it at
 * once, then again at each theme change or polish. The filter is the owner's child and is deleted
 * with it.
 */
#include "ui/vaults/page_layout.hpp"

#include <QEvent>
#include <QPointer>

#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

class SectionSpacing : public QObject {
 public:
  SectionSpacing(QWidget* owner, QVBoxLayout* layout) : QObject(owner), owner_(owner), layout_(layout) {
    apply();
    owner->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == owner_ && (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish)) apply();
    return QObject::eventFilter(watched, event);
  }

 private:
  void apply() {
    if (layout_) layout_->setSpacing(Theme::of(owner_).scale(14, 22, 30));
  }

  QWidget* owner_;
  // Turns null if the layout is deleted before the owner, and apply then does nothing.
  QPointer<QVBoxLayout> layout_;
};

}  // namespace

void followSectionSpacing(QWidget* owner, QVBoxLayout* layout) { new SectionSpacing(owner, layout); }

}  // namespace tavro::app
