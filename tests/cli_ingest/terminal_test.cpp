// `tavro ingest` asked at a terminal: the batch is shown, the person answers
// the selection question, and only what they chose is filed.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "support/support.hpp"

namespace tavro {
namespace {

// Drives the real tavro binary through a pseudo-terminal, since the selection question is an
// exchange between screen and keyboard. The fixture lays out a vault and two invoices in a fresh
// temporary folder. Each test passes the ingest arguments and one typed answer to RunAtTerminal,
// which collects the screen until the child is gone. The test then checks the exit code, the text
// shown and which files moved.
struct TerminalRun {
  int exitCode = -1;
  std::string screen;  // everything written to the terminal, echo included
};

// Runs tavro with a terminal on all three standard streams, typing `answer`.
TerminalRun RunAtTerminal(const test::TempDir& world, const std::vector<std::string>& args,
                          const std::string& answer) {
  const std::string home = world.Sub("home");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  // This list is the child's whole environment, so settings in the developer's own shell or home
  // cannot change the result. Only PATH is carried over.
  std::vector<std::string> env = {"PATH=" + path, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                  "TAVRO_CONFIG_DIR=" + home + "/.config/tavro", "LANG=C.UTF-8"};
  std::vector<std::string> argv = {test::TavroBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers refer into the strings of argv and env, so neither vector may change before
  // execve. Building them ahead of the fork leaves the child nothing to do but exec or exit.
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  TerminalRun run;
  int master = -1;
  // The child gets the terminal's other end as stdin, stdout and stderr, so its errors land in the
  // same screen text as its output.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  if (pid == 0) {
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  // The line discipline holds the answer until tavro reads its line.
  EXPECT_EQ(::write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "tavro did not finish at the terminal";
      break;
    }
    // A quiet 200 ms or an interrupted poll comes back to the deadline check, so a silent child
    // cannot block the loop in read.
    if (::poll(&p, 1, 200) <= 0) continue;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    run.screen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  // A child ended by a signal, including the kill at the deadline, keeps exitCode at -1, which no
  // test accepts.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

class IngestAtTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(world_.Sub("home/.keep"), "");
    test::WriteFile(Vault() + "/vault.yaml",
                    "version: 1\nvault_root: " + Vault() +
                        "\npeople:\n  - name: Jonah Vesk\n    tag: jonah-vesk\nclassify:\n  engine: rules\n");
    // The texts differ only in the invoice number, so the two are distinct documents with distinct
    // filed names.
    for (int i = 1; i <= 2; ++i) {
      test::WriteFile(In(i), "TAX INVOICE\nInvoice No: INV-" + std::to_string(i) +
                                 "\nDate: 2024-03-15\nBill to: Jonah Vesk\n");
    }
  }
  std::string Vault() const { return world_.Sub("vault"); }
  std::string In(int i) const { return world_.Sub("in/acme-" + std::to_string(i) + ".txt"); }
  std::string Filed(int i) const {
    return Vault() + "/Financial/Jonah-Vesk/FY 2024/Invoice_Jonah-Vesk_INV-" + std::to_string(i) + "_2024.txt";
  }

  test::TempDir world_;
};

TEST_F(IngestAtTerminal, FilesOnlyTheProposalsTheAnswerNames) {
  // The newline matters: the terminal hands over input by whole lines, so "2" alone would leave
  // tavro waiting.
  auto run = RunAtTerminal(world_, {"--vault", Vault(), "ingest", world_.Sub("in")}, "2\n");
  EXPECT_EQ(run.exitCode, 0) << run.screen;
  EXPECT_NE(run.screen.find("File which of the 2 proposals? [all/none/1,3-5]"), std::string::npos)
      << run.screen;
  EXPECT_TRUE(fs::Exists(In(1))) << "proposal 1 was not chosen";
  EXPECT_FALSE(fs::Exists(Filed(1)));
  // Filing moves the document: the source must be gone as well as the target present.
  EXPECT_FALSE(fs::Exists(In(2)));
  EXPECT_TRUE(fs::Exists(Filed(2))) << run.screen;
  EXPECT_NE(run.screen.find("1 document(s) filed"), std::string::npos) << run.screen;
}

// A download's copy cannot be filed: the question counts the two that can,
// the copy is listed above it with its reason, and the summary names it.
TEST_F(IngestAtTerminal, TheQuestionCountsWhatCanBeFiledAndTheSummaryWhatWasLeft) {
  // Same bytes under a second name: three proposals, of which 3 - 1 = 2 can be filed.
  test::WriteFile(world_.Sub("in/acme-1 (1).txt"), test::ReadFile(In(1)));
  auto run = RunAtTerminal(world_, {"--vault", Vault(), "ingest", world_.Sub("in")}, "all\n");
  EXPECT_EQ(run.exitCode, 0) << run.screen;
  const std::string reason = "the same content as acme-1.txt, which this batch files at " + Filed(1);
  // The terminal turns each "\n" written into "\r\n", so text matched across lines must spell out
  // both characters.
  const std::string asked = "\r\n1 of the 3 proposals cannot be filed:\r\n  1. acme-1 (1).txt: " + reason +
                            "\r\n\r\nFile which of the 2 proposals that can be filed (1 left out)? [all/none/1,3-5]";
  EXPECT_NE(run.screen.find(asked), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("left " + world_.Sub("in/acme-1 (1).txt") + " where it was\r\n   " + reason + "\r\n"), std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find("2 document(s) filed"), std::string::npos) << run.screen;
  EXPECT_TRUE(fs::Exists(world_.Sub("in/acme-1 (1).txt")));
}

TEST_F(IngestAtTerminal, AnsweringNoneChangesNothing) {
  auto run = RunAtTerminal(world_, {"--vault", Vault(), "ingest", world_.Sub("in")}, "none\n");
  EXPECT_EQ(run.exitCode, 0) << run.screen;
  EXPECT_TRUE(fs::Exists(In(1)));
  EXPECT_TRUE(fs::Exists(In(2)));
  // No manifests folder means that no batch was even recorded.
  EXPECT_FALSE(fs::Exists(Vault() + "/manifests"));
}

TEST_F(IngestAtTerminal, AnUnusableAnswerFailsWithTheSelectionError) {
  auto run = RunAtTerminal(world_, {"--vault", Vault(), "ingest", world_.Sub("in")}, "3\n");
  // Declining with "none" exits 0, but an answer outside 1-2 is an error and exits 1, with both
  // sources left in place.
  EXPECT_EQ(run.exitCode, 1) << run.screen;
  EXPECT_NE(run.screen.find("selection \"3\": 3 is out of range 1-2"), std::string::npos) << run.screen;
  EXPECT_TRUE(fs::Exists(In(1)));
  EXPECT_TRUE(fs::Exists(In(2)));
}

}  // namespace
}  // namespace tavro
