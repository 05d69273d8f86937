/*
 * A window-modal dialog that edits one record's text as a whole and hands the result to a
 * callback. The text goes from the RecordEdit into the editor, and each edit there decides whether
 * the apply button is enabled. The button and Ctrl+Return both end in apply(), which commits at
 * most once and then accepts; cancelling never calls the callback. The sheet deletes itself once
 * finished, so it must be created with new, and its owner must not use the pointer after that.
 */
#include "ui/editor/doctype_sheet.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/configedit/section_edits.hpp"
#include "ui/design/button.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/editor_texts.hpp"
#include "ui/editor/line_numbered_editor.hpp"

namespace tavro::app {

namespace texts = editor_texts;

namespace {

constexpr qreal kFrameRadius = 7;
constexpr QSize kEditorLeast{530, 260};

// Over the editor: the sheet's `paper` outside the rounded corners, and the
// border inside them.
class FrameClip : public QWidget {
 public:
  explicit FrameClip(QWidget* parent) : QWidget(parent) {
    // The clip covers the whole editor and would otherwise take every click meant for the text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TavroPalette p = Theme::of(this);
    const QRectF box(rect());
    const auto corners = paint::Corners::all(kFrameRadius);
    QPainterPath outside;
    outside.addRect(box);
    // The rectangle minus the rounded box leaves just the four corner pieces, which hide the
    // editor's square corners.
    paint::fill(painter, outside.subtracted(paint::rounded(box, corners)), p.paper);
    paint::strokeInside(painter, box, corners, 1, p.rule);
  }
};

// The editor, clipped and framed.
class EditorFrame : public QWidget {
 public:
  explicit EditorFrame(LineNumberedEditor* editor) : clip_(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    // Kept out of the layout, which would place it below the editor instead of over it;
    // resizeEvent() gives it its place.
    clip_ = new FrameClip(this);
    setMinimumSize(kEditorLeast);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    clip_->setGeometry(rect());
    // The clip hides the corners only while it is the topmost sibling.
    clip_->raise();
  }

 private:
  FrameClip* clip_;
};

}  // namespace

// An edit with an index concerns an existing record, whose label goes into the title; without one
// the title is that of a new record.
DoctypeSheet::DoctypeSheet(const ConfigEditorState::RecordEdit& edit, Commit commit, QWidget* parent)
    : QDialog(parent),
      edit_(edit),
      commit_(std::move(commit)),
      title_(new SheetTitle(edit.index ? texts::kEditDoctype.arg(edit.label) : texts::kNewDoctype,
                            texts::kSheetDetail)),
      editor_(new LineNumberedEditor),
      caption_(new WrapText(texts::kYamlCaption, TavroFonts::sansFont(10.5), &TavroPalette::ink3)),
      cancel_(new TavroButton(texts::kCancel, TavroButton::Kind::secondary)),
      apply_(new TavroButton(texts::kApply, TavroButton::Kind::primary)) {
  setWindowModality(Qt::WindowModal);
  setWindowTitle(title_->titleView()->text());
  editor_->setText(edit.text);
  editor_->setAccessibleName(texts::kYamlCaption);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(9);
  buttons->addWidget(caption_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(cancel_, 0, Qt::AlignVCenter);
  buttons->addWidget(apply_, 0, Qt::AlignVCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(title_);
  layout->addWidget(new EditorFrame(editor_), 1);
  layout->addLayout(buttons);

  // An auto-default button becomes the default while it has the focus, so Cancel would take Return
  // over from Apply.
  cancel_->setAutoDefault(false);
  apply_->setAutoDefault(false);
  apply_->setDefault(true);
  // The connection below hears later edits only, so the opening text is judged here.
  apply_->setEnabled(doctypes::mayApply(edit.text));
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(apply_, &QAbstractButton::clicked, this, &DoctypeSheet::apply);
  connect(editor_, &LineNumberedEditor::textEdited, this,
          [this](const QString& text) { apply_->setEnabled(doctypes::mayApply(text)); });
  // Return breaks a line in the editor; Ctrl+Return applies, wherever the
  // focus is.
  for (const auto key : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
    // Return and the keypad's Enter are separate keys in Qt, hence two shortcuts.
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, &DoctypeSheet::apply);
  }
  // Deletion waits for the event loop, so accept() and apply() can still return first.
  connect(this, &QDialog::finished, this, &QObject::deleteLater);

  followParentTheme();
  editor_->setFocus();
}

QString DoctypeSheet::text() const { return editor_->text(); }

void DoctypeSheet::apply() {
  // The shortcuts get here even while the button is disabled, so its state is asked again. The
  // flag is set before the callback runs, so a second call during it does not commit twice.
  if (committed_ || !apply_->isEnabled()) return;
  committed_ = true;
  if (commit_) commit_(text());
  accept();
}

bool DoctypeSheet::event(QEvent* event) {
  // The presenting window's theme changed: the sheet is a root of its own.
  if (event->type() == Theme::changeEvent()) followParentTheme();
  return QDialog::event(event);
}

// Asks from the parent, because the sheet holds a palette itself and a search starting there would
// find that one.
void DoctypeSheet::followParentTheme() { Theme::apply(this, Theme::of(parentWidget())); }

}  // namespace tavro::app
