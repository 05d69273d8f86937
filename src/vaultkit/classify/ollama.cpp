/*
 * Classifies documents by asking an Ollama server over HTTP, and reports whether that server and
 * the configured model can be used. Classify checks the settings, writes a request holding the
 * prompt and a JSON Schema for the answer, and passes the generated text to decodeOllamaAnswer,
 * which checks types again and insists on a doctype. availability() checks the settings first and
 * then goes through probe_, a cache around probe(), which looks for the model in the server's tag
 * list. detail() and reason() both draw on that answer.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

namespace {

constexpr std::string_view kNoEndpoint = "ollama: no endpoint configured (classify.endpoint)";

constexpr std::string_view kSystemInstruction =
    "You sort documents into types. Pick exactly one doctype from the list you are given. When no type "
    "truly fits, answer the doctype \"unclassified\" with confidence 0: unclassified is always better than "
    "a near miss, because a near miss files the document in the wrong place. Otherwise state how sure you "
    "are as a confidence from 0.0 to 1.0, and keep 0.8 and above for documents that plainly announce their "
    "own type. Never make up a doctype or a category. Reply with JSON only.";

// The JSON Schema the answer must follow.
void writeAnswerSchema(json::Writer& w) {
  auto typed = [&w](std::string_view key, std::string_view type) {
    w.Key(key).BeginObject().Key("type").String(type).EndObject();
  };
  w.BeginObject();
  w.Key("type").String("object");
  w.Key("properties").BeginObject();
  typed("doctype", "string");
  typed("category", "string");
  typed("confidence", "number");
  w.Key("fields").BeginObject().Key("type").String("object");
  // Field names are free, but their values must be strings, which is what readFields expects.
  w.Key("additionalProperties").BeginObject().Key("type").String("string").EndObject();
  w.EndObject();
  w.EndObject();
  // category and fields may be left out. decodeOllamaAnswer enforces the doctype itself and leaves
  // a missing confidence at its default.
  w.Key("required").Strings({"doctype", "confidence"});
  w.EndObject();
}

tavro::Result<nlohmann::json> parseJSON(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error(str::Excerpt(e.what())));
  }
}

// A member read as a string: null stays empty, another type fails.
tavro::Status readString(const nlohmann::json& v, std::string_view key, std::string& out) {
  if (v.is_null()) return {};
  if (!v.is_string()) return Failf("field {} is not a string", str::Quote(key));
  out = v.get<std::string>();
  return {};
}

// An object of strings; null stays empty.
tavro::Status readFields(const nlohmann::json& v, Fields& out) {
  if (v.is_null()) return {};
  if (!v.is_object()) return Failf("field {} is not an object of strings", str::Quote("fields"));
  for (const auto& [key, fv] : v.items()) {
    // Skipped before out[key] is evaluated, because that would create an empty entry for the null.
    if (fv.is_null()) continue;
    if (auto ok = readString(fv, "fields." + key, out[key]); !ok) return ok;
  }
  return {};
}

tavro::Status notObject(const nlohmann::json& j, std::string_view what) {
  // null passes as if it were an empty object, so callers still test for null or is_object before
  // reading members.
  if (j.is_null() || j.is_object()) return {};
  return Failf("cannot decode {} into {}", j.type_name(), what);
}

}  // namespace

std::string ollamaPrompt(const Request& req) {
  std::string out;
  if (std::string spec = req.spec(); !spec.empty()) {
    // unclassified joins the list because the system instruction tells the model to answer it when
    // nothing fits: "invoice:finance" becomes "invoice:finance,unclassified".
    out = "Allowed doctypes as \"name:category\" pairs:\n" + spec + ",unclassified\n\n";
  }
  out += "Document text:\n";
  out += req.text();
  return out;
}

tavro::Result<std::vector<ollamaModel>> decodeOllamaTags(std::string_view body) {
  auto j = parseJSON(body);
  if (!j) return Fail(j.error());
  if (auto ok = notObject(*j, "a model list"); !ok) return Fail(ok.error());
  std::vector<ollamaModel> out;
  // A missing or null list means no models, not an error. contains comes first because operator[]
  // on a non-const json would insert the missing key.
  if (j->is_null() || !j->contains("models") || (*j)["models"].is_null()) return out;
  const nlohmann::json& models = (*j)["models"];
  if (!models.is_array()) return Failf("field {} is not a list", str::Quote("models"));
  for (const auto& m : models) {
    if (auto ok = notObject(m, "a model entry"); !ok) return Fail(ok.error());
    ollamaModel entry;
    if (m.is_object()) {
      for (const auto& [key, v] : m.items()) {
        std::string* dst = key == "name" ? &entry.name : key == "model" ? &entry.model : nullptr;
        if (!dst) continue;
        if (auto ok = readString(v, key, *dst); !ok) return Fail(ok.error());
      }
    }
    // A null entry is kept with both names empty; it cannot match in hasModel, whose candidates
    // are never empty.
    out.push_back(std::move(entry));
  }
  return out;
}

bool hasModel(const std::vector<ollamaModel>& tags, std::string_view name) {
  std::string_view n = str::TrimSpace(name);
  if (n.empty()) return false;
  std::vector<std::string> candidates = {std::string(n)};
  // A name without a tag also stands for its latest tag: "notes" matches "notes:latest" but not
  // "notes:7b", while "notes:7b" matches itself alone.
  if (!str::Contains(n, ":")) candidates.push_back(std::string(n) + ":latest");
  for (const auto& m : tags) {
    for (const auto& c : candidates) {
      if (str::EqualFold(m.name, c) || str::EqualFold(m.model, c)) return true;
    }
  }
  return false;
}

Classification decodeOllamaAnswer(std::string_view response, std::string_view engine) {
  auto fail = [](const Error& e) {
    return Fail(Error::Wrap("ollama: model did not return the requested JSON: " + e.Message(), e));
  };
  auto j = parseJSON(str::TrimSpace(response));
  if (!j) return fail(j.error());
  if (auto ok = notObject(*j, "a classification"); !ok) return fail(ok.error());
  Result r;
  if (j->is_object()) {
    for (const auto& [key, v] : j->items()) {
      // Starts as success, so unknown keys pass the check at the end of the loop.
      tavro::Status ok;
      if (key == "doctype") {
        ok = readString(v, key, r.DocType);
      } else if (key == "category") {
        ok = readString(v, key, r.Category);
      } else if (key == "confidence") {
        // Integers count as numbers, so 1 reads as 1.0; null leaves the default.
        if (!v.is_null() && !v.is_number()) ok = Failf("field {} is not a number", str::Quote(key));
        if (v.is_number()) r.Confidence = v.get<double>();
      } else if (key == "fields") {
        ok = readFields(v, r.Fields);
      }
      if (!ok) return fail(ok.error());
    }
  }
  // Also catches the answers null and {}, which get here with an empty result.
  if (str::TrimSpace(r.DocType).empty()) return Failf("ollama: model returned no doctype");
  r.Engine = std::string(engine);
  return r;
}

// ---------------------------------------------------------------------------

std::chrono::milliseconds Ollama::classifyBudget() const {
  return Timeout.count() > 0 ? Timeout : std::chrono::milliseconds(std::chrono::seconds(120));
}

classify::Timeouts Ollama::timeouts() const {
  classify::Timeouts t;
  t.ProbeTimeoutMs = millis(ollama::kProbeTimeout);
  t.ProbeCacheTTLMs = millis(ollama::kProbeTTL);
  t.ClassifyTimeoutMs = millis(classifyBudget());
  return t;
}

std::string Ollama::hint() const {
  if (Model.empty()) return "set classify.model and start a local Ollama server";
  return "start a local Ollama server and run `ollama pull " + Model + "`";
}

std::string Ollama::detail() const {
  ollama::ProbeCache::Answer a = availability();
  if (!a.ok) return a.why;
  return Endpoint + " (" + Model + ")";
}

std::string Ollama::reason() const {
  ollama::ProbeCache::Answer a = availability();
  return a.ok ? "" : a.code;
}

ollama::ProbeCache::Answer Ollama::availability() const {
  const std::string unreachable(kReasonDaemonUnreachable);
  // Configuration problems are answered before the cache is touched, so they cost no request and
  // are not stored for later calls.
  if (Model.empty()) return {false, "no model configured (classify.model)", std::string(kReasonModelNotConfigured)};
  auto base = ollama::BaseURL(Endpoint, kNoEndpoint);
  if (!base) return {false, base.error().Message(), unreachable};
  return probe_.Get(now, [&] { return probe(*base); });
}

ollama::ProbeCache::Answer Ollama::probe(const http::URL& base) const {
  const std::string unreachable(kReasonDaemonUnreachable);
  auto url = ollama::At(base, ollama::kTagsPath);
  if (!url) return {false, url.error().Message(), unreachable};
  // Its own deadline: a caller nearly out of time must not make the daemon
  // look absent for the next 5 s.
  auto resp = ollama::Send(Context().WithTimeout(ollama::kProbeTimeout), "GET", *url, "", ollama::kMaxTagsBody);
  // No reply, a status other than 200 and an unreadable list share the unreachable code; the text
  // alone tells them apart.
  if (!resp) return {false, "no Ollama server responding at " + Endpoint, unreachable};
  if (resp->StatusCode != 200) return {false, "Ollama at " + Endpoint + " answered " + resp->Status, unreachable};
  auto tags = decodeOllamaTags(resp->Body);
  if (!tags) return {false, "Ollama at " + Endpoint + " returned an unreadable model list", unreachable};
  if (hasModel(*tags, Model)) return {true, "", ""};
  return {false, "model " + Model + " is not pulled; run `ollama pull " + Model + "`",
          std::string(kReasonModelNotPulled)};
}

Classification Ollama::Classify(const Context& ctx, const Request& req) const {
  // Checked here as well because Classify does not consult availability(), so a caller may come
  // straight to it.
  auto base = ollama::BaseURL(Endpoint, kNoEndpoint);
  if (!base) return Fail(base.error());
  if (Model.empty()) return Failf("ollama: no model configured (classify.model)");

  json::Writer w;
  w.BeginObject();
  w.Key("model").String(Model);
  w.Key("system").String(kSystemInstruction);
  w.Key("prompt").String(ollamaPrompt(req));
  // Asks Ollama for one complete JSON object instead of a stream of chunks.
  w.Key("stream").Bool(false);
  // The key is left waiting for its value, which writeAnswerSchema supplies as one complete
  // object; nothing may be written in between.
  w.Key("format");
  writeAnswerSchema(w);
  // Temperature 0 makes the model favour its most likely tokens, so repeated runs on one document
  // vary as little as possible.
  w.Key("options").BeginObject().Key("temperature").Int(0).EndObject();
  w.EndObject();

  auto text = ollama::Generate(ctx.WithTimeout(classifyBudget()), *base, Endpoint, w.Take(), kMaxAnswer);
  if (!text) return Fail(text.error());
  return decodeOllamaAnswer(*text, engine());
}

}  // namespace tavro::classify
