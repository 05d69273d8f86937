// VaultNameHeading: the title line of a vault's page. It shows the vault's
// name and, for a vault the page may edit, renames it in place:
//
//   Household ✎          label: sans 20 semibold, kerning −0.3; `ink2` while
//                        it quotes the folder's fallback; `sunk` behind it
//                        under the pointer; the pencil begins too
//   [Household      ]    field: the same font on `surf`, outlined in
//                        `accent`, at most 380 wide
//
// A double-click or the pencil opens the field, focused, with the draft's
// name. Return, focus leaving the field, a left press anywhere in the app
// outside a text view, or the field going away commit: the name goes into
// the draft through setName (spaces only remove `name:`), never to the file.
// Escape leaves the draft alone. The commit goes to the editing state
// captured when editing began, held weakly: a state destroyed meanwhile
// gets nothing.
//
//   auto* heading = new VaultNameHeading(editor, facts, editable, services);
//   heading->setState(otherEditor);   // the page's editor changed
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/vaults/vault_detail.hpp"
#include "ui/platform/platform_services.hpp"

class QLineEdit;
class QStackedLayout;

namespace tavro::app {

class ConfigEditorState;
class VaultFacts;

class VaultNameHeading : public QWidget {
  Q_OBJECT

 public:
  VaultNameHeading(ConfigEditorState& state, VaultFacts& facts, bool renamable, PlatformServices& services,
                   QWidget* parent = nullptr);
  // A field still open commits.
  ~VaultNameHeading() override;

  void setState(ConfigEditorState& state);
  void setRenamable(bool renamable);

  bool isEditing() const { return editing_; }
  bool isHovering() const { return hovering_; }
  // The state the open field commits into; none when it is gone.
  ConfigEditorState* target() const { return target_; }
  // What the label shows and says now.
  NameHeadingFacts headingFacts() const;

  QWidget* label() const { return label_; }
  QWidget* pencil() const { return pencil_; }
  QLineEdit* field() const { return field_; }

  // Opens the field when renamable and a draft is loaded.
  void begin();
  // Closes the field and sets the name as typed in the captured state.
  void commit();
  // Closes the field and leaves the draft alone.
  void abandon();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  void watch();
  void watchForClicksOutside();
  void stopWatching();
  void setHovering(bool hovering);

  QPointer<ConfigEditorState> state_;
  QPointer<VaultFacts> facts_;
  bool renamable_;
  PlatformServices& services_;

  bool editing_ = false;
  bool hovering_ = false;
  bool abandoning_ = false;
  QPointer<ConfigEditorState> target_;
  LeftClickMonitor clickMonitor_;
  QList<QMetaObject::Connection> watches_;

  QStackedLayout* stack_;
  QWidget* row_;
  QWidget* label_;
  QWidget* pencil_;
  QWidget* box_;
  QLineEdit* field_;
};

}  // namespace tavro::app
