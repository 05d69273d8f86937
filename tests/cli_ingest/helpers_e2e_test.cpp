// tavro killed outright (SIGKILL, no chance to clean up) takes the helper
// programs it started with it, and those its OCR helper started in turn.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/support.hpp"
#include "vaultkit/ocr/fixture.hpp"

namespace tavro {
namespace {

// Ended, or ended and waiting for a parent that never reaps it.
bool Gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(") ");
  return paren != std::string::npos && paren + 2 < stat.size() && (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X');
}

std::vector<pid_t> Pids(const std::string& file) {
  std::vector<pid_t> out;
  if (::access(file.c_str(), F_OK) != 0) return out;
  const std::string s = test::ReadFile(file);
  for (size_t at = 0, nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) {
    out.push_back(std::stoi(s.substr(at, nl - at)));
  }
  return out;
}

TEST(HelpersE2E, KilledTavroLeavesNoHelperRunning) {
  struct Case {
    const char* name;
    std::string pdftotext, pdfinfo;  // shell scripts; STARTED is the file that records pids
    size_t pids;                     // how many record themselves before the kill
  };
  const std::vector<Case> cases = {
      {"a hanging text extraction", "echo $$ >> STARTED\nexec sleep 600\n", "echo 'Pages: 1'\n", 1},
      // No text layer, so the OCR helper reads the PDF; its page count hangs.
      {"a hanging tool of the OCR helper", "exit 0\n",
       "case \"$(readlink /proc/$PPID/exe)\" in *tavro-nativa) echo $PPID >> STARTED; echo $$ >> STARTED; "
       "exec sleep 600;; esac\necho 'Pages: 1'\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string vault = dir.Sub("vault"), started = dir.Sub("started");
    test::WriteFile(vault + "/vault.yaml", "version: 1\nvault_root: " + vault + "\nclassify:\n  engine: rules\n");
    test::WriteFile(dir.Sub("inbox/scan.pdf"), ocr::testing::MakePDF({{"TAX INVOICE", "Invoice No: INV-7"}}));
    for (const auto& [tool, body] : {std::pair{"pdftotext", c.pdftotext}, std::pair{"pdfinfo", c.pdfinfo}}) {
      std::string script = "#!/bin/sh\n" + body;
      for (size_t at; (at = script.find("STARTED")) != std::string::npos;) script.replace(at, 7, started);
      test::WriteFile(dir.Sub(std::string("bin/") + tool), script);
      ASSERT_EQ(::chmod(dir.Sub(std::string("bin/") + tool).c_str(), 0755), 0);
    }

    test::RunOptions o;
    o.root = dir.Sub("world");
    o.env["PATH"] = dir.Sub("bin") + ":/usr/bin:/bin";
    auto tavro = test::StartTavro({"--vault", vault, "ingest", dir.Sub("inbox"), "--propose-only", "--json"}, o);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Pids(started).size() < c.pids && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::vector<pid_t> pids = Pids(started);
    ASSERT_EQ(pids.size(), c.pids) << tavro->Err();

    tavro->Signal(SIGKILL);
    EXPECT_EQ(tavro->Wait(std::chrono::seconds(20)), -1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto allGone = [&] { return std::all_of(pids.begin(), pids.end(), Gone); };
    while (!allGone() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const pid_t pid : pids) {
      EXPECT_TRUE(Gone(pid)) << "process " << pid << " outlived tavro";
      if (!Gone(pid)) ::kill(pid, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace tavro
