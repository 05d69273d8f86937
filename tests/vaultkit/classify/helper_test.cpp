#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "base/strings.hpp"
#include "fixture.hpp"

namespace tavro::classify {
namespace {

using testing::BuiltinCatalog;
using testing::FakeEnv;
using testing::FakeHelper;
using testing::kInvoiceText;
using testing::kProbeOK;
using testing::Print;
using testing::WriteScript;

const ocr::HelperFailure* FailureOf(const Classification& r) {
  EXPECT_FALSE(r);
  return r ? nullptr : r.error().As<ocr::HelperFailure>();
}

TEST(Helper, DecodeClassifyResponse) {
  struct Case {
    std::string name;
    std::string output;
    std::string wantErr;  // "" = a result
  };
  const Case cases[] = {
      {"error comes first", R"({"contract":2,"error":"model_busy","message":"try later"})",
       "tavro-nativa-mlx: model_busy: try later"},
      {"other contract", R"({"doctype":"invoice"})",
       "tavro-nativa-mlx: unsupported_contract: helper speaks contract 0, this build speaks 1; "
       "upgrade tavro or the helper so they match"},
      {"blank doctype", R"({"contract":1,"doctype":"  "})",
       "tavro-nativa-mlx: bad_response: response carried no doctype"},
      {"field not a string", R"({"contract":1,"doctype":"x","fields":{"a":1}})",
       "tavro-nativa-mlx: bad_response: decoding response: field \"fields.a\" is not a string"},
      {"confidence not a number", R"({"contract":1,"doctype":"x","confidence":"0.9"})",
       "tavro-nativa-mlx: bad_response: decoding response: field \"confidence\" is not a number"},
      {"fractional contract", R"({"contract":1.5,"doctype":"x"})",
       "tavro-nativa-mlx: bad_response: decoding response: field \"contract\" is not an integer"},
      {"good", "  {\"contract\":1,\"doctype\":\" invoice \",\"category\":\"c\",\"confidence\":0.25,"
               "\"fields\":{\"a\":\"b\"},\"extra\":[1]}\n",
       ""},
  };
  for (const auto& tc : cases) {
    auto r = decodeClassifyResponse("tavro-nativa-mlx", "mlx:Qwen2.5-3B-Instruct-4bit", tc.output);
    if (tc.wantErr.empty()) {
      ASSERT_TRUE(r) << tc.name << ": " << r.error().Message();
      EXPECT_EQ(r->DocType, " invoice ");
      EXPECT_EQ(r->Category, "c");
      EXPECT_EQ(r->Confidence, 0.25);
      EXPECT_EQ(r->Fields, (Fields{{"a", "b"}}));
      EXPECT_EQ(r->Engine, "mlx:Qwen2.5-3B-Instruct-4bit");
      continue;
    }
    ASSERT_FALSE(r) << tc.name;
    EXPECT_EQ(r.error().Message(), tc.wantErr) << tc.name;
    const auto* f = r.error().As<ocr::HelperFailure>();
    ASSERT_NE(f, nullptr) << tc.name;
    EXPECT_EQ(f->Stdout, tc.output) << tc.name;
  }
  auto bad = decodeClassifyResponse("tavro-nativa", "apple", "not json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(str::HasPrefix(bad.error().Message(),
                             "tavro-nativa: bad_response: decoding response: "));
}

TEST(Helper, DecodeProbeResponse) {
  struct Case {
    std::string output;
    bool ok;
    std::string why;
    std::string code;
  };
  const Case cases[] = {
      {"nope", false, "helper probe returned unreadable JSON", "unreadable_probe"},
      {R"({"contract":1,"available":"yes"})", false, "helper probe returned unreadable JSON",
       "unreadable_probe"},
      {R"({"contract":9,"error":"no_model","message":"weights gone\nmore","reason_code":" weights_missing "})",
       false, "weights gone (no_model)", "weights_missing"},
      {R"({"error":"boom"})", false, "boom", "unknown"},
      {R"({"contract":2,"available":true})", false, "helper speaks contract 2, this build speaks 1",
       "contract_mismatch"},
      {R"({"contract":1,"available":true,"reason":"ignored"})", true, "", ""},
      {R"({"contract":1,"available":false})", false, "helper reported the backend as unavailable",
       "unknown"},
      {R"({"contract":1})", false, "helper reported the backend as unavailable", "unknown"},
      {R"({"contract":1,"available":false,"reason":" needs macOS 26 ","reason_code":"os_too_old"})",
       false, "needs macOS 26", "os_too_old"},
  };
  for (const auto& tc : cases) {
    auto a = decodeProbeResponse(tc.output);
    EXPECT_EQ(a.ok, tc.ok) << tc.output;
    EXPECT_EQ(a.why, tc.why) << tc.output;
    EXPECT_EQ(a.code, tc.code) << tc.output;
  }
}

// The probe cache keeps an answer for the backend's life, except a missing
// helper and a probe that ran out of time.
TEST(Helper, ProbeCache) {
  struct Case {
    std::string name;
    tavro::Result<std::string> reply;
    std::string code;
    bool cached;
  };
  ocr::HelperFailure timeout;
  timeout.Code = "timeout";
  timeout.Err = Error(ErrDeadlineExceeded);
  const Case cases[] = {
      {"available", R"({"contract":1,"available":true})", "", true},
      {"unavailable", R"({"contract":1,"available":false})", "unknown", true},
      {"unreadable", "garbage", "unreadable_probe", true},
      {"run failed", Fail(Error("tavro-nativa: exit status 1")), "unknown", true},
      {"timed out", Fail(timeout.ToError()), "probe_timeout", false},
  };
  for (const auto& tc : cases) {
    Apple a;
    int runs = 0;
    a.locate = [] { return std::string("/x/tavro-nativa"); };
    a.run = [&](const Context& ctx, const std::string&, const std::vector<std::string>& args,
                const std::string& in) {
      ++runs;
      EXPECT_EQ(args, (std::vector<std::string>{"classify", "--backend", "apple", "--probe",
                                                "--json"}));
      EXPECT_EQ(in, "");
      EXPECT_TRUE(ctx.Deadline().has_value());
      return tc.reply;
    };
    a.Available();
    EXPECT_EQ(a.reason(), tc.code) << tc.name;
    a.detail();
    EXPECT_EQ(runs, tc.cached ? 1 : 3) << tc.name;
  }

  // Missing helper: asked again at each use, found once it appears.
  MLX m;
  std::optional<std::string> where;
  int runs = 0;
  m.locate = [&] { return where; };
  m.run = [&](const Context&, const std::string&, const std::vector<std::string>& args,
              const std::string&) -> tavro::Result<std::string> {
    ++runs;
    EXPECT_EQ(args[4], "mlx-community/Qwen2.5-3B-Instruct-4bit");
    return R"({"contract":1,"available":true})";
  };
  EXPECT_FALSE(m.Available());
  EXPECT_EQ(m.reason(), "helper_missing");
  EXPECT_EQ(m.detail(), "tavro-nativa-mlx not found (set $TAVRO_NATIVA_MLX for a local build)");
  where = "/opt/h/tavro-nativa-mlx";
  EXPECT_TRUE(m.Available());
  EXPECT_EQ(m.detail(), "/opt/h/tavro-nativa-mlx (mlx-community/Qwen2.5-3B-Instruct-4bit)");
  EXPECT_EQ(m.reason(), "");
  EXPECT_EQ(runs, 1);
}

TEST(Helper, ProbeWaitersShareOneProbe) {
  probeCache cache;
  std::atomic<int> probes{0};
  auto probe = [&] {
    ++probes;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return probeCache::Probe{{true, "", ""}, true};
  };
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) ts.emplace_back([&] { EXPECT_TRUE(cache.result(probe).ok); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(probes.load(), 1);
}

TEST(Helper, BudgetsAndNames) {
  MLX m;
  EXPECT_EQ(m.engine(), "mlx:Qwen2.5-3B-Instruct-4bit");
  EXPECT_EQ(m.classifyBudget(), std::chrono::seconds(120));
  m.Timeout = std::chrono::seconds(30);
  EXPECT_EQ(m.timeouts().ClassifyTimeoutMs, 30000);
  EXPECT_EQ(m.timeouts().ProbeTimeoutMs, 20000);
  Apple a;
  a.Timeout = std::chrono::milliseconds(-5);
  EXPECT_EQ(a.classifyBudget(), std::chrono::seconds(90));
  EXPECT_EQ(modelBasename(" a/b/c "), "c");
  EXPECT_EQ(modelBasename("plain"), "plain");
  EXPECT_EQ(millis(std::chrono::microseconds(2999)), 2);
}

// The real runner against small scripts standing in for the helpers.
class FakeHelpers : public ::testing::Test {
 protected:
  test::TempDir dir;
  Request req;
  FakeHelpers() {
    req.Text = kInvoiceText;
    req.Catalog = BuiltinCatalog();
  }
  std::unique_ptr<Apple> AppleAt() {
    auto a = std::make_unique<Apple>();
    a->env = FakeEnv({{"PATH", dir.Path()}});
    return a;
  }
  void Helper(const std::string& answer, const std::string& probe = kProbeOK) {
    FakeHelper(dir.Path(), "tavro-nativa", probe, answer);
  }
};

TEST_F(FakeHelpers, GoodAnswer) {
  Helper(Print(R"({"contract":1,"doctype":"receipt","confidence":0.8,"fields":{"k":"v"}})"));
  auto a = AppleAt();
  ASSERT_TRUE(a->Available());
  EXPECT_EQ(a->detail(), dir.Sub("tavro-nativa"));
  auto r = a->Classify(Context(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->DocType, "receipt");
  EXPECT_EQ(r->Engine, "apple");
  EXPECT_EQ(test::ReadFile(dir.Sub("stdin")), kInvoiceText);
  EXPECT_EQ(test::ReadFile(dir.Sub("args")),
            "classify\n--backend\napple\n--doctypes\n" + req.Catalog->Spec() + "\n--json\n");
}

TEST_F(FakeHelpers, Failures) {
  struct Case {
    std::string name;
    std::string answer;
    std::string wantErr;
    std::string wantCode;
  };
  const Case cases[] = {
      {"failure payload", Print(R"({"contract":1,"error":"no_model","message":"not ready"})", 3),
       "tavro-nativa: no_model: not ready", "no_model"},
      {"plain failure", "printf 'it broke\\nbadly\\n' >&2; exit 4",
       "tavro-nativa: exit status 4: it broke", ""},
      {"malformed JSON", "echo '{\"contract\":1,'", "", "bad_response"},
      {"2 MiB before the JSON",
       "head -c 2097152 /dev/zero | tr '\\0' x; echo '{\"contract\":1,\"doctype\":\"x\"}'", "",
       "bad_response"},
  };
  for (const auto& tc : cases) {
    Helper(tc.answer);
    auto r = AppleAt()->Classify(Context(), req);
    const auto* f = FailureOf(r);
    ASSERT_NE(f, nullptr) << tc.name;
    if (!tc.wantErr.empty()) {
      EXPECT_EQ(r.error().Message(), tc.wantErr) << tc.name;
    }
    EXPECT_EQ(f->Code, tc.wantCode) << tc.name;
    if (tc.name == "2 MiB before the JSON") {
      EXPECT_EQ(f->Stdout.size(), kHelperMaxStdout);
    }
  }
}

TEST_F(FakeHelpers, TimeOutAndCancel) {
  Helper("exec sleep 30", "exec sleep 30");
  auto owned = AppleAt();
  Apple& a = *owned;
  a.Timeout = std::chrono::milliseconds(200);
  auto r = a.Classify(Context(), req);
  const auto* f = FailureOf(r);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(r.error().Message(), "tavro-nativa: timeout: helper did not answer within its time budget");
  EXPECT_TRUE(r.error().Is(ErrDeadlineExceeded));

  Context canceled = Context().WithCancel();
  canceled.Cancel();
  a.Timeout = std::chrono::seconds(0);
  r = a.Classify(canceled, req);
  f = FailureOf(r);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Code, "timeout");
  EXPECT_TRUE(r.error().Is(ErrCanceled));

  // A probe out of time is not remembered; its own clock ignores the caller's.
  a.probeTimeout = std::chrono::milliseconds(200);
  EXPECT_FALSE(a.Available());
  EXPECT_EQ(a.reason(), "probe_timeout");
  Helper("exit 0", kProbeOK);
  EXPECT_TRUE(a.Available());
}

TEST_F(FakeHelpers, ChainFallsBackBelowTheMinimum) {
  auto chainFor = [&](std::string answer) {
    Helper(answer);
    Chain c = New(nullptr, BuiltinCatalog(), FakeEnv({{"PATH", dir.Path()}}));
    return c;
  };
  Chain high = chainFor(Print(R"({"contract":1,"doctype":"receipt","confidence":0.9})"));
  auto r = high.Classify(Context(), req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->DocType, "receipt");
  EXPECT_EQ(r->Engine, "apple");
  EXPECT_EQ(r->Confidence, 0.9);

  Chain low = chainFor(Print(R"({"contract":1,"doctype":"receipt","confidence":0.2})"));
  r = low.Classify(Context(), req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->DocType, "invoice");
  EXPECT_EQ(r->Engine, "rules");
  EXPECT_FALSE(r->Degraded);

  Chain broken = chainFor("echo '{oops'");
  r = broken.Classify(Context(), req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Engine, "rules");
  ASSERT_TRUE(r->Degraded);
  EXPECT_EQ(r->Degraded->Engine, "apple");
  EXPECT_TRUE(str::HasPrefix(r->Degraded->Reason, "tavro-nativa: bad_response: decoding response: "))
      << r->Degraded->Reason;

  // An unavailable helper is never asked to classify.
  FakeHelper(dir.Path(), "tavro-nativa",
             Print(R"({"contract":1,"available":false,"reason_code":"os_too_old"})"),
             "touch '" + dir.Sub("asked") + "'");
  Chain off = New(nullptr, BuiltinCatalog(), FakeEnv({{"PATH", dir.Path()}}));
  r = off.Classify(Context(), req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Engine, "rules");
  EXPECT_FALSE(r->Degraded);
  EXPECT_FALSE(fs::Exists(dir.Sub("asked")));
  EXPECT_EQ(off.Describe()[1].Reason, "os_too_old");
}

}  // namespace
}  // namespace tavro::classify
