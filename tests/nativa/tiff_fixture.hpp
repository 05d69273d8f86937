// TIFFs written byte by byte, for the layouts Leptonica does not write:
// either byte order, BigTIFF, and pages whose strips all share one row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::nativa::testing {

// A page of uncompressed eight-bit grey, all one level.
struct HandPage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t Grey = 255;
};

// The pages as one TIFF, big-endian ("MM") when `motorola`, a BigTIFF when
// `big`, each page one strip. With `sharedRows`, every page is instead that
// many rows of a strip a row, and every strip of every page points at the
// same row of bytes through the same tables, as a crafted file does; with
// `zeroCounts` too, those strips' byte counts say 0.
inline std::string HandTIFF(const std::vector<HandPage>& pages, bool motorola, bool big, uint32_t sharedRows = 0,
                            bool zeroCounts = false) {
  std::string out = motorola ? "MM" : "II";
  auto put = [&out, motorola](size_t pos, uint64_t v, size_t n) {
    if (out.size() < pos + n) out.resize(pos + n, '\0');
    for (size_t i = 0; i < n; ++i) out[pos + i] = static_cast<char>(v >> (8 * (motorola ? n - 1 - i : i)));
  };
  const size_t off = big ? 8 : 4, countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
  put(2, big ? 43 : 42, 2);
  if (big) {
    put(4, 8, 2);  // the size of an offset
    put(6, 0, 2);
  }
  size_t link = big ? 8 : 4;  // where the next directory's offset is written
  put(link, 0, off);

  uint64_t sharedOffsets = 0, sharedCounts = 0;
  if (sharedRows > 0) {
    const uint64_t row = out.size();
    out.append(pages.at(0).Width, static_cast<char>(pages[0].Grey));
    sharedOffsets = out.size();
    for (uint32_t i = 0; i < sharedRows; ++i) put(out.size(), row, 4);
    sharedCounts = out.size();
    for (uint32_t i = 0; i < sharedRows; ++i) put(out.size(), zeroCounts ? 0 : pages[0].Width, 4);
  }
  for (const HandPage& p : pages) {
    const uint64_t h = sharedRows > 0 ? sharedRows : p.Height, strips = sharedRows > 0 ? sharedRows : 1;
    uint64_t data = 0;
    if (sharedRows == 0) {
      data = out.size();
      out.append(static_cast<size_t>(p.Width) * h, static_cast<char>(p.Grey));
    }
    if (out.size() % 2) out.push_back('\0');
    const uint64_t dir = out.size();
    put(link, dir, off);
    struct Entry {
      uint16_t tag, type;
      uint64_t count, value;
    };
    const Entry entries[] = {
        {256, 4, 1, p.Width}, {257, 4, 1, h},
        {258, 3, 1, 8},       {259, 3, 1, 1},  // eight bits, uncompressed
        {262, 3, 1, 1},       {273, 4, strips, sharedRows > 0 ? sharedOffsets : data},
        {277, 3, 1, 1},       {278, 4, 1, sharedRows > 0 ? 1 : h},
        {279, 4, strips, sharedRows > 0 ? sharedCounts : p.Width * h},
    };
    put(dir, std::size(entries), countSize);
    size_t e = dir + countSize;
    for (const Entry& en : entries) {
      put(e, en.tag, 2);
      put(e + 2, en.type, 2);
      put(e + 4, en.count, off);
      put(e + 4 + off, 0, off);
      // A single value lies in the entry, left-aligned; a table is pointed at.
      put(e + 4 + off, en.value, en.count > 1 ? off : en.type == 3 ? 2 : 4);
      e += entrySize;
    }
    link = e;
    put(link, 0, off);
  }
  return out;
}

}  // namespace tavro::nativa::testing
