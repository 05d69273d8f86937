/*
 * Decodes the answers to moving, resolving and listing doctypes into plain values, accepting the
 * doctype list in several shapes.
 */
#include "core/cli/move_resolve_payload.hpp"

namespace tavro::app {

namespace {

// Lifts bare names into specs so that callers handle one type whichever shape the answer had. Only
// the name is filled in.
QList<DoctypeSpec> named(const QStringList& names) {
  QList<DoctypeSpec> out;
  out.reserve(names.size());
  for (const QString& name : names) out.append(DoctypeSpec{.name = name});
  return out;
}

QList<DoctypeSpec> readDoctypes(FieldReader& r) {
  // The shapes are tried from richest to plainest: objects under "doctypes", plain names under the
  // same key, then names under "names". The first that fits wins, so details are not lost to a
  // bare list. If none fits, the catalogue is empty.
  if (auto specs = r.attempt<QList<DoctypeSpec>>(u"doctypes")) return *specs;
  if (auto names = r.attempt<QStringList>(u"doctypes")) return named(*names);
  if (auto names = r.attempt<QStringList>(u"names")) return named(*names);
  return {};
}

}  // namespace

MovePayload MovePayload::read(FieldReader& r) {
  return {.moves = r.value<QList<MoveRecord>>(u"moves"),
          .skipped = r.value<QList<MoveRecord>>(u"skipped"),
          .manifest = r.optional<QString>(u"manifest"),
          .derived = r.value<bool>(u"derived"),
          .outsideVault = r.value<bool>(u"outside_vault"),
          .vaultRoot = r.optional<QString>(u"vault_root")};
}

ResolvePayload ResolvePayload::read(FieldReader& r) {
  // The path is the one key a resolve answer must have.
  return {.path = r.required<QString>(u"path"),
          .resolvedPath = r.optional<QString>(u"resolved_path"),
          .doctype = r.optional<QString>(u"doctype"),
          .tags = r.value<QStringList>(u"tags"),
          .forSend = r.value<bool>(u"for_send"),
          .gated = r.value<bool>(u"gated"),
          .confirmed = r.value<bool>(u"confirmed"),
          .materialized = r.value<bool>(u"materialized"),
          .reason = r.optional<QString>(u"reason"),
          .message = r.optional<QString>(u"message")};
}

std::optional<bool> DoctypeSpec::isVaultDefined() const {
  // An unstated source gives no answer instead of false, so callers can tell "not from the vault"
  // from "not known".
  if (!source) return std::nullopt;
  return *source == u"vault";
}

DoctypeSpec DoctypeSpec::read(FieldReader& r) {
  return {.name = r.required<QString>(u"name"),
          .category = r.optional<QString>(u"category"),
          .summary = r.optional<QString>(u"description"),
          .source = r.optional<QString>(u"source"),
          .filed = r.optional<qint64>(u"filed")};
}

std::optional<qint64> DoctypeCatalogPayload::count(const QString& key) const {
  const auto it = counts.constFind(key);
  // A key that is missing gives none, while a key stored with 0 gives 0; indexing the map would
  // blur the two.
  if (it == counts.constEnd()) return std::nullopt;
  return *it;
}

DoctypeCatalogPayload DoctypeCatalogPayload::read(FieldReader& r) {
  return {.doctypes = readDoctypes(r), .counts = r.value<QMap<QString, qint64>>(u"counts")};
}

}  // namespace tavro::app
