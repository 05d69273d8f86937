// Which computer a record in the vault belongs to. A vault kept on several
// computers by a sync tool holds the lock notes, manifests, filing records
// and staging folders of each: a record names the computer that wrote it,
// and only this computer's own are its to finish, stop or take back.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/sha256.hpp"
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

// `text` as one word of a note: no blank or control character in it.
std::string word(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '?';
  }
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

}  // namespace

Computer ThisComputer() {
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
  // The seam of the tests, which play two computers on one.
  const char* seam = std::getenv("TAVRO_MACHINE_ID_FILE");
  const std::string file = seam && *seam ? std::string(seam) : std::string(kMachineId);
  std::string id;
  if (auto text = fs::ReadRegularFile(file, kMaxIdBytes)) id = firstLine(*text);
  // A system without one (a container, say) is known by its host name.
  if (id.empty()) id = "host:" + c.Host;
  // The identity itself stays on the machine (it is meant to be kept
  // private): records carry a digest of it, made for tavro alone.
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

bool Owns(const Computer& me, std::string_view tag) { return tag.empty() || me.Tag.empty() || tag == me.Tag; }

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
  return fmt::format("a {} running or interrupted on {}: finish it there",
                     op == "ingest" || op.empty() ? std::string_view("filing") : op, Computer.Name());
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
  a.Computer.Host = words[2];
  a.Computer.User = words[3];
  a.Pid = words[4];
  return a;
}

}  // namespace tavro::move
