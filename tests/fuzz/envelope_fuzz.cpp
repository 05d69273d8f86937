// Feeds a child's output to the app's envelope decoder. The first byte picks
// the payload record (its high bits: one using every value type the reader
// knows, or one of the app's own) and the exit status (its low three bits);
// the rest is standard output, then standard error after the first NUL.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/cli/doctor_payload.hpp"
#include "core/cli/envelope.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/ingest_payload.hpp"
#include "core/cli/move_resolve_payload.hpp"

namespace app = tavro::app;

namespace {

struct Item {
  QString path;
  std::optional<qint64> year;
  QStringList tags;
  QMap<QString, QString> fields;
  static Item read(app::FieldReader& r) {
    return {.path = r.required<QString>(u"path"),
            .year = r.optional<qint64>(u"year"),
            .tags = r.value<QStringList>(u"tags"),
            .fields = r.value<QMap<QString, QString>>(u"fields")};
  }
};

struct Payload {
  qint64 count = 0;
  double confidence = 0;
  bool dryRun = false;
  QList<Item> results;
  std::optional<Item> best;
  std::optional<QString> vaultRoot;
  static Payload read(app::FieldReader& r) {
    return {.count = r.value<qint64>(u"count"),
            .confidence = r.value<double>(u"confidence"),
            .dryRun = r.value<bool>(u"dry_run"),
            .results = r.value<QList<Item>>(u"results"),
            .best = r.optional<Item>(u"best"),
            .vaultRoot = r.optional<QString>(u"vault_root")};
  }
};

template <app::Record T>
void Decode(const app::CommandOutput& out) {
  auto env = app::decode<T>(out);
  if (!env) (void)env.error().description();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  const qsizetype nul = rest.indexOf('\0');
  app::CommandOutput out{.arguments = {"find", "--json"},
                         .exitCode = data[0] % 8,
                         .standardOutput = nul < 0 ? rest : rest.left(nul),
                         .standardError = nul < 0 ? QByteArray() : rest.mid(nul + 1)};
  switch ((data[0] >> 3) % 10) {
    case 0: Decode<Payload>(out); break;
    case 1: Decode<app::FindPayload>(out); break;
    case 2: Decode<app::LintPayload>(out); break;
    case 3: Decode<app::IngestPayload>(out); break;
    case 4: Decode<app::MovePayload>(out); break;
    case 5: Decode<app::ResolvePayload>(out); break;
    case 6: Decode<app::DoctypeCatalogPayload>(out); break;
    case 7: Decode<app::DoctorPayload>(out); break;
    case 8: Decode<app::ModelPullPayload>(out); break;
    default: Decode<app::InitPayload>(out); break;
  }
  return 0;
}
