/*
 * Runs a local helper program to classify a document and turns its JSON reply into a
 * Classification. helperBackend::Classify finds the program, puts a time budget on the context,
 * passes the document text to the runner, by default on standard input, and hands the output to
 * decodeClassifyResponse. Timeouts and unusable replies are packed as ocr::HelperFailure errors
 * that carry a code, a message and the raw output. The remaining methods report availability,
 * budgets and error text.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/classify/classify.hpp"
#include "vaultkit/classify/internal.hpp"

namespace tavro::classify {

namespace {

// Missing keys and nulls read as empty; a value of the wrong type fails the
// whole reply, as a strict decoder would.
tavro::Result<helperResponse> decodeObject(const nlohmann::json& j) {
  helperResponse r;
  if (j.is_null()) return r;
  if (!j.is_object()) return Failf("cannot decode {} into a helper response", j.type_name());
  auto wrongType = [](std::string_view key, std::string_view want) {
    return Failf("field {} is not {}", str::Quote(key), want);
  };
  for (const auto& [key, v] : j.items()) {
    // Skipping null leaves the member's default, so a null available stays distinct from false.
    if (v.is_null()) continue;
    if (key == "contract") {
      // get<int64_t> would wrap a larger unsigned value: 9223372036854775808 would turn negative.
      // The integer check below accepts unsigned values too, so it cannot catch this.
      if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) {
        return wrongType(key, "a 64-bit integer");
      }
      if (!v.is_number_integer()) return wrongType(key, "an integer");
      r.contract = v.get<int64_t>();
    } else if (key == "confidence") {
      if (!v.is_number()) return wrongType(key, "a number");
      r.confidence = v.get<double>();
    } else if (key == "available") {
      if (!v.is_boolean()) return wrongType(key, "a bool");
      r.available = v.get<bool>();
    } else if (key == "fields") {
      if (!v.is_object()) return wrongType(key, "an object of strings");
      for (const auto& [fk, fv] : v.items()) {
        // Unlike a top-level null, a null inside fields is an error: {"fields":{"total":null}}
        // fails because fields.total is not a string.
        if (!fv.is_string()) return wrongType("fields." + fk, "a string");
        r.fields[fk] = fv.get<std::string>();
      }
    } else {
      std::string* dst = key == "engine"        ? &r.engine
                         : key == "doctype"     ? &r.doctype
                         : key == "category"    ? &r.category
                         : key == "reason"      ? &r.reason
                         : key == "reason_code" ? &r.reason_code
                         : key == "error"       ? &r.error
                         : key == "message"     ? &r.message
                                                : nullptr;
      if (!dst) continue;  // unknown keys are ignored
      if (!v.is_string()) return wrongType(key, "a string");
      *dst = v.get<std::string>();
    }
  }
  return r;
}

}  // namespace

// parse throws on malformed or empty output; the catch turns that into a failed Result, so json
// exceptions don't reach the caller. The JSON text null decodes to an all-default response.
tavro::Result<helperResponse> decodeHelperResponse(std::string_view output) {
  std::string_view text = str::TrimSpace(output);
  try {
    return decodeObject(nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error(str::Excerpt(e.what())));
  }
}

std::string firstLine(std::string_view s) { return std::string(ocr::firstLine(s)); }

std::string modelBasename(std::string_view repo) {
  std::string_view t = str::TrimSpace(repo);
  // Keeps what follows the last slash: "org/model" gives "model", and a name without a slash is
  // unchanged.
  if (auto i = t.rfind('/'); i != std::string_view::npos) t.remove_prefix(i + 1);
  return std::string(t);
}

tavro::Result<std::string> execHelper(const Context& ctx, const std::string& path,
                                      const std::vector<std::string>& args,
                                      const std::string& input) {
  ocr::HelperLimits limits;
  // The caller's context carries the budget; no second clock here.
  limits.Timeout = std::chrono::milliseconds(0);
  limits.MaxStdout = kHelperMaxStdout;
  limits.MaxStderr = kHelperMaxStderr;
  limits.Stdin = input;
  ocr::HelperRun run = ocr::ExecHelper(ctx, path, args, limits);
  std::string name = path::Base(path);
  // Stdout is a member of a local, which return would not move on its own.
  if (!run.Err) return std::move(run.Stdout);
  // Tested before the general case, so a run that ended with its context is reported as a timeout
  // and not by whatever error it left behind.
  if (run.ContextEnded) {
    ocr::HelperFailure f;
    f.Binary = name;
    f.Code = "timeout";
    f.Message = "helper did not answer within its time budget";
    f.Stdout = std::move(run.Stdout);
    f.Err = *run.Err;
    return Fail(f.ToError());
  }
  return Fail(ocr::helperFailure(name, *run.Err, std::move(run.Stdout), run.Stderr));
}

Classification decodeClassifyResponse(std::string_view name, std::string_view engine,
                                      std::string_view output) {
  auto failure = [&](std::string code, std::string message, std::optional<Error> err) {
    ocr::HelperFailure f;
    f.Binary = std::string(name);
    f.Code = std::move(code);
    f.Message = std::move(message);
    f.Stdout = std::string(output);
    f.Err = std::move(err);
    return Fail(f.ToError());
  };
  auto reply = decodeHelperResponse(output);
  if (!reply) {
    return failure("bad_response", "decoding response: " + reply.error().Message(),
                   reply.error());
  }
  // The helper's own error goes out first, with its code and message; an error reply therefore
  // needs neither a matching contract nor a doctype.
  if (!reply->error.empty()) return failure(reply->error, reply->message, std::nullopt);
  if (reply->contract != ocr::kHelperContract) {
    return failure("unsupported_contract",
                   fmt::format("helper speaks contract {}, this build speaks {}; upgrade tavro or "
                               "the helper so they match",
                               reply->contract, ocr::kHelperContract),
                   std::nullopt);
  }
  if (str::TrimSpace(reply->doctype).empty()) {
    return failure("bad_response", "response carried no doctype", std::nullopt);
  }
  Result r;
  r.DocType = reply->doctype;
  r.Category = reply->category;
  r.Confidence = reply->confidence;
  r.Fields = std::move(reply->fields);
  // The label comes from the caller; the reply's own engine is not used.
  r.Engine = std::string(engine);
  return r;
}

// Cancellation counts as a timeout as well.
bool isTimeout(const Error& err) { return err.Is(ErrDeadlineExceeded) || err.Is(ErrCanceled); }

std::string describeHelperError(std::string_view code, std::string_view message) {
  // Only the first line of a message is shown: "no model" with code missing_model gives "no model
  // (missing_model)". A blank message leaves the bare code.
  std::string_view m = str::TrimSpace(message);
  if (m.empty()) return std::string(code);
  return fmt::format("{} ({})", ocr::firstLine(m), code);
}

// ---------------------------------------------------------------------------

std::chrono::milliseconds helperBackend::classifyBudget() const {
  return Timeout.count() > 0 ? Timeout : defaultBudget();
}

std::optional<std::string> helperBackend::find() const {
  return locate ? locate() : defaultLocate();
}

Classification helperBackend::Classify(const Context& ctx, const Request& req) const {
  auto path = find();
  if (!path) return Fail(Error(ocr::errHelperNotFound).Context(program()));
  Context budget = ctx.WithTimeout(classifyBudget());
  std::vector<std::string> args = baseArgs();
  // Without a spec the flag is left out entirely, so --doctypes is not passed with an empty value.
  if (std::string spec = req.spec(); !spec.empty()) {
    args.push_back("--doctypes");
    args.push_back(std::move(spec));
  }
  args.push_back("--json");
  // A replacement runner can be set in run. The cast gives both arms of the conditional one type,
  // since execHelper is a plain function.
  auto out = (run ? run : helperRunner(execHelper))(budget, *path, args, req.text());
  if (!out) return Fail(out.error());
  return decodeClassifyResponse(program(), engine(), *out);
}

bool helperBackend::Available() const { return availability().ok; }

std::string helperBackend::detail() const {
  probeCache::Answer a = availability();
  if (!a.ok) return a.why;
  return describePath(find().value_or(""));
}

std::string helperBackend::reason() const {
  probeCache::Answer a = availability();
  return a.ok ? "" : a.code;
}

classify::Timeouts helperBackend::timeouts() const {
  classify::Timeouts t;
  t.ProbeTimeoutMs = millis(probeTimeout);
  // Reports the budget in effect, so an unset Timeout shows up as the default.
  t.ClassifyTimeoutMs = millis(classifyBudget());
  return t;
}

}  // namespace tavro::classify
