// The four engines tavro classifies with, as named in a vault's
// `classify.engine`, and an engine's readiness as its `tavro doctor` row
// reports it. Both are plain values; the screens that show or choose an
// engine read everything from them:
//
//   const EngineStatus status = EngineStatus::fromReport(ClassifyEngine::mlx, &report);
//   badge->setText(status.badge());                  // "not ready"
//   if (!status.isChoosable(draft.engine())) note(*status.refusalReason(draft.engine()));
//   if (status.offersWeightsDownload()) showDownloadOffer();
#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/cli/doctor_payload.hpp"

namespace tavro::app {

class ClassifyEngine {
 public:
  // In the order every list of engines follows.
  enum Case { apple, mlx, ollama, rules };

  constexpr ClassifyEngine(Case c) : case_(c) {}

  // The engine whose raw value is exactly `raw`; none for any other text
  // (other letter case, surrounding spaces, the empty text).
  static std::optional<ClassifyEngine> fromRawValue(QStringView raw);
  static constexpr std::array<Case, 4> allCases() { return {apple, mlx, ollama, rules}; }
  // The `reason` of a doctor row saying the engine's weights are not here.
  static constexpr QStringView weightsMissing = u"weights_missing";

  // Converts for switch and comparison.
  constexpr operator Case() const { return case_; }

  // The name in vault.yaml and in doctor rows: "apple", "mlx", "ollama", "rules".
  QString rawValue() const;
  QString id() const { return rawValue(); }
  // The short name on buttons, rows and hints ("Rules only").
  QString label() const;
  // What runs, in order, when the engine is configured.
  QString chain() const;
  // The paragraph that explains the engine.
  QString help() const;
  // "label — chain. help": the engine told in one paragraph.
  QString summary() const;
  // "classify:" and the raw value: the name of the engine's doctor row.
  QString checkName() const;
  // What the engine needs, one line each.
  QStringList preconditions() const;
  // Whether the app can fetch its model weights (mlx alone).
  bool offersDownload() const { return case_ == mlx; }

 private:
  Case case_;
};

size_t qHash(ClassifyEngine engine, size_t seed = 0) noexcept;

// An engine with its doctor row, or none when the report has no such row or
// there is no report. Status words are compared exactly: "OK" is not "ok".
class EngineStatus {
 public:
  EngineStatus(ClassifyEngine engine, std::optional<DoctorCheck> check)
      : engine_(engine), check_(std::move(check)) {}
  // The engine with the first row of `report` named engine.checkName().
  static EngineStatus fromReport(ClassifyEngine engine, const DoctorPayload* report);

  ClassifyEngine engine() const { return engine_; }
  const std::optional<DoctorCheck>& check() const { return check_; }

  // No row is known.
  bool isUnknown() const { return !check_; }
  // The row says "ok".
  bool isSelectable() const;
  // "not reported", "always available" (rules), "available", "not ready"
  // (warn) or "unavailable".
  QString badge() const;
  // The row's detail, impact and fix, leaving out those absent or empty;
  // nothing without a row.
  QStringList lines() const;
  // The row's reason code while it does not say "ok" (the reason may itself
  // be absent); none otherwise.
  std::optional<QString> missingPrecondition() const;
  // An engine that offers downloads, whose row is not "ok" because its
  // weights are missing: the one refusal the app can repair itself.
  bool offersWeightsDownload() const;
  // Whether the engine may be picked while the draft names `configured`: an
  // unknown or "ok" row always, any other row only for the engine the draft
  // already names.
  bool isChoosable(std::optional<ClassifyEngine> configured) const;
  // Why isChoosable refuses, in words: why(); none when it does not refuse.
  std::optional<QString> refusalReason(std::optional<ClassifyEngine> configured) const;
  // Why the engine is not ready, in a person's words, from its row's status
  // and reason code (never its detail): "runs only on a Mac", "no model is
  // chosen for it"; empty for a row that says "ok" or no row.
  QString why() const;

 private:
  ClassifyEngine engine_;
  std::optional<DoctorCheck> check_;
};

}  // namespace tavro::app
