// File helpers that are careful with the user's files: atomic replacement
// through a temporary file in the same folder, opens that never follow a
// planted link, bounded reads that only touch regular files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tavro::fs {

// Owns a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  void Close();

 private:
  int fd_ = -1;
};

enum class Sync { no, yes };
enum class Create { no, yes };

// A link met while walking down from a root: what lies past it may be
// anywhere, so it is never entered.
inline const Sentinel ErrLinkOnPath{"a link on the way"};

// The process's file-creation mask, read without changing it.
unsigned CurrentUmask();

// Replaces `path` with `data`: writes a temporary file beside it, flushes it
// (and the folder, with Sync::yes), sets `mode`, renames it over `path`. A
// link planted at `path` is replaced, never followed. The temporary file is
// removed on every failure. `mode` is narrowed by the file-creation mask, as
// for any new file; the old file's mode and owner are not carried over.
Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0644,
                       Sync sync = Sync::no);
// WriteFileAtomic into the folder open at `dir` (its path `dirPath` only
// names it in messages): the temporary file and the rename both stay in that
// folder, whatever becomes of its path meanwhile.
Status WriteFileAtomicAt(int dir, std::string_view dirPath, std::string_view name, std::string_view data,
                         unsigned mode = 0644, Sync sync = Sync::no);

// The identity of ReadRegularFile's size refusal.
inline const Sentinel ErrTooLarge{"file is larger than the limit"};

// Reads a whole regular file, refusing anything else (a FIFO, a device, a
// folder) and anything larger than `maxBytes` ("%s: file is larger than %d
// bytes", which is ErrTooLarge).
Result<std::string> ReadRegularFile(const std::string& path, uint64_t maxBytes);
// ReadRegularFile into `out` (replacing its contents), so a caller reading
// thousands of small files reuses one buffer.
Status ReadRegularFileInto(const std::string& path, uint64_t maxBytes, std::string& out);
// ReadRegularFile of `name` in the folder open at `dir` (`dirPath` names it
// in messages); a link there is refused, not followed.
Result<std::string> ReadRegularFileAt(int dir, std::string_view dirPath, std::string_view name,
                                      uint64_t maxBytes);
// Reads a whole file of any kind the usual way (errors name the path).
Result<std::string> ReadFile(const std::string& path);

enum class Kind { missing, regular, directory, symlink, other };
// Status without following links; `missing` when nothing is there.
Kind LstatKind(const std::string& path);
// Status following links.
Kind StatKind(const std::string& path);
bool Exists(const std::string& path);  // follows links
bool IsExecutableFile(const std::string& path);

// Whether `p` lies strictly beneath `root`, both lexically and once the
// links of the folders on the way are resolved (judged on the nearest folder
// that exists, so `p` itself need not exist yet). A folder link that leads
// out of the root makes the answer false.
bool ResolvesInside(std::string_view root, std::string_view p);
// `p` cleaned, with the links of its longest existing prefix resolved and the
// part that does not exist yet joined back on; `p` cleaned when nothing of
// it resolves.
std::string ResolveExisting(std::string_view p);

// Creates a folder and its parents with `mode` (existing folders are fine).
Status MkdirAll(const std::string& path, unsigned mode = 0755);
// Opens the folder `dir` as named (links followed); with Create::yes it and
// its parents are made first.
Result<Fd> OpenDir(const std::string& dir, Create create = Create::no, unsigned mode = 0755);
// Opens the folder `dir`, which lies lexically beneath (or is) `root`, by
// walking down from `root` one element at a time without following a link:
// a folder swapped for a link cannot lead the walk elsewhere. With
// Create::yes missing folders are made with `mode`. A link on the way fails
// with ErrLinkOnPath ("<path>: a link on the way"); `root` itself is opened
// as named.
Result<Fd> OpenDirBeneath(std::string_view root, std::string_view dir, Create create = Create::no,
                          unsigned mode = 0755);
// Flushes a folder's entries to stable storage.
Status SyncDir(const std::string& dir);
// The names in the folder open at `dir` (`dirPath` names it in messages),
// sorted, without "." and "..": a listing cut short by the system fails
// with its error ("readdir <dirPath>: ..."), never passes as the whole.
Result<std::vector<std::string>> NamesAt(int dir, std::string_view dirPath);

// A temporary file or folder that removes itself unless committed.
class TempFile {
 public:
  // Creates "<dir>/<prefix><random>" exclusively (mode 0600).
  static Result<TempFile> Create(const std::string& dir, std::string_view prefix);
  // The same in the folder open at `dir` (whose path `dirPath` names it);
  // the file is made and removed relative to that folder.
  static Result<TempFile> CreateAt(int dir, std::string_view dirPath, std::string_view prefix);
  TempFile(TempFile&& o) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();
  const std::string& Path() const { return path_; }
  // The last element of Path().
  const std::string& Name() const { return name_; }
  int fd() const { return fd_.get(); }
  Fd& file() { return fd_; }
  // Keeps the file (it was renamed into place or is wanted).
  void Commit() { committed_ = true; }

 private:
  TempFile() = default;
  std::string path_;
  std::string name_;
  Fd dir_;  // the folder it was made in; invalid: made by path
  Fd fd_;
  bool committed_ = false;
};

// Writes all of `data` to `fd`, retrying on EINTR and short writes.
Status WriteAll(int fd, std::string_view data);
// A random suffix of `n` letters and digits (for unique temporary names).
std::string RandomSuffix(size_t n = 10);
// What a file of `mode` is, said in words, when it is no regular file.
std::string_view KindOf(unsigned mode);

}  // namespace tavro::fs
