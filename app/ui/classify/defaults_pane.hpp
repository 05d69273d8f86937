// ClassificationDefaultsPane: Settings › Classification. It edits the seven
// app-wide classification defaults (ClassifyDefaults), each stored in the
// preferences the moment its control changes (there is no save button),
// previews the vault.yaml lines a vault created in the app would be given,
// and lists this computer's reader checks from the app model's machine
// doctor, which it asks for each time it is shown and cancels when hidden.
// It follows Preferences::changed and the model's doctor reports in place.
//
// A window hosts it as the content of its scroll area:
//   scroll->setWidget(new ClassificationDefaultsPane(preferences, model));
//
// Blocks, leading-aligned and 14, 22 or 30 apart (by density): the title,
// the scope notice, "Engine" (DefaultEngineRows), the engine box (MLX, or
// Ollama chosen or stored), "Minimum confidence" (track, value label mono 13
// medium 62 wide, "−", "+", "Unset"; 10 apart), "Text extraction" (rows of a
// sans 12 `ink2` label 118 wide and a control, 12 apart; rows 6, 9 or 14
// apart), the preview well and MachineSection.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/classify/defaults_pane.hpp"

class QVBoxLayout;

namespace tavro::app {

class AppModel;
class ConfidenceTrack;
class DeclinedNotice;
class DefaultEngineRows;
class EngineBox;
class EngineValueField;
class LanguageChips;
class MachineSection;
class PaneTitle;
class Preferences;
class SegmentedChoice;
class SettingsBlock;
class TavroButton;
class WellBlock;
class WrapText;

class ClassificationDefaultsPane : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kParagraphWidth = 520;

  ClassificationDefaultsPane(Preferences& preferences, AppModel& app, QWidget* parent = nullptr);
  ~ClassificationDefaultsPane() override;

  // The seven defaults as stored now.
  ClassifyDefaults stored() const;
  // The engine rows for the stored engine; a row's choose stores its value.
  QList<DefaultEngineOption> engineOptions();
  // Stores the minimum confidence one press of "−" (-0.05) or "+" (+0.05) gives.
  void step(double change);
  QString runnerChoice() const;
  bool showsOCRModel() const;
  std::optional<QString> ocrModelStandingReason() const;

  // The blocks, in order, and the controls in them.
  PaneTitle* titleView() const { return title_; }
  DeclinedNotice* scopeNotice() const { return scope_; }
  SettingsBlock* engineSection() const { return engineSection_; }
  DefaultEngineRows* engineRows() const { return engineRows_; }
  // The box shown under the engines, or none.
  EngineBox* engineBox() const;
  EngineBox* mlxBox() const { return mlxBox_; }
  EngineBox* ollamaBox() const { return ollamaBox_; }
  EngineValueField* mlxModelField() const { return mlxModel_; }
  EngineValueField* modelField() const { return model_; }
  EngineValueField* endpointField() const { return endpoint_; }
  WrapText* ollamaStoredWarning() const { return ollamaWarning_; }
  SettingsBlock* confidenceSection() const { return confidenceSection_; }
  ConfidenceTrack* track() const { return track_; }
  WrapText* valueLabel() const { return valueLabel_; }
  TavroButton* minusButton() const { return minus_; }
  TavroButton* plusButton() const { return plus_; }
  TavroButton* unsetButton() const { return unset_; }
  SettingsBlock* textExtractionSection() const { return extractionSection_; }
  SegmentedChoice* runnerView() const { return runner_; }
  QWidget* ocrModelRow() const { return ocrModelRow_; }
  EngineValueField* ocrModelField() const { return ocrModel_; }
  WrapText* ocrModelNote() const { return ocrModelNote_; }
  LanguageChips* languageChips() const { return chips_; }
  WellBlock* previewWell() const { return preview_; }
  WrapText* previewText() const { return previewText_; }
  WrapText* previewEmpty() const { return previewEmpty_; }
  MachineSection* machineSection() const { return machine_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildEngine();
  void buildConfidence();
  void buildExtraction();
  void buildPreview();
  // One labelled row of the Text extraction block.
  QWidget* extractionRow(const QString& label, QWidget* control);
  void store(const QString& key, const QString& value);
  void refresh();
  void refreshMachine();
  void followDensity();

  Preferences& preferences_;
  QPointer<AppModel> app_;
  QVBoxLayout* blocks_;
  PaneTitle* title_;
  DeclinedNotice* scope_;
  SettingsBlock* engineSection_;
  DefaultEngineRows* engineRows_;
  EngineBox* mlxBox_;
  EngineValueField* mlxModel_;
  EngineBox* ollamaBox_;
  EngineValueField* model_;
  EngineValueField* endpoint_;
  WrapText* ollamaWarning_;
  SettingsBlock* confidenceSection_;
  ConfidenceTrack* track_;
  WrapText* valueLabel_;
  TavroButton* minus_;
  TavroButton* plus_;
  TavroButton* unset_;
  SettingsBlock* extractionSection_;
  QVBoxLayout* extractionRows_;
  SegmentedChoice* runner_;
  QWidget* ocrModelRow_;
  EngineValueField* ocrModel_;
  WrapText* ocrModelNote_;
  LanguageChips* chips_;
  WellBlock* preview_;
  WrapText* previewText_;
  WrapText* previewEmpty_;
  MachineSection* machine_;
};

}  // namespace tavro::app
