// Decoding large envelopes into the app's records: a find answer of about
// 20 MB (a vault of ~40,000 documents) and an ingest proposal of 5,000 files
// (about 10 MB); parse once, then the field reader.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>

#include "core/cli/envelope.hpp"
#include "core/cli/find_lint_payload.hpp"
#include "core/cli/ingest_payload.hpp"

namespace {

using namespace tavro::app;

// Builds a find answer whose results text alone reaches `targetBytes`; the wrapper around it comes
// on top. The loop adds whole entries, so the text may overshoot by part of one. A target of zero
// gives an empty list and a count of 0.
QByteArray envelope(qsizetype targetBytes) {
  QByteArray results;
  int n = 0;
  while (results.size() < targetBytes) {
    // Taken before n goes up, so numbering starts at 0. The first pass sees n as 0 and writes no
    // comma; the second writes the comma, then entry 1. JSON allows no trailing comma, which is
    // why the separator goes in front.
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
  // n has gone up once per entry, so "count" agrees with the length of "results".
  return "{\n  \"command\": \"find\",\n  \"count\": " + QByteArray::number(n) +
         ",\n  \"query\": {},\n  \"results\": [\n" + results +
         "\n  ],\n  \"schema_version\": 1,\n  \"status\": \"ok\",\n  \"truncated\": false\n}\n";
}

// Decodes `output` as an envelope of T on every iteration; `items` counts what
// one decode gave, reported under `counter`.
template <Record T, class Count>
void decodeEach(benchmark::State& state, const CommandOutput& output, const char* counter,
                Count items) {
  // Holds the count from the latest decode; each iteration overwrites it, so the counter below is
  // per decode and not a sum.
  qint64 decoded = 0;
  for (auto _ : state) {
    const auto result = decode<T>(output);
    if (!result) {
      // Only the first 200 characters of the description are passed on, which keeps a long one
      // from flooding the report. Returning straight after is needed to leave the timed loop, and
      // it also means no counters are set for a failed run.
      state.SkipWithError(result.error().description().left(200).toUtf8().constData());
      return;
    }
    decoded = items(result->payload);
    // Using the count keeps the compiler from dropping the decode as unused work.
    benchmark::DoNotOptimize(decoded);
  }
  // The size of the input for one decode, as a plain number and not a rate.
  state.counters["bytes"] = double(output.standardOutput.size());
  state.counters[counter] = double(decoded);
}

void BM_DecodeFindEnvelope(benchmark::State& state) {
  // Generated once before the loop, so building the text is not timed. The target is 20,000,000
  // decimal bytes, not 20 MiB.
  const CommandOutput output{.arguments = {"find", "--json"},
                             .standardOutput = envelope(20 * 1000 * 1000)};
  decodeEach<FindPayload>(state, output, "results",
                          [](const FindPayload& p) { return p.results.size(); });
}
// A fixed five iterations replaces the library's own search for a count, which would repeat a slow
// decode more often than needed.
BENCHMARK(BM_DecodeFindEnvelope)->Unit(benchmark::kMillisecond)->Iterations(5);

// The JSON parse alone, for comparison: what the field reader adds on top.
void BM_ParseFindEnvelope(benchmark::State& state) {
  // Same target as BM_DecodeFindEnvelope, so both work on identical bytes and their times can be
  // subtracted.
  const QByteArray bytes = envelope(20 * 1000 * 1000);
  for (auto _ : state) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Reading a property of the document keeps the parse from being optimised away.
    benchmark::DoNotOptimize(document.isObject());
  }
}
BENCHMARK(BM_ParseFindEnvelope)->Unit(benchmark::kMillisecond)->Iterations(5);

// One proposal as the rules classifier writes it for a scanned invoice, with
// the extras (fields, a dropped field and tag, warnings) that make it long.
QByteArray proposal(int n) {
  // Static, so the template is built on the first call only and stays unchanged between calls. In
  // a raw string like this, a closing parenthesis directly followed by a double quote ends the
  // literal, so new text in the template must not contain that pair.
  static const QByteArray shape = R"(    {
      "index": @INDEX,
      "source": "/home/jonah/Downloads/Inbox/scan-@N.pdf",
      "source_sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
      "mod_time": "2026-03-14T17:35:00+01:00",
      "size": 86612,
      "doctype": "invoice",
      "category": "financial",
      "confidence": 0.874,
      "classifier": "rules",
      "ocr_engine": "pdftotext",
      "fields": {"invoice_number": "INV-2026-@N", "issuer": "ACME Supplies Ltd",
        "total": "1,180.00", "net": "1,000.00", "vat": "180.00", "currency": "EUR",
        "due_date": "2026-04-14"},
      "dropped_fields": [
        {"field": "iban", "value": "DE89 3704 0044 0532 0130 00",
         "reason": "looks like an account number; never recorded"},
        {"field": "card", "value": "4111 1111 1111 1111",
         "reason": "looks like a card number; never recorded"}],
      "owners": ["Jonah Vesk"],
      "year": 2026,
      "identifier": "ACME @N",
      "dest": "/home/jonah/Documents/Vault/Financial/Jonah-Vesk/FY 2026/Invoice_Jonah-Vesk_ACME-@N_2026.pdf",
      "tags": ["active", "fy2026", "jonah-vesk", "acme"],
      "tags_before": ["Blue", "scanned"],
      "tags_after": ["Blue", "active", "fy2026", "jonah-vesk", "acme"],
      "dropped_tags": [{"tag": "scanned", "reason": "not in the vault's tag vocabulary"}],
      "why": {
        "doctype": {"value": "invoice", "source": "rules",
                    "detail": "matched 'TAX INVOICE' and 'Invoice No' in the first page"},
        "owners": [{"value": "Jonah Vesk", "source": "text",
                    "detail": "named after 'Bill To:' on page 1"}],
        "year": {"value": "2026", "source": "text", "detail": "invoice date 14/03/2026"},
        "identifier": {"value": "ACME @N", "source": "fields",
                       "detail": "issuer and invoice number"}
      },
      "skip": false,
      "warnings": ["the total could not be checked against the line items",
        "the invoice date and the file's modification time are more than a year apart"]
    })";
  // replace() edits in place, so it works on a copy and leaves the shared template intact. The
  // index counts from 1 while names count from 0: proposal(0) has index 1 and source scan-0.pdf.
  // "@N" is not part of "@INDEX", so neither replacement disturbs the other.
  return QByteArray(shape)
      .replace("@INDEX", QByteArray::number(n + 1))
      .replace("@N", QByteArray::number(n));
}

// Joins the proposals with a comma in front of all but the first. Zero proposals still give valid
// JSON with an empty list.
QByteArray ingestEnvelope(int proposals) {
  QByteArray list;
  for (int n = 0; n < proposals; ++n) {
    if (n) list += ",\n";
    list += proposal(n);
  }
  return "{\n  \"command\": \"ingest\",\n  \"executed\": false,\n  \"proposals\": [\n" + list +
         "\n  ],\n  \"schema_version\": 1,\n  \"status\": \"proposed\"\n}\n";
}

void BM_DecodeIngestEnvelope(benchmark::State& state) {
  // Holds proposals 0 to 4999, with indexes 1 to 5000, built before timing starts.
  const CommandOutput output{.arguments = {"ingest", "--propose-only", "--json"},
                             .standardOutput = ingestEnvelope(5000)};
  // The counter should read 5000; a different number would show that entries were lost or added in
  // decoding.
  decodeEach<IngestPayload>(state, output, "proposals",
                            [](const IngestPayload& p) { return p.proposals.size(); });
}
BENCHMARK(BM_DecodeIngestEnvelope)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
