/*
 * Turns the JSON answers of doctor, model pull and init into plain structs. Each read() takes its
 * fields from the reader passed in, and nested types such as DoctorTimeouts and DoctorPlan are
 * read through their parent's field. Nothing here returns an error: whoever made the reader has to
 * ask it failed() before using the struct, as TavroCLI::doctorEnvelope() does.
 */
#include "core/cli/doctor_payload.hpp"

namespace tavro::app {

namespace {

// Keeps the report's order and compares the status exactly, so "Fail" would not match "fail".
QList<DoctorCheck> withStatus(const QList<DoctorCheck>& checks, QStringView status) {
  QList<DoctorCheck> out;
  for (const DoctorCheck& c : checks) {
    if (c.status == status) out.append(c);
  }
  return out;
}

}  // namespace

DoctorTimeouts DoctorTimeouts::read(FieldReader& r) {
  return {.probeTimeoutMS = r.optional<qint64>(u"probe_timeout_ms"),
          .probeCacheTTLMS = r.optional<qint64>(u"probe_cache_ttl_ms"),
          .classifyTimeoutMS = r.optional<qint64>(u"classify_timeout_ms")};
}

DoctorPlan DoctorPlan::read(FieldReader& r) {
  return {.engine = r.value<QString>(u"engine"),
          .order = r.value<QStringList>(u"order"),
          .skipped = r.value<QStringList>(u"skipped"),
          .error = r.optional<QString>(u"error")};
}

DoctorCheck DoctorCheck::read(FieldReader& r) {
  // Only name, status and detail are required, as every check is judged by them. Initialisers run
  // in the order written, which has to follow the order the members are declared in.
  return {.name = r.required<QString>(u"name"),
          .status = r.required<QString>(u"status"),
          .detail = r.required<QString>(u"detail"),
          .impact = r.optional<QString>(u"impact"),
          .fix = r.optional<QString>(u"fix"),
          .reason = r.optional<QString>(u"reason"),
          .timeouts = r.optional<DoctorTimeouts>(u"timeouts"),
          .model = r.optional<QString>(u"model"),
          .path = r.attempt<QString>(u"path"),
          .problem = r.attempt<ConfigProblem>(u"problem"),
          .plan = r.attempt<DoctorPlan>(u"plan"),
          .documents = r.attempt<qint64>(u"documents"),
          .host = r.optional<QString>(u"host"),
          .computer = r.optional<QString>(u"computer")};
}

// Filtered anew on each call, so the result follows later changes to checks and is a copy the
// caller owns.
QList<DoctorCheck> DoctorPayload::failures() const { return withStatus(checks, u"fail"); }

QList<DoctorCheck> DoctorPayload::warnings() const { return withStatus(checks, u"warn"); }

DoctorPayload DoctorPayload::read(FieldReader& r) {
  // ok is taken as tavro reports it and is not worked out from the checks, so the two are read
  // independently.
  return {.ok = r.value<bool>(u"ok"),
          .checks = r.value<QList<DoctorCheck>>(u"checks"),
          .counts = r.value<QMap<QString, qint64>>(u"counts"),
          .platform = r.value<QString>(u"platform"),
          .version = r.value<QString>(u"version"),
          .vaultName = r.optional<QString>(u"vault_name"),
          .auditLog = r.optional<QString>(u"audit_log")};
}

ModelPullPayload ModelPullPayload::read(FieldReader& r) {
  return {.engine = r.value<QString>(u"engine"),
          .repo = r.value<QString>(u"repo"),
          .revision = r.optional<QString>(u"revision"),
          .dir = r.optional<QString>(u"dir"),
          .downloaded = r.value<QStringList>(u"downloaded"),
          .reused = r.value<QStringList>(u"reused"),
          .alreadyReady = r.value<bool>(u"already_ready"),
          .license = r.optional<QString>(u"license")};
}

InitPayload InitPayload::read(FieldReader& r) {
  // No field is required here, so a missing one is not reported through required().
  return {.created = r.value<QStringList>(u"created"),
          .name = r.value<QString>(u"name"),
          .root = r.value<QString>(u"root"),
          .vault = r.value<QString>(u"vault"),
          .existing = r.value<bool>(u"existing"),
          .demo = r.value<bool>(u"demo"),
          .documents = r.value<qint64>(u"documents"),
          .fiscalYearStartMonth = r.value<qint64>(u"fiscal_year_start_month")};
}

}  // namespace tavro::app
