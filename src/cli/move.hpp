// The document lookups of `move`, shared with `tag` and `supersede`, and the
// {"from", "to"} records that the move and rollback payloads carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "vaultkit/config/config.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::cli {

// The absolute path of the document an argument names: an absolute argument
// as it stands; a relative one from the working directory, else under the
// vault root. Links are not resolved. Fails with "no such document: <arg>".
Result<std::string> documentPath(const config::Config& cfg, std::string_view arg);

// The absolute destination an argument names: a relative one under the vault
// root, unless it exists only from the working directory; an existing folder,
// or one written with a trailing slash, receives `srcName`.
Result<std::string> destinationPath(const config::Config& cfg, std::string_view dest, std::string_view srcName);

// Where the conventions file `src`, from its own name or else its sidecar.
Result<std::string> conventionalPath(const config::Config& cfg, const std::string& src);

// Whether `p` is `root` or lies beneath it once the links of both are resolved
// as far as they exist.
bool withinVault(std::string_view root, std::string_view p);

// {"from", "to"} records, in order.
void writeMoveRecords(json::Writer& w, const std::vector<move::Op>& moves);

}  // namespace tavro::cli
