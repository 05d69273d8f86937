// Document classification: a chain of one optional semantic backend (the
// on-device model or the MLX model through the native helpers, or a local
// Ollama daemon) in front of the catalog's rule scorer. Every model answer is
// validated against the catalog and the minimum confidence, and a model's
// fields are kept only when the document's text bears them out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "base/pool.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/doctypes/doctypes.hpp"
#include "vaultkit/ocr/ocr.hpp"
#include "vaultkit/ollama/ollama.hpp"

namespace tavro::classify {

using doctypes::Fields;

// ---------------------------------------------------------------------------
// Records

// A model field that was not recorded, with one of the two fixed reasons.
struct DroppedField {
  std::string Field;
  std::string Value;
  std::string Reason;

  void WriteJSON(json::Writer& w) const;
};

// The semantic backend failed and the rules tier answered instead.
struct Degradation {
  std::string Engine;
  std::string Reason;

  void WriteJSON(json::Writer& w) const;
};

// What a caller asks. Only the cut text is ever shown to a model.
struct Request {
  std::string Text;
  std::string Path;  // carried along; no backend reads it
  std::string DocTypes;  // "name:category" pairs joined by ","; empty = the catalog's
  std::shared_ptr<const doctypes::Catalog> Catalog;  // absent = the chain's

  // The text a model is shown: at most kMaxModelText bytes, never ending in a
  // broken or invalid UTF-8 sequence.
  std::string text() const;
  // DocTypes, else the catalog's Spec, else "".
  std::string spec() const;
};

inline constexpr size_t kMaxModelText = 20000;

// The answer of one tier, or of the chain.
struct Result {
  std::string DocType;  // canonical catalog name, or "unclassified"
  std::string Category;
  double Confidence = 0;
  classify::Fields Fields;  // empty = absent
  std::vector<DroppedField> Dropped;
  std::string Engine;
  std::optional<Degradation> Degraded;
  // The rules tier's account of the doctypes that competed ("invoice
  // matched 1 keyword (invoice); ..."). The chain's answer keeps it, with
  // why none was taken, only when it declines.
  std::string Declined;
};
using Classification = tavro::Result<Result>;

// Time budgets of a backend in milliseconds; 0 means not reported.
struct Timeouts {
  int64_t ProbeTimeoutMs = 0;
  int64_t ProbeCacheTTLMs = 0;
  int64_t ClassifyTimeoutMs = 0;

  void WriteJSON(json::Writer& w) const;
};

// Whole milliseconds of a duration.
int64_t millis(std::chrono::nanoseconds d);

// One availability row of Describe.
struct Status {
  std::string Name;
  bool Available = false;
  std::string Detail;
  std::string Reason;  // a reason code
  std::string Model;
  std::optional<classify::Timeouts> Timeouts;

  void WriteJSON(json::Writer& w) const;
  std::string JSON() const;
};

// Which tiers a chain will try.
struct Plan {
  std::string Engine;
  std::vector<std::string> Order;
  std::vector<std::string> Skipped;
  std::string Error;

  void WriteJSON(json::Writer& w) const;
  std::string JSON() const;
};

// Reason codes of Status rows, compared as exact strings by the doctor and the app.
inline constexpr std::string_view kReasonHelperMissing = "helper_missing";
inline constexpr std::string_view kReasonProbeTimeout = "probe_timeout";
inline constexpr std::string_view kReasonUnknown = "unknown";
inline constexpr std::string_view kReasonUnreadableProbe = "unreadable_probe";
inline constexpr std::string_view kReasonContractMismatch = "contract_mismatch";
inline constexpr std::string_view kReasonModelNotConfigured = "model_not_configured";
inline constexpr std::string_view kReasonDaemonUnreachable = "daemon_unreachable";
inline constexpr std::string_view kReasonModelNotPulled = "model_not_pulled";

// ---------------------------------------------------------------------------
// Backends

class Classifier {
 public:
  virtual ~Classifier() = default;
  virtual bool Available() const = 0;
  virtual Classification Classify(const Context& ctx, const Request& req) const = 0;
  virtual std::string Name() const = 0;
};

// Optional companions the chain uses for its messages.
class hinter {
 public:
  virtual ~hinter() = default;
  // A remedy sentence.
  virtual std::string hint() const = 0;
};
class detailer {
 public:
  virtual ~detailer() = default;
  // What the backend found (its path, or why it is unusable).
  virtual std::string detail() const = 0;
};

// The catalog's rule scorer.
class Rules final : public Classifier {
 public:
  std::shared_ptr<const doctypes::Catalog> Catalog;

  bool Available() const override { return true; }
  Classification Classify(const Context& ctx, const Request& req) const override;
  std::string Name() const override { return "rules"; }
};

// Runs a helper: context, program path, arguments, standard input; returns
// standard output or the run's error.
using helperRunner = std::function<tavro::Result<std::string>(
    const Context&, const std::string&, const std::vector<std::string>&, const std::string&)>;
// Finds a helper program.
using helperLocator = std::function<std::optional<std::string>()>;

// The default runner: output capped at 1 MiB, error output at 64 KiB; the
// context's end kills the helper and gives a "timeout" HelperFailure.
tavro::Result<std::string> execHelper(const Context& ctx, const std::string& path,
                                      const std::vector<std::string>& args,
                                      const std::string& input);

inline constexpr uint64_t kHelperMaxStdout = 1 << 20;
inline constexpr uint64_t kHelperMaxStderr = 64 << 10;

// A backend's remembered availability. Missing helpers and probes that ran
// out of time are not remembered, so they are asked again at the next use.
class probeCache {
 public:
  struct Answer {
    bool ok = false;
    std::string why;
    std::string code;
  };
  struct Probe {
    Answer answer;
    bool cacheable = false;
  };
  // The lock is held while the probe runs: a second caller waits for the
  // first probe instead of starting its own helper.
  Answer result(const std::function<Probe()>& probe);

 private:
  std::mutex mu_;
  bool cached_ = false;
  Answer answer_;
};

// The pinned MLX model.
inline constexpr std::string_view kMLXRepo = "mlx-community/Qwen2.5-3B-Instruct-4bit";
// The text after the last "/" of the trimmed text.
std::string modelBasename(std::string_view repo);

// What the two helper backends share; Apple and MLX differ only in names,
// arguments and defaults.
class helperBackend : public Classifier, public hinter, public detailer {
 public:
  // One classification; 0 or less means the backend's default.
  std::chrono::milliseconds Timeout{0};
  helperRunner run;      // absent: execHelper
  helperLocator locate;  // absent: the backend's own lookup
  // The probe's own budget, counted on a fresh context.
  std::chrono::milliseconds probeTimeout{20000};

  bool Available() const override;
  Classification Classify(const Context& ctx, const Request& req) const override;
  std::string detail() const override;
  // The probe's code when unavailable, else "".
  std::string reason() const;
  classify::Timeouts timeouts() const;
  std::chrono::milliseconds classifyBudget() const;
  // The engine name results carry.
  virtual std::string engine() const = 0;

 protected:
  virtual std::string_view program() const = 0;
  virtual std::chrono::milliseconds defaultBudget() const = 0;
  virtual std::optional<std::string> defaultLocate() const = 0;
  virtual std::vector<std::string> baseArgs() const = 0;
  virtual std::string missingText() const = 0;
  virtual std::string describePath(const std::string& path) const { return path; }

  std::optional<std::string> find() const;
  probeCache::Answer availability() const;
  probeCache::Probe probe() const;

 private:
  mutable probeCache cache_;
};

// Apple's on-device model through tavro-nativa.
class Apple final : public helperBackend {
 public:
  ocr::Env env;  // the lookup environment of the default locator

  std::string Name() const override { return "apple"; }
  std::string hint() const override;
  std::string engine() const override { return "apple"; }

 protected:
  std::string_view program() const override { return ocr::kHelperName; }
  std::chrono::milliseconds defaultBudget() const override { return std::chrono::seconds(90); }
  std::optional<std::string> defaultLocate() const override { return ocr::HelperPath(env); }
  std::vector<std::string> baseArgs() const override;
  std::string missingText() const override;
};

// The pinned MLX model through tavro-nativa-mlx.
class MLX final : public helperBackend {
 public:
  ocr::Env env;

  std::string Name() const override { return "mlx"; }
  std::string hint() const override;
  std::string engine() const override;

 protected:
  std::string_view program() const override { return ocr::kMLXHelperName; }
  std::chrono::milliseconds defaultBudget() const override { return std::chrono::seconds(120); }
  std::optional<std::string> defaultLocate() const override { return ocr::MLXHelperPath(env); }
  std::vector<std::string> baseArgs() const override;
  std::string missingText() const override;
  std::string describePath(const std::string& path) const override;
};

// A model served by a local Ollama daemon, asked for a JSON answer of a fixed
// shape. Reached on a loopback address only, without proxy or redirects.
class Ollama final : public Classifier, public hinter, public detailer {
 public:
  std::string Endpoint;
  std::string Model;
  // One classification; 0 or less means 120 s.
  std::chrono::milliseconds Timeout{0};
  ollama::Now now;  // the probe cache's clock; null: the steady clock

  static constexpr uint64_t kMaxAnswer = 8ull << 20;

  bool Available() const override { return availability().ok; }
  Classification Classify(const Context& ctx, const Request& req) const override;
  std::string Name() const override { return "ollama"; }
  std::string hint() const override;
  std::string detail() const override;
  // The availability's code when unavailable, else "".
  std::string reason() const;
  classify::Timeouts timeouts() const;
  std::string engine() const { return "ollama:" + Model; }
  std::chrono::milliseconds classifyBudget() const;

 private:
  ollama::ProbeCache::Answer availability() const;
  ollama::ProbeCache::Answer probe(const http::URL& base) const;
  mutable ollama::ProbeCache probe_;
};

// The generate prompt: the allowed doctypes (when there is a spec), then the
// cut document text.
std::string ollamaPrompt(const Request& req);
// One entry of the daemon's model list.
struct ollamaModel {
  std::string name;
  std::string model;
};
// The model list of a /api/tags answer.
tavro::Result<std::vector<ollamaModel>> decodeOllamaTags(std::string_view body);
// Whether `name` is listed: exactly, or with ":latest" added to a name
// without a tag, in any letter case.
bool hasModel(const std::vector<ollamaModel>& tags, std::string_view name);
// The model's answer decoded from the generate answer's text.
Classification decodeOllamaAnswer(std::string_view response, std::string_view engine);

// Decoders of helper replies.
Classification decodeClassifyResponse(std::string_view name, std::string_view engine,
                                      std::string_view output);
probeCache::Answer decodeProbeResponse(std::string_view output);
std::string describeHelperError(std::string_view code, std::string_view message);
// The context's deadline passed or it was canceled, also through wrapping.
bool isTimeout(const Error& err);

// ---------------------------------------------------------------------------
// The chain

class Chain final : public Classifier {
 public:
  std::string Engine;  // "", "apple", "mlx", "ollama" or "rules"
  double MinConfidence = 0.5;
  std::shared_ptr<const doctypes::Catalog> Catalog;
  std::unique_ptr<classify::Rules> Rules;  // absent: a transient one over the request's catalog
  std::unique_ptr<classify::Apple> Apple;
  std::unique_ptr<classify::MLX> MLX;
  std::unique_ptr<classify::Ollama> Ollama;

  bool Available() const override { return true; }
  // Fails only when no catalog is known or the engine is unknown, or demanded
  // and unusable; every other trouble ends in a rules answer. May be called
  // from several threads at once; the semantic backend answers one at a time.
  Classification Classify(const Context& ctx, const Request& req) const override;
  std::string Name() const override { return "chain"; }
  classify::Plan Plan() const;
  // rules, then apple, mlx and ollama when held. May probe.
  std::vector<classify::Status> Describe() const;

 private:
  // The backend to ask first, or nullptr for rules alone.
  tavro::Result<const Classifier*> semanticBackend() const;

  // A local model answers one request at a time: requests sent together
  // would spend their time budgets waiting in its queue, and a helper started
  // per request would load its model once per request.
  pool::Serial semantic_;
};

// The chain for a vault: engine "apple" and minimum 0.5 unless the
// configuration sets them. Without a configuration (cfg null) there is no
// MLX or Ollama backend. `env` is where the helpers are looked up.
Chain New(const config::Config* cfg, std::shared_ptr<const doctypes::Catalog> catalog,
          const ocr::Env& env = {});

// Accepts an answer as the catalog knows it, with the confidence clamped to
// 0..1; nullopt when it is declined.
std::optional<Result> validate(const doctypes::Catalog* catalog, const Result& answer,
                               double minimum);

// ---------------------------------------------------------------------------
// Field merge and grounding

// The rule fields, plus each model field the rules did not find that the
// text bears out; the model fields not recorded, in key order.
std::pair<Fields, std::vector<DroppedField>> mergeFields(const Fields& rules, const Fields& model,
                                                         std::string_view text);

inline constexpr std::string_view kReasonRulesPreferred =
    "the rules tier extracted this field directly from the document text, and a regex capture "
    "of the real text is preferred over a model's value";
inline constexpr std::string_view kReasonNotInText =
    "the value does not appear anywhere in the document text, so it would be a fact about the "
    "document that the document does not contain";

struct ymd {
  int y = 0, m = 0, d = 0;
  auto operator<=>(const ymd&) const = default;
};

// Whether values occur in one document's text, by words, number or date.
class grounder {
 public:
  explicit grounder(std::string_view text);
  bool grounded(std::string_view value) const;

 private:
  std::vector<std::string> tokens_;
  std::vector<std::string> numbers_;  // sorted
  std::vector<ymd> dates_;            // sorted
};

std::vector<std::string> tokenize(std::string_view s);
bool sameValue(std::string_view a, std::string_view b);
std::vector<std::string> numbersIn(std::string_view text);  // sorted, unique
std::optional<std::string> canonicalNumber(std::string_view s);
std::vector<ymd> datesIn(std::string_view s);  // sorted, unique
std::optional<int> monthNumber(std::string_view word);

}  // namespace tavro::classify
