#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavro::hash {

// A file's SHA-256 as 64 lower-case hex digits, read in a stream. Only
// regular files are hashed (links are followed): anything else is an error.
Result<std::string> SHA256File(const std::string& path);
// The same for a file already open at `fd` (read from where it stands);
// `path` only names it in messages.
Result<std::string> SHA256Fd(int fd, const std::string& path);
// SHA-256 of bytes in memory.
std::string SHA256Hex(std::string_view data);

}  // namespace tavro::hash
