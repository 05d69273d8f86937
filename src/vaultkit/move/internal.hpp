// The move engine's own helpers, shared with its tests only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vaultkit/move/move.hpp"

namespace tavro::move {

// Manifests are read whole; no batch comes near this.
inline constexpr uint64_t kMaxManifestBytes = 64ull << 20;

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
// and its folder to stable storage; returns its path. When a row crosses the
// vault's edge its bytes are first recorded in the engine's Crossings, and a
// record that cannot be kept fails the write: the batch then moves nothing.
// `recorded` (when given) tells whether they were recorded.
tavro::Result<std::string> writeManifest(const Engine& e, std::string_view op, const std::vector<Row>& rows,
                                         bool* recorded = nullptr);
// Replaces the manifest at `path` with one of `rows` (through a temporary
// file and a rename, flushed); no rows removes it. `recordedRoot`: the
// manifest replaced is one the engine's Crossings records writing there,
// for rows written under that root, so the new one, whose rows are some of
// its rows, is recorded too; a record that cannot be kept is said in
// `warnings`.
Status rewriteManifest(const Engine& e, const std::string& path, const std::vector<Row>& rows,
                       const std::optional<std::string>& recordedRoot = std::nullopt,
                       std::vector<std::string>* warnings = nullptr);

// Renames `from` in the folder open at `fromDir` to `to` in the one open at
// `toDir` (`toPath` names it in messages), never replacing an entry there
// (ErrDestinationExists).
Status renameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to,
                         const std::string& toPath);

// The name prefix of the engine's temporary copies.
inline constexpr std::string_view kCopyPrefix = ".tavro-copy-";

// The folder `dir`, open for writing into, made with its parents when
// Create::yes. Inside the engine's vault it is reached from the root without
// following a link; a link on the way fails with "destination <file> is
// outside the vault" (`file` names what was to be written there). A folder
// outside the vault, where the caller sent a file on purpose, is opened as
// named.
tavro::Result<fs::Fd> openFolder(const Engine& e, const std::string& dir, const std::string& file,
                                 fs::Create create);

// Whether CopyFile follows a link at the source.
enum class Follow { no, yes };
// CopyFile into the folder open at `dir` (path `dirPath`) under `name`.
Status copyInto(const std::string& src, int dir, const std::string& dirPath, const std::string& name,
                Overwrite overwrite, Follow follow = Follow::yes);
// SHA256 of the regular file `name` in the folder open at `dir`, never
// following a link.
tavro::Result<std::string> hashAt(int dir, const std::string& dirPath, const std::string& name);

// Removes the engine's temporary copies in `dir` whose writer is gone (their
// lock can be taken); returns how many went.
size_t sweepPartials(const std::string& dir);
// The same in the folder open at `dir`.
size_t sweepPartialsAt(int dir);

// The CSV text of records, one line feed after each.
std::string encodeCSV(const std::vector<std::vector<std::string>>& records);
// CSV records; blank lines skipped; every record must have as many fields as
// the first. Errors name the line: "line 3: expected 3 fields, got 2".
// `lines`, when given, receives the line each record starts on.
tavro::Result<std::vector<std::vector<std::string>>> parseCSV(std::string_view text,
                                                               std::vector<int>* lines = nullptr);

// The folder `dir` of the user's state folder, open for writing into, made
// (mode 0700, with its parents) when Create::yes: judged on real paths to
// lie outside the vault at `vault` (none judged when `vault` is empty), so
// that nothing is kept where a sync tool or a copy of the vault would carry
// it. Fails saying why (a folder inside the vault, a link, one that cannot
// be made).
tavro::Result<fs::Fd> OpenOutsideVault(const std::string& dir, std::string_view vault, fs::Create create);
// What to change when nothing can be kept in the state folder `dir` for the
// reason `err`.
std::string StateRemedy(const Error& err, const std::string& dir);

// Who holds a lock, as the first line of its note names it.
struct NoteAuthor {
  move::Computer Computer;
  std::string Pid;
};
// That line: "computer <tag> <host> <user> <pid>".
std::string NoteHeader(const Computer& me, long pid);
// The line read back; none when `line` is no such line.
std::optional<NoteAuthor> ParseNoteHeader(std::string_view line);
// The computer tag of the name of a lock (".tavro.<tag>.lock"); empty for
// any other name.
std::string_view LockTag(std::string_view name);

}  // namespace tavro::move
