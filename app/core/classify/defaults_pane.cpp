/*
 * Turns the stored classification defaults and the doctor rows into plain values a pane can lay
 * out. The functions share no state: each answers from its arguments alone, and changes go back
 * only through the callback given to the engine list. An unset runner is first mapped to its
 * effective word, and the OCR model row and its note are both decided from that word.
 */
#include "core/classify/defaults_pane.hpp"

#include "core/classify/classification_tab.hpp"
#include "core/classify/classify_engine.hpp"
#include "core/classify/classify_texts.hpp"
#include "core/classify/values.hpp"

namespace tavro::app {

namespace texts = classify_texts;

QList<DefaultEngineOption> defaultEngineOptions(QStringView engine,
                                                const std::function<void(const QString&)>& store) {
  QList<DefaultEngineOption> out;
  out.append({texts::kEngineUnsetId.toString(), texts::kEngineUnsetName.toString(), engine.isEmpty(),
              texts::kEngineUnsetHelp.toString(), [store] { store(QString()); }});
  for (const ClassifyEngine::Case c : ClassifyEngine::allCases()) {
    const QString raw = ClassifyEngine(c).rawValue();
    // `raw` is captured by value because the loop's string is gone by the time the row is pressed.
    out.append({raw, raw, engine == raw, ClassifyEngine(c).summary(), [store, raw] { store(raw); }});
  }
  return out;
}

// The engine is tested before the stored texts, so with mlx chosen a leftover endpoint doesn't
// bring up the Ollama box. With no engine and only an endpoint stored, the result is ollamaStored.
DefaultEngineBox defaultEngineBox(const ClassifyDefaults& stored) {
  const std::optional<ClassifyEngine> engine = stored.resolvedEngine();
  if (engine == ClassifyEngine::mlx) return DefaultEngineBox::mlx;
  if (engine == ClassifyEngine::ollama) return DefaultEngineBox::ollamaChosen;
  if (!stored.model.isEmpty() || !stored.endpoint.isEmpty()) return DefaultEngineBox::ollamaStored;
  return DefaultEngineBox::none;
}

QString runnerChoice(const ClassifyDefaults& stored) {
  return stored.ocrRunner.isEmpty() ? texts::kRunnerOff.toString() : stored.ocrRunner;
}

bool showsOCRModel(const ClassifyDefaults& stored) {
  return showsOCRModel(runnerChoice(stored), stored.ocrModel);
}

std::optional<QString> ocrModelStandingReason(const ClassifyDefaults& stored) {
  // The vault tab's condition; only the words differ, as nothing is in a
  // file yet.
  if (!ocrModelStandingReason(runnerChoice(stored), stored.ocrModel)) return std::nullopt;
  return texts::kDefaultsOCRModelStanding.toString();
}

QString steppedConfidence(QStringView stored, double change) {
  return formatConfidence(step(stored.toString(), change));
}

QList<DoctorCheck> machineChecks(const MachineLookup& machineCheck) {
  QList<DoctorCheck> out;
  bool readsPdf = false;
  for (const QStringView name : texts::kReaderRows) {
    if (auto row = machineCheck(name.toString())) {
      // Read the name before the row is moved into the list on the next line.
      readsPdf = readsPdf || row->name == texts::kPdftotextReaderRow;
      out.append(std::move(*row));
    }
  }
  QList<QStringView> tools;
  if (!readsPdf) tools.append(texts::kPdftotextToolRow);
  for (const QStringView name : texts::kReaderToolRows) tools.append(name);
  for (const QStringView name : tools) {
    if (auto row = machineCheck(name.toString())) out.append(std::move(*row));
  }
  return out;
}

QString machinePinnedMlxModel(const MachineLookup& machineCheck) {
  const auto row = machineCheck(ClassifyEngine(ClassifyEngine::mlx).checkName());
  // A missing row and a row without a model both give the empty text.
  return row ? row->model.value_or(QString()) : QString();
}

}  // namespace tavro::app
