#include <openssl/evp.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

namespace {

constexpr std::string_view kNoEndpoint = "ollama: no endpoint configured";

constexpr std::string_view kDefaultPrompt =
    "Transcribe all of the text in this image exactly as it appears, preserving line breaks and reading "
    "order. Output only the text.";

struct promptRow {
  std::string_view model;
  std::string_view prompt;
};
// Models trained on one fixed instruction read best when given exactly that.
constexpr promptRow kOllamaPrompts[] = {
    {"unlimited-ocr", "Read all the text in the image."},
};

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::string normalizeModelName(std::string_view name) {
  std::string_view n = str::TrimSpace(name);
  n = n.substr(0, n.find(':'));
  if (size_t slash = n.rfind('/'); slash != std::string_view::npos) n.remove_prefix(slash + 1);
  return str::ToLower(n);
}

std::string PromptForModel(std::string_view name) {
  const std::string key = normalizeModelName(name);
  for (const auto& row : kOllamaPrompts) {
    if (row.model == key) return std::string(row.prompt);
  }
  return std::string(kDefaultPrompt);
}

bool Ollama::Available() const {
  if (!optedIn() || Model.empty()) return false;
  auto base = ollama::BaseURL(Endpoint, kNoEndpoint);
  if (!base) return false;
  return probe_
      .Get(now,
           [&base] {
             // Its own deadline: a caller nearly out of time must not make the
             // daemon look absent for the next 5 s.
             Context ctx = Context().WithTimeout(ollama::kProbeTimeout);
             auto url = ollama::At(*base, ollama::kTagsPath);
             if (!url) return ollama::ProbeCache::Answer{};
             auto resp = ollama::Send(ctx, "GET", *url, "", ollama::kMaxTagsBody);
             return ollama::ProbeCache::Answer{resp && resp->StatusCode == 200};
           })
      .ok;
}

std::string Ollama::detail() const {
  if (!optedIn()) {
    return "not enabled: ocr.ollama.enabled is false, which is also the default; set it to auto or true to send "
           "documents to a local vision model";
  }
  if (Model.empty()) return "no model configured (ocr.ollama.model)";
  if (auto base = ollama::BaseURL(Endpoint, kNoEndpoint); !base) return base.error().Message();
  if (Available()) return Endpoint + " (" + Model + ")";
  return "no Ollama server responding at " + Endpoint;
}

std::string_view Ollama::reason() const {
  if (!optedIn()) return "not_enabled";
  if (Model.empty()) return "model_not_configured";
  if (!ollama::BaseURL(Endpoint, kNoEndpoint)) return "bad_endpoint";
  return Available() ? "" : "daemon_unreachable";
}

Extraction Ollama::Extract(const Context& ctx, const std::string& p) const {
  auto base = ollama::BaseURL(Endpoint, kNoEndpoint);
  if (!base) return Fail(base.error());
  if (Model.empty()) return Failf("ollama: no model configured (ocr.ollama.model)");
  if (!Handles(p)) return Failf("ollama: {} is not an image or a PDF; only those are sent to a vision model", p);
  // The whole file travels in one request: one too large for that is refused
  // before it is read.
  if (struct stat st{}; ::stat(p.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kMaxFile) {
    return Failf("ollama: {} is larger than 32 MiB, the most sent to a vision model; it was not sent", p);
  }
  auto bytes = fs::ReadRegularFile(p, kMaxFile);
  if (!bytes) return Fail(Error::Wrap(fmt::format("ollama: reading {}: {}", p, bytes.error().Message()), bytes.error()));

  json::Writer w;
  w.BeginObject();
  w.Key("model").String(Model);
  w.Key("prompt").String(PromptForModel(Model));
  w.Key("stream").Bool(false);
  w.Key("images").BeginArray().String(base64(*bytes)).EndArray();
  w.EndObject();
  bytes->clear();
  bytes->shrink_to_fit();

  auto text = ollama::Generate(ctx.WithTimeout(kTimeLimit), *base, Endpoint, w.Take(), kMaxAnswer);
  if (!text) return Fail(text.error());
  std::string_view t = str::TrimSpace(*text);
  if (t.empty()) return Fail(ErrNoText);
  Result r;
  r.Text = std::string(t);
  r.Engine = "ollama:" + Model;
  r.Confidence = 0;
  r.Pages = 1;
  return r;
}

}  // namespace tavro::ocr
