// The two ways a sidecar's text is decoded, apart so tests can hold them
// against each other. Not part of the package's interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::sidecar::internal {

// The record of `data` read without the YAML parser; none unless `data` is
// byte for byte what Encode writes for that record, in either layout. Never
// throws or reads outside `data`.
std::optional<Meta> DecodeFast(std::string_view data);
// DecodeFast, encoding again into `encoded` (its contents are replaced).
std::optional<Meta> DecodeFast(std::string_view data, std::string& encoded);

// The record of `data` through the YAML parser. A text of only blank and
// comment lines is an empty record; errors carry no path.
Result<Meta> DecodeFull(std::string_view data);

// Where a sidecar's digest line stands: first, as tavro writes it now, or
// after the fields, as sidecars written before hold it.
enum class Layout { digestFirst, digestAfterFields };

// Appends what Encode returns for `m` to `out`; with digestAfterFields, what
// an older tavro wrote.
void EncodeTo(std::string& out, const Meta& m, Layout layout = Layout::digestFirst);

// DecodeFast when it gives a record, DecodeFull otherwise.
Result<Meta> Decode(std::string_view data);
Result<Meta> Decode(std::string_view data, std::string& encoded);

}  // namespace tavro::sidecar::internal
