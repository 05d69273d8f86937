/*
 * Runs an external OCR helper and turns the outcome into captured output or a single readable
 * error. RunHelper locates the binary and passes it to ExecHelper, which runs it under a derived
 * context and records any failure inside the HelperRun it returns. RunHelper sends such a failure
 * through helperFailure, which prefers a JSON payload on stdout to the first line of stderr and
 * returns an Error carrying the HelperFailure as detail.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

std::string HelperFailure::Text() const {
  std::string_view name = Binary.empty() ? kHelperName : std::string_view(Binary);
  // A code from the helper hides Err in the text: code "bad_page" with no message gives "name:
  // bad_page".
  if (!Code.empty()) {
    if (!Message.empty()) return fmt::format("{}: {}: {}", name, Code, Message);
    return fmt::format("{}: {}", name, Code);
  }
  std::string cause = Err ? Err->Message() : "<nil>";
  if (!Message.empty()) return fmt::format("{}: {}: {}", name, cause, Message);
  return fmt::format("{}: {}", name, cause);
}

Error HelperFailure::ToError() const {
  // The detail is a heap copy because helperFailure calls this on a local.
  return Error::WithDetail(Text(), std::make_shared<HelperFailure>(*this), Err ? &*Err : nullptr);
}

namespace {

// The helper's failure payload: {"contract":1,"error":"code","message":"..."}.
// Anything that does not decode as one counts as no payload.
bool decodeFailurePayload(std::string_view text, std::string& code, std::string& message) {
  // Malformed or empty text parses to a discarded value, which the object check rejects.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return false;
  auto str = [&j](const char* key, std::string& out) {
    auto it = j.find(key);
    // A missing or null field passes and leaves its output empty, so {"contract":1} decodes, but
    // without a code helperFailure still falls back to stderr.
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (auto it = j.find("contract"); it != j.end() && !it->is_null() && !it->is_number_integer()) {
    return false;
  }
  return str("error", code) && str("message", message);
}

}  // namespace

Error helperFailure(std::string_view binary, const Error& runErr, std::string stdoutText,
                    std::string_view stderrText) {
  HelperFailure f;
  f.Binary = std::string(binary);
  f.Err = runErr;
  std::string code, message;
  if (decodeFailurePayload(str::TrimSpace(stdoutText), code, message) && !code.empty()) {
    f.Code = std::move(code);
    f.Message = str::Excerpt(message);
  } else {
    f.Message = str::Excerpt(firstLine(str::TrimSpace(stderrText)));
  }
  // Moved last, since the payload is decoded from this string above.
  f.Stdout = std::move(stdoutText);
  return f.ToError();
}

HelperRun ExecHelper(const Context& ctx, const std::string& path,
                     const std::vector<std::string>& args, const HelperLimits& limits) {
  // A timeout of zero or less sets no limit here.
  Context runCtx = limits.Timeout.count() > 0 ? ctx.WithTimeout(limits.Timeout) : ctx.WithCancel();
  proc::Options o;
  o.argv.reserve(args.size() + 1);
  o.argv.push_back(path);
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.stdinText = limits.Stdin;
  o.maxStdout = limits.MaxStdout;
  o.maxStderr = limits.MaxStderr;

  HelperRun run;
  auto r = proc::Run(runCtx, o);
  if (!r) {
    run.Err = r.error();
    return run;
  }
  run.Stdout = std::move(r->out);
  run.Stderr = std::move(r->err);
  run.StdoutTruncated = r->outTruncated;
  // Output captured before the stop is already in run, so callers get it along with the error.
  if (r->timedOut || r->canceled) {
    run.ContextEnded = true;
    run.Err = runError(runCtx, true, r->Describe());
    return run;
  }
  if (!r->Success()) run.Err = Error(r->Describe());
  return run;
}

tavro::Result<HelperRun> RunHelper(const Context& ctx, const std::vector<std::string>& args,
                                   const Env& env, const HelperLimits& limits) {
  auto helper = HelperPath(env);
  if (!helper) return Fail(errHelperNotFound);
  HelperRun run = ExecHelper(ctx, *helper, args, limits);
  if (run.Err) return Fail(helperFailure("", *run.Err, std::move(run.Stdout), run.Stderr));
  return run;
}

}  // namespace tavro::ocr
