#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "support/http/fake_http.hpp"

namespace tavro::classify {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using test::FakeHTTP;
using testing::BuiltinCatalog;
using testing::kInvoiceText;

std::string Tags(std::vector<std::string> names) {
  nlohmann::json models = nlohmann::json::array();
  for (auto& n : names) models.push_back({{"name", n}, {"model", n}, {"size", 4661224676}});
  return nlohmann::json({{"models", models}}).dump();
}

// What the model says, wrapped as the daemon's generate answer.
std::string Said(const std::string& modelText) {
  return nlohmann::json({{"model", "llama3"}, {"response", modelText}, {"done", true}}).dump();
}

class OllamaBackend : public ::testing::Test {
 protected:
  void SetUp() override { daemon_.On("GET", "/api/tags", FakeHTTP::Reply{200, Tags({"llama3:latest"})}); }

  std::unique_ptr<Ollama> Backend(std::string model = "LLAMA3") {
    auto b = std::make_unique<Ollama>();
    b->Endpoint = daemon_.URL();
    b->Model = std::move(model);
    b->now = [this] { return now_; };
    return b;
  }
  size_t Sent(const std::string& method, const std::string& path) const {
    size_t n = 0;
    for (const auto& r : daemon_.Requests()) n += r.method == method && r.path == path;
    return n;
  }
  Request Invoice() const {
    Request r;
    r.Text = kInvoiceText;
    r.DocTypes = "invoice:financial,receipt:financial";
    return r;
  }

  FakeHTTP daemon_;
  std::chrono::steady_clock::time_point now_{1h};
};

TEST_F(OllamaBackend, Availability) {
  const std::string ep = daemon_.URL();
  struct Case {
    std::string model;
    std::string endpoint;  // "" = the fake
    FakeHTTP::Reply tags;
    std::string why, code;
  };
  const FakeHTTP::Reply listed{200, Tags({"llama3:latest", "mistral:7b"})};
  for (const Case& c : std::vector<Case>{
           {"LLAMA3", "", listed, "", ""},
           {"llama3:latest", "", listed, "", ""},
           {"Mistral:7B", "", listed, "", ""},
           {"llama3:8b", "", listed, "model llama3:8b is not pulled; run `ollama pull llama3:8b`", "model_not_pulled"},
           {"mistral", "", listed, "model mistral is not pulled; run `ollama pull mistral`", "model_not_pulled"},
           {"llama3", "", {200, R"({"models":[{"model":"LLAMA3:latest"}]})"}, "", ""},
           {"", "", listed, "no model configured (classify.model)", "model_not_configured"},
           {"llama3", "http://0.0.0.0:11434",
            listed, "ollama: endpoint \"http://0.0.0.0:11434\" is not localhost; Tavro never sends document text off the machine",
            "daemon_unreachable"},
           {"llama3", " ", listed, "ollama: no endpoint configured (classify.endpoint)", "daemon_unreachable"},
           {"llama3", "", {404, "404 page not found"}, "Ollama at " + ep + " answered 404 Not Found", "daemon_unreachable"},
           {"llama3", "", {301, "", {{"Location", "http://example.com/"}}},
            "Ollama at " + ep + " answered 301 Moved Permanently", "daemon_unreachable"},
           {"llama3", "", {200, "<html>"}, "Ollama at " + ep + " returned an unreadable model list", "daemon_unreachable"},
           {"llama3", "", {200, R"({"models":[{"name":7}]})"}, "Ollama at " + ep + " returned an unreadable model list",
            "daemon_unreachable"},
       }) {
    daemon_.On("GET", "/api/tags", c.tags);
    auto b = Backend(c.model);
    if (!c.endpoint.empty()) b->Endpoint = c.endpoint;
    const std::string label = c.model + " " + c.why;
    EXPECT_EQ(b->Available(), c.why.empty()) << label;
    EXPECT_EQ(b->reason(), c.code) << label;
    EXPECT_EQ(b->detail(), c.why.empty() ? ep + " (" + c.model + ")" : c.why) << label;
  }
  std::string gone;
  {
    FakeHTTP stopped;
    gone = stopped.URL();
  }
  auto down = Backend();
  down->Endpoint = gone;
  EXPECT_FALSE(down->Available());
  EXPECT_EQ(down->detail(), "no Ollama server responding at " + gone);
  EXPECT_EQ(down->reason(), "daemon_unreachable");

  EXPECT_EQ(Backend("llama3")->hint(), "start a local Ollama server and run `ollama pull llama3`");
  EXPECT_EQ(Backend("")->hint(), "set classify.model and start a local Ollama server");
  auto slow = Backend();
  slow->Timeout = 90s;
  EXPECT_EQ(slow->timeouts().ClassifyTimeoutMs, 90000);
}

TEST_F(OllamaBackend, AProbeIsReusedForFiveSeconds) {
  daemon_.On("GET", "/api/tags", FakeHTTP::Reply{500, "loading"});
  auto b = Backend();
  EXPECT_FALSE(b->Available());
  // The daemon comes up meanwhile; the answer still stands.
  daemon_.On("GET", "/api/tags", FakeHTTP::Reply{200, Tags({"llama3:latest"})});
  now_ += 4999ms;
  EXPECT_FALSE(b->Available());
  EXPECT_EQ(b->detail(), "Ollama at " + daemon_.URL() + " answered 500 Internal Server Error");
  EXPECT_EQ(Sent("GET", "/api/tags"), 1u);
  now_ += 1ms;
  EXPECT_TRUE(b->Available());
  EXPECT_EQ(Sent("GET", "/api/tags"), 2u);
}

TEST_F(OllamaBackend, TheGenerateRequest) {
  daemon_.On("POST", "/api/generate",
             FakeHTTP::Reply{200, Said(R"( {"doctype":"invoice","category":"misc","confidence":0.91,)"
                                       R"("fields":{"invoice_number":"INV-2024-0042"},"note":"x"} )")});
  auto r = Backend()->Classify(Context(), Invoice());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->DocType, "invoice");
  EXPECT_EQ(r->Category, "misc");  // the chain puts the catalog's in
  EXPECT_EQ(r->Confidence, 0.91);
  EXPECT_EQ(r->Fields, (Fields{{"invoice_number", "INV-2024-0042"}}));
  EXPECT_EQ(r->Engine, "ollama:LLAMA3");

  auto sent = daemon_.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/generate");
  EXPECT_EQ(sent[0].headers["content-type"], "application/json");
  ordered_json body = ordered_json::parse(sent[0].body);
  ASSERT_TRUE(body["system"].is_string());
  EXPECT_NE(body["system"].get<std::string>().find("\"unclassified\""), std::string::npos);
  body["system"] = "";
  EXPECT_EQ(body, ordered_json::parse(R"({"model":"LLAMA3","system":"",)"
                                      R"("prompt":"Allowed doctypes as \"name:category\" pairs:\ninvoice:financial,)"
                                      R"(receipt:financial,unclassified\n\nDocument text:\n)" +
                                      ordered_json(kInvoiceText).dump().substr(1) +
                                      R"(,"stream":false,"format":{"type":"object","properties":{)"
                                      R"("doctype":{"type":"string"},"category":{"type":"string"},)"
                                      R"("confidence":{"type":"number"},"fields":{"type":"object",)"
                                      R"("additionalProperties":{"type":"string"}}},"required":["doctype","confidence"]},)"
                                      R"("options":{"temperature":0}})"));
}

TEST_F(OllamaBackend, PromptWithoutSpecAndCutText) {
  Request r;
  r.Text = std::string(kMaxModelText + 10, 'a');
  EXPECT_EQ(ollamaPrompt(r), "Document text:\n" + std::string(kMaxModelText, 'a'));
}

TEST_F(OllamaBackend, AnswersThatFail) {
  const std::string ep = daemon_.URL();
  struct Case {
    FakeHTTP::Reply reply;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{200, Said(R"({"doctype":"invoice","confidence":"0.9"})")},
            "ollama: model did not return the requested JSON: field \"confidence\" is not a number"},
           {{200, Said(R"({"doctype":"invoice","confidence":0.9,"fields":{"total":12}})")},
            "ollama: model did not return the requested JSON: field \"fields.total\" is not a string"},
           {{200, Said(R"({"doctype":"  ","confidence":0.9,"fields":{"total":"12"}})")}, "ollama: model returned no doctype"},
           {{200, Said("[]")}, "ollama: model did not return the requested JSON: cannot decode array into a classification"},
           {{200, R"({"response":{}})"}, "ollama: decoding response: field \"response\" is not a string"},
           {{404, "model \"LLAMA3\" not found, try pulling it first\n"},
            "ollama: 404 Not Found: model \"LLAMA3\" not found, try pulling it first"},
           {{301, "", {{"Location", "http://203.0.113.9:11434/api/generate"}}},
            "ollama: " + ep +
                " redirected to \"http://203.0.113.9:11434/api/generate\"; refusing to resend document text to another host"},
       }) {
    daemon_.On("POST", "/api/generate", c.reply);
    const size_t before = Sent("POST", "/api/generate");
    auto r = Backend()->Classify(Context(), Invoice());
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().Message(), c.want);
    EXPECT_EQ(Sent("POST", "/api/generate"), before + 1);
  }
  auto notJSON = Backend();
  daemon_.On("POST", "/api/generate", FakeHTTP::Reply{200, Said("It is an invoice.")});
  EXPECT_TRUE(notJSON->Classify(Context(), Invoice())
                  .error()
                  .Message()
                  .starts_with("ollama: model did not return the requested JSON: "));

  // The budget bounds the wait for an answer.
  daemon_.On("POST", "/api/generate", FakeHTTP::Reply{.hang = FakeHTTP::Hang::beforeHead});
  auto slow = Backend();
  slow->Timeout = 200ms;
  auto r = slow->Classify(Context(), Invoice());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrDeadlineExceeded));
  EXPECT_EQ(r.error().Message(), "ollama: POST \"" + ep + "/api/generate\": context deadline exceeded");

  auto noModel = Backend("");
  EXPECT_EQ(noModel->Classify(Context(), Invoice()).error().Message(), "ollama: no model configured (classify.model)");
}

TEST_F(OllamaBackend, InTheChain) {
  config::Config cfg;
  cfg.Classify.Engine = "ollama";
  cfg.Classify.Model = "LLAMA3";
  cfg.Classify.Endpoint = daemon_.URL();
  Chain c = New(&cfg, BuiltinCatalog(), testing::FakeEnv({}));
  daemon_.On("POST", "/api/generate",
             FakeHTTP::Reply{200, Said(R"({"doctype":"Invoice ","category":"x","confidence":0.8,"fields":{}})")});
  EXPECT_EQ(c.Plan().JSON(), R"({"engine":"ollama","order":["ollama","rules"]})");
  Request req;
  req.Text = kInvoiceText;
  auto r = c.Classify(Context(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->DocType, "invoice");
  EXPECT_EQ(r->Category, "financial");
  EXPECT_EQ(r->Engine, "ollama:LLAMA3");
  EXPECT_FALSE(r->Degraded);
  EXPECT_EQ(c.Describe().back().JSON(),
            R"({"name":"ollama","available":true,"detail":")" + daemon_.URL() +
                R"x( (LLAMA3)","model":"LLAMA3","timeouts":{"probe_timeout_ms":1500,"probe_cache_ttl_ms":5000,)x"
                R"("classify_timeout_ms":120000}})");

  // A failing answer: the rules answer, with the reason kept.
  daemon_.On("POST", "/api/generate", FakeHTTP::Reply{200, Said(R"({"doctype":"invoice","confidence":"high"})")});
  auto degraded = c.Classify(Context(), req);
  ASSERT_TRUE(degraded) << degraded.error().Message();
  EXPECT_EQ(degraded->Engine, "rules");
  ASSERT_TRUE(degraded->Degraded);
  EXPECT_EQ(degraded->Degraded->Engine, "ollama");
  EXPECT_EQ(degraded->Degraded->Reason,
            "ollama: model did not return the requested JSON: field \"confidence\" is not a number");

  // A model the daemon does not have: every classification fails.
  cfg.Classify.Model = "llama3:8b";
  Chain missing = New(&cfg, BuiltinCatalog(), testing::FakeEnv({}));
  const std::string want =
      "classify.engine \"ollama\" is not available on this machine: start a local Ollama server and run `ollama "
      "pull llama3:8b` (model llama3:8b is not pulled; run `ollama pull llama3:8b`)";
  EXPECT_EQ(missing.Plan().Error, want);
  EXPECT_EQ(missing.Classify(Context(), req).error().Message(), want);
  EXPECT_EQ(missing.Describe().back().Reason, "model_not_pulled");
}

}  // namespace
}  // namespace tavro::classify
