// Feeds arbitrary bytes to what tavro-nativa reads from outside: image bytes
// (the size check before decoding, then Leptonica's decoders; a TIFF's later
// pages; a JPEG's frame header, also among a PDF's bytes), pdfinfo's and
// pdfimages' reports of a PDF, the renderer's errors, and language tags. No
// input may crash, or decode to a picture larger than the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <leptonica/allheaders.h>

#include "nativa/image.hpp"
#include "nativa/nativa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavro::nativa;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (auto img = DecodeImage(in)) {
    if (img->Width > kMaxSide || img->Height > kMaxSide || img->Width * img->Height > kMaxPixels) std::abort();
  }
  if (auto pages = SniffTIFF(in); pages && pages->size() > 1) {
    if (pages->size() > static_cast<size_t>(kMaxPages) + 1) std::abort();
    if (auto pix = ReadTIFFPageForOCR(in, (*pages)[1])) {
      if (int64_t{pixGetWidth(pix->get())} * pixGetHeight(pix->get()) > kOCRPixels + 4000) std::abort();
    }
  }
  if (auto jpeg = SniffJPEG(in); jpeg && (jpeg->CoefficientBytes < 0 || jpeg->Components < 1)) std::abort();
  const auto held = BufferedJPEGsIn(in, kMaxDecodeBytes);
  if (held.size() > kMaxPictures) std::abort();
  for (const JPEGHeader& h : held) {
    if (h.CoefficientBytes <= kMaxDecodeBytes) std::abort();
  }
  if (LargestJPEG2000In(in) < 0) std::abort();
  for (const PDFImage& im : ParsePDFImages(in)) {
    if (im.Page < 1) std::abort();
  }
  if (auto why = PictureNotDrawn(in); why && why->find('\n') != std::string::npos) std::abort();
  const PDFInfo info = ParsePDFInfo(in);
  if (info.Pages < 0 || info.Sizes.size() > static_cast<size_t>(kMaxPages)) std::abort();
  for (const PageSize& s : info.Sizes) {
    const int dpi = RenderDPI(s);
    if (dpi < 1 || dpi > kPDFDPI) std::abort();
  }
  if (size < 256) {
    if (auto lang = TesseractLanguage(in); lang && lang->empty()) std::abort();
  }
  return 0;
}
