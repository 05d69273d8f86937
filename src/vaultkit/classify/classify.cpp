/*
 * Writes the status and plan records as JSON, prepares the text and doctype list a model is shown,
 * and assembles a chain from the configuration. The record writers leave out optional members that
 * are empty or zero, and nest by passing one json::Writer along. New sets defaults first and then
 * lets the configuration override them.
 */
#include <fmt/format.h>

#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

void DroppedField::WriteJSON(json::Writer& w) const {
  w.BeginObject().Key("field").String(Field).Key("value").String(Value).Key("reason").String(
      Reason);
  w.EndObject();
}

void Degradation::WriteJSON(json::Writer& w) const {
  w.BeginObject().Key("engine").String(Engine).Key("reason").String(Reason).EndObject();
}

void Timeouts::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  if (ProbeTimeoutMs != 0) w.Key("probe_timeout_ms").Int(ProbeTimeoutMs);
  if (ProbeCacheTTLMs != 0) w.Key("probe_cache_ttl_ms").Int(ProbeCacheTTLMs);
  if (ClassifyTimeoutMs != 0) w.Key("classify_timeout_ms").Int(ClassifyTimeoutMs);
  w.EndObject();
}

// Division truncates toward zero, so 1,999,999 ns gives 1 and anything under a millisecond gives
// 0.
int64_t millis(std::chrono::nanoseconds d) { return d.count() / 1000000; }

void Status::WriteJSON(json::Writer& w) const {
  w.BeginObject().Key("name").String(Name).Key("available").Bool(Available);
  if (!Detail.empty()) w.Key("detail").String(Detail);
  if (!Reason.empty()) w.Key("reason").String(Reason);
  if (!Model.empty()) w.Key("model").String(Model);
  if (Timeouts) {
    // The key must be written first, since the nested call writes the object that becomes its
    // value.
    w.Key("timeouts");
    Timeouts->WriteJSON(w);
  }
  w.EndObject();
}

std::string Status::JSON() const {
  json::Writer w;
  WriteJSON(w);
  return w.Take();
}

void Plan::WriteJSON(json::Writer& w) const {
  w.BeginObject().Key("engine").String(Engine);
  if (!Order.empty()) w.Key("order").Strings(Order);
  if (!Skipped.empty()) w.Key("skipped").Strings(Skipped);
  if (!Error.empty()) w.Key("error").String(Error);
  w.EndObject();
}

std::string Plan::JSON() const {
  json::Writer w;
  WriteJSON(w);
  return w.Take();
}

namespace {

// Whether the text ends in a character that decodes completely; a stray or
// broken byte at the end does not (an encoded U+FFFD does).
bool endsInWholeRune(std::string_view s) {
  if (s.empty()) return true;
  size_t end = s.size();
  if (static_cast<unsigned char>(s[end - 1]) < 0x80) return true;
  // A UTF-8 sequence has at most four bytes, so stepping back over continuation bytes stops after
  // three steps; the test keeps short texts from underflowing.
  size_t lim = end >= 4 ? end - 4 : 0;
  size_t start = end - 1;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t pos = start;
  char32_t r = str::DecodeRune(s, pos);
  // For "A" followed by a stray 0x80, decoding starts at "A" and ends one byte early, which
  // exposes the stray byte.
  if (pos != end) return false;
  // Width tells the two cases apart: a broken byte is consumed alone, while an encoded U+FFFD
  // takes three bytes.
  return !(r == str::kReplacement && pos - start == 1);
}

}  // namespace

std::string Request::text() const {
  if (Text.size() <= kMaxModelText) return Text;
  // If a three-byte character starts at offset 19998, the cut keeps two of its bytes; both are
  // removed, leaving 19998 bytes.
  std::string_view cut(Text.data(), kMaxModelText);
  while (!cut.empty() && !endsInWholeRune(cut)) cut.remove_suffix(1);
  return std::string(cut);
}

std::string Request::spec() const {
  if (!DocTypes.empty()) return DocTypes;
  if (Catalog) return Catalog->Spec();
  return "";
}

Chain New(const config::Config* cfg, std::shared_ptr<const doctypes::Catalog> catalog,
          const ocr::Env& env) {
  Chain c;
  c.Engine = "apple";
  c.MinConfidence = 0.5;
  c.Catalog = catalog;
  c.Rules = std::make_unique<classify::Rules>();
  c.Rules->Catalog = catalog;
  c.Apple = std::make_unique<classify::Apple>();
  c.Apple->env = env;
  if (cfg) {
    if (!cfg->Classify.Engine.empty()) c.Engine = cfg->Classify.Engine;
    // Zero or a negative value counts as unset, so a configured 0 leaves the minimum at 0.5.
    if (cfg->Classify.MinConfidence > 0) c.MinConfidence = cfg->Classify.MinConfidence;
    c.MLX = std::make_unique<classify::MLX>();
    c.MLX->env = env;
    c.Ollama = std::make_unique<classify::Ollama>();
    c.Ollama->Endpoint = cfg->Classify.Endpoint;
    c.Ollama->Model = cfg->Classify.Model;
  }
  return c;
}

}  // namespace tavro::classify
