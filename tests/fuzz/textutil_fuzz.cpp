// Feeds arbitrary bytes to the textutil tier's readers. The first byte picks
// the input: a whole .odt, .doc, .rtf or .wordml, or an OpenDocument
// content.xml handed straight to its reader (reaching the XML side without
// growing a valid ZIP). No input may crash, hang or allocate past the
// readers' budgets; the text never exceeds the 1 MiB cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vaultkit/ocr/internal.hpp"

namespace ocr = tavro::ocr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 5;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  tavro::Context ctx;
  ocr::Extraction r;
  switch (mode) {
    case 0:
      r = ocr::detail::extractODT(ctx, "fuzz", std::string(in));
      break;
    case 1:
      r = ocr::detail::extractWordDoc(ctx, "fuzz", in);
      break;
    case 2:
      r = ocr::detail::extractRTF(ctx, "fuzz", in);
      break;
    case 3:
      r = ocr::detail::extractWordML(ctx, "fuzz", in);
      break;
    case 4: {
      ocr::textSink sink;
      (void)ocr::detail::extractOpenDocumentPart("fuzz", "content.xml", in, sink);
      if (sink.String().size() > static_cast<size_t>(ocr::detail::kTextLimit)) std::abort();
      return 0;
    }
  }
  if (r && (r->Text.empty() || r->Text.size() > static_cast<size_t>(ocr::detail::kTextLimit))) std::abort();
  return 0;
}
