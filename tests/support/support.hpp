// Test fixtures shared by every test folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::test {

// The built tavro program.
inline std::string TavroBinary() { return TAVRO_BINARY; }
// The source tree (for fixtures kept under tests/).
inline std::string SourceDir() { return TAVRO_SOURCE_DIR; }
// The Python interpreter found at configure time, for fakes and helpers.
inline std::string Python() { return TAVRO_PYTHON; }

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes. Its path is absolute.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path() + "/" + rel.
  std::string Sub(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Writes `text` to `path`, creating missing parent folders; fails the test on error.
void WriteFile(const std::string& path, const std::string& text);
// The whole file; fails the test (and returns "") when it cannot be read.
std::string ReadFile(const std::string& path);

// Every file under `dir` that is not a folder, by its path below `dir`
// ("/a/b.txt") -> its content; empty when `dir` cannot be listed.
std::map<std::string, std::string> Snapshot(const std::string& dir);

// A computer of its own on this kernel, as the system shows it to a
// program: its /etc/machine-id and host name, bind-mounted and set in a
// mount and UTS namespace of the run's own (`unshare`). Nothing the program
// reads in production is told otherwise.
struct Machine {
  std::string MachineId;  // the file's text; "" plays a machine without one
  std::string Host;
};
// Why this system cannot play another computer for a run (no `unshare`,
// namespaces not permitted); "" when it can.
std::string MachineUnavailable();

struct RunOptions {
  // Root of the run's private world: HOME is "<root>/home", XDG_CONFIG_HOME
  // "<root>/home/.config", XDG_DATA_HOME "<root>/home/.local/share",
  // XDG_STATE_HOME "<root>/home/.local/state" and TAVRO_CONFIG_DIR
  // "<root>/home/.config/tavro". The home folder is created; the others are
  // not. (A test's own process has XDG_STATE_HOME set to a private folder.)
  std::string root;
  std::optional<std::string> stdinText;
  std::optional<std::string> workDir;
  // Added to (or replacing) the variables above.
  std::map<std::string, std::string> env;
  std::chrono::milliseconds timeout{60000};
  // The computer the program runs on; none: this one as it is.
  std::optional<Machine> machine;
};

struct RunResult {
  int exitCode = -1;  // -1 when a signal ended it or it could not start
  std::string out;
  std::string err;
};

// Runs the built tavro with `args` in an environment made only of PATH,
// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, TAVRO_CONFIG_DIR, LANG=C.UTF-8 and
// `opts.env`, so nothing from the developer's own environment leaks in.
RunResult RunTavro(const std::vector<std::string>& args, const RunOptions& opts);
// The same for any program (argv[0] is its path).
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& opts);

// A program left running in the background, in the environment RunProgram
// gives: standard input from /dev/null, both outputs piped. Tests read its
// output as it comes, with deadlines, and stop it with a signal; it is killed
// and reaped when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const RunOptions& opts);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads until `done(Out())` holds; false when `within` passed or the output
  // ended first.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds within);
  // Everything read from standard output and standard error so far.
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }
  void Signal(int sig);
  pid_t Pid() const { return pid_; }
  // Reads the rest of the output and waits for the program to end: its exit
  // code, or -1 when a signal ended it or it still runs after `within`.
  int Wait(std::chrono::milliseconds within);

 private:
  // Reads what arrives within `upTo`; false once both outputs are closed.
  bool pump(std::chrono::milliseconds upTo);
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_, err_;
  bool reaped_ = false;
  int code_ = -1;
};

// The built tavro started as a Child.
std::unique_ptr<Child> StartTavro(const std::vector<std::string>& args, const RunOptions& opts);

}  // namespace tavro::test
