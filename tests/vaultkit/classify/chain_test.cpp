#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "base/pool.hpp"
#include "fixture.hpp"

namespace tavro::classify {
namespace {

using testing::BuiltinCatalog;
using testing::FakeEnv;
using testing::FakeHelper;
using testing::kInvoiceText;
using testing::kProbeOK;
using testing::Print;

config::Config VaultConfig(std::string engine) {
  config::Config cfg;
  cfg.Classify.Engine = std::move(engine);
  return cfg;
}

Request InvoiceRequest() {
  Request r;
  r.Text = kInvoiceText;
  return r;
}

TEST(Chain, AppleWithoutHelperIsSilentlyRules) {
  test::TempDir d;
  Chain c = New(nullptr, BuiltinCatalog(), FakeEnv({{"PATH", d.Path()}}));
  EXPECT_EQ(c.Engine, "apple");
  EXPECT_EQ(c.MinConfidence, 0.5);
  EXPECT_EQ(c.MLX, nullptr);
  EXPECT_EQ(c.Ollama, nullptr);

  auto r = c.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->DocType, "invoice");
  EXPECT_EQ(r->Category, "financial");
  EXPECT_EQ(r->Engine, "rules");
  EXPECT_FALSE(r->Degraded);
  EXPECT_EQ(r->Fields.at("invoice_number"), "INV-2024-0042");
  EXPECT_TRUE(r->Dropped.empty());

  EXPECT_EQ(c.Plan().JSON(), R"({"engine":"apple","order":["rules"],"skipped":["apple"]})");
  auto rows = c.Describe();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].JSON(), R"({"name":"rules","available":true,"detail":"built in"})");
  EXPECT_EQ(rows[1].JSON(),
            R"x({"name":"apple","available":false,"detail":"tavro-nativa not found (macOS only; )x"
            R"x(set $TAVRO_NATIVA for a local build)","reason":"helper_missing",)x"
            R"x("timeouts":{"probe_timeout_ms":20000,"classify_timeout_ms":90000}})x");

  // A missing helper is looked for again, so one installed meanwhile is used.
  FakeHelper(d.Path(), "tavro-nativa", kProbeOK,
             Print(R"({"contract":1,"doctype":"receipt","confidence":0.8})"));
  auto again = c.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->DocType, "receipt");
  EXPECT_EQ(again->Engine, "apple");
  EXPECT_EQ(c.Plan().JSON(), R"({"engine":"apple","order":["apple","rules"]})");
}

TEST(Chain, DemandedEngineThatCannotRunFailsEveryClassification) {
  test::TempDir d;
  auto cat = BuiltinCatalog();
  const std::string mlxErr =
      "classify.engine \"mlx\" is not available on this machine: tavro-nativa-mlx is a macOS program "
      "(MLX needs Apple silicon); point $TAVRO_NATIVA_MLX at a helper that speaks the same contract, or "
      "choose another classify.engine (tavro-nativa-mlx not found (set $TAVRO_NATIVA_MLX for a local build))";
  const std::string ollamaErr =
      "classify.engine \"ollama\" is not available on this machine: set classify.model and start a "
      "local Ollama server (no model configured (classify.model))";
  struct Case {
    std::string engine;
    bool withConfig;
    std::string want;
  };
  const Case cases[] = {
      {"mlx", true, mlxErr},
      {"mlx", false, "classify.engine \"mlx\" is not available on this machine"},
      {"ollama", true, ollamaErr},
      {"Apple", true, "classify.engine \"Apple\" is not one of apple, mlx, ollama, rules"},
      {"rules ", true, "classify.engine \"rules \" is not one of apple, mlx, ollama, rules"},
  };
  for (const auto& tc : cases) {
    config::Config cfg = VaultConfig(tc.engine);
    Chain c = New(tc.withConfig ? &cfg : nullptr, cat, FakeEnv({{"PATH", d.Path()}}));
    c.Engine = tc.engine;
    for (int i = 0; i < 2; ++i) {
      auto r = c.Classify(Context(), InvoiceRequest());
      ASSERT_FALSE(r) << tc.engine;
      EXPECT_EQ(r.error().Message(), tc.want);
    }
    classify::Plan p = c.Plan();
    EXPECT_EQ(p.Error, tc.want);
    EXPECT_TRUE(p.Order.empty());
    EXPECT_TRUE(p.Skipped.empty());
  }

  config::Config cfg = VaultConfig("ollama");
  cfg.Classify.Model = "llama3";
  Chain c = New(&cfg, cat, FakeEnv({{"PATH", d.Path()}}));
  auto rows = c.Describe();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].JSON(),
            R"x({"name":"mlx","available":false,"detail":"tavro-nativa-mlx not found (set )x"
            R"x($TAVRO_NATIVA_MLX for a local build)","reason":"helper_missing",)x"
            R"("model":"mlx-community/Qwen2.5-3B-Instruct-4bit",)"
            R"("timeouts":{"probe_timeout_ms":20000,"classify_timeout_ms":120000}})");
  EXPECT_EQ(rows[3].JSON(),
            R"({"name":"ollama","available":false,"detail":"ollama: no endpoint configured )"
            R"x((classify.endpoint)","reason":"daemon_unreachable","model":"llama3","timeouts":)x"
            R"({"probe_timeout_ms":1500,"probe_cache_ttl_ms":5000,"classify_timeout_ms":120000}})");
}

TEST(Chain, NoCatalog) {
  Chain c = New(nullptr, nullptr);
  c.Engine = "rules";
  auto r = c.Classify(Context(), InvoiceRequest());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "classify: no doctype catalog resolved");
  // The request's catalog is enough.
  Request req = InvoiceRequest();
  req.Catalog = BuiltinCatalog();
  EXPECT_EQ(c.Classify(Context(), req)->DocType, "invoice");
  // The doctor's chain plans without one.
  EXPECT_EQ(c.Plan().JSON(), R"({"engine":"rules","order":["rules"]})");

  Rules bare;
  auto rr = bare.Classify(Context(), InvoiceRequest());
  ASSERT_FALSE(rr);
  EXPECT_EQ(rr.error().Message(), "rules: no doctype catalog resolved");
}

// A chain whose Apple backend answers through an in-process runner.
struct Scripted {
  Chain chain;
  int probes = 0;
  int classifications = 0;
  std::vector<std::string> args;
  std::string input;

  explicit Scripted(tavro::Result<std::string> answer, std::string engine = "apple") {
    chain = New(nullptr, BuiltinCatalog());
    chain.Engine = std::move(engine);
    chain.Apple->locate = [] { return std::string("/helpers/tavro-nativa"); };
    chain.Apple->run = [this, answer](const Context&, const std::string&,
                                      const std::vector<std::string>& a,
                                      const std::string& in) -> tavro::Result<std::string> {
      if (std::find(a.begin(), a.end(), "--probe") != a.end()) {
        ++probes;
        return R"({"contract":1,"available":true})";
      }
      ++classifications;
      args = a;
      input = in;
      return answer;
    };
  }
};

std::string Answer(std::string_view doctype, double confidence, std::string fields = "{}") {
  return fmt::format(R"({{"contract":1,"doctype":{},"category":"bogus","confidence":{},)"
                     R"("fields":{}}})",
                     json::Quote(doctype), json::Number(confidence), fields);
}

TEST(Chain, ModelAnswersAreValidated) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    std::string reply;
    std::string wantType;
    std::string wantEngine;
    double wantConfidence;
  };
  // The rules' own answer for the invoice text, whatever its confidence.
  const std::string rules = "rules";
  const Case cases[] = {
      {"known type, other case and spaces", Answer(" Invoice ", 0.9), "invoice", "apple", 0.9},
      {"another known type", Answer("receipt", 0.7), "receipt", "apple", 0.7},
      {"confidence above 1 is clamped", Answer("receipt", 1.7), "receipt", "apple", 1},
      {"confidence equal to the minimum", Answer("receipt", 0.5), "receipt", "apple", 0.5},
      {"below the minimum", Answer("receipt", 0.49), "invoice", rules, -1},
      {"declined", Answer("Unclassified!", 0.9), "invoice", rules, -1},
      {"unknown type", Answer("horoscope", 0.9), "invoice", rules, -1},
      {"type outside this catalog", Answer("lab-report", 0.9), "invoice", rules, -1},
      {"not a number", R"({"contract":1,"doctype":"receipt","confidence":"high"})", "invoice",
       rules, -1},
  };
  for (const auto& tc : cases) {
    Scripted s(tc.reply);
    auto r = s.chain.Classify(Context(), InvoiceRequest());
    ASSERT_TRUE(r) << tc.name;
    EXPECT_EQ(r->DocType, tc.wantType) << tc.name;
    EXPECT_EQ(r->Engine, tc.wantEngine) << tc.name;
    if (tc.wantConfidence >= 0) {
      EXPECT_EQ(r->Confidence, tc.wantConfidence) << tc.name;
    }
    EXPECT_EQ(r->Category, "financial") << tc.name;
    // Only a backend error is a degradation.
    EXPECT_EQ(r->Degraded.has_value(), tc.name == "not a number") << tc.name;
  }

  // NaN cannot be written in JSON; validation sees it directly.
  auto cat = BuiltinCatalog();
  Result answer{"receipt", "", nan, {}, {}, "apple", std::nullopt};
  EXPECT_FALSE(validate(cat.get(), answer, 0.5));
  answer.Confidence = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(validate(cat.get(), answer, 0.5));
  answer.Confidence = -3;
  auto v = validate(cat.get(), answer, 0);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Confidence, 0);
  EXPECT_FALSE(validate(nullptr, answer, 0));
}

TEST(Chain, ModelFieldsAreMergedAndGrounded) {
  Scripted s(Answer("invoice", 0.9,
                    R"({"invoice_number":"INV 2024 0042x","vendor":"acme corp",)"
                    R"("amount":"$999.00","due":" "})"));
  auto r = s.chain.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Engine, "apple");
  EXPECT_EQ(r->Fields.at("invoice_number"), "INV-2024-0042");  // the rules' capture stays
  EXPECT_EQ(r->Fields.at("vendor"), "acme corp");
  EXPECT_EQ(r->Fields.at("date"), "05/03/2024");
  EXPECT_EQ(r->Fields.at("amount"), "1,234.50");
  ASSERT_EQ(r->Dropped.size(), 2u);
  EXPECT_EQ(r->Dropped[0].Field, "amount");
  EXPECT_EQ(r->Dropped[0].Value, "$999.00");
  EXPECT_EQ(r->Dropped[0].Reason, kReasonRulesPreferred);
  EXPECT_EQ(r->Dropped[1].Field, "invoice_number");
  EXPECT_EQ(r->Dropped[1].Reason, kReasonRulesPreferred);
  json::Writer w;
  r->Dropped[1].WriteJSON(w);
  EXPECT_EQ(w.str(), R"({"field":"invoice_number","value":"INV 2024 0042x","reason":")" +
                         std::string(kReasonRulesPreferred) + "\"}");

  // A field the rules did not extract is kept only when the text holds it.
  Scripted t(Answer("receipt", 0.9, R"({"paid_by":"Nina Vesk","card":"4242"})"));
  r = t.chain.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Fields.at("paid_by"), "Nina Vesk");
  EXPECT_FALSE(r->Fields.contains("card"));
  ASSERT_EQ(r->Dropped.size(), 1u);
  EXPECT_EQ(r->Dropped[0].Field, "card");
  EXPECT_EQ(r->Dropped[0].Value, "4242");
  EXPECT_EQ(r->Dropped[0].Reason, kReasonNotInText);
}

TEST(Chain, BackendErrorIsADegradation) {
  Scripted s(Fail(Error("tavro-nativa: model_busy: try later")));
  auto r = s.chain.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->DocType, "invoice");
  EXPECT_EQ(r->Engine, "rules");
  ASSERT_TRUE(r->Degraded);
  json::Writer w;
  r->Degraded->WriteJSON(w);
  EXPECT_EQ(w.str(), R"({"engine":"apple","reason":"tavro-nativa: model_busy: try later"})");
}

TEST(Chain, RequestReachesTheHelper) {
  Scripted s(Answer("invoice", 0.9));
  s.chain.Classify(Context(), InvoiceRequest());
  auto cat = BuiltinCatalog();
  EXPECT_EQ(s.args, (std::vector<std::string>{"classify", "--backend", "apple", "--doctypes",
                                               cat->Spec(), "--json"}));
  EXPECT_EQ(s.input, kInvoiceText);

  Request req = InvoiceRequest();
  req.DocTypes = "invoice:financial";
  req.Text = std::string(30000, 'a');
  s.chain.Classify(Context(), req);
  EXPECT_EQ(s.args[4], "invoice:financial");
  EXPECT_EQ(s.input.size(), kMaxModelText);
}

// Ingest classifies on several workers at once; the model still sees one
// request at a time, and the helper is probed once.
TEST(Chain, ManyCallersMeetTheModelOneAtATime) {
  Chain chain = New(nullptr, BuiltinCatalog());
  chain.Apple->locate = [] { return std::string("/helpers/tavro-nativa"); };
  std::atomic<int> probes = 0, inFlight = 0, most = 0;
  chain.Apple->run = [&](const Context&, const std::string&, const std::vector<std::string>& a,
                         const std::string&) -> tavro::Result<std::string> {
    if (std::find(a.begin(), a.end(), "--probe") != a.end()) {
      ++probes;
      return R"({"contract":1,"available":true})";
    }
    const int now = ++inFlight;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --inFlight;
    return Answer("invoice", 0.9);
  };
  std::vector<std::string> engines(24);
  pool::ForEach(engines.size(), 8, [&](size_t, size_t i) {
    auto r = chain.Classify(Context(), InvoiceRequest());
    engines[i] = r ? r->Engine : r.error().Message();
  });
  EXPECT_EQ(engines, std::vector<std::string>(24, "apple"));
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(probes.load(), 1);
}

TEST(Chain, RulesEngineAsksNoBackend) {
  Scripted s(Answer("receipt", 0.9), "rules");
  auto r = s.chain.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Engine, "rules");
  EXPECT_EQ(s.chain.Plan().JSON(), R"({"engine":"rules","order":["rules"]})");
  EXPECT_EQ(s.probes, 0);
  EXPECT_EQ(s.classifications, 0);
  // The doctor's rows still probe, once for the chain's life.
  EXPECT_TRUE(s.chain.Describe()[1].Available);
  EXPECT_EQ(s.chain.Describe()[1].Detail, "/helpers/tavro-nativa");
  EXPECT_EQ(s.probes, 1);
}

TEST(Chain, MinimumAppliesToRules) {
  Chain c = New(nullptr, BuiltinCatalog());
  c.Engine = "rules";
  auto r = c.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->DocType, "invoice");
  c.MinConfidence = r->Confidence + 0.01;
  r = c.Classify(Context(), InvoiceRequest());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->DocType, "unclassified");
  EXPECT_EQ(r->Engine, "rules");
  EXPECT_EQ(r->Category, "");
  EXPECT_EQ(r->Confidence, 0);
  EXPECT_TRUE(r->Fields.empty());
  // A decline names the types that competed and why none was taken.
  EXPECT_EQ(r->Declined,
            "invoice matched 4 keywords (invoice, tax invoice, invoice number, invoice no), so invoice led with "
            "confidence 0.57, below the minimum of 0.58");
  Request lone, none;
  lone.Text = "Here is your receipt.";
  none.Text = "Nothing a doctype knows.";
  EXPECT_EQ(c.Classify(Context(), lone)->Declined,
            "receipt matched 1 keyword (receipt): the strongest has a single keyword, and a document is filed on two "
            "keywords or a pattern");
  EXPECT_EQ(c.Classify(Context(), none)->Declined, "no doctype's keywords or patterns occur in the text");

  config::Config cfg;
  cfg.Classify.MinConfidence = 0.75;
  EXPECT_EQ(New(&cfg, nullptr).MinConfidence, 0.75);
  cfg.Classify.MinConfidence = 0;
  EXPECT_EQ(New(&cfg, nullptr).MinConfidence, 0.5);
}

TEST(Request, TextIsCutOnACharacterBoundary) {
  struct Case {
    std::string name;
    std::string text;
    size_t want;
  };
  const std::string fill(19999, 'a');
  const Case cases[] = {
      {"short text whole", "abc\xff", 4},
      {"exactly the limit", std::string(20000, 'a'), 20000},
      {"two-byte character across the cut", fill + "\xc3\xa9", 19999},
      {"stray bytes before the cut go", std::string(19998, 'a') + "\xff\xfe" + "bb", 19998},
      {"encoded U+FFFD is whole", std::string(19997, 'a') + "\xef\xbf\xbd" + "b", 20000},
      {"invalid bytes only", std::string(20001, '\x80'), 0},
  };
  for (const auto& tc : cases) {
    Request r;
    r.Text = tc.text;
    EXPECT_EQ(r.text().size(), tc.want) << tc.name;
  }
}

}  // namespace
}  // namespace tavro::classify
