// What `tavro watch` saw of a watched folder when it last ran. A drop folder
// may be filled while no watch runs (another computer's files arrive through
// a sync tool, or the watch was stopped), so a watch that starts proposes,
// once, what arrived since. The record is the user's own: it lies in the
// state folder, never in the vault or the watched folder, whose contents
// must not decide what is proposed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "base/fs.hpp"

namespace tavro::cli {

// A file as the record knows it: its size and modification time (ns).
struct SeenFile {
  int64_t size = 0;
  int64_t mtime = 0;
  bool operator==(const SeenFile&) const = default;
};

// The record of one watched folder.
class WatchRecord {
 public:
  // The record of the folder `top` watched for the vault at `vaultRoot`,
  // kept in "watch" in the state folder `stateDir`, named by both folders as
  // resolved (links followed). Fails, saying why, when the state folder lies
  // inside the vault or the folder, or cannot be made.
  static Result<WatchRecord> Open(const std::string& stateDir, const std::string& vaultRoot, const std::string& top);

  // Which files under the folder count: `counts` is asked of each file,
  // `skipped` of each folder below the top (never entered when true).
  struct Rules {
    std::function<bool(const std::string& file)> counts;
    std::function<bool(const std::string& dir)> skipped;
  };
  // The files under the folder that arrived or changed since the record was
  // last kept, sorted; none the first time (then everything there is what
  // was there before), and none when what stands there is no record that
  // can be read (a damaged one, a link, a FIFO; Unread says why). Keep then
  // makes the folder as it was listed here the record. Fails, keeping the
  // record as it is, when it cannot be read for a reason that may pass (a
  // failing disk, no memory or file handles left).
  Result<std::vector<std::string>> Since(const Rules& rules);
  Status Keep();
  // Why the record Since met could not be read, for the user; empty when
  // it was read or there was none.
  const std::string& Unread() const { return unread_; }
  // Notes `files` (beneath the folder) as proposed, as they are now.
  Status Note(const std::vector<std::string>& files) const;

  const std::string& Top() const { return top_; }

 private:
  WatchRecord(fs::Fd dir, std::string dirPath, std::string name, std::string vault, std::string top, std::string given)
      : dir_(std::move(dir)),
        dirPath_(std::move(dirPath)),
        name_(std::move(name)),
        vault_(std::move(vault)),
        top_(std::move(top)),
        given_(std::move(given)) {}

  fs::Fd dir_;           // the records folder, opened without a link
  std::string dirPath_;  // its path, for messages
  std::string name_;     // this record's file in it
  std::string vault_;    // the vault root, resolved
  std::string top_;      // the watched folder, resolved
  std::string given_;    // the watched folder as watch names it
  std::string listed_;   // the record of the folder as Since listed it
  std::string unread_;   // why Since could not read the record
};

// The text of a record: its header, then one line per file.
std::string EncodeWatchRecord(const std::string& vault, const std::string& top,
                              const std::vector<std::pair<std::string, SeenFile>>& files);
// The files of a record's text, by path below the folder; none when the text
// is no record of `vault` and `top`. A line that does not read (the last
// one, cut by a kill) is passed over; a later line of a file wins.
std::optional<std::unordered_map<std::string, SeenFile>> DecodeWatchRecord(std::string_view text,
                                                                           const std::string& vault,
                                                                           const std::string& top);

}  // namespace tavro::cli
