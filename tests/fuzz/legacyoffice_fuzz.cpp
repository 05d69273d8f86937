// Feeds arbitrary bytes to the legacy Office reader. The first byte picks
// the input: a whole compound file read as .xls or .ppt, or the bytes of a
// workbook stream or a PowerPoint record stream handed straight to their
// readers (reaching the record parsers without growing a compound file).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vaultkit/ocr/internal.hpp"

namespace ocr = tavro::ocr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 4;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  tavro::Context ctx;
  ocr::textSink sink;
  switch (mode) {
    case 0:
    case 1: {
      auto r = ocr::detail::extractLegacy(ctx, "fuzz", mode == 0 ? ".xls" : ".ppt", in);
      if (r && (r->Text.empty() || r->Text.size() > ocr::detail::kTextLimit)) std::abort();
      return 0;
    }
    case 2:
      (void)ocr::detail::readWorkbook(in, sink);
      break;
    case 3: {
      (void)ocr::detail::walkPPTRecords(in, sink, 0);
      // Read again with the first 28 bytes standing in for the Current User
      // stream, to reach the edit chain.
      const size_t head = std::min<size_t>(in.size(), 28);
      ocr::textSink deck;
      (void)ocr::detail::readPresentation(in.substr(head), in.substr(0, head), deck);
      if (deck.String().size() > static_cast<size_t>(ocr::detail::kTextLimit)) std::abort();
      break;
    }
  }
  if (sink.String().size() > static_cast<size_t>(ocr::detail::kTextLimit)) std::abort();
  return 0;
}
