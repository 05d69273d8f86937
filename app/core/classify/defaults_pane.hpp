// What Settings › Classification shows, decided from the seven stored
// defaults and this computer's doctor rows. The pane's widgets
// (ui/classify/defaults_pane.hpp) only lay these out and store preferences.
//
//   rows->setOptions(defaultEngineOptions(stored.engine, storeEngine));
//   if (defaultEngineBox(stored) == DefaultEngineBox::mlx) showMlx(machinePinnedMlxModel(lookup));
//   list->setChecks(machineChecks(lookup));   // lookup: AppModel::machineCheck
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

#include "core/classify/classify_defaults.hpp"
#include "core/cli/doctor_payload.hpp"

namespace tavro::app {

// One radio row of the default engine list.
struct DefaultEngineOption {
  QString id;  // unique within the list
  QString name;
  bool selected = false;
  QString help;
  std::function<void()> choose;  // run by a press on the row
};

// "not set" (stores ""), then one row per engine in engine order (stores its
// raw value), each handing its value to `store`. A stored text that is none
// of the four names and not empty selects no row.
QList<DefaultEngineOption> defaultEngineOptions(QStringView engine,
                                                const std::function<void(const QString&)>& store);

// The box under the engine rows.
enum class DefaultEngineBox {
  none,
  mlx,           // the pinned model, read-only
  ollamaChosen,  // the daemon's two keys
  ollamaStored,  // not the chosen engine, but a model or endpoint is stored
};
DefaultEngineBox defaultEngineBox(const ClassifyDefaults& stored);

// The runner word the choice lights: the stored one, else "false" (an unset
// runner gives a new vault no key, which tavro reads as false).
QString runnerChoice(const ClassifyDefaults& stored);
// Whether the OCR model row shows: the runner is not exactly "false", or a
// model is stored.
bool showsOCRModel(const ClassifyDefaults& stored);
// The ochre note under a stored OCR model while the runner is off.
std::optional<QString> ocrModelStandingReason(const ClassifyDefaults& stored);

// The minimum confidence one press of "−" or "+" stores, as "%.2f".
QString steppedConfidence(QStringView stored, double change);

// A doctor row of this computer by name (AppModel::machineCheck).
using MachineLookup = std::function<std::optional<DoctorCheck>(const QString&)>;
// The reader rows that are reported, in reader order; "pdftotext" only when
// no "ocr:pdftotext" row was found; then "tavro-nativa" and "ollama".
QList<DoctorCheck> machineChecks(const MachineLookup& machineCheck);
// The MLX model doctor pins in its "classify:mlx" row, "" when none names it.
QString machinePinnedMlxModel(const MachineLookup& machineCheck);

}  // namespace tavro::app
