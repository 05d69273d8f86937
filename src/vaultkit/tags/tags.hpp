// Finder tags, kept as a binary property list (an array of strings) in an
// extended attribute of each document, and the vault's closed vocabulary of
// tags. Every list this package returns or writes is in normal form.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/fs.hpp"
#include "vaultkit/config/config.hpp"

namespace tavro::tags {

// Returned as it stands (never wrapped) whenever the file system refuses
// extended attributes; callers downgrade it to "no tags" or a warning.
inline const Sentinel ErrXattrUnsupported{"extended attributes are not supported on this filesystem"};

// The attribute holding the tags. Linux admits only namespaced names, so the
// Finder's own name carries the "user." prefix here.
inline constexpr const char* kXattrName = "user.com.apple.metadata:_kMDItemUserTags";

// The extended-attribute calls of a tag store. Failures carry the system's
// errno (Error::FromErrno), which decides their class. Tests substitute a
// backend to reach the roads of file systems without extended attributes.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<std::string> Get(const std::string& path, const char* name) const = 0;
  virtual Status Set(const std::string& path, const char* name, std::string_view value) const = 0;
  virtual Status Remove(const std::string& path, const char* name) const = 0;
  // Set and Remove on the entry `entry` of the folder open at `dir`, which
  // `path` names in messages. The system's act on a descriptor opened there
  // without following a link; a backend that does not override them acts on
  // `path`.
  virtual Status SetAt(int dir, const std::string& entry, const std::string& path, const char* name,
                       std::string_view value) const;
  virtual Status RemoveAt(int dir, const std::string& entry, const std::string& path, const char* name) const;
};

// lgetxattr / lsetxattr / lremovexattr: a link itself is acted on, never its target.
std::shared_ptr<const Backend> SystemBackend();
// Every call fails with ENOTSUP, like a file system without extended attributes.
std::shared_ptr<const Backend> UnsupportedBackend();

// A document's tags as two places hold them: the attribute on this disk,
// and the list tavro records in the document's sidecar whenever it sets
// them. The sidecar travels with the document where the attribute may not (a
// sync tool or a restored backup that drops extended attributes), and tavro
// writes both at once: when they part, the record is the later word unless
// it was never made, or was made from other bytes than the file's.
struct Held {
  // What the document bears: the record when there is one, else the attribute's.
  std::vector<std::string> Tags;
  std::vector<std::string> OnFile;                   // the attribute's tags on this disk
  std::optional<std::vector<std::string>> Recorded;  // the sidecar's; none when it records none
  bool Unsupported = false;                          // the file system keeps no attribute
  // The sidecar was not made from the file's bytes (its digest is another
  // file's, or it names none): it proves no tag and takes none away, and is
  // no place to record the file's. Recorded is then none.
  bool Unproven = false;

  // What a change that adds `add` and drops `remove` (both in normal form)
  // makes of each place: each changes only by what was asked. The record is
  // the record so changed, or the file's new tags where it records none;
  // none where nothing may be recorded.
  struct Change {
    std::vector<std::string> OnFile;
    std::optional<std::vector<std::string>> Recorded;
  };
  Change Apply(const std::vector<std::string>& add, const std::vector<std::string>& remove) const;

  // Recorded tags the file lacks: lost on the way here.
  std::vector<std::string> Lost() const;
  // Tags on the file that the record lacks: taken off on another computer,
  // or set by a program other than tavro.
  std::vector<std::string> Unrecorded() const;
  // Whether either place holds `tag` (in normal form): what lets a document
  // out unasked must not rest on the one place that lost a tag.
  bool Either(std::string_view tag) const;
};

// The Held of a document whose attribute holds `onFile` and whose sidecar
// records `recorded`; both are taken in normal form.
Held Combine(std::vector<std::string> onFile, const std::optional<std::vector<std::string>>& recorded,
             bool unsupported = false);

// The warning for tags set on a document's file but not recorded in its
// sidecar, for the cause `err`.
std::string NotRecorded(const Error& err);
// What is said when tags could be kept only in sidecars.
inline constexpr std::string_view kSidecarOnly =
    "this file system keeps no extended attributes: the tags are recorded in the documents' sidecars, where tavro "
    "reads them (find --tag, lint, resolve), but file managers and desktop search do not see them";

// Reads and writes tags through one backend.
class Store {
 public:
  Store() : backend_(SystemBackend()) {}
  explicit Store(std::shared_ptr<const Backend> backend) : backend_(std::move(backend)) {}

  // The same store, writing every file that lies beneath `root` through its
  // folder opened from `root` without following a link: a folder swapped
  // for a link fails the write ("<folder>: a link on the way") instead of
  // tagging a file outside. Files elsewhere are written as named.
  Store Beneath(std::string root) const;

  // The file's tags. No attribute (or no file) is an empty list; an
  // attribute that does not decode fails with "decode Finder tags: ...".
  Result<std::vector<std::string>> Read(const std::string& path) const;
  // Replaces the file's tags with the normal form of `tags`; an empty list
  // removes the attribute (and is fine when there is none, or no file).
  Status Write(const std::string& path, const std::vector<std::string>& tags) const;
  // Adds `tags` to the file's tags.
  Status Add(const std::string& path, const std::vector<std::string>& tags) const;
  // Drops the tags named in `remove` (compared in normal form), then adds
  // `add`: a tag in both lists ends up present.
  Status Apply(const std::string& path, const std::vector<std::string>& add,
               const std::vector<std::string>& remove) const;
  // Gives `dst` the tags of `src` when `src` has any. Either side lacking
  // extended attributes makes this a successful no-op.
  Status Copy(const std::string& src, const std::string& dst) const;

  // The tags of the document at `path`: its attribute (none where the file
  // system keeps none) and its sidecar's record (none when the sidecar does
  // not read, or was not made from the file's bytes: the file is read to
  // tell). Only an attribute that cannot be read fails it.
  Result<Held> ReadDocument(const std::string& path) const;
  // Records `tags` in the sidecar of the document at `path` (sidecar::
  // RecordTagsIn), through its folder opened from the root when the store
  // is Beneath one and the document lies there.
  Status Record(const std::string& path, const std::vector<std::string>& tags) const;
  // Drops `remove` from the document's tags and adds `add`, in its
  // attribute and in its sidecar's record as Held::Apply says (read now),
  // leaving every other tag of each where it is. A failed write of the
  // attribute is returned, with nothing recorded; a record that failed or
  // may not be made comes back in `unrecorded`, the tags being set on this
  // disk. Where the file system keeps no attribute the record alone holds
  // them: `sidecarOnly` (when given) is then set, and a record that failed
  // or may not be made is returned.
  Status ApplyDocument(const std::string& path, const std::vector<std::string>& add,
                       const std::vector<std::string>& remove, std::optional<Error>& unrecorded,
                       bool* sidecarOnly = nullptr) const;

 private:
  Result<std::vector<std::string>> ReadOrNone(const std::string& path) const;
  Status Put(const std::string& path, std::string_view value) const;
  Status Drop(const std::string& path) const;
  std::shared_ptr<const Backend> backend_;
  std::string root_;
};

// The same operations on the real file system.
Result<std::vector<std::string>> Read(const std::string& path);
Status Write(const std::string& path, const std::vector<std::string>& tags);
Status Add(const std::string& path, const std::vector<std::string>& tags);
Status Apply(const std::string& path, const std::vector<std::string>& add,
             const std::vector<std::string>& remove);
Status Copy(const std::string& src, const std::string& dst);

// One tag's normal form: cut at the first line feed (where the Finder keeps
// a colour), trimmed, lower-cased. Empty means no tag.
std::string NormalizeOne(std::string_view tag);
// Each tag in normal form, empty ones and repeats dropped, sorted by bytes.
std::vector<std::string> Normalize(const std::vector<std::string>& tags);

// The attribute's bytes as tags in normal form: empty bytes are no tags; a
// binary, XML or old-style text property list must hold an array of
// strings. Any bytes are safe to pass.
Result<std::vector<std::string>> Decode(std::string_view data);
// Tags as a binary property list ("bplist00") of an array of strings.
std::string Encode(const std::vector<std::string>& tags);

// The kind of a tag in the vault's vocabulary.
enum class Kind { Person, Company, Area, FiscalYear, Lifecycle, Unknown };
// "person", "company", "area", "fiscal-year", "lifecycle", "unknown".
std::string_view KindName(tags::Kind k);

// The vault's closed tag vocabulary; built once, never changed.
class Vocabulary {
 public:
  // The kind of `tag` (compared in normal form). Declared kinds win over
  // the calendar's fiscal-year tags.
  tags::Kind Kind(std::string_view tag) const;
  // The tags of `tags` whose kind is unknown, in normal form, sorted.
  std::vector<std::string> Unknown(const std::vector<std::string>& tags) const;
  // The declared tags of kind `k`, sorted (calendar fiscal years not listed).
  std::vector<std::string> OfKind(tags::Kind k) const;
  // The lifecycle tags among `tags`, in normal form, sorted.
  std::vector<std::string> Lifecycle(const std::vector<std::string>& tags) const;

 private:
  friend Vocabulary NewVocabulary(const config::Config& cfg);
  std::vector<std::string> Filter(const std::vector<std::string>& tags, tags::Kind k) const;

  std::map<std::string, tags::Kind> kinds_;  // declared tag -> kind
  std::set<std::string> calendarFiscal_;     // fiscal-year tags of 1900-2200
};

// The vocabulary of a configuration: people's tags, then companies, areas,
// fiscal years and lifecycle states (a later list wins a tag declared twice),
// plus the calendar's fiscal-year tag of every year from 1900 to 2200.
Vocabulary NewVocabulary(const config::Config& cfg);

}  // namespace tavro::tags
