// The classification keys of one vault's vault.yaml draft: read from the
// draft of its ConfigEditorState and changed one line at a time through the
// editor's `mutate`, so comments, order and unknown keys survive, the draft
// turns unsaved and tavro doctor checks it 0.7 s after the last change. Only
// the editor's save writes the file.
//
//   ClassifyDraft draft(editor);                     // holds no copy; make one anywhere
//   draft.setEngine(ClassifyEngine::ollama);         // classify.engine: ollama
//   draft.setModel(u" llama3 ");                     // trimmed; "   " would remove the key
//   const auto pending = draft.pendingDefaults(ClassifyDefaults::load(preferences));
//   draft.apply(pending);                            // one check after the last write
//
// Every setter does nothing without a draft, when the draft has a line that
// begins with a tab, when the key stands where it cannot be edited safely (it
// holds nested keys, a flow list), or when the edit would not change the text.
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/classify/classify_defaults.hpp"
#include "core/classify/classify_engine.hpp"
#include "core/configedit/config_editor_state.hpp"
#include "core/configfile/config_document.hpp"

namespace tavro::app {

class ClassifyDraft {
 public:
  // One default that differs from the draft, and the edit that brings the
  // draft in line with it.
  struct PendingDefault {
    // The dotted key path shown to people ("classify.engine"); also the id.
    QString key;
    // The draft's value for display; none when the key is absent.
    std::optional<QString> current;
    // The default's value for display.
    QString proposed;
    // Splices the proposed value into the editor's draft, as it is when this
    // runs (nothing once the editor is gone).
    std::function<void()> write;

    const QString& id() const { return key; }
  };

  explicit ClassifyDraft(ConfigEditorState& state) : state_(&state) {}

  ConfigEditorState& state() const { return *state_; }

  // --- Readers: the editor's draft as it is now; none without a draft --------

  const std::optional<ConfigDocument>& document() const { return state_->draft(); }
  // classify.engine when it names one of the four engines exactly.
  std::optional<ClassifyEngine> engine() const;
  // Whether classify.engine is written at all (a word that names no engine
  // included): without it tavro applies its own default.
  bool namesEngine() const;
  // The scalars as ConfigDocument::scalar reads them (trimmed, comment cut,
  // unquoted); none when absent, empty or holding nested keys.
  std::optional<QString> model() const;          // classify.model
  std::optional<QString> endpoint() const;       // classify.endpoint
  std::optional<QString> minConfidence() const;  // classify.min_confidence, as written
  std::optional<QString> ocrRunner() const;      // ocr.ollama.enabled
  std::optional<QString> ocrModel() const;       // ocr.ollama.model
  // The items of ocr.vision_languages; none when absent or not a plain list
  // (an inline "[]" is the empty list; "[de, en]" is not plain).
  std::optional<QStringList> visionLanguages() const;
  // Whether setVisionLanguages can write: a draft without the key, or with a
  // plain list there.
  bool visionLanguagesEditable() const;

  // --- Setters ------------------------------------------------------------------

  // classify.engine set to the engine's raw value.
  void setEngine(ClassifyEngine engine);
  // classify.model, classify.endpoint, ocr.ollama.enabled and ocr.ollama.model
  // set to the text trimmed of spaces and tabs and quoted as needed, or
  // removed (with parents left empty) when nothing remains.
  void setModel(QStringView model);
  void setEndpoint(QStringView endpoint);
  void setOCRRunner(QStringView runner);
  void setOCRModel(QStringView model);
  // classify.min_confidence set to the number with two decimals, unquoted; or
  // removed. A number that is not finite writes nothing.
  void setMinConfidence(std::optional<double> value);
  // ocr.vision_languages set to these items, one "- item" line each, quoted
  // as needed: the list's items replaced, or the key added to the `ocr:`
  // block, or a new `ocr:` block appended after a blank line.
  void setVisionLanguages(const QStringList& languages);

  // --- Defaults -------------------------------------------------------------------

  // The defaults that differ from the draft, in this order: classify.engine,
  // classify.model, classify.endpoint, classify.min_confidence,
  // ocr.ollama.enabled, ocr.ollama.model, ocr.vision_languages. Texts are
  // compared exactly; an empty default, a minimum confidence that does not
  // read as a number and a default whose write would leave the draft as it is
  // are left out. Empty without a draft. A snapshot: compute it again right
  // before applying it.
  QList<PendingDefault> pendingDefaults(const ClassifyDefaults& defaults) const;
  // Runs each entry's write in order and returns their keys in that order.
  QStringList apply(const QList<PendingDefault>& pending) const;

 private:
  ConfigEditorState* state_;
};

}  // namespace tavro::app
