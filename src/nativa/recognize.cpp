#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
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
// Tesseract's own measure; 15 is "reasonably confident". A weaker guess is
// still tried, but the turned page is kept only when it reads better.
constexpr float kOrientationConfidence = 2.0f;
// A guess of a quarter turn this sure is tried turned both ways. The shapes
// of a page's letters (shapesOf) say how it lies when one measure is past
// kSidewaysPrint and kSidewaysRatio times the other.
constexpr float kSidewaysGuess = 0.5f;
constexpr float kSidewaysPrint = 3.0f;
constexpr float kSidewaysRatio = 1.3f;
// Below this mean line confidence a page of print is read as junk.
constexpr double kJunk = 0.45;
// A line read with less confidence than this is a guess: the print under it
// counts as unread.
constexpr double kReadConfidence = 0.6;
// A page whose reading leaves more than this share of its print unread (a
// receipt's column of amounts; an ordinary page's rules, logo and shaded
// bands leave about a third) is read again, unless what is left is a few
// marks (a nearly blank page's stamp or page number): less than
// 1/kUnreadFloor of the page.
constexpr double kUnreadInk = 0.4;
constexpr int64_t kUnreadFloor = 500;
// Ink is what is this much darker than the ground it lies on.
constexpr l_int32 kInkContrast = 48;
// The paper's grey is at least this light.
constexpr l_int32 kLightest = 96;
// The ink is judged at a quarter of the size: there the dots of a thermal
// print join into strokes, and what stays smaller than three pixels is a
// speck.
constexpr l_int32 kReduced = 4;
// Print whose letters stand less than this many pixels tall is read
// enlarged too: the engine misreads letters much smaller than a page's at
// 300 dpi (a pay stub saved at 120 dpi). Only pictures smaller than a page
// at 150 dpi are enlarged: on a page at 150 dpi and up, small letters are
// small print (a footnote, a form's labels), which the engine reads as it
// is. The enlarged picture holds twice the pixels: with the picture's own
// reading and one re-read, a page costs at most kPasses readings of it.
constexpr l_int32 kSmallPrint = 10;
constexpr int64_t kEnlargedBelow = 2'000'000;
constexpr float kEnlargement = 1.41f;
// What the readings of a page may take together, in readings of the
// picture as given; a page turned upright may take kTurnPasses more (its
// reading as it lay and a turn that read worse).
constexpr double kPasses = 4;
constexpr double kTurnPasses = 2;
// Where a PDF's pictures lie is listed in at most this, and in at most this
// share of what is left of the file's time.
constexpr std::chrono::seconds kListingTime{30};
constexpr int kListingShare = 8;

// Where a page's content lies within it, in its pixels.
struct Frame {
  l_int32 x = 0, y = 0, w = 0, h = 0;
};

// The paper of a page: where its content lies, what lies beyond the paper
// (at a quarter of the page's size: a scanner's edges, a shadow's) to paint
// over, and on a grey page the ground to even out.
struct Paper {
  Frame frame;
  PixPtr beyond;
  PixPtr ground;
};

// A page's ink at a quarter of its size: its marks, specks left out, and of
// those its print, the marks that lie among others as letters do; with the
// ground they were told from (grey pages only, at the same quarter size).
struct Ink {
  PixPtr marks;
  PixPtr print;
  PixPtr ground;
};

// One reading of a page: its lines, and the letters and digits of the words
// and figures in them that the engine is fairly sure of. Junk read from
// rules, a table's grain or mirrored print is mostly unsure, so this is what
// readings are weighed by, whatever their lines' confidence.
struct Reading {
  std::vector<ReadLine> lines;
  int64_t worth = 0;
  // The deadline passed while the engine read it.
  bool cut = false;
  // Read enlarged, and read again as one block (Engine::readOn).
  bool enlarged = false, again = false;
};

int64_t worthOf(const std::vector<ReadLine>& lines) {
  int64_t n = 0;
  for (const ReadLine& l : lines) n += SureCharacters(l);
  return n;
}

std::vector<Block> blocksOf(std::vector<ReadLine> lines) {
  std::vector<Block> out;
  out.reserve(lines.size());
  for (ReadLine& l : lines) out.push_back(std::move(l.Line));
  return out;
}

// A grey page's ground: the light it would show without its print, at a
// quarter of its size. The lightest of each block drops strokes thinner than
// a block, and a closing the rest of a letter's size; a scanner's bed, a
// shadow or a table stays.
PixPtr groundOf(Pix* grey) {
  PixPtr light(pixScaleGrayMinMax(grey, kReduced, kReduced, L_CHOOSE_MAX));
  if (!light) return nullptr;
  return PixPtr(pixCloseGray(light.get(), 5, 5));
}

// The full-size marks of a grey page that are darker than its ground
// (groundOf) by kInkContrast.
PixPtr marksOn(Pix* grey, Pix* ground) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  const l_int32 gw = pixGetWidth(ground), gh = pixGetHeight(ground);
  PixPtr ink(pixCreate(w, h, 1));
  if (!ink) return nullptr;
  const l_int32 wpl = pixGetWpl(grey), inkWpl = pixGetWpl(ink.get()), groundWpl = pixGetWpl(ground);
  const l_uint32* data = pixGetData(grey);
  const l_uint32* under = pixGetData(ground);
  l_uint32* marks = pixGetData(ink.get());
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + y * wpl;
    const l_uint32* groundLine = under + std::min(y / kReduced, gh - 1) * groundWpl;
    l_uint32* markLine = marks + y * inkWpl;
    for (l_int32 x = 0; x < w; ++x) {
      const l_int32 light = GET_DATA_BYTE(groundLine, std::min(x / kReduced, gw - 1));
      if (light - l_int32{GET_DATA_BYTE(line, x)} >= kInkContrast) SET_DATA_BIT(markLine, x);
    }
  }
  return ink;
}

// A page's ink at a quarter of its size, specks left out; null when there
// is none. On a grey page ink is what is darker than the ground around it,
// not than one grey for the whole page: the ground of a photo changes across
// it (a wooden table, the shade of the phone), and a scanner's dark bed is
// ground, not print.
Ink inkOf(Pix* pix) {
  Ink out;
  PixPtr ink;
  if (pixGetDepth(pix) == 1) {
    ink.reset(pixClone(pix));
  } else if (pixGetDepth(pix) == 8) {
    out.ground = groundOf(pix);
    if (!out.ground) return {};
    ink = marksOn(pix, out.ground.get());
  }
  if (!ink) return {};
  ink.reset(pixReduceRankBinaryCascade(ink.get(), 1, 1, 0, 0));
  if (!ink) return {};
  out.marks.reset(pixSelectBySize(ink.get(), 3, 3, 8, L_SELECT_IF_BOTH, L_SELECT_IF_GTE, nullptr));
  if (!out.marks) return {};
  // Letters lie close together in words and lines; a table's grain, dust or
  // a lone tick lies apart, and a rule or an edge is long and thin.
  PixPtr letters(pixSelectByWidthHeightRatio(out.marks.get(), 8, 8, L_SELECT_IF_LT, nullptr));
  if (letters) letters.reset(pixSelectByWidthHeightRatio(letters.get(), 1.0f / 8, 8, L_SELECT_IF_GT, nullptr));
  if (!letters) return {};
  PixPtr joined(pixCloseBrick(nullptr, letters.get(), 5, 5));
  if (joined) joined.reset(pixSelectBySize(joined.get(), 12, 12, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr));
  if (joined) out.print.reset(pixAnd(nullptr, letters.get(), joined.get()));
  if (!out.print) return {};
  return out;
}

// How much of a page's print no line read with confidence covers: marks of
// a line's size, not pictures, rules or a scanner's edges.
struct Unread {
  double share = 0;
  int64_t marks = 0;  // quarter-size pixels
  int64_t page = 0;   // quarter-size pixels
};

Unread unreadInk(Pix* pix, const std::vector<ReadLine>& lines) {
  Unread out;
  PixPtr ink = inkOf(pix).print;
  if (!ink) return out;
  const l_int32 w = pixGetWidth(ink.get()), h = pixGetHeight(ink.get());
  out.page = int64_t{w} * h;
  ink.reset(pixSelectBySize(ink.get(), w / 3, std::max(4, h / 25), 8, L_SELECT_IF_BOTH, L_SELECT_IF_LT, nullptr));
  if (!ink) return out;
  l_int32 all = 0;
  if (pixCountPixels(ink.get(), &all, nullptr) != 0 || all == 0) return out;
  for (const ReadLine& line : lines) {
    const Block& b = line.Line;
    if (b.Confidence < kReadConfidence) continue;
    const auto x = static_cast<l_int32>(b.Left * w), y = static_cast<l_int32>(b.Top * h);
    BOX* box = boxCreate(x - 2, y - 2, static_cast<l_int32>(b.Width * w) + 4, static_cast<l_int32>(b.Height * h) + 4);
    if (box) pixClearInRect(ink.get(), box);
    boxDestroy(&box);
  }
  l_int32 left = 0;
  if (pixCountPixels(ink.get(), &left, nullptr) != 0) return out;
  out.marks = left;
  out.share = static_cast<double>(left) / all;
  return out;
}

// Whether a reading leaves enough print unread to read the page again.
bool muchUnread(Pix* pix, const std::vector<ReadLine>& lines) {
  const Unread u = unreadInk(pix, lines);
  return u.share > kUnreadInk && u.marks * kUnreadFloor >= u.page;
}

// The paper of a page: the box around its print, leaving out what spans a
// third of the page either way (a scanner's edge, a shadow's, the paper's own
// edge), so that print touching the page's edge stays in; nullopt when there
// is no print.
std::optional<Paper> paperOf(Pix* pix) {
  Paper out;
  Ink ink = inkOf(pix);
  if (!ink.marks) return std::nullopt;
  const l_int32 iw = pixGetWidth(ink.marks.get()), ih = pixGetHeight(ink.marks.get());
  PixPtr within(pixSelectBySize(ink.marks.get(), iw / 3, ih / 3, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LT, nullptr));
  if (!within) return std::nullopt;
  out.beyond.reset(pixSubtract(nullptr, ink.marks.get(), within.get()));
  PixPtr print(pixAnd(nullptr, ink.print.get(), within.get()));
  if (!print) return std::nullopt;
  out.ground = std::move(ink.ground);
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

// The paper's region of the page alone, evened out to white: on a grey page
// each pixel lightened by what its ground lacks of white, so that a shadow,
// a table or a scanner's bed reads as paper and the engine's one threshold
// for ink is the print's; what lies beyond the paper painted over.
PixPtr paperAlone(Pix* pix, const Paper& paper) {
  const Frame& f = paper.frame;
  BOX* box = boxCreate(f.x, f.y, f.w, f.h);
  PixPtr content(box ? pixClipRectangle(pix, box, nullptr) : nullptr);
  boxDestroy(&box);
  if (!content) return nullptr;
  if (paper.ground && pixGetDepth(content.get()) == 8) {
    Pix* ground = paper.ground.get();
    const l_int32 gw = pixGetWidth(ground), gh = pixGetHeight(ground), groundWpl = pixGetWpl(ground);
    const l_int32 wpl = pixGetWpl(content.get());
    l_uint32* data = pixGetData(content.get());
    const l_uint32* under = pixGetData(ground);
    for (l_int32 y = 0; y < f.h; ++y) {
      l_uint32* line = data + y * wpl;
      const l_uint32* groundLine = under + std::min((f.y + y) / kReduced, gh - 1) * groundWpl;
      for (l_int32 x = 0; x < f.w; ++x) {
        const l_int32 light = std::max<l_int32>(1, GET_DATA_BYTE(groundLine, std::min((f.x + x) / kReduced, gw - 1)));
        SET_DATA_BYTE(line, x, std::min<l_int32>(255, GET_DATA_BYTE(line, x) * 255 / light));
      }
    }
  }
  if (!paper.beyond) return content;
  PixPtr full(pixExpandBinaryPower2(paper.beyond.get(), kReduced));
  box = boxCreate(f.x, f.y, f.w, f.h);
  PixPtr beyond(full && box ? pixClipRectangle(full.get(), box, nullptr) : nullptr);
  boxDestroy(&box);
  if (beyond) pixPaintThroughMask(content.get(), beyond.get(), 0, 0, pixGetDepth(pix) == 1 ? 0 : 255);
  return content;
}

// The typical height of a grey picture's letters, in pixels; 0 when it
// shows none.
l_int32 letterHeight(Pix* pix) {
  if (pixGetDepth(pix) != 8) return 0;
  PixPtr ground = groundOf(pix);
  if (!ground) return 0;
  PixPtr ink = marksOn(pix, ground.get());
  if (!ink) return 0;
  const l_int32 h = pixGetHeight(pix);
  BOXA* boxes = pixConnCompBB(ink.get(), 8);
  if (!boxes) return 0;
  std::vector<l_int32> heights;
  for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 bx = 0, by = 0, bw = 0, bh = 0;
    boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
    // A letter: taller than a speck, not a rule, a picture or a page's edge.
    if (bh >= 4 && bh < h / 10 && bw >= 2 && bw < 3 * bh) heights.push_back(bh);
  }
  boxaDestroy(&boxes);
  if (heights.size() < 20) return 0;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  return heights[heights.size() / 2];
}

// The clockwise quarter turns to try on a page, and whether they are sure.
struct Turns {
  std::vector<int> quads;
  bool sure = false;
};

int64_t areaOf(Pix* pix) { return int64_t{pixGetWidth(pix)} * pixGetHeight(pix); }

// Whether a picture smaller than a page at 150 dpi holds small print, as
// it lies or, when `either`, turned a quarter (letters on their side measure
// their widths).
bool smallPrint(Pix* pix, bool either = false) {
  if (areaOf(pix) >= kEnlargedBelow) return false;
  const auto small = [](Pix* p) {
    const l_int32 letters = letterHeight(p);
    return letters > 0 && letters < kSmallPrint;
  };
  if (small(pix)) return true;
  if (!either) return false;
  PixPtr turned(pixRotateOrth(pix, 1));
  return turned && small(turned.get());
}

// The picture scaled by `scale`, its resolution with it.
PixPtr scaled(Pix* pix, float scale) {
  PixPtr out(pixScale(pix, scale, scale));
  if (out) {
    pixSetResolution(out.get(), static_cast<l_int32>(pixGetXRes(pix) * scale),
                     static_cast<l_int32>(pixGetYRes(pix) * scale));
  }
  return out;
}

// What the shapes of a page's letters say of how it lies: the rises and
// falls of Latin letters counted on its ink (Leptonica's measure: `up`
// above 0 for print standing upright, below for print upside down; `left`
// below 0 for print turned a quarter clockwise, above for a quarter back).
// The vault's languages play no part in it.
struct Shapes {
  float up = 0, left = 0;
};

Shapes shapesOf(Pix* pix) {
  PixPtr ink;
  if (pixGetDepth(pix) == 1) {
    ink.reset(pixClone(pix));
  } else if (pixGetDepth(pix) == 8) {
    PixPtr ground = groundOf(pix);
    if (ground) ink = marksOn(pix, ground.get());
  }
  if (!ink) return {};
  // It counts best at about 150 dpi.
  if (std::max(pixGetWidth(ink.get()), pixGetHeight(ink.get())) > 2000) {
    ink.reset(pixReduceRankBinary2(ink.get(), 1, nullptr));
    if (!ink) return {};
  }
  Shapes s;
  if (pixOrientDetect(ink.get(), &s.up, &s.left, 0, 0) != 0) return {};
  return s;
}

// How one measure of the shapes stands against the other: clearly past
// kSidewaysPrint, and kSidewaysRatio times the other.
bool clearly(float measure, float other) {
  return std::abs(measure) >= kSidewaysPrint && std::abs(measure) >= kSidewaysRatio * std::abs(other);
}

// A block of a picture as it stands once the picture is turned `quads`
// clockwise quarter turns.
void turnBlock(Block& b, int quads) {
  const Block was = b;
  switch (quads % 4) {
    case 1:
      b.Left = 1 - (was.Top + was.Height), b.Top = was.Left, b.Width = was.Height, b.Height = was.Width;
      break;
    case 2:
      b.Left = 1 - (was.Left + was.Width), b.Top = 1 - (was.Top + was.Height);
      break;
    case 3:
      b.Left = was.Top, b.Top = 1 - (was.Left + was.Width), b.Width = was.Height, b.Height = was.Width;
      break;
    default:
      break;
  }
}

// One worker's engines: loaded once, reused for every page it reads.
class Engine {
 public:
  Engine(std::string tessdata, std::string langs, std::function<OrientationGuess()> guess = nullptr,
         std::function<Clock::time_point()> now = nullptr)
      : tessdata_(std::move(tessdata)), langs_(std::move(langs)), guess_(std::move(guess)), now_(std::move(now)) {
    if (!now_) now_ = [] { return Clock::now(); };
  }
  ~Engine() {
    if (api_) api_->End();
    if (osd_) osd_->End();
  }

  // Reads a page; `cut` says the deadline passed first and the page is
  // unread. The engine's own default reading of the picture as given (in
  // colour when it is colour) is always one of the readings kept: a turned,
  // enlarged or cropped reading of the page is merged with it. The colour
  // picture is let go once read: the other readings are of grey levels.
  Result<std::vector<Block>> Read(Pix* pix, PixPtr colour, int64_t page, Clock::time_point deadline, bool& cut) {
    if (!api_) {
      api_ = std::make_unique<tesseract::TessBaseAPI>();
      if (api_->Init(tessdata_.c_str(), langs_.c_str(), tesseract::OEM_DEFAULT) != 0) {
        return Fail(Failure("language_unavailable",
                            fmt::format("Tesseract could not load the languages {} from {}", langs_, tessdata_)));
      }
      api_->SetVariable("debug_file", "/dev/null");
    }
    deadline_ = deadline;
    picture_ = areaOf(pix);
    spent_ = 0;
    limit_ = kPasses;
    Reading kept = lines(colour ? colour.get() : pix, page, tesseract::PSM_AUTO);
    colour.reset();
    cut = kept.cut;
    if (kept.cut) return std::vector<Block>{};
    read(kept, page, pix);
    return blocksOf(std::move(kept.lines));
  }

 private:
  // The readings beyond the default one, each merged into `kept` as it is
  // made; one the deadline cuts ends them. A page that reads well as it
  // lies, or that lies upright, is read on as it lies (readOn). One that
  // reads badly may lie sideways or upside down, and is turned when a turn
  // reads better. A turn its letters or the orientation engine clearly
  // point to is read as the engine reads a page, and kept at once when that
  // reads better than the page as it lay and reads well, or far better;
  // else both are read on and weighed. Where no turn is clear, the page is
  // read on as it lies, and if it still reads badly each turn the
  // orientation engine points to is read again as one block (what brings a
  // receipt back): the best of them, if better, is read as the engine reads
  // a page too, and read on.
  void read(Reading& kept, int64_t page, Pix* pix) {
    const bool bad = meanConfidence(kept.lines) < kUprightConfidence || muchUnread(pix, kept.lines);
    const Turns candidates = bad ? turnsOf(pix, kept.lines) : Turns{};
    int chosen = 0;
    PixPtr turned;
    Reading upright;
    if (candidates.sure) {
      const int quads = candidates.quads[0];
      PixPtr t(pixRotateOrth(pix, quads));
      limit_ = kPasses + kTurnPasses;
      if (t && affords(t.get())) {
        Reading r = lines(t.get(), page, tesseract::PSM_AUTO);
        if (r.cut) return;
        const bool well = meanConfidence(r.lines) >= kUprightConfidence && !muchUnread(t.get(), r.lines);
        if (r.worth > kept.worth && (well || r.worth > 2 * kept.worth)) {
          if (!readOn(r, page, t.get())) r.lines.clear();
        } else if (!readOn(kept, page, pix, false) || !readOn(r, page, t.get(), false)) {
          return;
        }
        if (worthOf(r.lines) > worthOf(kept.lines)) {
          chosen = quads;
          upright = std::move(r);
          turned = std::move(t);
        }
      }
      if (!chosen && !readOn(kept, page, pix)) return;
    } else {
      if (!readOn(kept, page, pix)) return;
      kept.worth = worthOf(kept.lines);
      if (!candidates.quads.empty() &&
          (meanConfidence(kept.lines) < kUprightConfidence || muchUnread(pix, kept.lines))) {
        limit_ = kPasses + kTurnPasses;
        for (const int quads : candidates.quads) {
          PixPtr t(pixRotateOrth(pix, quads));
          if (!t) continue;
          std::optional<Reading> r = readAgain(t.get(), page);
          if (!r) continue;
          if (r->cut) return;
          if (r->worth > std::max(kept.worth, upright.worth)) {
            chosen = quads;
            upright = std::move(*r);
            turned = std::move(t);
          }
        }
        if (chosen) {
          // Judged by its re-read; now read as the engine reads a page too,
          // and read on as an upright page is.
          if (affords(turned.get())) {
            Reading lies = lines(turned.get(), page, tesseract::PSM_AUTO);
            if (lies.cut) return;
            upright.lines = MergeReadings(std::move(lies.lines), std::move(upright.lines));
          }
          upright.again = true;
        }
      }
    }
    if (!chosen) return;
    readOn(upright, page, turned.get());
    // What was read of the page as it lay stands as the page now does, and
    // is kept where the turned readings have nothing.
    for (ReadLine& l : kept.lines) turnBlock(l.Line, chosen);
    kept.lines = MergeReadings(std::move(upright.lines), std::move(kept.lines));
  }

  // The turns to try on a page that reads badly as `lines` read it.
  Turns turnsOf(Pix* pix, const std::vector<ReadLine>& lines) {
    // Small print is looked at twice its size: the orientation engine
    // misjudges it as it is, and the shapes of its letters are no guide.
    const bool small = smallPrint(pix, true);
    PixPtr seen = small ? scaled(pix, 2) : nullptr;
    return turns(seen ? seen.get() : pix, meanConfidence(lines), muchUnread(pix, lines), !small);
  }

  // The readings of a page as it lies beyond the engine's own (`kept`):
  // enlarged when its print is small (when `enlarge` says so), and again as
  // one block (enlarged too, where the page may cost that) when `kept`
  // leaves much of its print unread; each at most once. False when the
  // deadline cut one.
  bool readOn(Reading& kept, int64_t page, Pix* pix, bool enlarge = true) {
    const bool much = !kept.again && muchUnread(pix, kept.lines);
    PixPtr larger;
    if (enlarge && !kept.enlarged) {
      kept.enlarged = true;
      if (smallPrint(pix)) larger = scaled(pix, kEnlargement);
      if (larger && !affords(larger.get())) larger.reset();
      if (larger) {
        Reading r = lines(larger.get(), page, tesseract::PSM_AUTO);
        if (r.cut) return false;
        kept.lines = MergeReadings(std::move(kept.lines), std::move(r.lines));
      }
    }
    if (much) {
      kept.again = true;
      auto r = larger ? readAgain(larger.get(), page) : std::nullopt;
      if (!r) r = readAgain(pix, page);
      if (r) {
        if (r->cut) return false;
        kept.lines = MergeReadings(std::move(kept.lines), std::move(r->lines));
      }
    }
    kept.worth = worthOf(kept.lines);
    return true;
  }

  static double meanConfidence(const std::vector<ReadLine>& lines) {
    if (lines.empty()) return 0;
    double sum = 0;
    for (const ReadLine& l : lines) sum += l.Line.Confidence;
    return sum / static_cast<double>(lines.size());
  }

  // Whether a reading of `pix` stays within what a page may cost: kPasses
  // readings of the picture as given.
  bool affords(Pix* pix) const {
    return static_cast<double>(spent_ + areaOf(pix)) <= limit_ * static_cast<double>(picture_) + 1;
  }

  // A receipt scanned on a whole page is a strip of faint print beside the
  // scanner's dark edges: the automatic layout finds no text block on it,
  // and the one threshold for ink that the engine takes from the whole page,
  // pulled down by the edges, fades the print away. A receipt photographed
  // on a table is lost in the table's grain. A receipt's column of amounts
  // stands apart from its labels, and the automatic layout leaves it out.
  // The paper alone (else the whole page), read as one block, brings them
  // back. Nullopt when the page may not cost that much more.
  std::optional<Reading> readAgain(Pix* pix, int64_t page) {
    const int64_t area = areaOf(pix);
    PixPtr content;
    Frame frame;
    if (const auto paper = paperOf(pix); paper && int64_t{paper->frame.w} * paper->frame.h * 10 < area * 9) {
      content = paperAlone(pix, *paper);
      if (content) frame = paper->frame;
    }
    if (!affords(content ? content.get() : pix)) return std::nullopt;
    constexpr auto mode = tesseract::PSM_SINGLE_BLOCK;
    return content ? lines(content.get(), page, mode, pix, frame) : lines(pix, page, mode);
  }

  // The lines of `pix` read in `mode`; `pix` may be `frame` of `whole`, and
  // the lines' boxes are fractions of `whole`.
  Reading lines(Pix* pix, int64_t page, tesseract::PageSegMode mode, Pix* whole = nullptr, Frame frame = {}) {
    Reading out;
    if (now_() >= deadline_) {
      out.cut = true;
      return out;
    }
    spent_ += areaOf(pix);
    api_->SetPageSegMode(mode);
    api_->SetImage(pix);
    const int res = pixGetXRes(pix);
    if (res >= 70 && res <= 2400) api_->SetSourceResolution(res);
    tesseract::ETEXT_DESC monitor;
    monitor.end_time = deadline_;
    const int status = api_->Recognize(&monitor);
    if (monitor.deadline_exceeded() || now_() >= deadline_) {
      api_->Clear();
      out.cut = true;
      return out;
    }
    if (status != 0) return out;
    if (!whole) whole = pix;
    const double w = pixGetWidth(whole), h = pixGetHeight(whole);
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it) return out;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    bool kept = false;  // the line of the word at hand is one of `out.lines`
    do {
      if (it->IsAtBeginningOf(level)) {
        kept = false;
        std::unique_ptr<char[]> text(it->GetUTF8Text(level));
        const std::string_view t = text ? str::TrimSpace(text.get()) : std::string_view();
        int l = 0, tp = 0, r = 0, b = 0;
        if (!t.empty() && it->BoundingBox(level, &l, &tp, &r, &b)) {
          ReadLine line;
          Block& blk = line.Line;
          blk.Text = std::string(t);
          blk.Left = (frame.x + l) / w;
          blk.Top = (frame.y + tp) / h;
          blk.Width = (r - l) / w;
          blk.Height = (b - tp) / h;
          blk.Confidence = std::clamp(it->Confidence(level) / 100.0, 0.0, 1.0);
          blk.Page = page;
          out.lines.push_back(std::move(line));
          kept = true;
        }
      }
      std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!word || !kept) continue;
      ReadWord rw{word.get(), std::clamp(it->Confidence(tesseract::RIL_WORD) / 100.0, 0.0, 1.0)};
      out.lines.back().Words.push_back(std::move(rw));
    } while (it->Next(tesseract::RIL_WORD));
    api_->Clear();
    out.worth = worthOf(out.lines);
    return out;
  }

  // The clockwise quarter turns to try on a page that reads badly as it
  // lies (with `confidence`, leaving `much` of its print unread), and
  // whether they are sure. The shapes of its letters decide where they are
  // clear (`shapes`: they are not counted on small print), whatever the
  // languages it is read in: print on its side is turned the way they say,
  // print upside down half a turn, and upright print not at all. Where they
  // are not, the orientation engine is asked, of the paper alone: half a
  // turn where it says so, and a quarter turn where it says so or where
  // most of the print is unread, its direction asked again of the page so
  // turned (its guess of the side a page lies on is often wrong on photos);
  // both ways where it has no guess and the page reads as junk.
  Turns turns(Pix* pix, double confidence, bool much, bool shapes) {
    if (shapes) {
      const Shapes s = shapesOf(pix);
      if (clearly(s.left, s.up)) return {{s.left < 0 ? 3 : 1}, true};
      if (clearly(s.up, s.left)) return s.up < 0 ? Turns{{2}, true} : Turns{};
    }
    // The paper alone, evened out: the ground of a photo hides the print
    // from the orientation engine.
    PixPtr content;
    if (const auto paper = paperOf(pix)) content = paperAlone(pix, *paper);
    Pix* seen = content ? content.get() : pix;
    const OrientationGuess g = orientation(seen);
    if (g.Confidence >= kSidewaysGuess) {
      const int back = turnsBack(g);
      if (back == 0) return {};
      if (back == 2) return {{2}, g.Confidence >= kOrientationConfidence};
      return sideways(seen, back);
    }
    if (!much) return {};
    return sideways(seen, 1, confidence < kJunk);
  }

  // The way to turn a page that may lie on its side, `quads` first: the
  // orientation engine tells upright print from print upside down far
  // better than from print on its side, so it is asked of the page turned
  // so; sure when it is fairly sure. Where it has no guess, both ways are
  // tried when `either` says so.
  Turns sideways(Pix* seen, int quads, bool either = true) {
    PixPtr turned(pixRotateOrth(seen, quads));
    const OrientationGuess g = turned ? orientation(turned.get()) : OrientationGuess{};
    const bool sure = g.Confidence >= kOrientationConfidence;
    if (g.Confidence >= kSidewaysGuess) {
      const int back = turnsBack(g);
      if (back == 0) return {{quads}, sure};
      if (back == 2) return {{(quads + 2) % 4}, sure};
    }
    return either ? Turns{{quads, (quads + 2) % 4}} : Turns{};
  }

  // The clockwise quarter turns that undo a guess.
  static int turnsBack(OrientationGuess g) { return ((360 - g.Degrees) / 90 % 4 + 4) % 4; }

  // The engine's guess at how far the page is turned clockwise.
  OrientationGuess orientation(Pix* pix) {
    if (guess_) return guess_();
    if (!osd_) {
      if (!fs::Exists(tessdata_ + "/osd.traineddata")) return {};
      osd_ = std::make_unique<tesseract::TessBaseAPI>();
      if (osd_->Init(tessdata_.c_str(), "osd", tesseract::OEM_DEFAULT) != 0) return {};
      osd_->SetVariable("debug_file", "/dev/null");
      osd_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
    osd_->SetImage(pix);
    int deg = 0;
    float conf = 0, scriptConf = 0;
    const char* script = nullptr;
    const bool ok = osd_->DetectOrientationScript(&deg, &conf, &script, &scriptConf);
    osd_->Clear();
    return ok ? OrientationGuess{deg, conf} : OrientationGuess{};
  }

  std::string tessdata_, langs_;
  std::function<OrientationGuess()> guess_;
  std::function<Clock::time_point()> now_;
  std::unique_ptr<tesseract::TessBaseAPI> api_, osd_;
  Clock::time_point deadline_ = Clock::time_point::max();
  // The pixels of the picture as given, those read of it so far, and what
  // may be read of it in all, in readings of the picture.
  int64_t picture_ = 0, spent_ = 0;
  double limit_ = kPasses;
};

// Tesseract and Leptonica are C++ and C libraries of their own: whatever they
// throw ends here as a failure of this page.
Result<std::vector<Block>> readGuarded(Engine& engine, Pix* pix, PixPtr colour, int64_t page,
                                       Clock::time_point deadline, bool& cut) {
  try {
    return engine.Read(pix, std::move(colour), page, deadline, cut);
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
                        std::optional<uint64_t> maxAddressSpace = std::nullopt,
                        std::chrono::milliseconds timeout = std::chrono::minutes(2)) {
  const std::string path = proc::LookPath(tool);
  if (path.empty()) {
    return Fail(Failure("pdf_tools_missing", fmt::format("{} not found on PATH: {}", tool, platform::kInstallPoppler)));
  }
  proc::Options o;
  o.argv.push_back(path);
  for (auto& a : args) o.argv.push_back(std::move(a));
  o.maxStdout = maxOut;
  o.maxStderr = 64 << 10;
  o.timeout = std::max(timeout, std::chrono::milliseconds(1));
  o.maxAddressSpace = maxAddressSpace;
  auto r = proc::Run(Context(), o);
  if (!r) return Fail(Failure("render_failed", fmt::format("{}: {}", tool, r.error().Message())));
  if (!r->Success()) {
    std::string why = r->timedOut ? fmt::format("did not finish within {} seconds", (o.timeout->count() + 999) / 1000)
                                  : r->Describe();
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
// run at all is an error. It stops by `until`, at two minutes at most.
Result<Drawing> drawPage(const std::string& file, size_t page, int dpi, uint64_t space, Clock::time_point until) {
  const std::string path = proc::LookPath("pdftoppm");
  if (path.empty()) {
    return Fail(Failure("pdf_tools_missing", fmt::format("pdftoppm not found on PATH: {}", platform::kInstallPoppler)));
  }
  const std::string n = std::to_string(page);
  proc::Options o;
  o.argv = {path, "-r", std::to_string(dpi), "-f", n, "-l", n, "-gray", "-singlefile", file};
  o.maxStdout = static_cast<uint64_t>(kMaxPixels) + 4096;
  o.maxStderr = 64 << 10;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  o.timeout = std::clamp<std::chrono::milliseconds>(left, std::chrono::milliseconds(1), std::chrono::minutes(2));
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
  d.failure = r->timedOut       ? fmt::format("pdftoppm did not finish within {} seconds",
                                              (o.timeout->count() + 999) / 1000)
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
  PixPtr colour;  // the picture in colour, when it is one
  std::string unread;
  std::string code;
};

// The clock a file's time budget is kept by.
std::function<Clock::time_point()> clockOf(const OCRRequest& req) {
  if (req.Now) return req.Now;
  return [] { return Clock::now(); };
}

// What a file may take: its request's limit, within kTimeBudget.
std::chrono::seconds limitOf(const OCRRequest& req) {
  return std::clamp<std::chrono::seconds>(req.TimeLimit, std::chrono::seconds(1), kTimeBudget);
}

// A time limit as the user reads it: "4 minutes", "90 seconds".
std::string durationOf(std::chrono::seconds limit) {
  const int64_t s = limit.count();
  if (s % 60 == 0) return fmt::format("{} {}", s / 60, s == 60 ? "minute" : "minutes");
  return fmt::format("{} {}", s, s == 1 ? "second" : "seconds");
}

// What is left of the budget by `now`, at most `most`.
std::chrono::milliseconds timeLeft(Clock::time_point deadline, Clock::time_point now,
                                   std::chrono::milliseconds most = std::chrono::minutes(2)) {
  if (now >= deadline) return std::chrono::milliseconds(0);
  return std::min(most, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
}

// "3", "3-5", "2, 4 and 6-9" for pages listed in order.
std::string pageList(const std::vector<int64_t>& pages) {
  std::vector<std::string> runs;
  for (size_t i = 0; i < pages.size();) {
    size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    runs.push_back(j == i ? std::to_string(pages[i]) : fmt::format("{}-{}", pages[i], pages[j]));
    i = j + 1;
  }
  if (runs.size() < 2) return runs.empty() ? std::string() : runs[0];
  const std::string last = runs.back();
  runs.pop_back();
  return str::Join(runs, ", ") + " and " + last;
}

// Reads pages [0, n) on up to `workers` threads, each with its own engine;
// `page(i, until)` yields the image of page i + 1, to be drawn by `until`.
// The first failure in page order is the run's. An engine holds a page's
// memory of `room` (MiB) while it reads, when given. A page not begun, or
// not finished, by the deadline is left unread and named; so is one that
// could not be drawn, and `unplaced` says what was left unread on pages that
// cannot be told.
Result<Recognition> readPages(size_t n, const OCRRequest& req, Clock::time_point deadline, const std::string& tessdata,
                              const std::string& langs,
                              const std::function<Result<PageImage>(size_t, Clock::time_point)>& page,
                              const pool::Budget* room = nullptr, std::vector<std::string> unplaced = {}) {
  const auto now = clockOf(req);
  const size_t workers = std::min(n, req.Workers == 0 ? defaultWorkers() : req.Workers);
  std::vector<std::unique_ptr<Engine>> engines(workers);
  std::vector<std::optional<Result<std::vector<Block>>>> slots(n);
  std::vector<PageImage> notes(n);
  std::vector<char> late(n, 0);
  std::atomic<bool> failed{false};
  pool::ForEach(n, workers, [&](size_t worker, size_t i) {
    if (failed.load()) return;
    // The engine keeps the real clock: what is left of the budget by `now`
    // is what the page may take.
    const Clock::time_point start = now();
    if (start >= deadline) {
      late[i] = 1;
      return;
    }
    const Clock::time_point until = Clock::now() + (deadline - start);
    auto image = page(i, until);
    // A page whose drawing the deadline cut short is one of those left for
    // want of time, not one that cannot be drawn.
    if ((!image || !image->pix) && Clock::now() >= until) {
      late[i] = 1;
      return;
    }
    if (!image) {
      slots[i] = Fail(image.error());
      failed = true;
      return;
    }
    if (!image->pix) {
      notes[i] = std::move(*image);
      return;
    }
    if (!engines[worker]) engines[worker] = std::make_unique<Engine>(tessdata, langs, req.Orientation, req.EngineNow);
    bool cut = false;
    {
      std::optional<pool::Budget::Hold> hold;
      if (room) hold.emplace(room->Take(kPageMemory >> 20));
      slots[i] = readGuarded(*engines[worker], image->pix.get(), std::move(image->colour), static_cast<int64_t>(i) + 1,
                             until, cut);
    }
    image->pix.reset();
    image->colour.reset();
    if (cut) {
      slots[i].reset();
      late[i] = 1;
    } else {
      if (!*slots[i]) failed = true;
      notes[i] = std::move(*image);
    }
    // What a page left free in the middle of a heap goes back too, so the
    // engines' memory does not creep up page by page.
    ::malloc_trim(0);
  });
  Recognition out;
  std::vector<int64_t> missed;
  for (size_t i = 0; i < n; ++i) {
    if (late[i]) missed.push_back(static_cast<int64_t>(i) + 1);
    if (auto& s = slots[i]) {
      if (!*s) return Fail(s->error());
      for (auto& b : **s) out.Blocks.push_back(std::move(b));
    }
    if (!notes[i].unread.empty()) out.Warnings.push_back(std::move(notes[i].unread));
  }
  for (auto& w : unplaced) out.Warnings.push_back(std::move(w));
  if (!missed.empty()) {
    const std::string limit = durationOf(limitOf(req));
    if (missed.size() == n) {
      return Fail(Failure("timed_out", n == 1 ? fmt::format("the picture was not read within the {} "
                                                            "tavro-nativa reads a file", limit)
                                              : fmt::format("none of the {} pages was read within the {} "
                                                            "tavro-nativa reads a file", n, limit)));
    }
    out.Warnings.push_back(fmt::format("{} {} of {} not read: reading stops after {}",
                                       missed.size() == 1 ? "page" : "pages", pageList(missed), n, limit));
  }
  // A file none of whose pages gave text, some for want of being drawn or
  // of time, is refused with the reason: it is not a file without text.
  if (out.Blocks.empty() && !out.Warnings.empty()) {
    const auto first = std::find_if(notes.begin(), notes.end(), [](const PageImage& p) { return !p.code.empty(); });
    const std::string code = first != notes.end() ? first->code : missed.empty() ? "image_too_large" : "timed_out";
    constexpr size_t kSaid = 3;
    std::vector<std::string> said(out.Warnings.begin(), out.Warnings.begin() + std::min(out.Warnings.size(), kSaid));
    if (out.Warnings.size() > kSaid) said.push_back(fmt::format("and {} more", out.Warnings.size() - kSaid));
    return Fail(Failure(code, str::Join(said, "; ")));
  }
  return out;
}

// `buffered` are the PDF's JPEGs that are decoded whole and take more than
// the renderer holds at first; `jpx` what its largest JPEG 2000 picture
// takes to decode.
Result<Recognition> recognizePDF(const OCRRequest& req, Clock::time_point deadline, const std::string& tessdata,
                                 const std::string& langs, const std::vector<JPEGHeader>& buffered, int64_t jpx) {
  const std::string file = toolPath(req.Path);
  const auto now = clockOf(req);
  // The page count first: a page tree of many thousand pages ends here.
  auto count = runTool("pdfinfo", {file}, 1 << 20, std::nullopt, timeLeft(deadline, now()));
  if (!count) return Fail(count.error());
  PDFInfo info = ParsePDFInfo(count->out);
  if (info.Pages < 1) return Fail(Failure("render_failed", "pdfinfo reports no pages"));
  if (info.Pages > kMaxPages) {
    return Fail(Failure("too_many_pages", fmt::format("the PDF has {} pages, more than the {} tavro-nativa reads",
                                                      info.Pages, kMaxPages)));
  }
  auto sizes = runTool("pdfinfo", {"-f", "1", "-l", std::to_string(info.Pages), file}, 16 << 20, std::nullopt,
                       timeLeft(deadline, now()));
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
    // one it cannot: then it lists the pages one by one. A page that draws a
    // picture a million times lists for long: the listing takes at most its
    // share of the file's time, and is stopped past it. A picture it did
    // not place is drawn on every page.
    const Clock::time_point listed = now() + std::min<Clock::duration>(kListingTime, (deadline - now()) / kListingShare);
    std::vector<PDFImage> images;
    if (auto all = runTool("pdfimages", {"-list", file}, 16 << 20, kRenderAddressSpace, timeLeft(listed, now()))) {
      images = ParsePDFImages(all->out);
    } else {
      for (size_t i = 0; i < pages && images.size() < kMaxPictures; ++i) {
        const auto left = timeLeft(listed, now());
        if (left.count() == 0) break;
        const std::string n = std::to_string(i + 1);
        auto one = runTool("pdfimages", {"-list", "-f", n, "-l", n, file}, 16 << 20, kRenderAddressSpace, left);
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
  auto render = [&](size_t i, int dpi, uint64_t space, Clock::time_point until) {
    auto hold = room.Take(space >> 20);
    std::lock_guard lock(rendering);
    return drawPage(file, i + 1, dpi, space, until);
  };
  return readPages(
      pages, req, deadline, tessdata, langs,
      [&](size_t i, Clock::time_point until) -> Result<PageImage> {
        const int dpi = RenderDPI(info.Sizes[i]);
        const uint64_t space = std::max(need[i] > 0 ? *RenderAddressSpace(need[i]) : kRenderAddressSpace, first);
        auto drawn = render(i, dpi, space, until);
        // A picture that needed more than was foreseen (a JPEG 2000 scan is
        // decoded whole) gets all there is.
        if (drawn && drawn->outOfRoom && !tooLarge[i] && space < kMaxRenderAddressSpace) {
          drawn = render(i, dpi, kMaxRenderAddressSpace, until);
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
Result<Recognition> recognizeTIFF(const OCRRequest& req, Clock::time_point deadline, std::string_view bytes,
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
  return readPages(pages.size(), req, deadline, tessdata, langs, [&](size_t i, Clock::time_point) -> Result<PageImage> {
    std::lock_guard lock(decoding);
    auto pix = ReadTIFFPageForOCR(bytes, pages[i]);
    if (!pix) return Fail(Wrapf(pix.error(), "page {}", i + 1));
    return PageImage{std::move(*pix), nullptr, "", ""};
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
  PixPtr colour = ReadColourForOCR(bytes);
  Engine engine(tessdata, langs);
  bool cut = false;
  return readGuarded(engine, pix->get(), std::move(colour), 1, Clock::time_point::max(), cut);
}

namespace {

Result<Recognition> recognizeWith(const OCRRequest& req, const std::string& tessdata, const std::string& langs) {
  // Everything the file takes counts against its budget, a PDF's listings
  // too.
  const Clock::time_point deadline = clockOf(req)() + limitOf(req);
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
    return recognizePDF(req, deadline, tessdata, langs, buffered, jpx);
  }
  // A TIFF whose pages cannot be listed may still show its first.
  if (auto tiff = SniffTIFF(*bytes); tiff && tiff->size() > 1) {
    return recognizeTIFF(req, deadline, *bytes, *tiff, tessdata, langs);
  }
  auto pix = ReadForOCR(*bytes);
  if (!pix) return Fail(pix.error());
  PageImage picture{std::move(*pix), ReadColourForOCR(*bytes), "", ""};
  bytes->clear();
  bytes->shrink_to_fit();
  return readPages(1, req, deadline, tessdata, langs, [&picture](size_t, Clock::time_point) -> Result<PageImage> {
    return std::move(picture);
  });
}

}  // namespace

Result<Recognition> Recognize(const OCRRequest& req) {
  const std::string tessdata = TessdataDir();
  auto langs = ResolveLanguages(req.Langs, tessdata);
  if (!langs) return Fail(langs.error());
  auto read = recognizeWith(req, tessdata, langs->Tesseract);
  if (read) read->MissingLanguages = std::move(langs->Missing);
  return read;
}

}  // namespace tavro::nativa
