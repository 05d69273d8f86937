/*
 * Tests the OCR tier that hands images and PDFs to a vision model behind a local Ollama server,
 * with an HTTP fake in the server's place. The fixture answers the availability probe, builds
 * tiers that point at the fake and run on a hand-moved clock, and counts the requests that
 * arrived. The tests built on it script replies, call the tier directly or through the front from
 * NewExtractor, and check the result or message as well as what was sent. The last test needs no
 * server: it checks how a model's name picks its prompt.
 */
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "support/http/fake_http.hpp"

namespace tavro::ocr {
namespace {

using namespace std::chrono_literals;
using test::FakeHTTP;
using testing::FakeEnv;
using testing::MakePDF;

// Expected for every value the tests count as off, so "", "True" and "yes" get the same words as
// "false".
const std::string kNotEnabled =
    "not enabled: ocr.ollama.enabled is false, which is also the default; set it to auto or true to send "
    "documents to a local vision model";

std::string Answer(const std::string& text) { return nlohmann::json({{"response", text}, {"done", true}}).dump(); }

class OllamaTier : public ::testing::Test {
 protected:
  void SetUp() override { daemon_.On("GET", "/api/tags", FakeHTTP::Reply{200, R"({"models":[]})"}); }

  // The trailing slash on the endpoint is deliberate: the tier must still ask for exactly
  // /api/tags. The clock lambda reads now_ through this at each call, so a test can move time
  // after building the tier, and the tier must not outlive the fixture.
  Ollama Tier(std::string enabled = "true", std::string model = "llava") {
    Ollama t;
    t.Enabled = std::move(enabled);
    t.Model = std::move(model);
    t.Endpoint = daemon_.URL() + "/";
    t.now = [this] { return now_; };
    return t;
  }
  size_t Sent(const std::string& method, const std::string& path) const {
    size_t n = 0;
    for (const auto& r : daemon_.Requests()) n += r.method == method && r.path == path;
    return n;
  }
  std::string File(const std::string& name, const std::string& bytes) {
    test::WriteFile(dir_.Sub(name), bytes);
    return dir_.Sub(name);
  }

  FakeHTTP daemon_;
  // Moves only when a test adds to it, so the retry delay is tested to the millisecond without
  // sleeping.
  std::chrono::steady_clock::time_point now_{1h};
  test::TempDir dir_;
};

TEST_F(OllamaTier, OptInAndDetail) {
  for (const char* on : {"auto", "true"}) {
    Ollama t = Tier(on);
    EXPECT_TRUE(t.Available()) << on;
    EXPECT_EQ(t.detail(), daemon_.URL() + "/ (llava)");
  }
  EXPECT_EQ(Sent("GET", "/api/tags"), 2u);  // one probe per tier, no doubled slash
  // The switch is matched exactly and in lower case; anything else counts as off, and the count
  // below shows that an off tier does not even probe.
  for (const char* off : {"false", "", "True", "yes"}) {
    Ollama t = Tier(off);
    EXPECT_FALSE(t.Available()) << off;
    EXPECT_EQ(t.detail(), kNotEnabled) << off;
  }
  EXPECT_EQ(Sent("GET", "/api/tags"), 2u);

  Ollama noModel = Tier("auto", "");
  EXPECT_FALSE(noModel.Available());
  EXPECT_EQ(noModel.detail(), "no model configured (ocr.ollama.model)");
  // The port is the fake's own, so the refusal must come from the address and not from a failed
  // connection. The unchanged count further down confirms that nothing was asked.
  Ollama bind = Tier();
  bind.Endpoint = "http://0.0.0.0:" + std::to_string(daemon_.Port());
  EXPECT_FALSE(bind.Available());
  EXPECT_EQ(bind.detail(), "ollama: endpoint \"" + bind.Endpoint +
                               "\" is not localhost; Tavro never sends document text off the machine");
  // Available() is not called first here: detail() has to find the blank endpoint by itself.
  Ollama blank = Tier();
  blank.Endpoint = "  ";
  EXPECT_EQ(blank.detail(), "ollama: no endpoint configured");
  EXPECT_EQ(Sent("GET", "/api/tags"), 2u);

  // A redirect is no answer.
  daemon_.On("GET", "/api/tags", FakeHTTP::Reply{302, "", {{"Location", "http://127.0.0.1:1/"}}});
  Ollama redirected = Tier();
  EXPECT_FALSE(redirected.Available());
  EXPECT_EQ(redirected.detail(), "no Ollama server responding at " + daemon_.URL() + "/");
}

TEST_F(OllamaTier, DaemonDownIsAskedAgainOnlyAfterFiveSeconds) {
  daemon_.On("GET", "/api/tags", FakeHTTP::Reply{503, "starting"});
  Ollama t = Tier();
  EXPECT_FALSE(t.Available());
  // The failed probe is remembered for 5000 ms. At 4999 ms the old answer stands and the count
  // stays 1; the 1 ms added later reaches the limit and triggers the second probe.
  now_ += 4999ms;
  EXPECT_FALSE(t.Available());
  EXPECT_EQ(t.detail(), "no Ollama server responding at " + daemon_.URL() + "/");
  EXPECT_EQ(Sent("GET", "/api/tags"), 1u);
  daemon_.On("GET", "/api/tags", FakeHTTP::Reply{200, "{}"});
  now_ += 1ms;
  EXPECT_TRUE(t.Available());
  EXPECT_EQ(Sent("GET", "/api/tags"), 2u);
}

TEST_F(OllamaTier, SendsTheImageWithTheModelsPrompt) {
  daemon_.On("POST", "/api/generate", FakeHTTP::Reply{200, Answer("\n  Hello\nWorld \n\n")});
  // The length is given because the bytes contain a NUL, where a plain C string would end. All ten
  // must reach the body, as iVBORw0KGgoA/w== in base64.
  const std::string png = File("scan.png", std::string("\x89PNG\r\n\x1a\n\x00\xff", 10));
  auto r = Tier("true", "library/Unlimited-OCR:latest").Extract(Context(), png);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Text, "Hello\nWorld");
  EXPECT_EQ(r->Engine, "ollama:library/Unlimited-OCR:latest");
  EXPECT_EQ(r->Confidence, 0);
  EXPECT_EQ(r->Pages, 1);

  auto sent = daemon_.Requests();
  // One request in total means that Extract posts straight away, without probing /api/tags first.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].headers["content-type"], "application/json");
  // ordered_json compares keys in sequence, so this pins their order in the body as well as their
  // values.
  auto body = nlohmann::ordered_json::parse(sent[0].body);
  EXPECT_EQ(body, nlohmann::ordered_json({{"model", "library/Unlimited-OCR:latest"},
                                          {"prompt", "Read all the text in the image."},
                                          {"stream", false},
                                          {"images", {"iVBORw0KGgoA/w=="}}}));
}

TEST_F(OllamaTier, FailuresOfTheGeneration) {
  const std::string png = File("scan.png", "png");
  struct Case {
    FakeHTTP::Reply reply;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{200, Answer(" \n\n \n")}, "no text extracted"},
           {{404, "model not found\nsecond line\n"}, "ollama: 404 Not Found: model not found"},
           {{301, "", {{"Location", "http://example.com/"}}},
            "ollama: " + daemon_.URL() +
                "/ redirected to \"http://example.com/\"; refusing to resend document text to another host"},
       }) {
    daemon_.On("POST", "/api/generate", c.reply);
    auto r = Tier().Extract(Context(), png);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  // The message alone would not prove the error's identity. Callers that test for ErrNoText need
  // the sentinel itself.
  daemon_.On("POST", "/api/generate", FakeHTTP::Reply{200, Answer("\t")});
  EXPECT_TRUE(Tier().Extract(Context(), png).error().Is(ErrNoText));

  auto unreadable = Tier().Extract(Context(), dir_.Sub("missing.png"));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().Message(), "ollama: reading " + dir_.Sub("missing.png") + ": open " +
                                              dir_.Sub("missing.png") + ": no such file or directory");
}

TEST_F(OllamaTier, SendsOnlyImagesAndPDFsOfAtMost32MiB) {
  daemon_.On("POST", "/api/generate", FakeHTTP::Reply{200, Answer("text")});
  const std::string big = dir_.Sub("big.tiff");
  test::WriteFile(big, "");
  // Extends the empty file to 40 MiB, above the 32 MiB limit, without writing that much data.
  ASSERT_EQ(::truncate(big.c_str(), 40 << 20), 0);
  auto r = Tier().Extract(Context(), big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "ollama: " + big + " is larger than 32 MiB, the most sent to a vision model; it was not sent");

  const std::string notes = File("notes", "remember the milk\n");
  auto text = Tier().Extract(Context(), notes);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Message(),
            "ollama: " + notes + " is not an image or a PDF; only those are sent to a vision model");
  EXPECT_EQ(Sent("POST", "/api/generate"), 0u);

  // The front never offers such a file to the tier.
  config::Config cfg;
  cfg.OCR.Ollama = {"auto", "llava", daemon_.URL()};
  // PATH names a directory that was never created, so no outside program can be found and the
  // vision model is the only help left for an image.
  Extractor x = NewExtractor(cfg, FakeEnv({{"PATH", dir_.Sub("nothing")}}));
  auto none = x.Extract(Context(), notes);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no text extracted");
  EXPECT_EQ(daemon_.Count(), 0u);
  // The content is no real JPEG, so the name decides, and the upper-case extension must count too.
  auto photo = x.Extract(Context(), File("photo.JPG", "jpeg"));
  ASSERT_TRUE(photo) << photo.error().Message();
  EXPECT_EQ(photo->Engine, "ollama:llava");
}

TEST_F(OllamaTier, BlankAnswerFallsThroughToTheWeakTextLayer) {
  daemon_.On("POST", "/api/generate", FakeHTTP::Reply{200, Answer("\n\n")});
  config::Config cfg;
  cfg.OCR.Ollama = {"true", "llava", daemon_.URL()};
  Extractor x = NewExtractor(cfg, FakeEnv({{"PATH", testing::PopplerOnly(dir_.Sub("poppler"))}}));
  auto r = x.Extract(Context(), File("weak.pdf", MakePDF({{"Just a short caption"}})));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Engine, "pdftotext");
  EXPECT_EQ(r->Text, "Just a short caption");
  // Shows that the model really was asked. Without this check the test would also pass if the
  // short caption had been accepted at once.
  EXPECT_EQ(Sent("POST", "/api/generate"), 1u);
}

TEST(OllamaPrompt, ByModelName) {
  // The key is the name without outer spaces, everything up to the last slash and the tag after
  // the colon, in lower case: "hub.local/team/UNLIMITED-OCR:7b" becomes "unlimited-ocr".
  for (const auto& [model, key] : std::vector<std::pair<std::string, std::string>>{
           {"library/Unlimited-OCR:latest", "unlimited-ocr"},
           {" unlimited-ocr ", "unlimited-ocr"},
           {"hub.local/team/UNLIMITED-OCR:7b", "unlimited-ocr"},
           {"unlimited-ocr-v2", "unlimited-ocr-v2"},
           {"llava:13b", "llava"},
       }) {
    EXPECT_EQ(normalizeModelName(model), key) << model;
  }
  EXPECT_EQ(PromptForModel("library/Unlimited-OCR:latest"), "Read all the text in the image.");
  // The key must match as a whole. A name that merely starts with a known one gets the general
  // prompt.
  EXPECT_EQ(PromptForModel("unlimited-ocr-v2"),
            "Transcribe all of the text in this image exactly as it appears, preserving line breaks and reading "
            "order. Output only the text.");
}

}  // namespace
}  // namespace tavro::ocr
