// The move engine's own helpers, shared with its tests only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vaultkit/move/move.hpp"

namespace tavro::move {

// Destination -> SHA-256 of the source planned to land there.
using Reserved = std::map<std::string, std::string>;

// Stem and extension of a base name; a sidecar name splits around its
// document's extension (".scan.pdf.meta.yaml" -> ".scan", ".pdf.meta.yaml").
std::pair<std::string, std::string> splitName(std::string_view base);
// Whether `path` is reserved or any entry exists there (links followed).
bool pathTaken(const std::string& path, const Reserved& reserved);
// `path`, or the first free "<stem>_<n><ext>" beside it for n in 2..999.
tavro::Result<std::string> uniquePathExcluding(const std::string& path, const Reserved& reserved);

// Renames without ever replacing an entry at `to` (ErrDestinationExists);
// falls back to linkRename where the file system lacks RENAME_NOREPLACE.
Status renameNoReplace(const std::string& from, const std::string& to);
// link + unlink: the link fails instead of replacing an existing `to`.
Status linkRename(const std::string& from, const std::string& to);

// Writes the manifest of `rows` under the engine's ManifestDir and flushes it
// and its folder to stable storage; returns its path.
tavro::Result<std::string> writeManifest(const Engine& e, std::string_view op,
                                         const std::vector<Row>& rows);

// The CSV text of records, one line feed after each.
std::string encodeCSV(const std::vector<std::vector<std::string>>& records);
// CSV records; blank lines skipped; every record must have as many fields as
// the first. Errors name the line: "line 3: expected 3 fields, got 2".
tavro::Result<std::vector<std::vector<std::string>>> parseCSV(std::string_view text);

}  // namespace tavro::move
