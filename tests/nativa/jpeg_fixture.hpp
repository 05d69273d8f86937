// Pictures that claim more than they hold: a JPEG's or a JPEG 2000
// codestream's header rewritten to another size, so that a test can show a
// decoder a picture too large for it without writing one.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace tavro::nativa::testing {

// The JPEG with its frame header claiming another size; nothing else changes.
inline std::string claimingSize(std::string jpeg, uint16_t w, uint16_t h) {
  for (size_t at = 2; at + 9 < jpeg.size();) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    const size_t len = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[at + 5] = static_cast<char>(h >> 8);
      jpeg[at + 6] = static_cast<char>(h);
      jpeg[at + 7] = static_cast<char>(w >> 8);
      jpeg[at + 8] = static_cast<char>(w);
      return jpeg;
    }
    at += 2 + len;
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// A JP2 file with its header box and its codestream's size (and its one
// tile's) claiming w x h.
inline std::string jp2ClaimingSize(std::string jp2, uint32_t w, uint32_t h) {
  auto put = [&jp2](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) jp2[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  const size_t ihdr = jp2.find("ihdr"), siz = jp2.find("\xff\x51");
  if (ihdr == std::string::npos || siz == std::string::npos || siz + 30 > jp2.size()) {
    ADD_FAILURE() << "no JP2 header or SIZ marker";
    return jp2;
  }
  put(ihdr + 4, h);
  put(ihdr + 8, w);
  // After the marker: its length, capabilities, then the image's width and
  // height, its offset, and the tile's width and height.
  put(siz + 6, w);
  put(siz + 10, h);
  put(siz + 22, w);
  put(siz + 26, h);
  return jp2;
}

}  // namespace tavro::nativa::testing
