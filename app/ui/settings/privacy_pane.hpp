// Settings › Privacy & audit: facts, not preferences. Which tavro answered
// and whether its version fits, four fixed statements about documents and
// confirmations (the last names where the current vault's audit log lives,
// read from its vault.yaml each time the pane refreshes), and the state of
// this build with two actions: show the audit log in its folder, and clear
// the first-run flag. It runs no command; it follows the model's start-up,
// identity and doctor report in place.
#pragma once

#include <optional>

#include <QWidget>

#include "ui/design/settings_blocks.hpp"
#include "ui/settings/pane_column.hpp"

namespace tavro::app {

class AppModel;
class Badge;
class PlatformServices;
class Preferences;
class TavroButton;
class WellBlock;
class WrapText;

// One fact: a FactNotice in the tint holding the title with its tag (the
// tint on the tint at 0.14), the body, and a selectable mono line.
class FactBlock : public FactNotice {
  Q_OBJECT

 public:
  FactBlock(const QString& title, const QString& tag, Tint tint, const QString& body, const QString& mono,
            QWidget* parent = nullptr);

  Badge* tagView() const { return tag_; }
  WrapText* bodyView() const { return body_; }
  WrapText* monoView() const { return mono_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void paintTag();

  Tint tint_;
  Badge* tag_;
  WrapText* body_;
  WrapText* mono_;
};

class PrivacyPane : public PaneColumn {
  Q_OBJECT

 public:
  // `services` outlives the pane.
  PrivacyPane(AppModel& model, Preferences& prefs, PlatformServices& services, QWidget* parent = nullptr);

  // Where the audit log lives now, read afresh; none when it cannot be told.
  std::optional<QString> auditLogPath() const;

  // The "Which tavro answered" box and its parts.
  FactNotice* whichBinary() const { return which_; }
  Badge* whichTag() const { return whichTag_; }
  WrapText* binaryPath() const { return path_; }
  WrapText* foundVia() const { return via_; }
  WrapText* startupProblem() const { return problem_; }
  WellBlock* skewPanel() const { return skew_; }
  WrapText* skewMessage() const { return skewMessage_; }
  FactBlock* auditFact() const { return audit_; }
  // "Everything is read on this device".
  FactBlock* localFact() const { return local_; }
  TavroButton* revealButton() const { return reveal_; }
  TavroButton* resetButton() const { return reset_; }

 private:
  void refresh();
  void reveal();
  void resetFirstRun();

  AppModel& model_;
  Preferences& prefs_;
  PlatformServices& services_;
  FactNotice* which_;
  Badge* whichTag_;
  WrapText* path_;
  WrapText* via_;
  WrapText* problem_;
  QWidget* skewArea_;
  WellBlock* skew_;
  WrapText* skewMessage_;
  FactBlock* local_ = nullptr;
  FactBlock* audit_;
  TavroButton* reveal_;
  TavroButton* reset_;
};

}  // namespace tavro::app
