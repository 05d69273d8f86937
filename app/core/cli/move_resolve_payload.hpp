// The answers of `tavro move`, `tavro resolve` and `tavro doctypes`.
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/cli/field_reader.hpp"
#include "core/cli/ingest_payload.hpp"

namespace tavro::app {

struct MovePayload {
  QList<MoveRecord> moves;
  QList<MoveRecord> skipped;
  std::optional<QString> manifest;
  bool derived = false;  // the destination was the conventional path
  bool outsideVault = false;
  std::optional<QString> vaultRoot;

  static MovePayload read(FieldReader& r);
};

struct ResolvePayload {
  QString path;                         // required; relative to the vault root
  std::optional<QString> resolvedPath;  // absolute, once the bytes are here
  std::optional<QString> doctype;
  QStringList tags;
  bool forSend = false;
  bool gated = false;
  bool confirmed = false;
  bool materialized = false;
  std::optional<QString> reason;
  std::optional<QString> message;

  static ResolvePayload read(FieldReader& r);
};

struct DoctypeSpec {
  QString name;  // required
  std::optional<QString> category;
  std::optional<QString> summary;  // "description"
  std::optional<QString> source;   // "vault" or "built-in"
  std::optional<qint64> filed;

  const QString& id() const { return name; }
  // Nothing without a source.
  std::optional<bool> isVaultDefined() const;

  bool operator==(const DoctypeSpec&) const = default;
  static DoctypeSpec read(FieldReader& r);
};

struct DoctypeCatalogPayload {
  // "doctypes" as records, else as names, else "names"; a form that does not
  // read is skipped, never an error.
  QList<DoctypeSpec> doctypes;
  // Strict: a "counts" of another shape fails the payload.
  QMap<QString, qint64> counts;

  // "total", "vault", "built_in"; nothing when the key is missing.
  std::optional<qint64> count(const QString& key) const;

  static DoctypeCatalogPayload read(FieldReader& r);
};

}  // namespace tavro::app
