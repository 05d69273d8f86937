// What a vault's Classification tab shows, decided from the vault's draft,
// the doctor rows it judges by and the stored defaults; Settings ›
// Classification reuses the same readings. The tab's widgets
// (ui/classify/classification_pane.hpp) only lay these out and write the
// draft through ClassifyDraft.
//
//   const auto checks = classificationChecks(pageReport, model.doctorReport());
//   draft.setMinConfidence(step(draft.minConfidence(), +0.05));
//   for (const TimeoutRow& row : timeoutRows(draft.engine(), checks)) show(row.label, row.value);
//   if (auto warning = forcedWarning(draft.engine(), checks)) show(warning->heading);
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

#include "core/classify/classify_controls.hpp"
#include "core/classify/classify_defaults.hpp"
#include "core/classify/classify_draft.hpp"
#include "core/classify/classify_engine.hpp"
#include "core/cli/doctor_payload.hpp"

namespace tavro::app {

// The palette role a readiness mark is drawn in.
enum class ReadinessTint { ink3, green, ochre, red };

// --- The doctor rows --------------------------------------------------------------

// The rows the tab judges engines and readers by: the given report's, even an
// empty list; else the app model's report's; else none.
QList<DoctorCheck> classificationChecks(const std::optional<DoctorPayload>& given,
                                        const std::optional<DoctorPayload>& appReport);
// The first row named exactly `name`.
std::optional<DoctorCheck> checkNamed(const QList<DoctorCheck>& checks, QStringView name);
// The engine with its first row, or with none.
EngineStatus engineStatus(ClassifyEngine engine, const QList<DoctorCheck>& checks);

// --- Frame ------------------------------------------------------------------------

// The help of "Apply defaults…": nothing stored, nothing pending, or which
// keys it copies.
QString applyDefaultsHelp(const ClassifyDefaults& stored,
                          const QList<ClassifyDraft::PendingDefault>& pending);
// The scope notice, naming the draft's file, else "vault.yaml".
QString scopeNotice(const std::optional<QString>& draftPath);
// What stands under "No vault": the load error word for word, else the
// default text.
QString notLoadedText(const std::optional<QString>& loadError);

// --- Minimum confidence -------------------------------------------------------------

// The stored minimum confidence as a number, only when the whole text is a
// decimal number (a leading or trailing space makes it none).
std::optional<double> storedConfidence(const std::optional<QString>& stored);
// The value one press of "−" (-0.05) or "+" (+0.05) writes: from the stored
// number, else 0.5; rounded to hundredths (halves away from zero), then held
// to 0.01…0.99.
double step(const std::optional<QString>& stored, double change);
// The value label: the stored text unchanged, else "unset".
QString confidenceLabel(const std::optional<QString>& stored);

// --- Text extraction --------------------------------------------------------------

// The runner option lit for the stored ocr.ollama.enabled: the stored word
// (absent reads "false"), or none when it is not one of auto, true, false
// exactly.
std::optional<QString> litRunner(const std::optional<QString>& runner);
// The colour of a doctor status: green for "ok", red for "fail", else ochre.
ReadinessTint verdictTint(QStringView status);

// What doctor says about the OCR runner, from the "ocr:ollama" row.
struct RunnerVerdict {
  ReadinessTint tint;
  QString detail;
  QString source;  // about the file on disk while the draft is dirty
  QString help;    // while it is on but cannot read, what that means; else ""
  bool operator==(const RunnerVerdict&) const = default;
};
// None without an "ocr:ollama" row. Read from the row's status and reason
// code; a runner that works keeps doctor's detail (its address and model).
std::optional<RunnerVerdict> runnerVerdict(const QList<DoctorCheck>& checks, bool isDirty);
// The OCR model row is shown unless the runner (absent: "false") is exactly
// "false" and no model is stored.
bool showsOCRModel(const std::optional<QString>& runner, const std::optional<QString>& model);
// The ochre note under the OCR model while the runner is off but a model is
// stored; none otherwise.
std::optional<QString> ocrModelStandingReason(const std::optional<QString>& runner,
                                              const std::optional<QString>& model);

// --- Time limits ----------------------------------------------------------------------

// Milliseconds as people read them: "45s", "1.5s", "2 min", "1.5 min"; one
// decimal when not whole, rounded, so 59999 reads "60.0s".
QString duration(qint64 milliseconds);

struct TimeoutRow {
  QString label;
  QString value;
  bool operator==(const TimeoutRow&) const = default;
};
// The engine's time limits from its doctor row's timeouts: the probe (with
// its cache lifetime), then one classification. Empty without an engine, a
// row or timeouts.
QList<TimeoutRow> timeoutRows(std::optional<ClassifyEngine> engine, const QList<DoctorCheck>& checks);
// What the well says while timeoutRows is empty, by the draft's engine.
QString timeoutsMessage(std::optional<ClassifyEngine> engine);

// --- Engine section ------------------------------------------------------------------

// The engine tavro applies on this computer to a vault whose file names
// none: the first tier of doctor's chain plan that reads (its engine when
// none can); none without a plan.
std::optional<ClassifyEngine> defaultEngine(const QList<DoctorCheck>& checks);
// The engine strip's four cells, in engine order, for the draft's engine;
// each cell's choose calls `pick` with its engine. A draft that names no
// engine (`namesEngine` false) has tavro's default selected, and its cell
// says it is the default.
QList<EngineStripOption> engineOptions(std::optional<ClassifyEngine> configured,
                                       const QList<DoctorCheck>& checks,
                                       const std::function<void(ClassifyEngine)>& pick, bool namesEngine = true);
// Whether picking `engine` writes it: never for a refused engine.
bool mayPick(ClassifyEngine engine, std::optional<ClassifyEngine> configured,
             const QList<DoctorCheck>& checks);
// The MLX model doctor names ("" when none): pinned, never the draft's.
QString pinnedMlxModel(const QList<DoctorCheck>& checks);

// The weights line of the MLX box.
enum class WeightsOffer {
  none,
  pull,      // "Pull model…" and "the weights are the missing piece"
  verified,  // "weights downloaded and verified — nothing to pull"
};
WeightsOffer weightsOffer(const EngineStatus& status);

// Doctor's chain plan in a person's words: order ["rules"], skipped
// ["apple"] reads "The rules read every document. Apple's on-device model
// runs only on a Mac."
QString chainInWords(const DoctorPlan& plan);
// The first row's plan: "classify:order", else "classify:chain".
std::optional<DoctorPlan> chainPlan(const QList<DoctorCheck>& checks);

// The tier-order block: doctor's chain in words, else each engine's
// readiness (and the block is marked new, with its note).
struct TierOrder {
  struct Row {
    ClassifyEngine engine;
    ReadinessTint tint;
    QString badge;
  };
  std::optional<QString> chain;  // the plan of "classify:order", else "classify:chain", in words
  QList<Row> rows;               // only without a chain, in engine order

  bool isNew() const { return !chain; }
};
TierOrder tierOrder(const QList<DoctorCheck>& checks);

// The warning over a forced engine whose doctor row is there and not "ok".
struct ForcedWarning {
  ClassifyEngine engine;
  EngineStatus status;
  QString heading;      // "classify.engine is <engine>, which is not ready on this computer"
  QString explanation;  // one per engine
  bool offersDownload = false;  // "Download the weights…" beside the re-check
};
std::optional<ForcedWarning> forcedWarning(std::optional<ClassifyEngine> configured,
                                           const QList<DoctorCheck>& checks);
// "Re-check with tavro doctor" waits only for the app model's own doctor run,
// and only while the tab was given no report.
inline bool recheckDisabled(bool givenReport, bool doctorRunning) {
  return !givenReport && doctorRunning;
}

// --- The pull observer ------------------------------------------------------------------

// Opens the pull result sheet when the repository of the app model's last pull
// changes to a value; the value present when it starts watching is not a
// change.
class PullRepoWatch {
 public:
  explicit PullRepoWatch(std::optional<QString> current = {}) : last_(std::move(current)) {}
  // Starts watching afresh from `current` (the tab shown again).
  void rebase(std::optional<QString> current) { last_ = std::move(current); }
  // Takes the new value; true when the result sheet should open.
  bool observe(const std::optional<QString>& repo);

 private:
  std::optional<QString> last_;
};

}  // namespace tavro::app
