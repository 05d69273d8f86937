// The vault's audit log: one JSON line per applied change, appended durably,
// and read back leniently.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/fs.hpp"
#include "base/json.hpp"

namespace tavro::audit {

// Another process held the log's lock for longer than the wait. The log is
// readable by every local user, so any of them can hold it.
inline const Sentinel ErrLogBusy{"another process holds the audit log"};

// What stands at the log's path is no file of its own: a link, a FIFO, a
// device or a folder. Nothing is read through it or written into it.
inline const Sentinel ErrNotAFile{"not a regular file"};
// What stands at the log's path holds no audit lines (a document, say):
// nothing is appended to it.
inline const Sentinel ErrNotALog{"holds no audit lines"};

// How much of a file's start is looked through for an audit line.
inline constexpr size_t kLogHeadBytes = 1 << 20;

// Whether a file whose first bytes are `head` (kLogHeadBytes of it, or all
// of a shorter one) can be an audit log: it is blank (NUL bytes, as a crash
// may leave, count as blanks), or one of its lines begins, past a byte-order
// mark and blanks, with "{"; and it does not begin as a document or a
// picture does (a PDF, a ZIP, which Office files are, a compound file, a
// picture: base/magic). A log whose first lines are damaged is a log.
bool HoldsLog(std::string_view head);
// HoldsLog of the file open at `fd` (`path` names it in messages), reading
// no more of it than tells: an audit line on its first line, as every log
// tavro writes has, is read alone.
Result<bool> HoldsLogAt(int fd, const std::string& path);

// How long an append waits for another holder of the log.
inline constexpr std::chrono::milliseconds kLogWait{5000};

// One line of the log. Members are written in this order.
struct Entry {
  std::string Time;                          // time: RFC 3339
  std::string Op;                            // op: written even when empty
  std::string Actor;                         // actor: omitted when empty
  std::vector<std::string> Paths;            // paths: omitted when empty
  std::string Manifest;                      // manifest: omitted when empty
  bool Confirmed = false;                    // confirmed: omitted when false
  std::map<std::string, std::string> Detail;  // detail: omitted when empty

  bool operator==(const Entry&) const = default;
};

// Writes `e` as one JSON object (also used for the `log` command's payload).
void WriteJSON(json::Writer& w, const Entry& e);
// The compact JSON object of `e`, without a line feed.
std::string Encode(const Entry& e);

// Decodes one line of the log, as written, into `e`: false (and `e` as it
// was) when it holds no entry, or would cost more memory to hold than any
// line tavro writes (decode.cpp says what is read). Only JSON's own blanks
// may stand around the object: every reader of the log hands a line to this
// as it stands, so a blank the decoder refuses makes a line damaged for all.
bool Decode(std::string_view line, Entry& e);

// Whether `line` can decode to an entry one of whose strings holds `text`
// (a whole string when `text` is given with its quotes): only when the
// line holds those bytes as written, or writes some character as an
// escape. A filter on a line's raw text is sound only so: the decoder, not
// the filter, decides what a line holds.
bool Mentions(std::string_view line, std::string_view text);

// How many damaged lines a read met, however many: only the first few are
// named, so what a read of a log full of them holds is what it shows.
inline constexpr size_t kNamedDamaged = 5;
struct Damaged {
  size_t Count = 0;
  std::vector<size_t> First;  // the numbers (from 1) of the first ones met, ascending

  bool operator==(const Damaged&) const = default;
};

// Where one entry's line lies in the log: its first byte and its length.
struct Span {
  uint64_t At = 0;
  uint64_t Size = 0;
};

class Log {
 public:
  // The log at `path`; an empty path makes every Append a no-op. `now`
  // stamps entries that come without a time.
  explicit Log(std::string path, clock::Now now = clock::SystemNow)
      : path_(std::move(path)), now_(std::move(now)) {}

  const std::string& Path() const { return path_; }

  // The log at `path` (a conflict copy of this one), reached as this one is.
  Log Copy(std::string path) const {
    Log copy(*this);
    copy.path_ = std::move(path);
    return copy;
  }

  // Sets `key` to `value` in the detail of every entry this log appends,
  // over what the entry says itself: how a change came about (an agent, say)
  // is the invocation's to record, not the command's.
  void Stamp(std::string key, std::string value) { stamp_[std::move(key)] = std::move(value); }

  // Makes Append reach the log from `root` (the vault's root), without
  // following a link, and never make `root` or a folder above it: a vault
  // that is not there any more gets no new one, and a log outside `root`
  // is not written at all. Readers reach it the same way.
  void Within(std::string root) { root_ = std::move(root); }

  // Appends `e` as one line and flushes it to stable storage. An empty Time
  // becomes now (UTC, whole seconds); an empty Actor the user from USER,
  // LOGNAME or "unknown". Appenders take turns on the log; a write that
  // fails takes back the bytes it wrote (none of another's); a log that
  // ends inside a line gets a line feed before this one. A turn not given
  // within the wait fails with ErrLogBusy, naming the log and its holder;
  // a file there that holds no audit lines (HoldsLog) with ErrNotALog.
  Status Append(Entry e) const;

  // How long Append and Await wait for another holder (kLogWait unless set).
  void Wait(std::chrono::milliseconds wait) { wait_ = wait; }

  // Waits, as Append would, until no one else holds the log, and lets it go
  // again: a change checks this before it begins, so a held log stops it
  // before anything is changed rather than after. A missing log is free.
  Status Await() const;

  // Whether Append could write here now, so a change that appends its line
  // after it has changed the vault checks it first, before anything is
  // changed: the log is a regular file, reached from the root without
  // following a link, open to writing and holding audit lines (or it is
  // not there yet and its folder, or the nearest one above it, can take
  // it), and its turn is given within the wait, as Await. Makes nothing.
  // Fails saying which of these does not hold.
  Status Writable() const;

  // Whether another process holds the log's lock now (longer than an append
  // takes): the message Append would fail with (naming the holder when the
  // system says who), or none.
  std::optional<std::string> Held() const;

  // The last `n` decodable entries, oldest first (all when n <= 0). A missing
  // log is empty, and anything but a regular file there (a link among them)
  // fails with ErrNotAFile; blank and damaged lines are skipped, and `damaged` counts
  // the damaged lines after the first entry returned, naming the first
  // kNamedDamaged of them. The log is read from its end, a block at a time,
  // only as far back as the entries asked for lie; a line that cannot be an
  // entry by how it begins or ends is passed over without being held.
  Result<std::vector<Entry>> Tail(int n, Damaged* damaged = nullptr) const;
  // Where the entries Tail returns lie, oldest first, read and counted as
  // Tail reads them; only where each lies is kept, so what a read holds is
  // one line at a time however many entries are shown.
  Result<std::vector<Span>> Last(int n, Damaged* damaged = nullptr) const;
  // Reads the entries at `spans` (from Last) again and gives each to `each`,
  // in turn, until it fails; one whose line no longer decodes (the log was
  // rewritten meanwhile) is passed over.
  Status Show(const std::vector<Span>& spans, const std::function<Status(Entry&&)>& each) const;

  // Reads the whole log once, from its first line to its last, a block at
  // a time: each line `worth` accepts (called on its raw text; empty: every
  // line) is decoded and given to `each`, oldest first, until `each` says
  // false. A `worth` that looks at the raw text must accept every line that
  // could decode to what it is after (Mentions). Blank, damaged and
  // overlong lines are passed over; a missing log has no lines. Fails only
  // when the log cannot be opened or read (ErrNotAFile: no regular file is
  // there).
  Status Scan(const std::function<bool(std::string_view line)>& worth,
              const std::function<bool(Entry&&)>& each) const;

 private:
  // The log open for reading, without following a link; closed when it is
  // not there.
  Result<fs::Fd> openLog(struct stat& st) const;
  // The folder of the log (or `folder`, one above it), open for writing into.
  Result<fs::Fd> openFolder(fs::Create create = fs::Create::yes, std::string_view folder = {}) const;

  std::string path_;
  std::string root_;
  clock::Now now_;
  std::chrono::milliseconds wait_ = kLogWait;
  std::map<std::string, std::string> stamp_;
};

// The audit log at `path` (callers pass Config::AuditLogPath()).
inline Log Open(std::string path) { return Log(std::move(path)); }

}  // namespace tavro::audit
