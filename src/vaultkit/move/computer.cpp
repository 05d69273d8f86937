// Which computer a record in the vault belongs to. A vault kept on several
// computers by a sync tool holds the lock notes, manifests, filing records
// and staging folders of each: a record names the computer that wrote it,
// and only this computer's own are its to finish, stop or take back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
#include "base/strings.hpp"
#include "userconfig/userconfig.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/move/internal.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {

namespace {

// Where the machine keeps its identity.
constexpr std::string_view kMachineId = "/etc/machine-id";
// The identity is one line of 32 hex digits; anything longer is no identity.
constexpr uint64_t kMaxIdBytes = 4096;
constexpr size_t kTagDigits = 8;
// The identity tavro makes for a computer: letters and digits, this many.
constexpr size_t kOwnIdChars = 32;
// A word of a note is a host or user name: the system's own are far
// shorter, and a longer one is cut (and marked so) wherever it is shown.
constexpr size_t kMaxWordBytes = 64;

// `text` as one word of a note: no blank or control character in it, cut
// to kMaxWordBytes on a character's boundary, "…" marking the cut.
std::string word(std::string_view text) {
  const std::string_view kept = str::CutUTF8(text, kMaxWordBytes);
  std::string out(kept);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '?';
  }
  if (kept.size() < text.size()) out += "\u2026";
  return out.empty() ? std::string("?") : out;
}

std::string firstLine(std::string_view text) {
  text = text.substr(0, std::min(text.find('\n'), text.size()));
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

bool isTag(std::string_view s) {
  return s.size() == kTagDigits &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isStamp(std::string_view s) {
  return s.size() == 15 && s[8] == '-' &&
         std::all_of(s.begin(), s.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

bool isOwnId(std::string_view s) {
  return s.size() == kOwnIdChars && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// No identity is kept for this computer yet.
const Sentinel ErrNotKept{"no identity is kept for this computer yet"};

// The identity kept for the machine `machine` in the folder `dir`, made at
// random the first time. Two tavros making it at once agree on the one
// placed first; a damaged one is made again.
tavro::Result<std::string> keptIdentity(const std::string& dir, std::string_view vault, const std::string& machine,
                                        IdentityUse identity) {
  auto folder = OpenOutsideVault(dir, vault, identity == IdentityUse::keep ? fs::Create::yes : fs::Create::no);
  if (!folder && identity == IdentityUse::read && folder.error().Errno() == ENOENT) return Fail(Error(ErrNotKept));
  if (!folder) return Fail(folder.error());
  const std::string name = hash::SHA256Hex("tavro machine " + machine).substr(0, 16);
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto text = fs::ReadRegularFileAt(folder->get(), dir, name, kMaxIdBytes);
    if (text && isOwnId(firstLine(*text))) return firstLine(*text);
    if (identity == IdentityUse::read) return Fail(Error(ErrNotKept));
    const bool absent = !text && text.error().Errno() == ENOENT;
    auto tmp = fs::TempFile::CreateAt(folder->get(), dir, ".computer-");
    if (!tmp) return Fail(tmp.error());
    if (auto s = fs::WriteAll(tmp->fd(), fs::RandomSuffix(kOwnIdChars) + "\n"); !s) return Fail(s.error());
    if (::fsync(tmp->fd()) != 0) return Fail(Error::FromErrno(errno, "sync", tmp->Path()));
    const std::string at = path::Join(dir, name);
    Status placed = absent ? renameNoReplaceAt(folder->get(), tmp->Name(), folder->get(), name, at)
                           : (::renameat(folder->get(), tmp->Name().c_str(), folder->get(), name.c_str()) == 0
                                  ? Status()
                                  : Status(Fail(Error::FromErrno(errno, "rename", at))));
    if (!placed && !placed.error().Is(ErrDestinationExists)) return Fail(placed.error());
    if (placed) tmp->Commit();
    (void)::fsync(folder->get());
    // Read back: whichever tavro placed it first, this is the one.
  }
  return Failf("{}: the identity kept there cannot be read", dir);
}

}  // namespace

Computer ThisComputer(std::string_view vault, IdentityUse identity) {
  Computer c;
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) == 0) c.Host = word(host);
  if (c.Host.empty()) c.Host = "?";
  for (const char* name : {"USER", "LOGNAME"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      c.User = word(v);
      break;
    }
  }
  if (c.User.empty()) c.User = "unknown";
  std::string machine;
  if (auto text = fs::ReadRegularFile(std::string(kMachineId), kMaxIdBytes)) machine = firstLine(*text);
  // A system without one (a container, say) is known by its host name.
  if (machine.empty()) machine = "host:" + c.Host;
  // Clones of one machine, containers of one image and machines of one host
  // name share all of that: what tells them apart is made on each, once, and
  // kept on it, outside every vault (where a sync tool would carry it to the
  // others). One for each machine identity, so a home folder two machines
  // share keeps each one's.
  std::string id;
  auto state = userconfig::StateDir();
  auto kept = state ? keptIdentity(path::Join(*state, "computer"), vault, machine, identity)
                    : tavro::Result<std::string>(Fail(state.error()));
  if (kept) {
    id = "own " + *kept;
  } else if (kept.error().Is(ErrNotKept)) {
    // Nothing this computer wrote names an identity not made yet: one of
    // this run alone owns no record.
    id = "unkept " + fs::RandomSuffix(kOwnIdChars);
  } else {
    const std::string dir = state ? path::Join(*state, "computer") : std::string();
    c.Fault = state ? fmt::format("{}; {}", kept.error(), StateRemedy(kept.error(), dir)) : kept.error().Message();
    id = machine;
  }
  // Records carry a digest of it, made for tavro alone: the machine's
  // identity itself stays on the machine (it is meant to be kept private).
  c.Tag = hash::SHA256Hex("tavro computer " + id).substr(0, kTagDigits);
  return c;
}

std::string Computer::Name() const {
  if (Tag.empty()) return "this computer";
  return fmt::format("{} (computer {}, user {})", Host.empty() ? "?" : Host, Tag, User.empty() ? "?" : User);
}

std::string_view RecordTag(std::string_view name) {
  if (name.size() < 15 + 1 + kTagDigits || !isStamp(name.substr(0, 15)) || name[15] != '-') return {};
  const std::string_view tag = name.substr(16, kTagDigits);
  if (!isTag(tag)) return {};
  const std::string_view rest = name.substr(16 + kTagDigits);
  return rest.empty() || rest.front() == '_' ? tag : std::string_view();
}

bool Owns(const Computer& me, std::string_view tag) { return me.Tag.empty() || tag == me.Tag; }

bool IsComputerTag(std::string_view tag) { return isTag(tag); }

std::string Stamped(const Computer& me, std::string_view stamp) {
  return me.Tag.empty() ? std::string(stamp) : fmt::format("{}-{}", stamp, me.Tag);
}

std::string LockName(std::string_view tag) {
  return tag.empty() ? std::string(kLegacyLockName) : fmt::format(".tavro.{}.lock", tag);
}

std::string ManifestOp(std::string_view name) {
  std::string base(name);
  if (auto copy = conventions::ConflictOf(base)) base = std::move(copy->Original);
  const size_t us = base.find('_');
  if (us == std::string::npos) return {};
  std::string op = base.substr(us + 1);
  if (op.ends_with(".csv")) op.resize(op.size() - 4);
  return op;
}

std::string ForeignBatch::What() const {
  const std::string named = ManifestOp(path::Base(Manifest));
  const std::string_view op = BatchOp(named);
  const std::string_view what = op == "ingest" || op.empty() ? std::string_view("filing") : op;
  if (Computer.Tag.empty()) {
    return fmt::format("a {} by an older tavro, computer unknown: finish it with that tavro where it ran", what);
  }
  return fmt::format("a {} running or interrupted on {}: finish it there", what, Computer.Name());
}

std::string ForeignBatch::ReleaseCommand() const {
  return fmt::format("tavro release-computer {}", Computer.Tag.empty() ? std::string(kOlderComputer) : Computer.Tag);
}

std::string_view LockTag(std::string_view name) {
  if (name.size() != 7 + kTagDigits + 5 || !name.starts_with(".tavro.") || !name.ends_with(".lock")) return {};
  const std::string_view tag = name.substr(7, kTagDigits);
  return isTag(tag) ? tag : std::string_view();
}

std::string NoteHeader(const Computer& me, long pid) {
  return fmt::format("computer {} {} {} {}", me.Tag, word(me.Host), word(me.User), pid);
}

std::optional<NoteAuthor> ParseNoteHeader(std::string_view line) {
  if (!line.starts_with("computer ")) return std::nullopt;
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    const size_t sp = std::min(line.find(' ', at), line.size());
    words.emplace_back(line.substr(at, sp - at));
    at = sp + 1;
  }
  if (words.size() != 5 || !isTag(words[1])) return std::nullopt;
  NoteAuthor a;
  a.Computer.Tag = words[1];
  // Shown to people as read: cut, and without a control character.
  a.Computer.Host = word(words[2]);
  a.Computer.User = word(words[3]);
  a.Pid = word(words[4]);
  return a;
}

}  // namespace tavro::move
