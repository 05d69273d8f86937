// What the helper backends' files share and nobody else needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "vaultkit/classify/classify.hpp"

namespace tavro::classify {

// A helper's JSON reply to `classify`, to a probe, or on failure.
struct helperResponse {
  int64_t contract = 0;
  std::string engine;
  std::string doctype;
  std::string category;
  double confidence = 0;
  Fields fields;
  std::optional<bool> available;
  std::string reason;
  std::string reason_code;
  std::string error;
  std::string message;
};

// The trimmed output read as a helperResponse.
tavro::Result<helperResponse> decodeHelperResponse(std::string_view output);
// Everything before the first line feed.
std::string firstLine(std::string_view s);

}  // namespace tavro::classify
