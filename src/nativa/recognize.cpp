#include <malloc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "base/fs.hpp"
#include "base/pool.hpp"
#include "base/process.hpp"
#include "base/platform.hpp"
#include "base/strings.hpp"
#include "nativa/image.hpp"
#include "nativa/nativa.hpp"

namespace tavro::nativa {

namespace {

// Below this mean line confidence a page is tried in its other orientations.
constexpr double kUprightConfidence = 0.6;
// Tesseract's own measure; 15 is "reasonably confident".
constexpr float kOrientationConfidence = 2.0f;

// One worker's engines: loaded once, reused for every page it reads.
class Engine {
 public:
  Engine(std::string tessdata, std::string langs) : tessdata_(std::move(tessdata)), langs_(std::move(langs)) {}
  ~Engine() {
    if (api_) api_->End();
    if (osd_) osd_->End();
  }

  Result<std::vector<Block>> Read(Pix* pix, int64_t page) {
    if (!api_) {
      api_ = std::make_unique<tesseract::TessBaseAPI>();
      if (api_->Init(tessdata_.c_str(), langs_.c_str(), tesseract::OEM_DEFAULT) != 0) {
        return Fail(Failure("language_unavailable",
                            fmt::format("Tesseract could not load the languages {} from {}", langs_, tessdata_)));
      }
      api_->SetVariable("debug_file", "/dev/null");
      api_->SetPageSegMode(tesseract::PSM_AUTO);
    }
    std::vector<Block> upright = lines(pix, page);
    if (meanConfidence(upright) >= kUprightConfidence) return upright;

    // A page scanned sideways or upside down reads as noise the right way up.
    int quads = orientation(pix);
    if (quads == 0) return upright;
    PixPtr turned(pixRotateOrth(pix, quads));
    if (!turned) return upright;
    std::vector<Block> rotated = lines(turned.get(), page);
    return meanConfidence(rotated) > meanConfidence(upright) ? rotated : upright;
  }

 private:
  static double meanConfidence(const std::vector<Block>& blocks) {
    if (blocks.empty()) return 0;
    double sum = 0;
    for (const Block& b : blocks) sum += b.Confidence;
    return sum / static_cast<double>(blocks.size());
  }

  std::vector<Block> lines(Pix* pix, int64_t page) {
    std::vector<Block> out;
    api_->SetImage(pix);
    const int res = pixGetXRes(pix);
    if (res >= 70 && res <= 2400) api_->SetSourceResolution(res);
    if (api_->Recognize(nullptr) != 0) return out;
    const double w = pixGetWidth(pix), h = pixGetHeight(pix);
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it) return out;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(level));
      if (!text) continue;
      std::string_view t = str::TrimSpace(text.get());
      if (t.empty()) continue;
      int l = 0, tp = 0, r = 0, b = 0;
      if (!it->BoundingBox(level, &l, &tp, &r, &b)) continue;
      Block blk;
      blk.Text = std::string(t);
      blk.Left = l / w;
      blk.Top = tp / h;
      blk.Width = (r - l) / w;
      blk.Height = (b - tp) / h;
      blk.Confidence = std::clamp(it->Confidence(level) / 100.0, 0.0, 1.0);
      blk.Page = page;
      out.push_back(std::move(blk));
    } while (it->Next(level));
    api_->Clear();
    return out;
  }

  // Clockwise quarter turns that set the page upright; 0 when unknown.
  int orientation(Pix* pix) {
    if (!osd_) {
      if (!fs::Exists(tessdata_ + "/osd.traineddata")) return 0;
      osd_ = std::make_unique<tesseract::TessBaseAPI>();
      if (osd_->Init(tessdata_.c_str(), "osd", tesseract::OEM_DEFAULT) != 0) return 0;
      osd_->SetVariable("debug_file", "/dev/null");
      osd_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
    osd_->SetImage(pix);
    int deg = 0;
    float conf = 0, scriptConf = 0;
    const char* script = nullptr;
    const bool ok = osd_->DetectOrientationScript(&deg, &conf, &script, &scriptConf);
    osd_->Clear();
    if (!ok || conf < kOrientationConfidence) return 0;
    // `deg` is how far the image is turned clockwise; turn it back.
    return ((360 - deg) / 90) % 4;
  }

  std::string tessdata_, langs_;
  std::unique_ptr<tesseract::TessBaseAPI> api_, osd_;
};

// Tesseract and Leptonica are C++ and C libraries of their own: whatever they
// throw ends here as a failure of this page.
Result<std::vector<Block>> readGuarded(Engine& engine, Pix* pix, int64_t page) {
  try {
    return engine.Read(pix, page);
  } catch (const std::exception& e) {
    return Fail(Failure("ocr_failed", fmt::format("page {}: Tesseract failed: {}", page, e.what())));
  } catch (...) {
    return Fail(Failure("ocr_failed", fmt::format("page {}: Tesseract failed", page)));
  }
}

// One engine per core, as many as the memory a PDF's pages may take holds.
size_t defaultWorkers() {
  return std::clamp<size_t>(pool::DefaultWorkers(), 1, std::max<int64_t>(1, kPDFMemory / kPageMemory));
}

// Runs a poppler tool; its first standard-error line explains a failure.
Result<std::string> runTool(const std::string& tool, std::vector<std::string> args, uint64_t maxOut) {
  const std::string path = proc::LookPath(tool);
  if (path.empty()) {
    return Fail(Failure("pdf_tools_missing", fmt::format("{} not found on PATH: {}", tool, platform::kInstallPoppler)));
  }
  proc::Options o;
  o.argv.push_back(path);
  for (auto& a : args) o.argv.push_back(std::move(a));
  o.maxStdout = maxOut;
  o.maxStderr = 64 << 10;
  o.timeout = std::chrono::minutes(2);
  auto r = proc::Run(Context(), o);
  if (!r) return Fail(Failure("render_failed", fmt::format("{}: {}", tool, r.error().Message())));
  if (!r->Success()) {
    std::string why = r->timedOut ? "did not finish within 2 minutes" : r->Describe();
    std::string_view first = str::TrimSpace(r->err);
    if (size_t nl = first.find('\n'); nl != std::string_view::npos) first = first.substr(0, nl);
    return Fail(Failure("render_failed", first.empty() ? fmt::format("{}: {}", tool, why)
                                                       : fmt::format("{}: {}: {}", tool, why, first)));
  }
  if (r->outTruncated) {
    return Fail(Failure("render_failed", fmt::format("{}: output larger than {} bytes", tool, maxOut)));
  }
  return std::move(r->out);
}

std::string toolPath(const std::string& p) { return str::HasPrefix(p, "-") ? "./" + p : p; }

// Reads pages [0, n) on up to `workers` threads, each with its own engine;
// `page(i)` yields the image of page i + 1. The first failure in page order
// is the run's.
Result<std::vector<Block>> readPages(size_t n, size_t workers, const std::string& tessdata,
                                     const std::string& langs, const std::function<Result<PixPtr>(size_t)>& page) {
  workers = std::min(n, workers == 0 ? defaultWorkers() : workers);
  std::vector<std::unique_ptr<Engine>> engines(workers);
  std::vector<std::optional<Result<std::vector<Block>>>> slots(n);
  std::atomic<bool> failed{false};
  pool::ForEach(n, workers, [&](size_t worker, size_t i) {
    if (failed.load()) return;
    auto pix = page(i);
    if (!pix) {
      slots[i] = Fail(pix.error());
      failed = true;
      return;
    }
    if (!engines[worker]) engines[worker] = std::make_unique<Engine>(tessdata, langs);
    slots[i] = readGuarded(*engines[worker], pix->get(), static_cast<int64_t>(i) + 1);
    if (!*slots[i]) failed = true;
    pix->reset();
    // What a page left free in the middle of a heap goes back too, so the
    // engines' memory does not creep up page by page.
    ::malloc_trim(0);
  });
  std::vector<Block> out;
  for (auto& s : slots) {
    if (!s) continue;
    if (!*s) return Fail(s->error());
    for (auto& b : **s) out.push_back(std::move(b));
  }
  return out;
}

Result<std::vector<Block>> recognizePDF(const OCRRequest& req, const std::string& tessdata, const std::string& langs) {
  const std::string file = toolPath(req.Path);
  // The page count first: a page tree of many thousand pages ends here.
  auto count = runTool("pdfinfo", {file}, 1 << 20);
  if (!count) return Fail(count.error());
  PDFInfo info = ParsePDFInfo(*count);
  if (info.Pages < 1) return Fail(Failure("render_failed", "pdfinfo reports no pages"));
  if (info.Pages > kMaxPages) {
    return Fail(Failure("too_many_pages", fmt::format("the PDF has {} pages, more than the {} tavro-nativa reads",
                                                      info.Pages, kMaxPages)));
  }
  auto sizes = runTool("pdfinfo", {"-f", "1", "-l", std::to_string(info.Pages), file}, 16 << 20);
  if (!sizes) return Fail(sizes.error());
  info.Sizes = ParsePDFInfo(*sizes).Sizes;
  info.Sizes.resize(static_cast<size_t>(info.Pages));

  return readPages(static_cast<size_t>(info.Pages), req.Workers, tessdata, langs, [&](size_t i) -> Result<PixPtr> {
    const int dpi = RenderDPI(info.Sizes[i]);
    const std::string n = std::to_string(i + 1);
    // Grey levels are all recognition needs, at a third of the bytes; the
    // cap holds the largest page RenderDPI allows.
    auto pgm = runTool("pdftoppm", {"-r", std::to_string(dpi), "-f", n, "-l", n, "-gray", "-singlefile", file},
                       static_cast<uint64_t>(kMaxPixels) + 4096);
    if (!pgm) return Fail(pgm.error());
    auto pix = ReadForOCR(*pgm);
    if (!pix) return Fail(Wrapf(pix.error(), "page {}", n));
    pixSetResolution(pix->get(), dpi, dpi);
    return pix;
  });
}

// A scanner's multi-page TIFF, read as a PDF's pages are: on the same
// engines, one page decoded at a time, so it takes what a PDF takes.
Result<std::vector<Block>> recognizeTIFF(const OCRRequest& req, std::string_view bytes,
                                         const std::vector<TIFFPage>& pages, const std::string& tessdata,
                                         const std::string& langs) {
  if (pages.size() > static_cast<size_t>(kMaxPages)) {
    return Fail(Failure("too_many_pages", fmt::format("the TIFF has more than the {} pages tavro-nativa reads",
                                                      kMaxPages)));
  }
  // Each strip of a page holds bytes of its own: pages claiming more than
  // the file holds point at the same bytes again and again, as only a
  // damaged or crafted file does, and reading them takes long for nothing.
  uint64_t claimed = 0;
  for (const TIFFPage& p : pages) claimed += p.DataBytes;
  if (claimed > bytes.size()) {
    return Fail(Failure("unreadable_image",
                        "the TIFF is damaged: its pages claim more image data than the file holds (their strips "
                        "share the same bytes)"));
  }
  std::mutex decoding;
  return readPages(pages.size(), req.Workers, tessdata, langs, [&](size_t i) -> Result<PixPtr> {
    std::lock_guard lock(decoding);
    auto pix = ReadTIFFPageForOCR(bytes, pages[i]);
    if (!pix) return Fail(Wrapf(pix.error(), "page {}", i + 1));
    return pix;
  });
}

}  // namespace

Result<ImageHeader> DecodeImage(std::string_view bytes) {
  auto pix = ReadForOCR(bytes);
  if (!pix) return Fail(pix.error());
  return ImageHeader{pixGetWidth(pix->get()), pixGetHeight(pix->get())};
}

Result<std::vector<Block>> RecognizeImage(std::string_view bytes, const std::string& langs,
                                          const std::string& tessdata) {
  auto pix = ReadForOCR(bytes);
  if (!pix) return Fail(pix.error());
  Engine engine(tessdata, langs);
  return readGuarded(engine, pix->get(), 1);
}

Result<std::vector<Block>> Recognize(const OCRRequest& req) {
  const std::string tessdata = TessdataDir();
  auto langs = ResolveLanguages(req.Langs, tessdata);
  if (!langs) return Fail(langs.error());

  auto bytes = fs::ReadRegularFile(req.Path, kMaxFileBytes);
  if (!bytes) {
    if (bytes.error().Is(fs::ErrTooLarge)) {
      return Fail(Failure("file_too_large", fmt::format("the file is larger than the {} MiB tavro-nativa reads",
                                                        kMaxFileBytes >> 20)));
    }
    return Fail(Failure("unreadable_file", bytes.error().Message()));
  }
  if (bytes->empty()) return Fail(Failure("empty_file", "the file is empty"));
  if (LooksLikePDF(*bytes)) {
    bytes->clear();
    bytes->shrink_to_fit();
    return recognizePDF(req, tessdata, *langs);
  }
  // A TIFF whose pages cannot be listed may still show its first.
  if (auto tiff = SniffTIFF(*bytes); tiff && tiff->size() > 1) {
    return recognizeTIFF(req, *bytes, *tiff, tessdata, *langs);
  }
  auto pix = ReadForOCR(*bytes);
  if (!pix) return Fail(pix.error());
  bytes->clear();
  bytes->shrink_to_fit();
  Engine engine(tessdata, *langs);
  return readGuarded(engine, pix->get(), 1);
}

}  // namespace tavro::nativa
