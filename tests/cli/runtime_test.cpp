/*
 * Exercises the runtime that commands share: where Emit sends output, what the audit log records,
 * how exit codes travel as errors, and how a person is asked to approve a change. Runtimes write
 * into string writers, so each stream can be compared exactly. Input comes from a string,
 * /dev/null or a pseudo-terminal, and that choice decides whether prompting is allowed at all.
 * Some tests replace the interactive hook to get prompts from a plain string.
 */
#include "cli/runtime.hpp"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/strings.hpp"
#include "cli/mutate.hpp"
#include "support/support.hpp"

namespace tavro::cli {
namespace {

struct NotePayload final : Payload {
  std::string note;
  explicit NotePayload(std::string n) : note(std::move(n)) {}
  void WriteJSON(json::Writer& w) const override { w.BeginObject().Key("note").String(note).EndObject(); }
  std::string TypeName() const override { return "cli.NotePayload"; }
};

// HumanFor ties the renderer to NotePayload; given another payload it returns an error that starts
// with the command name passed here.
const Renderer humanNote = HumanFor<NotePayload>("note", [](Writer& w, const NotePayload& p) -> Status {
  return Fprintf(w, "NOTE {}\n", p.note);
});

// A pseudo-terminal whose slave end is the runtime's standard input.
struct Pty {
  // The -1 start values keep the destructor from closing a real descriptor if openpty fails and
  // leaves them alone.
  int master = -1, slave = -1;
  Pty() { EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  // The tests declare the Pty before the reader and Runtime that use its slave end, so those are
  // destroyed first and the descriptors close last.
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  // Text written to the master arrives as input on the slave. A terminal in its default line mode
  // hands input over a line at a time, so the text needs its newline.
  void Type(std::string_view text) { ASSERT_EQ(::write(master, text.data(), text.size()), (ssize_t)text.size()); }
};

// rt writes to and reads from the members above it, so they must stay declared first to be
// constructed before it and destroyed after it.
struct Fixture {
  StringWriter out, err;
  StringReader empty;
  Runtime rt{"1.0", out, err, empty};
};

TEST(Emit, HumanAndJSON) {
  Fixture f;
  auto payload = std::make_shared<NotePayload>("hi");
  ASSERT_TRUE(f.rt.Emit(Response{"note", "ok", payload, {"careful"}, humanNote, 0}));
  EXPECT_EQ(f.out.str(), "NOTE hi\n");
  EXPECT_EQ(f.err.str(), "warning: careful\n");

  Fixture j;
  j.rt.JSON = true;
  // A nonzero exit code makes Emit return an ExitError even though the output was written without
  // trouble. With JSON on, the whole envelope goes to standard output and standard error stays
  // empty.
  auto s = j.rt.Emit(Response{"note", "findings", payload, {}, humanNote, 4});
  ASSERT_FALSE(s);
  const ExitError* x = s.error().As<ExitError>();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Code, 4);
  EXPECT_TRUE(x->Silent);
  EXPECT_EQ(j.out.str(),
            "{\n  \"command\": \"note\",\n  \"note\": \"hi\",\n  \"schema_version\": 1,\n  \"status\": \"findings\"\n}\n");
  EXPECT_EQ(j.err.str(), "");
}

TEST(Emit, ErrorsGoToStandardErrorAndBareCodesAreNamed) {
  Fixture f;
  auto s = f.rt.Emit(ErrorResponse("move", "no such document: x", 1));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().As<ExitError>()->Code, 1);
  EXPECT_EQ(f.out.str(), "");
  EXPECT_EQ(f.err.str(), "tavro: no such document: x\n");

  Fixture g;
  // With neither payload nor renderer there is nothing to print, so a nonzero code falls back to a
  // line naming the command, status and code.
  ASSERT_FALSE(g.rt.Emit(Response{"tag", "confirmation_required", nullptr, {}, nullptr, 3}));
  EXPECT_EQ(g.err.str(), "tavro: tag: confirmation_required (exit 3)\n");

  Fixture h;  // a renderer handed the wrong payload fails the command
  auto wrong = h.rt.Emit(Response{"note", "ok", std::make_shared<errorPayload>(), {}, humanNote, 0});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message(), "note: unexpected payload cli.errorPayload");
}

TEST(Audit, EveryLineOfAnAgentsRunSaysSo) {
  test::TempDir dir;
  test::WriteFile(dir.Sub("vault.yaml"), "version: 1\nvault_root: .\n");
  // Both passes use the same folder, so their entries land in one vault.log: first without a via
  // value, then with "mcp".
  for (std::string via : {"", "mcp"}) {
    Fixture f;
    f.rt.Vault = dir.Path();
    f.rt.Via = via;
    auto log = f.rt.Audit();
    ASSERT_TRUE(log) << log.error().Message();
    audit::Entry e;
    e.Op = "tag";
    ASSERT_TRUE(log->Append(e));
  }
  auto lines = str::Split(test::ReadFile(dir.Sub("vault.log")), "\n");
  // Two lines that each end in a newline split into three parts, the last one empty.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].find("\"via\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(",\"detail\":{\"via\":\"mcp\"}}"), std::string::npos) << lines[1];
}

TEST(ExitErrorValue, MessageAndWrapping) {
  EXPECT_EQ(NewExitError(3, false).Message(), "exit status 3");
  const Sentinel errX{"x failed"};
  // With a cause, the message is the cause's own text rather than "exit status 1", and both the
  // sentinel and the ExitError can still be found in the chain.
  Error e = NewExitError(1, false, Error(errX).Context("outer"));
  EXPECT_EQ(e.Message(), "outer: x failed");
  EXPECT_TRUE(e.Is(errX));
  ASSERT_NE(e.As<ExitError>(), nullptr);
  EXPECT_FALSE(e.As<ExitError>()->Silent);
}

TEST(Interactive, OnlyARealTerminal) {
  Fixture f;
  EXPECT_FALSE(f.rt.Interactive());  // no descriptor at all

  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  FdReader nullIn(null);
  Runtime fromNull("1.0", f.out, f.err, nullIn);
  EXPECT_FALSE(fromNull.Interactive());  // a character device, but never a person
  // Without a terminal, Prompt fails at once, and the message names the flags that avoid the
  // question.
  auto p = fromNull.Prompt("? ");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message(),
            "cannot prompt: stdin is not a terminal (re-run with --yes to confirm, or --propose-only to preview)");
  ::close(null);

  Pty pty;
  FdReader ttyIn(pty.slave);
  Runtime fromTty("1.0", f.out, f.err, ttyIn);
  EXPECT_TRUE(fromTty.Interactive());
}

TEST(Confirm, Answers) {
  struct Case {
    std::string typed;
    bool yes;
  };
  // Case and surrounding spaces are ignored, but only a full "y" or "yes" agrees: "ye" counts as
  // no, and so does a blank line. The last row has no newline, so text cut off by end of input is
  // still an answer.
  const Case cases[] = {{"Y\n", true}, {"yes\n", true}, {" YES \n", true}, {"ye\n", false},
                        {"n\n", false}, {"\n", false},   {"y", true}};
  for (const auto& c : cases) {
    StringWriter out, err;
    StringReader in(c.typed);
    Runtime rt("1.0", out, err, in);
    // A string reader is not a terminal, so the hook has to claim one before Confirm will ask.
    rt.interactive = [] { return true; };
    auto a = rt.Confirm("Go?");
    ASSERT_TRUE(a) << c.typed;
    EXPECT_EQ(*a, c.yes) << c.typed;
    EXPECT_EQ(out.str(), "Go? [y/N] ");
  }
  StringWriter out, err;
  StringReader in("");
  Runtime rt("1.0", out, err, in);
  rt.interactive = [] { return true; };
  // End of input with nothing typed is an error, unlike the blank line above, which means no.
  auto eof = rt.Confirm("Go?");
  ASSERT_FALSE(eof);
  EXPECT_TRUE(eof.error().Is(ErrEOF));

  StringReader two("first\nsecond\n");  // each prompt reads exactly one line
  Runtime rt2("1.0", out, err, two);
  rt2.interactive = [] { return true; };
  EXPECT_EQ(rt2.Prompt("").value(), "first");
  EXPECT_EQ(rt2.Prompt("").value(), "second");
}

// approve, driven the way a person or a script would drive it.
struct ApproveCase : ::testing::Test {
  StringWriter out, err;
  std::shared_ptr<const Payload> proposal = std::make_shared<NotePayload>("plan");
};

TEST_F(ApproveCase, FlagsAndNonInteractiveCallers) {
  StringReader none;
  Runtime rt("1.0", out, err, none);

  mutationFlags both{true, true};  // --propose-only wins over --yes
  auto a = both.approve(rt, "move", proposal, humanNote);
  ASSERT_TRUE(a.response);
  EXPECT_FALSE(a.approved);
  EXPECT_EQ(a.response->Status, "proposed");
  EXPECT_EQ(a.response->Exit, 0);

  // The flags are filled by position: --yes, then --propose-only. In every case tested here
  // approve either approves and leaves response empty, or refuses and fills response for the
  // caller to return.
  mutationFlags yes{true, false};
  auto b = yes.approve(rt, "move", proposal, humanNote);
  EXPECT_TRUE(b.approved);
  EXPECT_FALSE(b.response);

  mutationFlags neither;
  auto c = neither.approve(rt, "move", proposal, humanNote);  // no terminal
  ASSERT_TRUE(c.response);
  EXPECT_FALSE(c.approved);
  EXPECT_EQ(c.response->Status, "confirmation_required");
  EXPECT_EQ(c.response->Exit, 3);
  EXPECT_EQ(c.response->Warnings,
            std::vector<std::string>{"nothing was changed: re-run with --yes (or --accept-proposal) to approve this proposal"});
  // The response carries the very same proposal object, so the caller can still see what would
  // have been done.
  EXPECT_EQ(c.response->Payload, proposal);
  EXPECT_EQ(out.str(), "");  // nothing printed, nobody asked
}

TEST_F(ApproveCase, JSONNeverAsksEvenAtATerminal) {
  Pty pty;
  FdReader tty(pty.slave);
  Runtime rt("1.0", out, err, tty);
  rt.JSON = true;
  // Nothing has been typed, so if approve did try to ask, the read from the terminal would block
  // instead of failing neatly.
  auto a = mutationFlags{}.approve(rt, "tag", proposal, humanNote);
  ASSERT_TRUE(a.response);
  EXPECT_EQ(a.response->Status, "confirmation_required");
  EXPECT_EQ(out.str(), "");
}

TEST_F(ApproveCase, TerminalAnswers) {
  struct Case {
    std::string typed;
    bool approved;
  };
  for (const Case& c : {Case{"y\n", true}, Case{"n\n", false}, Case{"\n", false}}) {
    StringWriter o, e;
    Pty pty;
    FdReader tty(pty.slave);
    Runtime rt("1.0", o, e, tty);
    ASSERT_TRUE(rt.Interactive());
    // The answer is typed ahead and waits in the terminal's buffer; with a single thread, typing
    // after approve started would be impossible.
    pty.Type(c.typed);
    auto a = mutationFlags{}.approve(rt, "move", proposal, humanNote);
    EXPECT_EQ(a.approved, c.approved) << c.typed;
    if (c.approved) {
      EXPECT_FALSE(a.response);
      EXPECT_EQ(o.str(), "NOTE plan\n\nApply this proposal? [y/N] ");
    } else {
      ASSERT_TRUE(a.response);
      EXPECT_EQ(a.response->Status, "proposed");
      EXPECT_EQ(a.response->Exit, 0);
      EXPECT_FALSE(a.response->Human);  // the proposal is already on screen
      EXPECT_EQ(o.str(), "NOTE plan\n\nApply this proposal? [y/N] nothing was changed\n");
    }
  }
}

TEST_F(ApproveCase, TerminalFailures) {
  StringReader closed;  // end of input at the question
  Runtime rt("1.0", out, err, closed);
  rt.interactive = [] { return true; };
  // End of input at the question is reported as an error with exit code 1, not taken as a refusal,
  // which would be "proposed" with exit code 0.
  auto a = mutationFlags{}.approve(rt, "move", proposal, humanNote);
  ASSERT_TRUE(a.response);
  EXPECT_EQ(a.response->Status, "error");
  EXPECT_EQ(a.response->Exit, 1);

  Renderer failing = [](Writer&, const Payload*) -> Status { return Failf("cannot draw"); };
  // The input is still at its end here, so the "cannot draw" text below shows that a failed
  // rendering stops approve before it asks.
  auto b = mutationFlags{}.approve(rt, "move", proposal, failing);
  ASSERT_TRUE(b.response);
  EXPECT_EQ(b.response->Status, "error");
  StringWriter text;
  ASSERT_TRUE(b.response->Human(text, b.response->Payload.get()));
  EXPECT_EQ(text.str(), "tavro: cannot draw\n");
}

}  // namespace
}  // namespace tavro::cli
