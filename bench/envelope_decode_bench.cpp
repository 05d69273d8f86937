// Decoding a large find envelope (about 20 MB, as a vault of ~40,000
// documents answers) into typed records: parse once, then the field reader.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>

#include "core/cli/envelope.hpp"

namespace {

using namespace tavro::app;

struct FindResult {
  QString path, relPath, name, category, doctype;
  QStringList owners;
  std::optional<QString> identifier;
  std::optional<qint64> year;
  std::optional<QString> modifier;
  QStringList tags;
  bool parsed = false, hasSidecar = false, evicted = false;
  qint64 size = 0;
  std::optional<QString> modTime;

  static FindResult read(FieldReader& r) {
    return {.path = r.required<QString>(u"path"),
            .relPath = r.required<QString>(u"rel_path"),
            .name = r.required<QString>(u"name"),
            .category = r.required<QString>(u"category"),
            .doctype = r.required<QString>(u"doctype"),
            .owners = r.value<QStringList>(u"owners"),
            .identifier = r.optional<QString>(u"identifier"),
            .year = r.optional<qint64>(u"year"),
            .modifier = r.optional<QString>(u"modifier"),
            .tags = r.value<QStringList>(u"tags"),
            .parsed = r.value<bool>(u"parsed"),
            .hasSidecar = r.value<bool>(u"has_sidecar"),
            .evicted = r.value<bool>(u"evicted"),
            .size = r.value<qint64>(u"size"),
            .modTime = r.optional<QString>(u"mod_time")};
  }
};

struct FindPayload {
  qint64 count = 0;
  QList<FindResult> results;
  static FindPayload read(FieldReader& r) {
    return {.count = r.value<qint64>(u"count"), .results = r.value<QList<FindResult>>(u"results")};
  }
};

QByteArray envelope(qsizetype targetBytes) {
  QByteArray results;
  int n = 0;
  while (results.size() < targetBytes) {
    const QByteArray i = QByteArray::number(n);
    if (n++) results += ",\n";
    results +=
        "    {\n"
        "      \"path\": \"/home/jonah/Documents/Vault/Financial/Jonah-Vesk/FY 2025/"
        "Invoice_Jonah-Vesk_Acme-" + i + "_2025.pdf\",\n"
        "      \"rel_path\": \"Financial/Jonah-Vesk/FY 2025/Invoice_Jonah-Vesk_Acme-" + i +
        "_2025.pdf\",\n"
        "      \"name\": \"Invoice_Jonah-Vesk_Acme-" + i + "_2025.pdf\",\n"
        "      \"category\": \"financial\",\n      \"doctype\": \"invoice\",\n"
        "      \"owners\": [\n        \"Jonah Vesk\"\n      ],\n"
        "      \"identifier\": \"Acme " + i + "\",\n      \"year\": 2025,\n"
        "      \"tags\": [\n        \"active\",\n        \"fy2025\",\n        \"jonah-vesk\"\n      ],\n"
        "      \"parsed\": true,\n      \"has_sidecar\": true,\n      \"evicted\": false,\n"
        "      \"size\": 86612,\n      \"mod_time\": \"2025-03-14T17:35:00Z\"\n    }";
  }
  return "{\n  \"command\": \"find\",\n  \"count\": " + QByteArray::number(n) +
         ",\n  \"query\": {},\n  \"results\": [\n" + results +
         "\n  ],\n  \"schema_version\": 1,\n  \"status\": \"ok\",\n  \"truncated\": false\n}\n";
}

void BM_DecodeFindEnvelope(benchmark::State& state) {
  const CommandOutput output{.arguments = {"find", "--json"},
                             .standardOutput = envelope(20 * 1000 * 1000)};
  qint64 decoded = 0;
  for (auto _ : state) {
    const auto result = decode<FindPayload>(output);
    if (!result) {
      state.SkipWithError(result.error().description().left(200).toUtf8().constData());
      return;
    }
    decoded = result->payload.results.size();
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["bytes"] = double(output.standardOutput.size());
  state.counters["results"] = double(decoded);
}
BENCHMARK(BM_DecodeFindEnvelope)->Unit(benchmark::kMillisecond)->Iterations(5);

// The JSON parse alone, for comparison: what the field reader adds on top.
void BM_ParseFindEnvelope(benchmark::State& state) {
  const QByteArray bytes = envelope(20 * 1000 * 1000);
  for (auto _ : state) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    benchmark::DoNotOptimize(document.isObject());
  }
}
BENCHMARK(BM_ParseFindEnvelope)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
