// The textutil tier: word-processing documents read in process. It keeps
// the name, the 1 MiB of text and the time limit of the macOS tool it
// stands in for; the readers share the Office tier's ceilings.
#include <fcntl.h>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"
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

// An .rtfd bundle is a folder; its text is the TXT.rtf inside.
tavro::Result<std::string> readBundle(const std::string& p) {
  fs::Fd dir(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (!dir.valid()) return Fail(Error::FromErrno(errno, "open", p));
  return fs::ReadRegularFileAt(dir.get(), p, "TXT.rtf", detail::kOfficeMaxFile);
}

}  // namespace

Extraction TextUtil::Extract(const Context& ctx, const std::string& p) const {
  const std::string ext = lowerExt(p);
  const std::string base = path::Base(p);
  auto data = ext == ".rtfd" ? readBundle(p) : fs::ReadRegularFile(p, detail::kOfficeMaxFile);
  if (!data) return Fail(Wrapf(data.error(), "textutil: {}", base));

  const Context runCtx = ctx.WithTimeout(Timeout);
  Extraction r;
  if (ext == ".odt") {
    r = detail::extractODT(runCtx, base, std::move(*data));
  } else if (ext == ".doc") {
    r = detail::extractWordDoc(runCtx, base, *data);
  } else if (ext == ".wordml") {
    r = detail::extractWordML(runCtx, base, *data);
  } else if (ext == ".rtf" || ext == ".rtfd") {
    r = detail::extractRTF(runCtx, base, *data);
  } else {
    return Failf("textutil: {}: {} is not a format this tier reads", base, ext);
  }
  if (!r && runCtx.Done()) {
    return Failf(
        "textutil: {}: the conversion did not finish within {} and was stopped; the file is very large or "
        "malformed enough to wedge textutil",
        base, formatDuration(Timeout));
  }
  return r;
}

std::string TextUtil::detail() const {
  return "built in; reads .doc (Word 97-2003, from its compound file), .rtf and .rtfd (Rich Text), .odt "
         "(OpenDocument, a ZIP of XML) and .wordml (Word 2003 XML) with no external tool";
}

}  // namespace tavro::ocr
