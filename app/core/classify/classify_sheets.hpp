// What the three classification sheets show, decided from their inputs: why
// an engine is not ready (and the download that repairs the common case),
// what a model pull fetched, and which defaults would change a vault's
// draft. The sheets (ui/classify/classify_sheets.hpp) lay these out.
//
//   const auto shown = PreconditionContent::of(request, draft.engine(), draft.model());
//   title->setTitle(shown.title);              // "mlx is not ready on this computer"
//   if (shown.offersDownload) command->setText(shown.pullCommand);
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "core/classify/classify_engine.hpp"
#include "core/cli/doctor_payload.hpp"

namespace tavro::app {

// An engine someone asked about, with its readiness: what the Classification
// tab hands the precondition sheet. A fresh id for each request.
struct PendingEngine {
  QUuid id;
  ClassifyEngine engine;
  EngineStatus status;
};

// The command line the weights download runs, as shown for copying:
// `tavro model pull --engine mlx --json`. It never names a model: the
// vault's classify.model is the Ollama model, and a model given to the pull
// is read as an MLX repository, so it would fetch other weights or none.
QString pullCommand();

// The precondition sheet's content.
struct PreconditionContent {
  QString title;  // "<engine> is not ready on this computer"
  // The problem block: "tavro doctor · <row name>" over the row's lines
  // joined by line feeds; none when the row gave no lines (or is missing).
  std::optional<QString> problemLabel;
  QString problemDetail;
  QString needsLabel;  // "What <engine> needs"
  QStringList needs;   // the engine's preconditions, numbered from 1 when shown
  // The weights download block and button; pullCommand() is its line.
  bool offersDownload = false;
  // How to start Ollama, one line each (ollama only); the last is
  // `ollama pull <model>`, the model quoted the CLI's way.
  std::optional<QStringList> ollamaHowTo;
  QString keepText;  // "Keep <current engine>", else "Keep the current setting"

  // `currentEngine` is the engine the draft names, `modelRepo` its
  // classify.model (the Ollama model; empty counts as none).
  static PreconditionContent of(const PendingEngine& request,
                                std::optional<ClassifyEngine> currentEngine,
                                const std::optional<QString>& modelRepo);
};

// The line that pulls `model` into Ollama (qwen2.5:3b when none or empty),
// the model unchanged but quoted for a shell.
QString ollamaPullLine(const std::optional<QString>& model);

// The model pull result sheet's content.
struct PullResultContent {
  struct Fact {
    QString key;
    QString value;
    bool operator==(const Fact&) const = default;
  };
  QString title;   // "Already downloaded" or "The weights are ready"
  QString detail;
  // repo; revision and cache when present (even empty); downloaded and
  // reused as "N file(s)".
  QList<Fact> facts;
  // The licence note as tavro printed it; none when absent or empty.
  std::optional<QString> licence;

  static PullResultContent of(const ModelPullPayload& payload);
};

// "1 key would change", else "<count> keys would change" (0 included).
QString keysWouldChange(qsizetype count);
// The "now" column of an apply-defaults row: the draft's value, else
// "not set" (shown fainter: `isSet` false).
struct CurrentValue {
  QString text;
  bool isSet = false;
  static CurrentValue of(const std::optional<QString>& current);
};

}  // namespace tavro::app
