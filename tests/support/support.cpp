#include "support/support.hpp"

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/context.hpp"
#include "base/fs.hpp"
#include "base/process.hpp"

namespace tavro::test {

TempDir::TempDir() {
  const char* tmp = ::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = base + "/tavro-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << templ << ": " << std::strerror(errno);
    return;
  }
  std::error_code ec;
  auto abs = std::filesystem::absolute(templ, ec);
  path_ = ec ? templ : abs.lexically_normal().string();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may leave read-only folders behind: give write access back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  ec.clear();
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& text) {
  auto slash = path.find_last_of('/');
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

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& opts) {
  RunResult res;
  if (opts.root.empty()) {
    ADD_FAILURE() << "RunProgram needs a root folder";
    return res;
  }
  const std::string home = opts.root + "/home";
  if (auto s = fs::MkdirAll(home); !s) ADD_FAILURE() << s.error().Message();

  proc::Options po;
  po.argv = argv;
  po.stdinText = opts.stdinText;
  po.workDir = opts.workDir;
  po.clearEnv = true;
  const char* path = ::getenv("PATH");
  po.env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
  po.env["HOME"] = home;
  po.env["XDG_CONFIG_HOME"] = home + "/.config";
  po.env["TAVRO_CONFIG_DIR"] = home + "/.config/tavro";
  po.env["LANG"] = "C.UTF-8";
  for (const auto& [k, v] : opts.env) po.env[k] = v;
  po.timeout = opts.timeout;

  auto r = proc::Run(Context(), po);
  if (!r) {
    ADD_FAILURE() << r.error().Message();
    return res;
  }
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

}  // namespace tavro::test
