// The answers of `tavro doctor`, `tavro init` and `tavro model pull`, and the
// vault identity the app learns from a doctor report.
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/cli/config_problem.hpp"
#include "core/cli/field_reader.hpp"

namespace tavro::app {

// A classifier's time limits in milliseconds; absent when not set.
struct DoctorTimeouts {
  std::optional<qint64> probeTimeoutMS;
  std::optional<qint64> probeCacheTTLMS;
  std::optional<qint64> classifyTimeoutMS;

  bool operator==(const DoctorTimeouts&) const = default;
  static DoctorTimeouts read(FieldReader& r);
};

// The classifier chain's plan, on the "classify:chain" row: the engine the
// vault asks for (tavro's default when it names none), the tiers that read
// documents in the order tried, and those skipped as not available here.
struct DoctorPlan {
  QString engine;
  QStringList order;
  QStringList skipped;
  std::optional<QString> error;  // an engine that cannot run

  bool operator==(const DoctorPlan&) const = default;
  static DoctorPlan read(FieldReader& r);
};

struct DoctorCheck {
  QString name;    // required, e.g. "vault", "classify:mlx"
  QString status;  // required: "ok", "warn", "fail" or "unavailable" as written
  QString detail;  // required; for "vault" the path of its vault.yaml
  std::optional<QString> impact;
  std::optional<QString> fix;
  std::optional<QString> reason;  // why the row reads as it does, as a code (docs/json.md)
  std::optional<DoctorTimeouts> timeouts;
  std::optional<QString> model;
  std::optional<QString> path;            // where a tool or helper was found
  std::optional<ConfigProblem> problem;   // "vault", "doctypes": the vault.yaml mistake
  std::optional<DoctorPlan> plan;         // "classify:chain"
  std::optional<qint64> documents;        // "xattr" with "tags_lost": how many documents lost theirs
  std::optional<QString> host;            // "pending-batch" with "elsewhere": the other computer's host name
  std::optional<QString> computer;        // and its tag

  const QString& id() const { return name; }
  static DoctorCheck read(FieldReader& r);
};

struct DoctorPayload {
  bool ok = false;
  QList<DoctorCheck> checks;  // in report order
  QMap<QString, qint64> counts;
  QString platform;
  QString version;
  std::optional<QString> vaultName;
  std::optional<QString> auditLog;  // where tavro writes the vault's log, absolute

  // The checks whose status is exactly "fail" (or "warn"), in report order.
  QList<DoctorCheck> failures() const;
  QList<DoctorCheck> warnings() const;

  static DoctorPayload read(FieldReader& r);
};

struct ModelPullPayload {
  QString engine;  // "mlx" or "ollama"
  QString repo;    // the repository, or the Ollama model name
  std::optional<QString> revision;
  std::optional<QString> dir;
  QStringList downloaded;
  QStringList reused;
  bool alreadyReady = false;
  std::optional<QString> license;

  static ModelPullPayload read(FieldReader& r);
};

struct InitPayload {
  QStringList created;  // category folders, relative to the root
  QString name;
  QString root;
  QString vault;  // the vault.yaml
  bool existing = false;
  bool demo = false;
  qint64 documents = 0;
  qint64 fiscalYearStartMonth = 0;

  static InitPayload read(FieldReader& r);
};

// Which vault.yaml a vault choice resolves to, and its display name.
struct VaultIdentity {
  QString configPath;
  std::optional<QString> displayName;
  // The folder the vault's documents live under, when doctor found it.
  std::optional<QString> root;

  bool operator==(const VaultIdentity&) const = default;
};

}  // namespace tavro::app
