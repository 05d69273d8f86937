#include "ui/vaults/editing.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/shell/app_model.hpp"
#include "core/vaults/vault_page.hpp"
#include "core/vaults/vault_page_texts.hpp"
#include "ui/design/theme.hpp"
#include "ui/editor/doctype_sheet.hpp"

namespace tavro::app {

namespace page = vault_page_texts;

namespace {

// Every field under `root` keeps its text, caret and selection and forgets
// its undo history.
void forgetUndo(QWidget* root) {
  for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
    if (!field->isUndoAvailable() && !field->isRedoAvailable()) continue;
    const int start = field->selectionStart(), length = field->selectionLength();
    const int caret = field->cursorPosition();
    field->setText(field->text());
    if (length > 0) {
      // The caret stays at the end of the selection it was at.
      if (caret == start) {
        field->setSelection(start + length, -length);
      } else {
        field->setSelection(start, length);
      }
    } else {
      field->setCursorPosition(caret);
    }
  }
}

}  // namespace

Editing::Editing(ConfigEditorState& state, QWidget* content, Refresh refresh, QWidget* parent)
    : QWidget(parent), state_(state), content_(content), refresh_(std::move(refresh)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content_);
  connect(&state_, &ConfigEditorState::conflictChanged, this, &Editing::presentConflict);
  connect(&state_, &ConfigEditorState::recordEditChanged, this, &Editing::presentRecord);
  // Undo in a field stops at what was last read or saved: a step past it
  // would put a value into the draft that the file never held.
  connect(&state_, &ConfigEditorState::savedChanged, this, [this] { forgetUndo(content_); });
  presentConflict();
  presentRecord();
}

Editing::Editing(ConfigEditorState& state, QWidget* content, AppModel& model, QWidget* parent)
    : Editing(state, content,
              [&model](std::function<void()> finished) { model.refreshDashboard(std::move(finished)); },
              parent) {}

void Editing::presentConflict() {
  const std::optional<ConfigEditorState::Conflict>& conflict = state_.conflict();
  if (!conflict) {
    if (box_) box_->close();
    return;
  }
  shownConflict_ = conflict->id;
  const QString message =
      vault_editing::conflictMessage(conflict->message, vault_editing::outsideChanges(*conflict, state_.saved()));
  // The file's lines are shown as they are, never read as markup.
  const auto show = [](QMessageBox* box, const QString& text) {
    box->setInformativeText(text);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      label->setTextFormat(Qt::PlainText);
    }
  };
  if (box_) {
    show(box_, message);
    return;
  }
  // As a desktop alert reads: the title in bold, the message below it.
  auto* box = new QMessageBox(QMessageBox::NoIcon, page::kConflictTitle, page::kConflictTitle,
                              QMessageBox::NoButton, this);
  show(box, message);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  Theme::apply(box, Theme::of(this));
  overwrite_ = box->addButton(page::kOverwrite, QMessageBox::DestructiveRole);
  discard_ = box->addButton(page::kDiscardAndReload, QMessageBox::DestructiveRole);
  keep_ = box->addButton(page::kKeepEditing, QMessageBox::RejectRole);
  box->setEscapeButton(keep_);
  box->setDefaultButton(qobject_cast<QPushButton*>(keep_));
  connect(overwrite_, &QAbstractButton::clicked, this, [this] {
    state_.overwriteOnDisk([refresh = refresh_](std::function<void()> finished) {
      if (refresh) {
        refresh(std::move(finished));
      } else {
        finished();
      }
    });
  });
  connect(discard_, &QAbstractButton::clicked, this, [this] { state_.discardDraftAndReload(); });
  connect(box, &QDialog::finished, this, [this] {
    box_ = nullptr;
    overwrite_ = discard_ = keep_ = nullptr;
    // Only the conflict this box showed: an action may already have raised
    // the next one.
    if (state_.conflict() && state_.conflict()->id == shownConflict_) state_.setConflict(std::nullopt);
  });
  box_ = box;
  box->open();
}

void Editing::presentRecord() {
  const std::optional<ConfigEditorState::RecordEdit>& edit = state_.recordEdit();
  if (!edit) {
    if (sheet_) sheet_->reject();
    return;
  }
  if (sheet_ && shownRecord_ == edit->id) return;
  if (sheet_) {
    // Another record asked for while one is open: the open one goes first.
    DoctypeSheet* old = sheet_;
    sheet_ = nullptr;
    old->disconnect(this);
    old->reject();
  }
  shownRecord_ = edit->id;
  const ConfigEditorState::RecordEdit shown = *edit;
  auto* sheet = new DoctypeSheet(
      shown, [this, shown](const QString& text) { state_.commitRecord(shown, text); }, this);
  connect(sheet, &QDialog::finished, this, [this, id = shown.id] {
    sheet_ = nullptr;
    if (state_.recordEdit() && state_.recordEdit()->id == id) state_.setRecordEdit(std::nullopt);
  });
  sheet_ = sheet;
  sheet->open();
}

}  // namespace tavro::app
