#include "vaultkit/ocr/ocr.hpp"

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"

namespace tavro::ocr {

namespace {

constexpr std::array<officeFormat, 10> kOfficeFormats = {{
    {".doc", "Word 97-2003", "Word 97-2003 document", ".docx"},
    {".xls", "Excel 97-2003", "Excel 97-2003 workbook", ".xlsx"},
    {".ppt", "PowerPoint 97-2003", "PowerPoint 97-2003 presentation", ".pptx"},
    {".docx", "Word", "Word document", ".docx"},
    {".xlsx", "Excel", "Excel workbook", ".xlsx"},
    {".pptx", "PowerPoint", "PowerPoint presentation", ".pptx"},
    {".rtf", "Rich Text Format", "Rich Text Format document", ".docx"},
    {".rtfd", "Rich Text Format Directory", "Rich Text Format Directory bundle", ".docx"},
    {".odt", "OpenDocument Text", "OpenDocument Text document", ".docx"},
    {".wordml", "Word 2003 XML", "Word 2003 XML document", ".docx"},
}};

// Length of the UTF-8 sequence a leading byte starts; 0 for a byte that
// cannot start one.
int runeLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::string detail::joinExts(std::span<const std::string_view> exts) {
  std::string out;
  for (size_t i = 0; i < exts.size(); ++i) {
    if (i) out += ", ";
    out += exts[i];
  }
  return out;
}

void Status::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("name").String(Name);
  w.Key("available").Bool(Available);
  if (!Detail.empty()) w.Key("detail").String(Detail);
  w.EndObject();
}

std::string Status::JSON() const {
  json::Writer w;
  WriteJSON(w);
  return w.Take();
}

const officeFormat* officeFormatFor(std::string_view ext) {
  for (const auto& f : kOfficeFormats) {
    if (f.ext == ext) return &f;
  }
  return nullptr;
}

std::string officeFormatName(std::string_view ext) {
  const officeFormat* f = officeFormatFor(ext);
  return std::string(f ? f->product : ext);
}

std::string lowerExt(std::string_view p) { return str::ToLower(path::Ext(p)); }

bool extIn(std::string_view p, std::span<const std::string_view> list) {
  std::string ext = lowerExt(p);
  for (std::string_view m : list) {
    if (ext == m) return true;
  }
  return false;
}

std::string argPath(const std::string& p) {
  if (str::HasPrefix(p, "-")) return "./" + p;
  return p;
}

Error runError(const Context& ctx, bool contextEnded, std::string_view describe) {
  if (contextEnded) {
    if (auto e = ctx.Err(); !e) return e.error();
  }
  return Error(std::string(describe));
}

std::string_view firstLine(std::string_view s) {
  size_t nl = s.find('\n');
  return nl == std::string_view::npos ? s : s.substr(0, nl);
}

Error wrapExitErr(std::string_view tool, const Error& runErr, std::string_view stderrText) {
  std::string_view trimmed = str::TrimSpace(stderrText);
  if (trimmed.empty()) return Wrapf(runErr, "{}", tool);
  return Error::Wrap(fmt::format("{}: {}: {}", tool, runErr.Message(), str::Excerpt(firstLine(trimmed))),
                     runErr);
}

std::string_view trimPartialTailRune(std::string_view s) {
  size_t n = s.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    size_t i = n - back;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (static_cast<size_t>(runeLen(c)) > back) return s.substr(0, i);
    return s;
  }
  return s;
}

bool HasUsableTextLayer(std::string_view text, int64_t pages) {
  std::string_view t = str::TrimSpace(text);
  if (t.empty()) return false;
  int64_t letters = 0, digits = 0, total = 0;
  for (size_t pos = 0; pos < t.size();) {
    char32_t r = str::DecodeRune(t, pos);
    ++total;
    if (str::IsLetter(r)) {
      ++letters;
    } else if (str::IsDigit(r)) {
      ++digits;
    }
  }
  if (pages < 1) pages = 1;
  if ((letters + digits) / pages < 120) return false;
  if (static_cast<double>(letters) / static_cast<double>(total) < 0.35) return false;
  std::vector<std::string> words = str::Fields(t);
  if (words.size() < 20) return false;
  size_t longish = 0;
  for (const auto& w : words) {
    if (str::RuneCount(w) >= 3) ++longish;
  }
  return static_cast<double>(longish) / static_cast<double>(words.size()) >= 0.4;
}

// ---------------------------------------------------------------------------
// textSink

void textSink::write(std::string_view s) {
  if (truncated_) return;
  int64_t room = limit_ - static_cast<int64_t>(b_.size());
  if (static_cast<int64_t>(s.size()) <= room) {
    b_.append(s);
    return;
  }
  if (room > 0) b_.append(trimPartialTailRune(s.substr(0, static_cast<size_t>(room))));
  truncated_ = true;
}

size_t textSink::Write(std::string_view bytes) {
  if (!truncated_) write(bytes);
  return bytes.size();
}

void textSink::line(std::string_view s) {
  if (str::TrimSpace(s).empty()) return;
  write(s);
  write("\n");
}

bool textSink::full() {
  if (truncated_) return true;
  if (!ctx_) return false;
  // Asking the context costs a lock-free load per level, but the readers call
  // this per cell or run: every 512th call is often enough to stop promptly.
  int64_t before = ticks_++;
  if (before % 512 == 511) {
    if (ctx_->Done()) {
      cancelled_ = true;
      return true;
    }
  }
  return false;
}

int64_t textSink::remaining() const {
  if (truncated_) return 0;
  return limit_ - static_cast<int64_t>(b_.size());
}

tavro::Status textSink::err() const {
  if (cancelled_ && ctx_) return ctx_->Err();
  return {};
}

// ---------------------------------------------------------------------------
// The front

std::string PlainText::detail() const {
  return "built in; reads " + detail::joinExts(plainTextExts) + " with no external tool";
}

Extraction Extractor::Extract(const Context& ctx, const std::string& p) const {
  if (Text.Handles(p)) return Text.Extract(ctx, p);
  if (Office.Handles(p)) return Office.Extract(ctx, p);
  if (TextUtil.Handles(p)) return TextUtil.Extract(ctx, p);
  if (Legacy.Handles(p)) return Legacy.Extract(ctx, p);

  // The cascade: the first error any step produced is the one reported.
  std::optional<Error> first;
  auto remember = [&first](const Error& e) {
    if (!first) first = e;
  };
  const bool isPDF = lowerExt(p) == ".pdf";
  const bool pdfTool = isPDF && PDF.Available();

  // A weak text layer is kept for the last step rather than converting the
  // document a second time.
  std::optional<Result> weakLayer;
  if (pdfTool) {
    if (auto r = PDF.Extract(ctx, p)) {
      if (HasUsableTextLayer(r->Text, r->Pages)) return r;
      weakLayer = std::move(*r);
    } else {
      remember(r.error());
    }
  }
  // The OCR helper is not gated like a model: several scans at once keep
  // the cores busy, as many as their memory allows.
  if (HelperPath(Vision.env)) {
    auto r = [&] {
      auto share = helpers_.Take(isPDF ? kHelperPDFMiB : kHelperImageMiB);
      return Vision.Extract(ctx, p);
    }();
    if (r) {
      if (!str::TrimSpace(r->Text).empty()) return r;
    } else {
      remember(r.error());
    }
  }
  if (Ollama.Handles(p) && Ollama.Available()) {
    auto turn = models_.Enter();
    if (auto r = Ollama.Extract(ctx, p)) {
      if (!str::TrimSpace(r->Text).empty()) return r;
    } else {
      remember(r.error());
    }
  }
  if (weakLayer && !str::TrimSpace(weakLayer->Text).empty()) return *weakLayer;
  if (first) return Fail(*first);
  return Fail(ErrNoText);
}

std::vector<Status> Extractor::Describe() const {
  auto row = [](const auto& tier) { return Status{tier.Name(), tier.Available(), tier.detail()}; };
  return {row(Text), row(Office), row(TextUtil), row(Legacy), row(PDF), row(Vision), row(Ollama)};
}

Extractor NewExtractor(const config::Config& cfg, const Env& env) {
  Extractor x;
  x.PDF.env = env;
  x.Vision.env = env;
  x.Vision.Languages = cfg.OCR.VisionLanguages;
  x.Ollama.Endpoint = cfg.OCR.Ollama.Endpoint;
  x.Ollama.Model = cfg.OCR.Ollama.Model;
  x.Ollama.Enabled = cfg.OCR.Ollama.Enabled;
  return x;
}

}  // namespace tavro::ocr
