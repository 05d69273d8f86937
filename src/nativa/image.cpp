#include "nativa/image.hpp"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <leptonica/allheaders.h>
#include <png.h>

#include "nativa/nativa.hpp"

namespace tavro::nativa {

void PixFree::operator()(Pix* p) const { pixDestroy(&p); }

namespace {

// The share of each colour in the grey a JPEG's decoder makes (ITU-R
// BT.601): every format's colour is read as that grey.
constexpr float kGreyRed = 0.299f, kGreyGreen = 0.587f, kGreyBlue = 0.114f;

void quietLeptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

Error unreadable() { return Failure("unreadable_image", "the image cannot be decoded"); }

int64_t areaOf(Pix* pix) { return int64_t{pixGetWidth(pix)} * pixGetHeight(pix); }

// ---------------------------------------------------------------------------
// A PNG scaled down as its rows arrive: each output pixel is the mean of the
// input pixels that fall on it, so only the output (and, for an interlaced
// file, one sum per output pixel) is ever held.

struct PNGRead {
  std::string_view bytes;
  size_t at = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  int64_t outW = 0, outH = 0;
  std::vector<uint8_t> row;
  std::vector<uint32_t> sums;       // per output pixel of the rows being summed
  std::vector<uint32_t> colCount;   // input columns that fall on each output column
  std::vector<uint32_t> rowCount;   // input rows that fall on each output row
  int64_t bandStart = 0;            // the first output row `sums` holds
  Pix* out = nullptr;
};

void pngRead(png_structp png, png_bytep to, size_t n) {
  auto* r = static_cast<PNGRead*>(png_get_io_ptr(png));
  if (n > r->bytes.size() - r->at) png_error(png, "truncated");
  std::memcpy(to, r->bytes.data() + r->at, n);
  r->at += n;
}
[[noreturn]] void pngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

// Writes output rows [r.bandStart, r.bandStart + rows) from the sums.
void flushRows(PNGRead& r, int64_t rows) {
  const l_int32 wpl = pixGetWpl(r.out);
  l_uint32* data = pixGetData(r.out);
  for (int64_t oy = r.bandStart; oy < r.bandStart + rows && oy < r.outH; ++oy) {
    l_uint32* line = data + oy * wpl;
    const uint32_t* sum = r.sums.data() + (oy - r.bandStart) * r.outW;
    for (int64_t ox = 0; ox < r.outW; ++ox) {
      const uint32_t n = r.colCount[ox] * r.rowCount[oy];
      SET_DATA_BYTE(line, ox, n ? (sum[ox] + n / 2) / n : 255);
    }
  }
}

// Everything that may end in pngError; no object here needs a destructor.
void readScaled(PNGRead& r) {
  png_set_read_fn(r.png, &r, pngRead);
  png_read_info(r.png, r.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(r.png, r.info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
  // Eight-bit grey, with the alpha channel when there is one.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  if (color & PNG_COLOR_MASK_COLOR) {
    png_set_rgb_to_gray_fixed(r.png, 1, std::lround(kGreyRed * PNG_FP_1), std::lround(kGreyGreen * PNG_FP_1));
  }
  png_read_update_info(r.png, r.info);
  const int channels = png_get_channels(r.png, r.info);
  if (channels < 1 || channels > 2 || png_get_bit_depth(r.png, r.info) != 8) png_error(r.png, "unexpected layout");

  const double s = OCRScale(w, h);
  r.outW = std::max<int64_t>(1, std::llround(w * s));
  r.outH = std::max<int64_t>(1, std::llround(h * s));
  auto outX = [&r, w](int64_t x) { return x * r.outW / w; };
  auto outY = [&r, h](int64_t y) { return y * r.outH / h; };
  r.colCount.assign(r.outW, 0);
  r.rowCount.assign(r.outH, 0);
  for (int64_t x = 0; x < w; ++x) ++r.colCount[outX(x)];
  for (int64_t y = 0; y < h; ++y) ++r.rowCount[outY(y)];
  r.out = pixCreate(static_cast<l_int32>(r.outW), static_cast<l_int32>(r.outH), 8);
  if (!r.out) png_error(r.png, "no memory");
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  if (png_get_pHYs(r.png, r.info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
    pixSetResolution(r.out, static_cast<l_int32>(xres * 0.0254 * s + 0.5), static_cast<l_int32>(yres * 0.0254 * s + 0.5));
  }

  // The passes of an interlaced file each cover the whole picture, so it
  // keeps a sum for every output pixel; a plain file one output row's worth.
  const bool interlaced = interlace == PNG_INTERLACE_ADAM7;
  const int passes = interlaced ? 7 : 1;
  r.sums.assign(static_cast<size_t>(r.outW * (interlaced ? r.outH : 1)), 0);
  r.row.resize(png_get_rowbytes(r.png, r.info));
  for (int pass = 0; pass < passes; ++pass) {
    const int64_t rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
    const int64_t cols = interlaced ? PNG_PASS_COLS(w, pass) : w;
    if (rows == 0 || cols == 0) continue;
    for (int64_t py = 0; py < rows; ++py) {
      png_read_row(r.png, r.row.data(), nullptr);
      const int64_t y = interlaced ? PNG_ROW_FROM_PASS_ROW(py, pass) : py;
      const int64_t oy = outY(y);
      if (!interlaced && oy != r.bandStart) {
        flushRows(r, 1);
        std::fill(r.sums.begin(), r.sums.end(), 0);
        r.bandStart = oy;
      }
      uint32_t* sum = r.sums.data() + (interlaced ? oy * r.outW : 0);
      const uint8_t* px = r.row.data();
      for (int64_t pxi = 0; pxi < cols; ++pxi, px += channels) {
        const int64_t x = interlaced ? PNG_COL_FROM_PASS_COL(pxi, pass) : pxi;
        // Transparent parts show the white of a page.
        const uint32_t v = channels == 2 ? (px[0] * px[1] + 255 * (255 - px[1]) + 127) / 255 : px[0];
        sum[outX(x)] += v;
      }
    }
  }
  flushRows(r, interlaced ? r.outH : 1);
}

bool readScaledGuarded(PNGRead& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  readScaled(r);
  return true;
}

Result<PixPtr> readPNGScaled(std::string_view bytes) {
  PNGRead r;
  r.bytes = bytes;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!r.png) return Fail(unreadable());
  r.info = png_create_info_struct(r.png);
  const bool ok = r.info && readScaledGuarded(r);
  png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
  PixPtr out(r.out);
  if (!ok) return Fail(unreadable());
  return out;
}

// ---------------------------------------------------------------------------
// Whole pictures from Leptonica

// Grey levels are all recognition needs: a quarter of the bytes of colour.
// Black and white stays so; colour becomes one grey whatever the format, so
// that a PNG reads as the JPEG of the same picture does.
Result<PixPtr> toGrey(PixPtr pix) {
  // A palette of colours becomes colour, made grey below.
  if (pixGetColormap(pix.get())) pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
  if (!pix) return Fail(unreadable());
  const l_int32 depth = pixGetDepth(pix.get());
  if (depth == 1 || depth == 8) return pix;
  if (depth == 32 && pixGetSpp(pix.get()) == 4) {
    pix.reset(pixAlphaBlendUniform(pix.get(), 0xffffff00));  // over white, as a page
    if (!pix) return Fail(unreadable());
  }
  pix.reset(depth == 32 ? pixConvertRGBToGray(pix.get(), kGreyRed, kGreyGreen, kGreyBlue) : pixConvertTo8(pix.get(), 0));
  if (!pix) return Fail(unreadable());
  return pix;
}

Result<PixPtr> scaleDown(PixPtr pix) {
  const double s = OCRScale(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
  if (s >= 1) return pix;
  const auto f = static_cast<l_float32>(s);
  pix.reset(pixGetDepth(pix.get()) == 1 ? pixScaleToGray(pix.get(), f) : pixScaleAreaMap(pix.get(), f, f));
  if (!pix) return Fail(unreadable());
  return pix;
}

Error unsupported() {
  return Failure("unsupported_format", "not an image tavro-nativa reads (PNG, JPEG, TIFF, WebP, BMP, GIF, PNM) or a PDF");
}

Error tooLargeToDecode(int64_t w, int64_t h) {
  return Failure("image_too_large",
                 fmt::format("the image is {} x {} pixels, more than tavro-nativa decodes in this format "
                             "(at most {} MiB decoded); PNG and JPEG files of this size are read",
                             w, h, kMaxDecodeBytes >> 20));
}

// The bytes a picture decoded whole takes.
int64_t decodedBytes(int64_t w, int64_t h, int64_t bps, int64_t spp, bool cmap) {
  const int64_t depth = cmap || spp >= 2 ? 32 : std::max<int64_t>(bps * spp, 1);
  return w * h * depth / 8;
}

// The picture as decoded (`whole`: as the bytes hold it), kept as it is
// when recognition may read it so, and its grey levels within kOCRPixels.
Result<Picture> finish(PixPtr pix, bool whole = true) {
  if (!pix) return Fail(unreadable());
  if (auto s = CheckImageSize({pixGetWidth(pix.get()), pixGetHeight(pix.get())}); !s) return Fail(s.error());
  Picture out;
  if (whole && areaOf(pix.get()) <= kOCRPixels) out.asGiven.reset(pixClone(pix.get()));
  auto grey = toGrey(std::move(pix));
  if (!grey) return Fail(grey.error());
  auto small = scaleDown(std::move(*grey));
  if (!small) return Fail(small.error());
  out.grey = std::move(*small);
  return out;
}

Result<PixPtr> readJPEG(std::string_view bytes, int64_t w, int64_t h) {
  const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
  const auto jpeg = SniffJPEG(bytes);
  if (!jpeg) return Fail(unreadable());
  // The decoder of a progressive file, or of one whose colours lie in
  // separate scans, holds every coefficient of the picture, whatever the
  // scale it is read at.
  if ((jpeg->Progressive || jpeg->SeparateScans) && jpeg->CoefficientBytes > kMaxDecodeBytes) {
    return Fail(BufferedJPEGTooLarge(*jpeg));
  }
  const int64_t pixels = w * h;
  // The decoder itself reduces by 2, 4 or 8, never below what is needed.
  l_int32 reduction = 1;
  while (reduction < 8 && pixels / (4 * reduction * reduction) >= kOCRPixels) reduction *= 2;
  // It makes grey from grey or colour, but not from CMYK or YCCK: those come
  // as colour, at the reduced size all the same.
  const l_int32 hint = jpeg->Components == 4 ? 0 : L_JPEG_READ_LUMINANCE;
  return PixPtr(pixReadMemJpeg(data, bytes.size(), 0, reduction, nullptr, hint));
}

}  // namespace

Error BufferedJPEGTooLarge(const JPEGHeader& jpeg, int64_t bound) {
  const int64_t mib = (jpeg.CoefficientBytes + (1 << 20) - 1) >> 20;
  return Failure(
      "image_too_large",
      jpeg.Progressive
          ? fmt::format("the image is a progressive JPEG of {} x {} pixels, which takes {} MiB to decode, more "
                        "than the {} MiB tavro-nativa decodes at once; save it as a baseline (not progressive) "
                        "JPEG or a PNG",
                        jpeg.Width, jpeg.Height, mib, bound >> 20)
          : fmt::format("the image is a JPEG of {} x {} pixels whose colours lie in separate scans, which takes {} "
                        "MiB to decode, more than the {} MiB tavro-nativa decodes at once; save it as an ordinary "
                        "baseline JPEG (all colours in one scan) or a PNG",
                        jpeg.Width, jpeg.Height, mib, bound >> 20));
}

Result<Picture> ReadPicture(std::string_view bytes) {
  quietLeptonica();
  const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
  l_int32 format = IFF_UNKNOWN, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (bytes.size() < 12 || findFileFormatBuffer(data, &format) != 0 || format == IFF_UNKNOWN) {
    return Fail(unsupported());
  }
  // The header alone first: a few bytes can claim a picture that no memory holds.
  if (auto png = SniffPNGSize(bytes)) {
    if (auto s = CheckImageSize(*png); !s) return Fail(s.error());
  }
  if (pixReadHeaderMem(data, bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0) {
    return Fail(Failure("unreadable_image", "the image header cannot be read"));
  }
  if (auto s = CheckImageSize({w, h}); !s) return Fail(s.error());
  const int64_t pixels = static_cast<int64_t>(w) * h;

  if (pixels > kOCRPixels && format == IFF_PNG) {
    auto scaled = readPNGScaled(bytes);
    if (!scaled) return Fail(scaled.error());
    return finish(std::move(*scaled), false);
  }
  if (pixels > kOCRPixels && format == IFF_JFIF_JPEG) {
    auto read = readJPEG(bytes, w, h);
    if (!read) return Fail(read.error());
    return finish(std::move(*read), false);
  }
  if (pixels > kOCRPixels && decodedBytes(w, h, bps, spp, cmap) > kMaxDecodeBytes) {
    return Fail(tooLargeToDecode(w, h));
  }
  return finish(PixPtr(pixReadMem(data, bytes.size())));
}

Result<PixPtr> ReadForOCR(std::string_view bytes) {
  auto read = ReadPicture(bytes);
  if (!read) return Fail(read.error());
  return std::move(read->grey);
}

Result<Picture> ReadTIFFPage(std::string_view bytes, const TIFFPage& page) {
  quietLeptonica();
  if (auto s = CheckImageSize({page.Width, page.Height}); !s) return Fail(s.error());
  if (page.Width * page.Height > kOCRPixels &&
      decodedBytes(page.Width, page.Height, page.BitsPerSample, page.SamplesPerPixel, page.Colormap) >
          kMaxDecodeBytes) {
    return Fail(tooLargeToDecode(page.Width, page.Height));
  }
  // Read from where its directory lies: finding the page by its number would
  // walk the chain from the first page again, every page.
  size_t at = page.Directory;
  return finish(PixPtr(pixReadMemFromMultipageTiff(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size(), &at)));
}

Result<PixPtr> ReadTIFFPageForOCR(std::string_view bytes, const TIFFPage& page) {
  auto read = ReadTIFFPage(bytes, page);
  if (!read) return Fail(read.error());
  return std::move(read->grey);
}

}  // namespace tavro::nativa
