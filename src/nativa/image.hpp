// Images as recognition reads them: grey levels (or black and white), no
// larger than kOCRPixels, and never held at full size when that is large.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.hpp"

struct Pix;

namespace tavro::nativa {

struct PixFree {
  void operator()(Pix* p) const;
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// Decodes image bytes (any format Leptonica reads) for recognition. A PNG
// larger than kOCRPixels is scaled down while its rows are read, a JPEG is
// decoded at a fraction of its size; other formats are decoded whole, so
// they are refused past kMaxDecodeBytes.
Result<PixPtr> ReadForOCR(std::string_view bytes);

}  // namespace tavro::nativa
