// Reading and writing raw JSON for the wire: the server needs the exact bytes
// of some members (an id is echoed as written), so requests are scanned, not
// turned into a tree.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/mcp.hpp"

namespace tavro::mcp {

// The end of the one JSON value that starts at s[i], leading white space
// skipped; anything after it is not looked at. Strict JSON (RFC 8259); a
// failure says what was wrong and where.
tavro::Result<size_t> scanValue(std::string_view s, size_t i);

// "object", "array", "string", "number", "bool" or "null": the kind of a
// valid raw value, by its first byte.
std::string_view kindOf(std::string_view raw);

// Whether raw JSON stands for no value: empty, white space, or null.
bool isNull(std::string_view raw);

// Valid raw JSON on one line: white space between tokens dropped, strings
// written again by json::Quote (the same values, escaped the way every other
// text is).
std::string compact(std::string_view raw);

// A member kept as raw JSON (an id, params, arguments).
struct rawField {
  std::string_view Key;
  std::string* Target;
};

enum class Unknown { ignore, refuse };

// Fills `fields` and `raws` from the members of the JSON object `raw` (a
// valid value). Null leaves a field as it is. A value that is neither an
// object nor null fails with "cannot decode <kind> into <what>".
Status decodeObject(std::string_view raw, std::span<const Field> fields, std::span<const rawField> raws,
                    Unknown unknown, std::string_view what);

}  // namespace tavro::mcp
