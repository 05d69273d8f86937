#include <fmt/format.h>

#include "base/path.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

namespace {

// A duration the way the time-limit message prints it: "5m0s", "1h0m0s",
// "1.5s", "250ms".
std::string formatDuration(std::chrono::milliseconds d) {
  int64_t ms = d.count();
  if (ms == 0) return "0s";
  std::string sign = ms < 0 ? "-" : "";
  if (ms < 0) ms = -ms;
  if (ms < 1000) return fmt::format("{}{}ms", sign, ms);
  int64_t h = ms / 3'600'000, m = ms / 60'000 % 60, s = ms / 1000 % 60, frac = ms % 1000;
  std::string secs = std::to_string(s);
  if (frac) {
    std::string f = fmt::format("{:03}", frac);
    while (f.back() == '0') f.pop_back();
    secs += "." + f;
  }
  if (h) return fmt::format("{}{}h{}m{}s", sign, h, m, secs);
  if (m) return fmt::format("{}{}m{}s", sign, m, secs);
  return fmt::format("{}{}s", sign, secs);
}

std::string joinedTextUtilExts() {
  std::vector<std::string> v(TextUtilExts.begin(), TextUtilExts.end());
  return str::Join(v, ", ");
}

}  // namespace

std::optional<std::string> textUtilBin(const Env& env) {
  auto p = toolPath("textutil", env);
  if (!p || *p != env.TextUtilPath) return std::nullopt;
  return p;
}

Extraction TextUtil::Extract(const Context& ctx, const std::string& p) const {
  const std::string ext = lowerExt(p);
  const std::string base = path::Base(p);
  if (str::HasPrefix(p, "-")) {
    return Failf(
        "textutil: {}: a filename beginning with {} would be read as an option, not a file; pass "
        "it with a directory prefix such as ./{}",
        base, str::Quote("-"), base);
  }
  auto tool = textUtilBin(env);
  if (!tool) {
    return Fail(Error::Wrap(
        fmt::format("textutil: {}: {} -- reading a {} document needs macOS's /usr/bin/textutil, "
                    "which is not on this machine",
                    base, errTextUtilNotFound.text, officeFormatName(ext)),
        errTextUtilNotFound));
  }

  Context runCtx = ctx.WithTimeout(Timeout);
  proc::Options o;
  o.argv = {*tool, "-convert", "txt", "-encoding", "UTF-8", "-stdout", p};
  // A little over the sink's limit, so the sink sees the overflow and cuts
  // on a character boundary; the rest is drained and dropped.
  o.maxStdout = kMaxOutput + 4;
  auto r = proc::Run(runCtx, o);
  if (!r) return Fail(wrapExitErr("textutil", r.error(), ""));
  if (!r->Success() || r->timedOut || r->canceled) {
    if (runCtx.Done()) {
      return Failf(
          "textutil: {}: the conversion did not finish within {} and was stopped; the file is "
          "very large or malformed enough to wedge textutil",
          base, formatDuration(Timeout));
    }
    return Fail(wrapExitErr("textutil", Error(r->Describe()), r->err));
  }
  textSink sink(kMaxOutput);
  sink.Write(r->out);
  std::string_view text = str::TrimSpace(sink.String());
  if (text.empty()) {
    return Fail(Error::Wrap(
        fmt::format("textutil: {}: {} (the document carries no text)", base, ErrNoText.text),
        ErrNoText));
  }
  Result res;
  res.Text = std::string(text);
  res.Engine = "textutil";
  res.Confidence = 1;
  res.Pages = 1;
  return res;
}

std::string TextUtil::detail() const {
  if (auto p = textUtilBin(env)) return fmt::format("{}; reads {}", *p, joinedTextUtilExts());
  return fmt::format("textutil not found ({}; on other systems {} cannot be read)",
                     platform::kTextUtilOrigin, joinedTextUtilExts());
}

}  // namespace tavro::ocr
