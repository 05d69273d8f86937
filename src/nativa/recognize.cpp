#include <malloc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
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
// A line read with less confidence than this is a guess. A page whose lines
// read so hold fewer letters and digits than kFewCharacters came back
// nearly empty (an ordinary page holds hundreds) and is read again.
constexpr double kReadConfidence = 0.6;
constexpr int64_t kFewCharacters = 50;
// A page whose reading leaves more than this share of its print unread (a
// receipt's column of amounts) is read again.
constexpr double kUnreadInk = 0.3;
// Ink is what is this much darker than the paper, the page's commonest
// grey of those no darker than kLightest.
constexpr l_int32 kInkContrast = 48;
constexpr l_int32 kLightest = 96;
// The ink is judged at a quarter of the size: there the dots of a thermal
// print join into strokes, and what stays smaller than three pixels is a
// speck.
constexpr l_int32 kReduced = 4;

// Where a page's content lies within it, in its pixels.
struct Frame {
  l_int32 x = 0, y = 0, w = 0, h = 0;
};

// The paper of a page: where its content lies, and what lies beyond the
// paper (at a quarter of the page's size) with the paper's grey to paint it.
struct Paper {
  Frame frame;
  PixPtr beyond;
  l_int32 grey = 0;
};

// The letters and digits of the lines read with confidence.
int64_t readCharacters(const std::vector<Block>& blocks) {
  int64_t n = 0;
  for (const Block& b : blocks) {
    if (b.Confidence < kReadConfidence) continue;
    for (size_t pos = 0; pos < b.Text.size();) {
      const char32_t r = str::DecodeRune(b.Text, pos);
      n += str::IsLetter(r) || str::IsDigit(r);
    }
  }
  return n;
}

// The letters and digits of the words and figures read with confidence;
// what the engine makes of rules and specks ("|", "i", "-.") is not counted.
int64_t readWords(const std::vector<Block>& blocks) {
  int64_t n = 0;
  for (const Block& b : blocks) {
    if (b.Confidence < kReadConfidence) continue;
    for (const std::string& word : str::Fields(b.Text)) {
      int64_t runes = 0, alnum = 0;
      for (size_t pos = 0; pos < word.size(); ++runes) {
        const char32_t r = str::DecodeRune(word, pos);
        alnum += str::IsLetter(r) || str::IsDigit(r);
      }
      if (alnum >= 2 && alnum * 3 >= runes * 2) n += alnum;
    }
  }
  return n;
}

// A page's ink at a quarter of its size, specks left out; null when there
// is none or the page is dark.
PixPtr inkOf(Pix* pix, l_int32* paperGrey = nullptr) {
  PixPtr ink;
  if (pixGetDepth(pix) == 1) {
    ink.reset(pixClone(pix));
  } else if (pixGetDepth(pix) == 8) {
    NUMA* hist = pixGetGrayHistogram(pix, 1);
    if (!hist) return nullptr;
    // The paper is the commonest light grey: a receipt on a scanner with a
    // dark lid is a light strip on a page that is mostly dark.
    l_int32 paper = 0;
    l_float32 most = -1;
    for (l_int32 grey = kLightest; grey < 256; ++grey) {
      l_float32 n = 0;
      numaGetFValue(hist, grey, &n);
      if (n > most) {
        most = n;
        paper = grey;
      }
    }
    numaDestroy(&hist);
    if (paperGrey) *paperGrey = paper;
    ink.reset(pixThresholdToBinary(pix, paper - kInkContrast));
  }
  if (!ink) return nullptr;
  ink.reset(pixReduceRankBinaryCascade(ink.get(), 1, 1, 0, 0));
  if (!ink) return nullptr;
  ink.reset(pixSelectBySize(ink.get(), 3, 3, 8, L_SELECT_IF_BOTH, L_SELECT_IF_GTE, nullptr));
  return ink;
}

// The share of a page's print that no line read with confidence covers:
// marks of a line's size, not pictures, rules or a scanner's edges.
double unreadInk(Pix* pix, const std::vector<Block>& blocks) {
  PixPtr ink = inkOf(pix);
  if (!ink) return 0;
  const l_int32 w = pixGetWidth(ink.get()), h = pixGetHeight(ink.get());
  ink.reset(pixSelectBySize(ink.get(), w / 3, std::max(4, h / 25), 8, L_SELECT_IF_BOTH, L_SELECT_IF_LT, nullptr));
  if (!ink) return 0;
  l_int32 all = 0;
  if (pixCountPixels(ink.get(), &all, nullptr) != 0 || all == 0) return 0;
  for (const Block& b : blocks) {
    if (b.Confidence < kReadConfidence) continue;
    const auto x = static_cast<l_int32>(b.Left * w), y = static_cast<l_int32>(b.Top * h);
    BOX* box = boxCreate(x - 2, y - 2, static_cast<l_int32>(b.Width * w) + 4, static_cast<l_int32>(b.Height * h) + 4);
    if (box) pixClearInRect(ink.get(), box);
    boxDestroy(&box);
  }
  l_int32 left = 0;
  if (pixCountPixels(ink.get(), &left, nullptr) != 0) return 0;
  return static_cast<double>(left) / all;
}

// The paper of a page: the box around its print, leaving out specks and
// what spans a third of the page either way (a scanner's dark bed or lid
// beyond the paper, a shadow, the paper's own edge), so that print touching
// the page's edge stays in; nullopt when there is no print.
std::optional<Paper> paperOf(Pix* pix) {
  Paper out;
  PixPtr ink = inkOf(pix, &out.grey);
  if (!ink) return std::nullopt;
  const l_int32 iw = pixGetWidth(ink.get()), ih = pixGetHeight(ink.get());
  PixPtr print(pixSelectBySize(ink.get(), iw / 3, ih / 3, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LT, nullptr));
  if (!print) return std::nullopt;
  out.beyond.reset(pixSubtract(nullptr, ink.get(), print.get()));
  BOX* box = nullptr;
  if (pixClipToForeground(print.get(), nullptr, &box) != 0 || !box) return std::nullopt;
  Frame f;
  boxGetGeometry(box, &f.x, &f.y, &f.w, &f.h);
  boxDestroy(&box);
  // Room around it, so that the engine sees the paper its print lies on.
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix);
  const l_int32 margin = std::max(16, std::max(w, h) / 50);
  const l_int32 x0 = std::max(0, f.x * kReduced - margin), y0 = std::max(0, f.y * kReduced - margin);
  const l_int32 x1 = std::min(w, (f.x + f.w) * kReduced + margin), y1 = std::min(h, (f.y + f.h) * kReduced + margin);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  out.frame = Frame{x0, y0, x1 - x0, y1 - y0};
  return out;
}

// The paper's region of the page alone: what lies beyond it within the
// frame painted over, so that the engine's one threshold for ink is the
// paper's.
PixPtr paperAlone(Pix* pix, const Paper& paper) {
  const Frame& f = paper.frame;
  BOX* box = boxCreate(f.x, f.y, f.w, f.h);
  PixPtr content(box ? pixClipRectangle(pix, box, nullptr) : nullptr);
  boxDestroy(&box);
  if (!content || !paper.beyond) return content;
  PixPtr full(pixExpandBinaryPower2(paper.beyond.get(), kReduced));
  box = boxCreate(f.x, f.y, f.w, f.h);
  PixPtr beyond(full && box ? pixClipRectangle(full.get(), box, nullptr) : nullptr);
  boxDestroy(&box);
  if (beyond) pixPaintThroughMask(content.get(), beyond.get(), 0, 0, pixGetDepth(pix) == 1 ? 0 : paper.grey);
  return content;
}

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
    }
    std::vector<Block> best = lines(pix, page, tesseract::PSM_AUTO);
    Pix* read = pix;
    PixPtr turned;
    if (meanConfidence(best) < kUprightConfidence) {
      // A page scanned sideways or upside down reads as noise the right way up.
      if (const int quads = orientation(pix); quads != 0) turned.reset(pixRotateOrth(pix, quads));
      if (turned) {
        std::vector<Block> rotated = lines(turned.get(), page, tesseract::PSM_AUTO);
        if (meanConfidence(rotated) > meanConfidence(best)) {
          best = std::move(rotated);
          read = turned.get();
        }
      }
    }
    if (readCharacters(best) < kFewCharacters || unreadInk(read, best) > kUnreadInk) {
      best = readAgain(read, page, std::move(best));
    }
    return best;
  }

 private:
  static double meanConfidence(const std::vector<Block>& blocks) {
    if (blocks.empty()) return 0;
    double sum = 0;
    for (const Block& b : blocks) sum += b.Confidence;
    return sum / static_cast<double>(blocks.size());
  }

  // A receipt scanned on a whole page is a strip of faint print beside the
  // scanner's dark edges: the automatic layout finds no text block on it,
  // and the one threshold for ink that the engine takes from the whole page,
  // pulled down by the edges, fades the print away. A receipt's column of
  // amounts stands apart from its labels, and the automatic layout leaves it
  // out. The paper alone (else the whole page), read as one block and as
  // one column, brings them back; the reading that holds the most words and
  // figures read with confidence is kept.
  std::vector<Block> readAgain(Pix* pix, int64_t page, std::vector<Block> best) {
    const int64_t area = int64_t{pixGetWidth(pix)} * pixGetHeight(pix);
    PixPtr content;
    Frame frame;
    if (const auto paper = paperOf(pix); paper && int64_t{paper->frame.w} * paper->frame.h * 10 < area * 9) {
      content = paperAlone(pix, *paper);
      if (content) frame = paper->frame;
    }
    for (const auto mode : {tesseract::PSM_SINGLE_BLOCK, tesseract::PSM_SINGLE_COLUMN}) {
      std::vector<Block> again =
          content ? lines(content.get(), page, mode, pix, frame) : lines(pix, page, mode);
      if (readWords(again) > readWords(best)) best = std::move(again);
      // A reading that leaves little unread needs no other.
      if (readCharacters(best) >= kFewCharacters && unreadInk(pix, best) <= kUnreadInk) break;
    }
    return best;
  }

  // The lines of `pix` read in `mode`; `pix` may be `frame` of `whole`, and
  // the lines' boxes are fractions of `whole`.
  std::vector<Block> lines(Pix* pix, int64_t page, tesseract::PageSegMode mode, Pix* whole = nullptr,
                           Frame frame = {}) {
    std::vector<Block> out;
    api_->SetPageSegMode(mode);
    api_->SetImage(pix);
    const int res = pixGetXRes(pix);
    if (res >= 70 && res <= 2400) api_->SetSourceResolution(res);
    if (api_->Recognize(nullptr) != 0) return out;
    if (!whole) whole = pix;
    const double w = pixGetWidth(whole), h = pixGetHeight(whole);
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
      blk.Left = (frame.x + l) / w;
      blk.Top = (frame.y + tp) / h;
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

// What a poppler tool that exited with success printed.
struct ToolRun {
  std::string out;
  std::string err;
};

// Runs a poppler tool; its first standard-error line explains a failure.
Result<ToolRun> runTool(const std::string& tool, std::vector<std::string> args, uint64_t maxOut,
                        std::optional<uint64_t> maxAddressSpace = std::nullopt) {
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
  o.maxAddressSpace = maxAddressSpace;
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
  return ToolRun{std::move(r->out), std::move(r->err)};
}

std::string toolPath(const std::string& p) { return str::HasPrefix(p, "-") ? "./" + p : p; }

// A PDF page as the renderer drew it in a bounded address space.
struct Drawing {
  std::string pgm;      // empty when the page was not drawn
  std::string failure;  // why not
  // The renderer's word that a picture of the page was not drawn.
  std::optional<std::string> notDrawn;
  // It ran out of room: what it said, or the signal that ends it when an
  // allocation fails outright.
  bool outOfRoom = false;
};

// Draws page `page` of `file` in grey levels (all recognition needs, at a
// third of the bytes), within `space` bytes of address space; the output cap
// holds the largest page RenderDPI allows. Only a renderer that cannot be
// run at all is an error.
Result<Drawing> drawPage(const std::string& file, size_t page, int dpi, uint64_t space) {
  const std::string path = proc::LookPath("pdftoppm");
  if (path.empty()) {
    return Fail(Failure("pdf_tools_missing", fmt::format("pdftoppm not found on PATH: {}", platform::kInstallPoppler)));
  }
  const std::string n = std::to_string(page);
  proc::Options o;
  o.argv = {path, "-r", std::to_string(dpi), "-f", n, "-l", n, "-gray", "-singlefile", file};
  o.maxStdout = static_cast<uint64_t>(kMaxPixels) + 4096;
  o.maxStderr = 64 << 10;
  o.timeout = std::chrono::minutes(2);
  o.maxAddressSpace = space;
  auto r = proc::Run(Context(), o);
  if (!r) return Fail(Failure("render_failed", fmt::format("pdftoppm: {}", r.error().Message())));
  Drawing d;
  d.notDrawn = PictureNotDrawn(r->err);
  if (r->Success() && !r->outTruncated) {
    d.pgm = std::move(r->out);
    d.outOfRoom = d.notDrawn.has_value();
    return d;
  }
  std::string_view first = str::TrimSpace(r->err);
  if (size_t nl = first.find('\n'); nl != std::string_view::npos) first = first.substr(0, nl);
  d.failure = r->timedOut       ? "pdftoppm did not finish within 2 minutes"
              : r->outTruncated ? fmt::format("pdftoppm: output larger than {} bytes", o.maxStdout)
              : first.empty()   ? fmt::format("pdftoppm: {}", r->Describe())
                                : fmt::format("pdftoppm: {}: {}", r->Describe(), first);
  d.outOfRoom = !r->timedOut && !r->outTruncated && (r->signal != 0 || d.notDrawn);
  return d;
}

// The picture of a page to read, and what of the page was left unread (with
// the failure code that says why); no picture when none of it could be drawn.
struct PageImage {
  PixPtr pix;
  std::string unread;
  std::string code;
};

// Reads pages [0, n) on up to `workers` threads, each with its own engine;
// `page(i)` yields the image of page i + 1. The first failure in page order
// is the run's. An engine holds a page's memory of `room` (MiB) while it
// reads, when given. `unplaced` says what was left unread on pages that
// cannot be told.
Result<Reading> readPages(size_t n, size_t workers, const std::string& tessdata, const std::string& langs,
                          const std::function<Result<PageImage>(size_t)>& page, const pool::Budget* room = nullptr,
                          std::vector<std::string> unplaced = {}) {
  workers = std::min(n, workers == 0 ? defaultWorkers() : workers);
  std::vector<std::unique_ptr<Engine>> engines(workers);
  std::vector<std::optional<Result<std::vector<Block>>>> slots(n);
  std::vector<PageImage> notes(n);
  std::atomic<bool> failed{false};
  pool::ForEach(n, workers, [&](size_t worker, size_t i) {
    if (failed.load()) return;
    auto image = page(i);
    if (!image) {
      slots[i] = Fail(image.error());
      failed = true;
      return;
    }
    notes[i].unread = std::move(image->unread);
    notes[i].code = std::move(image->code);
    if (!image->pix) return;
    if (!engines[worker]) engines[worker] = std::make_unique<Engine>(tessdata, langs);
    {
      std::optional<pool::Budget::Hold> hold;
      if (room) hold.emplace(room->Take(kPageMemory >> 20));
      slots[i] = readGuarded(*engines[worker], image->pix.get(), static_cast<int64_t>(i) + 1);
    }
    if (!*slots[i]) failed = true;
    image->pix.reset();
    // What a page left free in the middle of a heap goes back too, so the
    // engines' memory does not creep up page by page.
    ::malloc_trim(0);
  });
  Reading out;
  for (size_t i = 0; i < n; ++i) {
    if (auto& s = slots[i]) {
      if (!*s) return Fail(s->error());
      for (auto& b : **s) out.Blocks.push_back(std::move(b));
    }
    if (!notes[i].unread.empty()) out.Warnings.push_back(std::move(notes[i].unread));
  }
  for (auto& w : unplaced) out.Warnings.push_back(std::move(w));
  // A file none of whose pages gave text, some for want of being drawn, is
  // refused with the reason: it is not a file without text.
  if (out.Blocks.empty() && !out.Warnings.empty()) {
    const auto first = std::find_if(notes.begin(), notes.end(), [](const PageImage& p) { return !p.code.empty(); });
    constexpr size_t kSaid = 3;
    std::vector<std::string> said(out.Warnings.begin(), out.Warnings.begin() + std::min(out.Warnings.size(), kSaid));
    if (out.Warnings.size() > kSaid) said.push_back(fmt::format("and {} more", out.Warnings.size() - kSaid));
    return Fail(Failure(first != notes.end() ? first->code : "image_too_large", str::Join(said, "; ")));
  }
  return out;
}

// `buffered` are the PDF's JPEGs that are decoded whole and take more than
// the renderer holds at first; `jpx` what its largest JPEG 2000 picture
// takes to decode.
Result<Reading> recognizePDF(const OCRRequest& req, const std::string& tessdata, const std::string& langs,
                             const std::vector<JPEGHeader>& buffered, int64_t jpx) {
  const std::string file = toolPath(req.Path);
  // The page count first: a page tree of many thousand pages ends here.
  auto count = runTool("pdfinfo", {file}, 1 << 20);
  if (!count) return Fail(count.error());
  PDFInfo info = ParsePDFInfo(count->out);
  if (info.Pages < 1) return Fail(Failure("render_failed", "pdfinfo reports no pages"));
  if (info.Pages > kMaxPages) {
    return Fail(Failure("too_many_pages", fmt::format("the PDF has {} pages, more than the {} tavro-nativa reads",
                                                      info.Pages, kMaxPages)));
  }
  auto sizes = runTool("pdfinfo", {"-f", "1", "-l", std::to_string(info.Pages), file}, 16 << 20);
  if (!sizes) return Fail(sizes.error());
  info.Sizes = ParsePDFInfo(sizes->out).Sizes;
  const auto pages = static_cast<size_t>(info.Pages);
  info.Sizes.resize(pages);

  // What each page's pictures take to decode where that is more than the
  // renderer holds at first; a picture too large to draw at all is named.
  // The renderer says nothing of a JPEG it could not decode, so they are
  // found in the file and placed on their pages beforehand.
  constexpr int64_t kBound = kMaxRenderAddressSpace - kRenderOverhead;
  std::vector<int64_t> need(pages, 0);
  std::vector<std::optional<JPEGHeader>> tooLarge(pages);
  std::vector<std::string> unplaced;
  if (!buffered.empty()) {
    // The lister decodes a JPEG 2000 picture to list it, and may fail on
    // one it cannot: then it lists the pages one by one.
    std::vector<PDFImage> images;
    if (auto all = runTool("pdfimages", {"-list", file}, 16 << 20, kRenderAddressSpace)) {
      images = ParsePDFImages(all->out);
    } else {
      for (size_t i = 0; i < pages && images.size() < kMaxPictures; ++i) {
        const std::string n = std::to_string(i + 1);
        auto one = runTool("pdfimages", {"-list", "-f", n, "-l", n, file}, 16 << 20, kRenderAddressSpace);
        if (!one) continue;
        for (PDFImage& im : ParsePDFImages(one->out)) images.push_back(std::move(im));
      }
    }
    for (const JPEGHeader& jpeg : buffered) {
      const bool fits = RenderAddressSpace(jpeg.CoefficientBytes).has_value();
      auto place = [&](size_t i) {
        if (fits) {
          need[i] = std::max(need[i], jpeg.CoefficientBytes);
        } else if (!tooLarge[i] || tooLarge[i]->CoefficientBytes < jpeg.CoefficientBytes) {
          tooLarge[i] = jpeg;
        }
      };
      bool placed = false;
      for (const PDFImage& im : images) {
        if (im.Encoding != "jpeg" || im.Width != jpeg.Width || im.Height != jpeg.Height) continue;
        if (im.Page > static_cast<int64_t>(pages)) continue;
        place(static_cast<size_t>(im.Page - 1));
        placed = true;
      }
      if (placed) continue;
      // Shown on no page the list names: drawn where it is, if anywhere.
      if (fits) {
        for (size_t i = 0; i < pages; ++i) place(i);
      } else {
        unplaced.push_back(fmt::format("a picture in the PDF was not read where it is shown: {}",
                                       BufferedJPEGTooLarge(jpeg, kBound).Message()));
      }
    }
  }

  // A JPEG 2000 picture is decoded whole too, and may be on any page: every
  // page is drawn with room for the largest (its decoder says when it had
  // too little, so a picture past the bound is tried with all there is).
  const uint64_t first = RenderAddressSpace(jpx).value_or(kRenderAddressSpace);

  // One page is rendered at a time, in a bounded address space: the
  // renderer and the engines reading hold what they may take of the room a
  // PDF's pages have together, so a page that needs more is drawn while
  // fewer engines read.
  std::mutex rendering;
  const pool::Budget room(kMaxRenderAddressSpace >> 20);
  auto render = [&](size_t i, int dpi, uint64_t space) {
    auto hold = room.Take(space >> 20);
    std::lock_guard lock(rendering);
    return drawPage(file, i + 1, dpi, space);
  };
  return readPages(
      pages, req.Workers, tessdata, langs,
      [&](size_t i) -> Result<PageImage> {
        const int dpi = RenderDPI(info.Sizes[i]);
        const uint64_t space = std::max(need[i] > 0 ? *RenderAddressSpace(need[i]) : kRenderAddressSpace, first);
        auto drawn = render(i, dpi, space);
        // A picture that needed more than was foreseen (a JPEG 2000 scan is
        // decoded whole) gets all there is.
        if (drawn && drawn->outOfRoom && !tooLarge[i] && space < kMaxRenderAddressSpace) {
          drawn = render(i, dpi, kMaxRenderAddressSpace);
        }
        if (!drawn) return Fail(drawn.error());
        PageImage page;
        if (drawn->pgm.empty()) {
          page.unread = fmt::format("page {} was left unread: {}", i + 1, drawn->failure);
          page.code = "render_failed";
          return page;
        }
        if (tooLarge[i]) {
          page.unread = fmt::format("page {} was read without a picture on it: {}", i + 1,
                                    BufferedJPEGTooLarge(*tooLarge[i], kBound).Message());
          page.code = "image_too_large";
        } else if (drawn->notDrawn) {
          page.unread = fmt::format("page {} was read without a picture on it, which could not be drawn within {} "
                                    "MiB ({}); a scan saved at a lower resolution, or as a JPEG or PNG picture, is "
                                    "read",
                                    i + 1, kMaxRenderAddressSpace >> 20, *drawn->notDrawn);
          page.code = "image_too_large";
        }
        auto pix = ReadForOCR(drawn->pgm);
        if (!pix) return Fail(Wrapf(pix.error(), "page {}", i + 1));
        pixSetResolution(pix->get(), dpi, dpi);
        page.pix = std::move(*pix);
        return page;
      },
      &room, std::move(unplaced));
}

// A scanner's multi-page TIFF, read as a PDF's pages are: on the same
// engines, one page decoded at a time, so it takes what a PDF takes.
Result<Reading> recognizeTIFF(const OCRRequest& req, std::string_view bytes,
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
  return readPages(pages.size(), req.Workers, tessdata, langs, [&](size_t i) -> Result<PageImage> {
    std::lock_guard lock(decoding);
    auto pix = ReadTIFFPageForOCR(bytes, pages[i]);
    if (!pix) return Fail(Wrapf(pix.error(), "page {}", i + 1));
    return PageImage{std::move(*pix), "", ""};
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

Result<Reading> Recognize(const OCRRequest& req) {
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
    // The renderer decodes such a picture whole, as ReadForOCR refuses to.
    const auto buffered = BufferedJPEGsIn(*bytes, static_cast<int64_t>(kRenderAddressSpace - kRenderOverhead));
    const int64_t jpx = LargestJPEG2000In(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();
    return recognizePDF(req, tessdata, *langs, buffered, jpx);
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
  auto blocks = readGuarded(engine, pix->get(), 1);
  if (!blocks) return Fail(blocks.error());
  return Reading{std::move(*blocks), {}};
}

}  // namespace tavro::nativa
