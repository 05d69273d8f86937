/*
 * Finds, reads and replaces a small YAML file that holds one vault path. Dir picks the folder from
 * the environment, Path adds the file name, Load reads through Decode, and Save writes what Encode
 * returns. Nothing is cached, so a change of environment between two calls can move the file they
 * work on.
 */
#include "userconfig/userconfig.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <yaml-cpp/yaml.h>

#include "base/fs.hpp"
#include "base/path.hpp"

namespace tavro::userconfig {

namespace {

// The settings hold one path; nothing real comes near this.
constexpr uint64_t kMaxSettingsBytes = 1 << 20;

// Unset and empty variables look the same to callers, so an empty one falls through to the next
// choice.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

Result<std::string> Dir() {
  if (auto d = env("TAVRO_CONFIG_DIR"); !d.empty()) return d;
  if (auto x = env("XDG_CONFIG_HOME"); !x.empty()) return path::Join(x, "tavro");
  auto home = env("HOME");
  if (home.empty()) return Failf("cannot locate a home directory: $HOME is not defined");
  return path::Join(home, ".config", "tavro");
}

Result<std::string> StateDir() {
  // A relative one would be read from wherever tavro stands, a vault included.
  if (auto x = env("XDG_STATE_HOME"); path::IsAbs(x)) return path::Join(x, "tavro");
  auto home = env("HOME");
  if (home.empty()) return Failf("cannot locate a home directory: $HOME is not defined");
  return path::Join(home, ".local/state/tavro");
}

Result<std::string> Path() {
  auto dir = Dir();
  if (!dir) return Fail(dir.error());
  return path::Join(*dir, "config.yaml");
}

std::string Encode(const Settings& s) {
  std::string out(kHeader);
  // Decode turns this empty mapping back into an empty Vault.
  if (s.Vault.empty()) return out + "{}\n";
  YAML::Emitter e;
  // The emitter quotes a path that plain YAML would misread, such as one containing " #".
  e << YAML::BeginMap << YAML::Key << "vault" << YAML::Value << s.Vault << YAML::EndMap;
  return out + e.c_str() + "\n";
}

Result<Settings> Decode(std::string_view text) {
  Settings s;
  try {
    YAML::Node root = YAML::Load(std::string(text));
    // A file holding only comments loads as null and counts as no vault.
    if (!root || root.IsNull()) return s;
    if (!root.IsMap()) return Failf("the document is not a mapping");
    YAML::Node v = root["vault"];
    if (!v || v.IsNull()) return s;
    if (!v.IsScalar()) return Failf("line {}: vault is not a text", v.Mark().line + 1);
    s.Vault = v.Scalar();
  } catch (const YAML::Exception& e) {
    return Fail(Error(e.what()));
  }
  return s;
}

Result<std::string> Load() {
  auto p = Path();
  if (!p) return Fail(p.error());
  // Only a regular file, and a small one: a FIFO or /dev/zero planted there
  // must neither hang nor fill memory for every command that reads it.
  auto text = fs::ReadRegularFile(*p, kMaxSettingsBytes);
  if (!text) {
    // Only a missing file means no vault; other failures, such as denied permission, are reported.
    if (text.error().Errno() == ENOENT) return std::string();
    return Fail(Wrapf(text.error(), "reading {}", *p));
  }
  auto s = Decode(*text);
  if (!s) return Fail(Wrapf(s.error(), "{} is not valid YAML", *p));
  return s->Vault;
}

Status Save(std::string_view vault) {
  auto dir = Dir();
  if (!dir) return Fail(dir.error());
  if (auto s = fs::MkdirAll(*dir, 0755); !s) return Fail(Wrapf(s.error(), "creating {}", *dir));
  const std::string final = path::Join(*dir, "config.yaml");
  const std::string text = Encode(Settings{std::string(vault)});

  // Created in the target's own folder, since rename cannot cross file systems.
  auto tmp = fs::TempFile::Create(*dir, "config.yaml.");
  if (!tmp) return Fail(Wrapf(tmp.error(), "creating a temporary file in {}", *dir));
  // The temporary file removes itself on every way out until committed.
  if (auto s = fs::WriteAll(tmp->fd(), text); !s) return s;
  // From here this function owns the descriptor and must close it on every path.
  int fd = tmp->file().Release();
  // Synced before the rename, so a crash cannot leave the final name on unwritten data; fchmod
  // sets the mode whatever the umask.
  if (::fsync(fd) != 0 || ::fchmod(fd, 0644) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return Fail(Error::FromErrno(err, "write", tmp->Path()));
  }
  if (::close(fd) != 0) return Fail(Error::FromErrno(errno, "close", tmp->Path()));
  if (::rename(tmp->Path().c_str(), final.c_str()) != 0)
    return Fail(Wrapf(Error::FromErrno(errno, "rename", tmp->Path()), "writing {}", final));
  // Must follow the rename: committed earlier, a failed rename would leave the temporary file
  // behind.
  tmp->Commit();
  return {};
}

}  // namespace tavro::userconfig
