// ClassificationPane: one vault's Classification tab. It picks the vault's
// engine (only among those tavro doctor allows), the Ollama model and
// endpoint, the minimum confidence, the scan reader and its languages, and
// shows the tier order and time limits; every control edits the vault's
// draft through ClassifyDraft, and only the page's save bar writes the file.
//
// A vault page places it on its Classification tab over the vault's editor
// and facts, and hands it each new report:
//
//   auto* tab = new ClassificationPane(model, editor, facts->doctor(),
//                                      [facts] { facts->load(true); });
//   connect(facts, &VaultFacts::doctorChanged, tab, [=] { tab->setReport(facts->doctor()); });
//
// Layout, a column whose gaps follow the density (14, 22, 30): the heading
// (PaneTitle and the "Apply defaults…" link on its baseline), the scope
// notice, then with a draft the engine controls, the MLX or Ollama box, the
// tier order, the forced-engine warning, Text extraction and the time
// limits; without one, "No vault" and why. It starts no work when shown;
// everything is read again on every change of the editor, the app model's
// doctor, activity and last pull, the report and the stored defaults, and
// the children are updated in place.
//
// Sheets it opens over its window: the engine precondition sheet (from "Pull
// model…" or "Download the weights…"; its download runs the MLX pull with no
// model), the model pull result sheet (when the app model's last pull names a
// repository other than the one seen last while the tab is on screen; the
// value present when it is shown counts as seen), and the apply-defaults
// sheet (its Apply computes the pending defaults afresh).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/classify/classification_tab.hpp"
#include "core/classify/classify_sheets.hpp"
#include "core/cli/doctor_payload.hpp"

class QVBoxLayout;

namespace tavro::app {

class AppModel;
class ApplyDefaultsSheet;
class ConfigEditorState;
class EngineControls;
class EnginePreconditionSheet;
class ExtractionBlock;
class ForcedEngineWarning;
class MlxBox;
class ModelPullResultSheet;
class OllamaBox;
class PaneTitle;
class RuledNote;
class StateHeading;
class TavroButton;
class TierOrderBlock;
class TimeoutsWell;
class WrapText;

class ClassificationPane : public QWidget {
  Q_OBJECT

 public:
  // Re-runs the page's facts for this vault, doctor included.
  using Recheck = std::function<void()>;

  // `report` is the vault's doctor report as the page last got it (none
  // before its first answer); `recheck` may be empty (then the app model's
  // doctor is refreshed).
  ClassificationPane(AppModel& model, ConfigEditorState& editor, std::optional<DoctorPayload> report,
                     Recheck recheck, QWidget* parent = nullptr);
  ~ClassificationPane() override;

  void setReport(std::optional<DoctorPayload> report);

  // The rows engines and readers are judged by.
  QList<DoctorCheck> checks() const;
  // The seven stored defaults, as Settings › Classification keeps them.
  ClassifyDefaults storedDefaults() const;
  // The request whose precondition sheet is open.
  const std::optional<PendingEngine>& pending() const { return pending_; }
  bool showsLicence() const { return showLicence_; }
  bool showsDefaults() const { return showDefaults_; }

  PaneTitle* titleView() const { return title_; }
  TavroButton* applyDefaultsLink() const { return applyLink_; }
  RuledNote* scopeNoticeView() const { return scope_; }
  QWidget* notLoadedView() const { return notLoaded_; }
  StateHeading* notLoadedHeading() const { return noVault_; }
  WrapText* notLoadedTextView() const { return notLoadedText_; }
  EngineControls* controls() const { return controls_; }
  MlxBox* mlxBox() const { return mlx_; }
  OllamaBox* ollamaBox() const { return ollama_; }
  TierOrderBlock* tierOrderBlock() const { return tiers_; }
  ForcedEngineWarning* forcedWarningView() const { return forced_; }
  ExtractionBlock* extractionSection() const { return extraction_; }
  TimeoutsWell* timeoutsWell() const { return timeouts_; }
  // The sheets while open.
  EnginePreconditionSheet* preconditionSheet() const { return preconditionSheet_; }
  ModelPullResultSheet* pullResultSheet() const { return resultSheet_; }
  ApplyDefaultsSheet* applyDefaultsSheet() const { return defaultsSheet_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void followDensity();
  // Writes the engine when doctor allows it.
  void pick(ClassifyEngine engine);
  // Opens the precondition sheet for a fresh request.
  void request(ClassifyEngine engine);
  void recheckNow();
  void pullChanged();
  void openResult();
  void openDefaults();

  AppModel& model_;
  QPointer<ConfigEditorState> editor_;
  std::optional<DoctorPayload> report_;
  Recheck recheck_;

  std::optional<PendingEngine> pending_;
  bool showLicence_ = false;
  bool showDefaults_ = false;
  PullRepoWatch pullWatch_;

  QVBoxLayout* column_;
  PaneTitle* title_;
  TavroButton* applyLink_;
  RuledNote* scope_;
  QWidget* notLoaded_;
  StateHeading* noVault_;
  WrapText* notLoadedText_;
  EngineControls* controls_;
  MlxBox* mlx_;
  OllamaBox* ollama_;
  TierOrderBlock* tiers_;
  ForcedEngineWarning* forced_;
  ExtractionBlock* extraction_;
  TimeoutsWell* timeouts_;
  QPointer<EnginePreconditionSheet> preconditionSheet_;
  QPointer<ModelPullResultSheet> resultSheet_;
  QPointer<ApplyDefaultsSheet> defaultsSheet_;
};

}  // namespace tavro::app
