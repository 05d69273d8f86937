// The answers of `tavro doctor`, `tavro init` and `tavro model pull`, and the
// vault identity the app learns from a doctor report.
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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

struct DoctorCheck {
  QString name;    // required, e.g. "vault", "classify:mlx"
  QString status;  // required: "ok", "warn" or "fail" as written
  QString detail;  // required; for "vault" the path of its vault.yaml
  std::optional<QString> impact;
  std::optional<QString> fix;
  std::optional<QString> reason;  // a classifier's reason code
  std::optional<DoctorTimeouts> timeouts;
  std::optional<QString> model;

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
