// Feeds a child's output to the app's envelope decoder. The first byte is the
// exit status; the rest is standard output, then standard error after the
// first NUL. The payload record uses every value type the reader knows.
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/cli/envelope.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  const qsizetype nul = rest.indexOf('\0');
  app::CommandOutput out{.arguments = {"find", "--json"},
                         .exitCode = data[0] % 8,
                         .standardOutput = nul < 0 ? rest : rest.left(nul),
                         .standardError = nul < 0 ? QByteArray() : rest.mid(nul + 1)};
  auto env = app::decode<Payload>(out);
  if (!env) (void)env.error().description();
  return 0;
}
