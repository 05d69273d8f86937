// `tavro` against a local Ollama daemon (a fake one on 127.0.0.1): ingest
// classified by the model, and the doctor's rows with and without it.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/http/fake_http.hpp"
#include "support/support.hpp"

namespace tavro {
namespace {

using nlohmann::json;
using test::FakeHTTP;
using test::RunResult;

// Written to in/acme.txt as plain text. The ingest test looks for its "Invoice No" line in the
// request to the model.
const std::string kInvoice =
    "TAX INVOICE\nInvoice No: INV-7\nInvoice Number: INV-7\nDate: 2024-03-15\nBill to: Jonah Vesk\n";

// Each test gets its own fake daemon and folder. SetUp gives the daemon good answers, and a test
// that needs others calls On() again for the same path.
class OllamaE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The only model the daemon offers. A configured "llama3" or "LLAMA3" matches it, so the tag
    // may be left out and case does not count; "llama3:8b" does not match.
    daemon_.On("GET", "/api/tags", FakeHTTP::Reply{200, R"({"models":[{"name":"llama3:latest","model":"llama3:latest"}]})"});
    // The model's answer is JSON carried as a string in the "response" member of the daemon's
    // JSON, so it is decoded in two steps.
    daemon_.On("POST", "/api/generate",
               FakeHTTP::Reply{200, json({{"response", R"({"doctype":"invoice","confidence":0.93,"fields":{}})"},
                                          {"done", true}})
                                        .dump()});
    test::WriteFile(dir_.Sub("in/acme.txt"), kInvoice);
  }

  // Writes the whole vault.yaml anew, so a test can change the configuration between runs. Both
  // arguments are top-level YAML blocks that end in a line feed; an empty one leaves that section
  // out.
  void Vault(const std::string& classify, const std::string& ocr = "") {
    test::WriteFile(dir_.Sub("vault/vault.yaml"), "version: 1\nvault_root: " + dir_.Sub("vault") +
                                                      "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\n" +
                                                      classify + ocr);
  }
  std::string Classify(const std::string& engine, const std::string& model, const std::string& endpoint) {
    return "classify:\n  engine: " + engine + "\n  model: " + model + "\n  endpoint: " + endpoint + "\n";
  }

  RunResult Tavro(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
    // --vault goes in front, before the subcommand.
    args.insert(args.begin(), {"--vault", dir_.Sub("vault")});
    test::RunOptions o;
    o.root = dir_.Sub("world");
    o.env = std::move(env);
    return test::RunTavro(args, o);
  }

  // The doctor's rows by name.
  std::map<std::string, json> Doctor() const {
    RunResult r = Tavro({"doctor", "--json"});
    // The report is taken from standard error when standard output is empty. The exit code is not
    // checked here, since some tests expect failing rows.
    json j = json::parse(r.out.empty() ? r.err : r.out);
    std::map<std::string, json> rows;
    // Tests look rows up with operator[], so a row that is absent reads as null and fails the
    // comparison instead of throwing.
    for (const auto& c : j["checks"]) rows[c["name"]] = c;
    return rows;
  }

  // Counts since the start of the test, not since the last run. Each comparison adds 0 or 1.
  size_t Sent(const std::string& method, const std::string& path) const {
    size_t n = 0;
    for (const auto& r : daemon_.Requests()) n += r.method == method && r.path == path;
    return n;
  }

  FakeHTTP daemon_;
  test::TempDir dir_;
};

TEST_F(OllamaE2E, IngestIsClassifiedByTheModelAndNothingGoesThroughAProxy) {
  FakeHTTP proxy;
  // Upper case on purpose: it finds llama3:latest, while the reports below keep the spelling of
  // the configuration.
  Vault(Classify("ollama", "LLAMA3", daemon_.URL()));
  // The proxy is a working server, so a request sent through it would be counted and not just
  // fail.
  RunResult r = Tavro({"ingest", dir_.Sub("in"), "--propose-only", "--json"},
                      {{"http_proxy", proxy.URL()}, {"HTTPS_PROXY", proxy.URL()}, {"ALL_PROXY", proxy.URL()}});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  json j = json::parse(r.out);
  ASSERT_EQ(j["proposals"].size(), 1u);
  EXPECT_EQ(j["proposals"][0]["classifier"], "ollama:LLAMA3");
  EXPECT_EQ(j["proposals"][0]["doctype"], "invoice");
  EXPECT_EQ(proxy.Count(), 0u);
  // One document costs one look at the model list and one question to the model. These counts come
  // before Doctor(), which asks the daemon as well and would raise them.
  EXPECT_EQ(Sent("GET", "/api/tags"), 1u);
  ASSERT_EQ(Sent("POST", "/api/generate"), 1u);
  // The last request is the question to the model, and it has to carry the document's text.
  EXPECT_NE(daemon_.Requests().back().body.find("Invoice No: INV-7"), std::string::npos);

  auto rows = Doctor();
  EXPECT_EQ(rows["classify:chain"]["detail"], "ollama: ollama -> rules");
  EXPECT_EQ(rows["classify:ollama"],
            json({{"name", "classify:ollama"},
                  {"status", "ok"},
                  {"detail", daemon_.URL() + " (LLAMA3)"},
                  {"model", "LLAMA3"},
                  {"timeouts", {{"probe_timeout_ms", 1500}, {"probe_cache_ttl_ms", 5000}, {"classify_timeout_ms", 120000}}}}));
}

// A configured engine that cannot run stops the ingest with exit code 1 and asks the model
// nothing, instead of leaving the document to the rules.
TEST_F(OllamaE2E, AModelTheDaemonDoesNotHave) {
  Vault(Classify("ollama", "llama3:8b", daemon_.URL()));
  const std::string why = "model llama3:8b is not pulled; run `ollama pull llama3:8b`";
  const std::string err = "classify.engine \"ollama\" is not available on this machine: start a local Ollama server "
                          "and run `ollama pull llama3:8b` (" + why + ")";
  RunResult r = Tavro({"ingest", dir_.Sub("in"), "--propose-only", "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  // The message contains double quotes, which are escaped inside the JSON report. dump() gives the
  // same escaped form; the plain text would not be found.
  EXPECT_NE(r.err.find(json(err).dump()), std::string::npos) << r.err;
  EXPECT_EQ(Sent("POST", "/api/generate"), 0u);

  auto rows = Doctor();
  // The chain fails because the chosen engine is missing, while the row for Ollama itself is only
  // a warning.
  EXPECT_EQ(rows["classify:chain"]["status"], "fail");
  EXPECT_EQ(rows["classify:chain"]["detail"], err);
  EXPECT_EQ(rows["classify:ollama"]["status"], "warn");
  EXPECT_EQ(rows["classify:ollama"]["detail"], why);
  EXPECT_EQ(rows["classify:ollama"]["reason"], "model_not_pulled");
  EXPECT_EQ(rows["classify:ollama"]["impact"],
            "ingest and watch fail (exit 1) until `ollama pull llama3:8b` is run, or another classify.engine is "
            "chosen; documents do not fall back to the rules tier");
}

// A daemon that answers 40 MiB of garbage: the classifier's and the vision
// tier's errors quote a short excerpt of it, never the whole answer.
TEST_F(OllamaE2E, AGarbageAnswerIsQuotedAsAnExcerpt) {
  // Replaces the list from SetUp, so that both the classifier and the vision tier find their
  // model.
  daemon_.On("GET", "/api/tags",
             FakeHTTP::Reply{200, R"({"models":[{"name":"llama3:latest"},{"name":"llava:latest"}]})"});
  const std::string scan = dir_.Sub("scans/scan.png");
  // Starts with the PNG signature and holds no picture. The fake daemon replies the same whatever
  // it is sent.
  test::WriteFile(scan, "\x89PNG\r\n\x1a\nnot really an image");
  const std::string vision = "ocr:\n  ollama:\n    enabled: true\n    model: llava\n    endpoint: " + daemon_.URL() + "\n";
  // 41943040 bytes without a line feed, so cutting the text at its first line would not shorten
  // it.
  const std::string garbage(40 << 20, 'A');
  struct Case {
    const char* what;
    FakeHTTP::Reply reply;
    bool visionFails;  // else the answer is text the vision tier reads
  };
  // Each decoder's error is reached cheaply: a huge unterminated string would
  // quote the same excerpt, only after seconds of lexing.
  for (const Case& c : {Case{"not JSON at all", FakeHTTP::Reply{200, garbage}, true},
                        Case{"an error page of one line", FakeHTTP::Reply{500, garbage}, true},
                        Case{"a model answer that is not JSON",
                             FakeHTTP::Reply{200, json({{"response", "{\"" + std::string(1 << 20, 'B')}}).dump()},
                             false}}) {
    SCOPED_TRACE(c.what);
    daemon_.On("POST", "/api/generate", c.reply);
    // One document per run, so the two users of the daemon never wait on each other.
    Vault(Classify("ollama", "llama3", daemon_.URL()));
    RunResult classified = Tavro({"ingest", dir_.Sub("in/acme.txt"), "--propose-only", "--json"});
    // A daemon that lists the model but answers badly does not stop the run, unlike a model that
    // is not pulled. The failure text is cut to 2000 bytes so that a leaked answer cannot flood
    // the test's own output.
    ASSERT_EQ(classified.exitCode, 0) << classified.err.substr(0, 2000);
    // 64 KiB is 640 times less than the 40 MiB answer, so even one full quote would break the
    // bound. The limit of 1024 bytes below holds for the single message.
    EXPECT_LT(classified.out.size(), 64u * 1024) << classified.out.substr(0, 4000);
    const std::string detail = json::parse(classified.out)["proposals"][0]["why"]["doctype"]["detail"];
    EXPECT_LT(detail.size(), 1024u) << detail;
    EXPECT_NE(detail.find("the ollama tier did not answer"), std::string::npos) << detail;

    // With the rules engine in charge, the vision tier is the one that asks the daemon in this
    // run.
    Vault(Classify("rules", "llama3", daemon_.URL()), vision);
    RunResult read = Tavro({"ingest", scan, "--propose-only", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err.substr(0, 2000);
    EXPECT_LT(read.out.size(), 64u * 1024) << read.out.substr(0, 4000);
    const json warnings = json::parse(read.out)["proposals"][0].value("warnings", json::array());
    // In the third case the outer JSON is valid and "response" is taken as the text of the scan,
    // so no warning is expected. The same answer fails the classifier, which needs JSON inside it.
    EXPECT_EQ(warnings.empty(), !c.visionFails) << read.out;
    for (const auto& w : warnings) EXPECT_LT(w.get<std::string>().size(), 1024u) << w;
  }
}

TEST_F(OllamaE2E, DoctorRowsWithAndWithoutADaemon) {
  // Both users of the daemon configured, the rules engine in charge.
  auto configure = [this](const std::string& endpoint) {
    Vault(Classify("rules", "llama3", endpoint),
          "ocr:\n  ollama:\n    enabled: auto\n    model: llava\n    endpoint: " + endpoint + "\n");
  };
  configure(daemon_.URL());
  auto up = Doctor();
  EXPECT_EQ(up["classify:ollama"]["status"], "ok");
  EXPECT_EQ(up["classify:ollama"]["detail"], daemon_.URL() + " (llama3)");
  // The daemon lists only llama3:latest, so "ok" in this row says that the daemon answers, not
  // that llava is pulled.
  EXPECT_EQ(up["ocr:ollama"], json({{"name", "ocr:ollama"}, {"status", "ok"}, {"detail", daemon_.URL() + " (llava)"}}));

  std::string gone;
  {
    // Started only to get an address. The block ends before the address is used, so nothing
    // listens there when the doctor asks.
    FakeHTTP stopped;
    gone = stopped.URL();
  }
  configure(gone);
  auto down = Doctor();
  EXPECT_EQ(down["classify:ollama"]["status"], "warn");
  EXPECT_EQ(down["classify:ollama"]["detail"], "no Ollama server responding at " + gone);
  EXPECT_EQ(down["classify:ollama"]["reason"], "daemon_unreachable");
  EXPECT_EQ(down["ocr:ollama"]["status"], "warn");
  EXPECT_EQ(down["ocr:ollama"]["detail"], "no Ollama server responding at " + gone);

  // Nothing configured: the rows say what is missing, and nobody is asked.
  Vault("");
  // The daemon has already been asked by the first run, so the check compares with this count and
  // not with zero.
  const size_t before = daemon_.Count();
  auto bare = Doctor();
  EXPECT_EQ(bare["classify:ollama"]["detail"], "no model configured (classify.model)");
  EXPECT_EQ(bare["classify:ollama"]["reason"], "model_not_configured");
  EXPECT_EQ(bare["ocr:ollama"]["detail"],
            "not enabled: ocr.ollama.enabled is false, which is also the default; set it to auto or true to send "
            "documents to a local vision model");
  EXPECT_EQ(daemon_.Count(), before);
}

}  // namespace
}  // namespace tavro
