// Images as recognition reads them: grey levels (or black and white), no
// larger than kOCRPixels, and never held at full size when that is large.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "nativa/nativa.hpp"

struct Pix;

namespace tavro::nativa {

struct PixFree {
  void operator()(Pix* p) const;
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// A picture as recognition reads it: exactly as the engine's own program
// decodes its file (Leptonica's reading of the bytes, colour, alpha and
// resolution as they are), for the engine's default reading; and in grey
// levels no larger than kOCRPixels, for every other reading. `asGiven` is
// null for a picture larger than kOCRPixels, read only scaled down.
struct Picture {
  PixPtr asGiven;
  PixPtr grey;
};

// Decodes image bytes (any format Leptonica reads; a TIFF's first page) for
// recognition. A PNG larger than kOCRPixels is scaled down while its rows are
// read, a JPEG is decoded at a fraction of its size (a progressive one is
// refused when its decoder would hold more than kMaxDecodeBytes); other
// formats are decoded whole, so they are refused past kMaxDecodeBytes.
Result<Picture> ReadPicture(std::string_view bytes);
// ReadPicture's grey levels alone.
Result<PixPtr> ReadForOCR(std::string_view bytes);

// The refusal of a JPEG whose decoder would buffer more than `bound` bytes
// (kMaxDecodeBytes for a picture alone).
Error BufferedJPEGTooLarge(const JPEGHeader& jpeg, int64_t bound = kMaxDecodeBytes);

// A page of a TIFF (one SniffTIFF listed), for recognition as ReadPicture
// reads a picture; its directory says whether it may be decoded.
Result<Picture> ReadTIFFPage(std::string_view bytes, const TIFFPage& page);
// ReadTIFFPage's grey levels alone.
Result<PixPtr> ReadTIFFPageForOCR(std::string_view bytes, const TIFFPage& page);

}  // namespace tavro::nativa
