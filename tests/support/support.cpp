/*
 * Runs programs for tests in a private environment and gives the tests folders and files to work
 * on. RunProgram and Child share environmentFor, which builds the variables under the run's root,
 * and onMachine, which wraps the command line when another computer is to be played. RunProgram
 * blocks until the end through proc::Run; Child spawns and leaves reading to pump, which ReadUntil
 * and Wait call in a loop. Errors in the helpers themselves are mostly reported with ADD_FAILURE,
 * so the test goes on and the caller gets an empty or default result.
 */
#include "support/support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/context.hpp"
#include "base/fs.hpp"
#include "base/process.hpp"

namespace tavro::test {

namespace {

// What tavro keeps in the user's state folder, for the commands a test runs
// in its own process: a folder of this process's own, never the machine's.
struct PrivateState {
  std::string dir;
  PrivateState() {
    const char* tmp = ::getenv("TMPDIR");
    std::string templ = std::string((tmp && *tmp) ? tmp : "/tmp") + "/tavro-state-XXXXXX";
    // Without the folder, tests would run against the user's real state, so the process ends here.
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir = templ;
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  }
  ~PrivateState() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
// Built during static initialization, so the variable is set before the tests run; the folder is
// removed at normal exit.
const PrivateState privateState;

}  // namespace

TempDir::TempDir() {
  const char* tmp = ::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = base + "/tavro-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << templ << ": " << std::strerror(errno);
    // path_ stays empty, which tells the destructor there is nothing to remove.
    return;
  }
  std::error_code ec;
  auto abs = std::filesystem::absolute(templ, ec);
  // TMPDIR may be relative: with TMPDIR=tmp in /work the path becomes /work/tmp/tavro-test- and
  // the random ending, and stays right if the test changes folder.
  path_ = ec ? templ : abs.lexically_normal().string();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may leave read-only folders behind: give write access back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so links are left out; otherwise permissions would change on
    // folders outside the tree. The change comes before increment, which then opens the folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  ec.clear();
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Recurses with `rel` growing from "" to "/a" to "/a/b.txt", the keys of the map. lstat keeps a
// link to a folder from being descended into. Empty folders leave no entry, and a folder that
// cannot be opened is passed over silently.
void snapshotInto(std::map<std::string, std::string>& out, const std::string& dir, const std::string& rel) {
  DIR* d = ::opendir((dir + rel).c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string r = rel + "/" + name;
    struct stat st{};
    ::lstat((dir + r).c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      snapshotInto(out, dir, r);
    } else {
      out[r] = ReadFile(dir + r);
    }
  }
  ::closedir(d);
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  snapshotInto(out, dir, "");
  return out;
}

void WriteFile(const std::string& path, const std::string& text) {
  auto slash = path.find_last_of('/');
  // A bare name has no parent to create, and for "/x" the parent is the root, which exists.
  if (slash != std::string::npos && slash > 0) {
    if (auto s = fs::MkdirAll(path.substr(0, slash)); !s) {
      ADD_FAILURE() << s.error().Message();
      return;
    }
  }
  fs::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
    return;
  }
  if (auto s = fs::WriteAll(fd.get(), text); !s) ADD_FAILURE() << path << ": " << s.error().Message();
}

std::string ReadFile(const std::string& path) {
  auto r = fs::ReadFile(path);
  if (!r) {
    ADD_FAILURE() << r.error().Message();
    return {};
  }
  return *r;
}

namespace {

// The whole environment of a run: a private home, nothing of the developer's.
std::map<std::string, std::string> environmentFor(const RunOptions& opts) {
  std::map<std::string, std::string> env;
  const std::string home = opts.root + "/home";
  if (auto s = fs::MkdirAll(home); !s) ADD_FAILURE() << s.error().Message();
  const char* path = ::getenv("PATH");
  env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = home;
  env["XDG_CONFIG_HOME"] = home + "/.config";
  env["XDG_DATA_HOME"] = home + "/.local/share";
  env["XDG_STATE_HOME"] = home + "/.local/state";
  env["TAVRO_CONFIG_DIR"] = home + "/.config/tavro";
  env["LANG"] = "C.UTF-8";
  // Comes last so that the caller's values win. Replacing HOME here does not move the XDG folders,
  // which were already derived from the root.
  for (const auto& [k, v] : opts.env) env[k] = v;
  return env;
}

// `argv` run on `opts.machine`, when one is given: its machine-id file is
// kept in the run's root, bind-mounted over /etc/machine-id, and its host
// name set, in namespaces that go with the run.
std::vector<std::string> onMachine(const std::vector<std::string>& argv, const RunOptions& opts) {
  if (!opts.machine) return argv;
  const std::string id = opts.root + "/machine-id";
  WriteFile(id, opts.machine->MachineId);
  std::vector<std::string> out{"/usr/bin/unshare"};
  // As root the namespaces are the system's to give; otherwise a user
  // namespace of the run's own maps the user to root inside it.
  if (::geteuid() != 0) out.insert(out.end(), {"--user", "--map-root-user"});
  // In the script $0 is the machine-id file and $1 the host name; shift drops the host, so "$@" is
  // exactly `argv`. The steps are joined by &&, so a refused mount or host name ends the run with
  // an error instead of starting the program on the real machine. Private propagation keeps the
  // bind mount from showing outside, and --kill-child ends the program when unshare is killed.
  out.insert(out.end(), {"--mount", "--uts", "--propagation", "private", "--fork", "--kill-child", "--", "/bin/sh", "-c",
                         "mount --bind \"$0\" /etc/machine-id && printf %s \"$1\" > /proc/sys/kernel/hostname && "
                         "shift && exec \"$@\"",
                         id, opts.machine->Host});
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

}  // namespace

std::string MachineUnavailable() {
  // Probed once per process; later calls return the same answer.
  static const std::string why = [] {
    TempDir dir;
    RunOptions o;
    o.root = dir.Path();
    o.machine = Machine{"0123456789abcdef0123456789abcdef\n", "probe"};
    o.timeout = std::chrono::milliseconds(10000);
    proc::Options po;
    po.argv = onMachine({"/bin/sh", "-c", "test \"$(cat /proc/sys/kernel/hostname)\" = probe"}, o);
    po.timeout = o.timeout;
    // proc::Run is called directly because RunProgram would fail the test when the program cannot
    // start, where a reason to skip is wanted.
    auto r = proc::Run(Context(), po);
    if (!r) return "unshare cannot be run: " + r.error().Message();
    if (r->exitCode != 0) return "unshare cannot give a run a machine of its own here: " + r->err;
    return std::string();
  }();
  return why;
}

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& opts) {
  RunResult res;
  if (opts.root.empty()) {
    ADD_FAILURE() << "RunProgram needs a root folder";
    return res;
  }
  proc::Options po;
  po.argv = onMachine(argv, opts);
  po.stdinText = opts.stdinText;
  po.workDir = opts.workDir;
  po.clearEnv = true;
  for (auto& [k, v] : environmentFor(opts)) po.env[k] = v;
  po.timeout = opts.timeout;

  auto r = proc::Run(Context(), po);
  if (!r) {
    ADD_FAILURE() << r.error().Message();
    return res;
  }
  // A timeout fails the test, but the output gathered so far is still handed back. A non-zero exit
  // code is left for the test to judge.
  if (r->timedOut) ADD_FAILURE() << argv[0] << " did not finish within " << opts.timeout.count() << " ms";
  res.exitCode = r->exitCode;
  res.out = std::move(r->out);
  res.err = std::move(r->err);
  return res;
}

RunResult RunTavro(const std::vector<std::string>& args, const RunOptions& opts) {
  std::vector<std::string> argv{TavroBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, opts);
}

Child::Child(const std::vector<std::string>& argv, const RunOptions& opts) {
  if (opts.root.empty() || argv.empty()) {
    ADD_FAILURE() << "Child needs a root folder and a program";
    return;
  }
  int out[2], err[2];
  // O_CLOEXEC keeps the pipe ends out of the program; the dup2 actions below give it copies as 1
  // and 2 without that flag.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (opts.workDir) posix_spawn_file_actions_addchdir_np(&fa, opts.workDir->c_str());
  std::vector<std::string> envStore;
  for (const auto& [k, v] : environmentFor(opts)) envStore.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // Pointers are taken only once envStore is complete, since growing it could move the strings. It
  // and `run` must outlive the spawn.
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::vector<std::string> run = onMachine(argv, opts);
  for (const auto& a : run) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn does not search PATH, so the first argument must be a path.
  int rc = posix_spawn(&pid_, run[0].c_str(), &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  // The write ends are closed in this process by now; one left open would keep the reads from ever
  // seeing the end of the output.
  outFd_ = out[0];
  errFd_ = err[0];
  if (rc != 0) {
    pid_ = -1;
    ADD_FAILURE() << "spawn " << argv[0] << ": " << std::strerror(rc);
  }
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

bool Child::pump(std::chrono::milliseconds upTo) {
  // poll skips negative descriptors, so a closed output keeps its place in the array. With both
  // closed, the next line returns at once instead of sleeping out the time.
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  int n = ::poll(fds, 2, static_cast<int>(upTo.count()));
  // A timeout or an interrupted poll is not the end of the output, so the caller may try again.
  if (n <= 0) return true;
  int* fdOf[2] = {&outFd_, &errFd_};
  std::string* bufOf[2] = {&out_, &err_};
  for (int k = 0; k < 2; ++k) {
    // A hang-up can come with data still in the pipe, so it leads to a read too; only a read of 0,
    // or an error other than EINTR, closes that side.
    if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[64 * 1024];
    ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
    if (got > 0) {
      bufOf[k]->append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ::close(*fdOf[k]);
      *fdOf[k] = -1;
    }
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

bool Child::ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  // Checked before the clock, so text already read is enough even when `within` is 0. pump also
  // empties standard error, so the program does not stall on a full pipe there.
  while (!done(out_)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || outFd_ < 0) return false;
    pump(left);
  }
  return true;
}

void Child::Signal(int sig) {
  // Once reaped, the number may belong to another process.
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

int Child::Wait(std::chrono::milliseconds within) {
  if (pid_ <= 0) return -1;
  const auto until = std::chrono::steady_clock::now() + within;
  // The output is drained before waiting, because a program blocked on a full pipe would not end.
  // Both loops share one deadline, and an output held open by a process the program started also
  // counts against it.
  while (pump(std::chrono::milliseconds(50))) {
    if (std::chrono::steady_clock::now() >= until) return -1;
  }
  while (!reaped_) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Remembered so that the destructor does not kill or wait again, and a second Wait returns
      // the same code.
      reaped_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    ::usleep(10000);
  }
  return code_;
}

std::unique_ptr<Child> StartTavro(const std::vector<std::string>& args, const RunOptions& opts) {
  std::vector<std::string> argv{TavroBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<Child>(argv, opts);
}

}  // namespace tavro::test
