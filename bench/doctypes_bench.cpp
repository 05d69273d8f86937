// Rule scoring of one large document against the built-in catalog, and how
// its cost grows with the number of doctypes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vaultkit/config/config.hpp"
#include "vaultkit/doctypes/doctypes.hpp"

namespace {

using tavro::config::Config;
using tavro::doctypes::Catalog;

// Builds the config in memory: eleven category keys, each with a three-part path, then as many
// custom doctypes as asked for. Zero leaves only the categories. The custom types are filed under
// "personal", which has to stay in the key list above for them to have a category in Structure.
Config vaultConfig(int extraDocTypes) {
  Config cfg;
  cfg.Version = 1;
  for (const char* key : {"personal", "company", "financial", "travel", "identity", "insurance",
                          "medical", "legal", "property", "vehicles", "utility"}) {
    cfg.Structure[key] = {key, "_Shared", "{Owner}"};
  }
  for (int i = 0; i < extraDocTypes; ++i) {
    // The number goes into the name, every phrase and the pattern, so no two types share a
    // keyword. For 7 they are "custom phrase 7", "club 7 renewal" and "CT-7-[0-9]{4}". None of
    // these occur in document(), so the added types cost searching without giving matches.
    std::string n = std::to_string(i);
    tavro::config::DocType d;
    d.Name = "custom type " + n;
    d.Category = "personal";
    d.Match.Keywords = {"custom phrase " + n, "member card " + n, "club " + n + " renewal",
                        "account holder " + n, "reference " + n};
    d.Match.Patterns = {"CT-" + n + "-[0-9]{4}"};
    cfg.DocTypes.push_back(std::move(d));
  }
  return cfg;
}

Catalog resolve(int extraDocTypes) {
  // The result holds either a catalog or an error. An error ends the whole run with its message,
  // as there would be nothing to measure.
  auto c = tavro::doctypes::Resolve(vaultConfig(extraDocTypes));
  if (!c) {
    std::fprintf(stderr, "resolve: %s\n", c.error().Message().c_str());
    std::abort();
  }
  // *c is an lvalue, so without the move the catalog would be copied out of the result.
  return std::move(*c);
}

// About 100 KB of invoice-like text with ordinary prose in between.
std::string document() {
  const std::string page =
      "ACME Supplies Ltd, 12 Harbour Road\nTAX INVOICE\nInvoice No: INV-2024-0117\n"
      "Invoice Date: 14/03/2024\nDue Date: 13 April 2024\nBill To: Example Traders\n"
      "Item  Qty  Price\nOffice chairs  4  250.00\nDesks  2  400.00\nSubtotal 1,000.00\n"
      "Total: 1,180.00\nPayment is due within thirty days of the date shown above. Late "
      "payments may attract interest at the rate agreed between the parties. Please quote "
      "the reference on every remittance so that it can be matched to your account quickly. "
      "Goods remain our property until paid for in full, and any damage found on delivery "
      "must be reported within seven days. Thank you for choosing us again this quarter.\n\n";
  std::string out;
  while (out.size() < 100 * 1024) out += page;
  // Whole pages are appended until the size reaches 102,400 bytes, so the text always ends on a
  // complete page and overshoots by less than one.
  return out;
}

void BM_Score(benchmark::State& st) {
  // The argument is the number of custom types. Catalog and text are built ahead of the loop,
  // which keeps their cost out of the timing.
  const Catalog c = resolve(static_cast<int>(st.range(0)));
  const std::string text = document();
  for (auto _ : st) benchmark::DoNotOptimize(c.Score(text));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
  // Reports the size of the resolved catalog, not the argument, so the row for 0 shows how many
  // types are there without custom ones.
  st.counters["doctypes"] = static_cast<double>(c.All().size());
}
BENCHMARK(BM_Score)->Arg(0)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// The same rows with every expression run on its own, for comparison.
void BM_ScoreEachExpression(benchmark::State& st) {
  // Same catalog and text as BM_Score for the same argument, so rows can be compared pair by pair.
  const Catalog c = resolve(static_cast<int>(st.range(0)));
  const std::string text = document();
  for (auto _ : st) benchmark::DoNotOptimize(tavro::doctypes::detail::ScoreEachExpression(c, text));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
  st.counters["doctypes"] = static_cast<double>(c.All().size());
}
BENCHMARK(BM_ScoreEachExpression)->Arg(0)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_Classify(benchmark::State& st) {
  // No custom types, which makes this comparable with the BM_Score row for 0.
  const Catalog c = resolve(0);
  const std::string text = document();
  for (auto _ : st) benchmark::DoNotOptimize(c.Classify(text));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);

// A household's own French types over text that holds each of their words
// only inside a longer one, wrapped and spaced with no-break spaces: every
// occurrence is found and set aside, at two lengths of text.
void BM_ScoreNearMisses(benchmark::State& st) {
  Config cfg = vaultConfig(0);
  tavro::config::DocType fr;
  fr.Name = "releve";
  fr.Category = "financial";
  fr.Match.Keywords = {"relevé", "échéancier", "électricité", "donne quittance", "solde créditeur"};
  cfg.DocTypes.push_back(fr);
  auto c = tavro::doctypes::Resolve(cfg);
  if (!c) std::abort();
  // Each keyword has its near miss here: "relevé" in "Prérelevés", "donne quittance" in
  // "donne\nquittances", where the line break also stands in for the space.
  const std::string line =
      "Prérelevés\u00a0et échéanciers d'électricités, le bailleur donne\nquittances; soldes "
      "créditeurs au 30/04/2019\u00a0: 1\u00a0240,18\u00a0€ — RELEVÉS n° 12\n";
  std::string text;
  while (text.size() < static_cast<size_t>(st.range(0)) * 1024) text += line;
  // Checked once before timing: any row for "releve", whatever its score, means a keyword was
  // matched, and the figures would then no longer be about near misses.
  for (const auto& row : c->Score(text)) {
    if (row.DocType->Name == "releve") {
      std::fprintf(stderr, "a word inside a longer one was taken for a keyword\n");
      std::abort();
    }
  }
  for (auto _ : st) benchmark::DoNotOptimize(c->Score(text));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_ScoreNearMisses)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_Resolve(benchmark::State& st) {
  // Built once outside the loop, so only resolving is timed, on the same input each time.
  const Config cfg = vaultConfig(0);
  for (auto _ : st) benchmark::DoNotOptimize(tavro::doctypes::Resolve(cfg));
}
BENCHMARK(BM_Resolve)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
