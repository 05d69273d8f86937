/*
 * Drives the helper lookup, the helper process runner and the reading of its answer, using
 * throwaway shell scripts in place of the real recogniser. The search tests compare the paths
 * chosen under a made-up environment, so neither the machine's own PATH nor an installed helper
 * should decide the result. The fixture tests write a script, point the environment at it and run
 * a full extraction, checking either the merged text or the failure record carried inside the
 * returned error. Tests that stop the helper rely on real processes and short time limits.
 */
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "base/fs.hpp"
#include "fixture.hpp"

namespace tavro::ocr {
namespace {

using testing::FakeEnv;
using testing::PrintingHelper;
using testing::WriteScript;

// The search test gives each candidate this same content, so only path and mode tell them apart.
const std::string kOkScript = "#!/bin/sh\nexit 0\n";

// Where each candidate lives and which one wins.
TEST(FindHelper, SearchOrder) {
  test::TempDir d;
  const std::string exeDir = d.Sub("app"), pathDir = d.Sub("path"), extra = d.Sub("extra");
  const std::string beside = WriteScript(exeDir + "/tavro-nativa", kOkScript);
  const std::string onPath = WriteScript(pathDir + "/tavro-nativa", kOkScript);
  const std::string inExtra = WriteScript(extra + "/tavro-nativa", kOkScript);
  const std::string chosen = WriteScript(d.Sub("chosen/my-helper"), kOkScript);
  // Mode 0644 has no execute bit: the file exists and has the right name, yet must not count as a
  // helper.
  const std::string plain = WriteScript(d.Sub("plain/tavro-nativa"), kOkScript, 0644);
  ASSERT_EQ(::symlink(chosen.c_str(), d.Sub("link").c_str()), 0);
  const std::string exe = exeDir + "/tavro";

  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string exe;
    std::optional<std::string> want;
  };
  // A non-empty variable is final. When it names something unusable the result is no helper at
  // all, even though working copies sit beside the program, on PATH and in the extra folder. An
  // empty exe takes away the "beside" candidate, which is how the later cases reach PATH and the
  // extra folder.
  const Case cases[] = {
      {"variable wins over beside", {{"TAVRO_NATIVA", chosen}, {"PATH", pathDir}}, exe, chosen},
      {"variable naming a folder", {{"TAVRO_NATIVA", exeDir}, {"PATH", pathDir}}, exe, std::nullopt},
      {"variable naming a non-executable file",
       {{"TAVRO_NATIVA", plain}, {"PATH", pathDir}},
       exe,
       std::nullopt},
      {"variable naming nothing", {{"TAVRO_NATIVA", d.Sub("none")}}, exe, std::nullopt},
      {"symbolic link counts", {{"TAVRO_NATIVA", d.Sub("link")}}, "", d.Sub("link")},
      {"empty variable is unset", {{"TAVRO_NATIVA", ""}, {"PATH", pathDir}}, exe, beside},
      {"beside the program before PATH", {{"PATH", pathDir}}, exe, beside},
      {"PATH before the extra folders", {{"PATH", pathDir}}, "", onPath},
      {"extra folders last", {{"PATH", d.Sub("empty")}}, "", inExtra},
      {"relative PATH entries are not searched", {{"PATH", "path"}}, d.Sub("x/tavro"), inExtra},
  };
  // The relative PATH entry "path" would name a real helper from here.
  char* oldCwd = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(d.Path().c_str()), 0);
  for (const auto& c : cases) {
    // The extra folder is offered in every case, so an expected nullopt means the search stopped
    // early and not that it ran out of places.
    Env env = FakeEnv(c.vars, c.exe, {extra});
    EXPECT_EQ(HelperPath(env), c.want) << c.name;
  }
  // The working directory belongs to the whole process and would leak into later tests. The loop
  // uses EXPECT, not ASSERT, so a mismatch still reaches this line.
  EXPECT_EQ(::chdir(oldCwd), 0);
  ::free(oldCwd);
  // With nothing anywhere there is no helper.
  EXPECT_EQ(HelperPath(FakeEnv({{"PATH", d.Sub("empty")}})), std::nullopt);
  // The MLX helper has its own name and variable.
  const std::string mlx = WriteScript(pathDir + "/tavro-nativa-mlx", kOkScript);
  // TAVRO_NATIVA is set here on purpose: it must not steer the search for the other helper.
  EXPECT_EQ(MLXHelperPath(FakeEnv({{"PATH", pathDir}, {"TAVRO_NATIVA", chosen}})), mlx);
  // The variable beats the copy on PATH, and the file it names may be called anything, here
  // my-helper.
  EXPECT_EQ(MLXHelperPath(FakeEnv({{"PATH", pathDir}, {"TAVRO_NATIVA_MLX", chosen}})), chosen);
}

HelperFailure Failure(std::string binary, std::string code, std::string message,
                      std::optional<Error> err) {
  HelperFailure f;
  f.Binary = std::move(binary);
  f.Code = std::move(code);
  f.Message = std::move(message);
  f.Err = std::move(err);
  return f;
}

// The text is built as binary, then code, then message. An empty binary becomes tavro-nativa, and
// the underlying error is shown only when there is no code: "boom" with exit status 3 gives "exit
// status 3: boom", while bad_input hides the status.
TEST(HelperFailure, Texts) {
  Error run("exit status 3");
  struct Case {
    HelperFailure f;
    std::string want;
  };
  const Case cases[] = {
      {Failure("Binary", "c", "m", run), "Binary: c: m"},
      {Failure("", "bad_input", "cannot open file", run), "tavro-nativa: bad_input: cannot open file"},
      {Failure("", "bad_input", "", run), "tavro-nativa: bad_input"},
      {Failure("", "", "boom", run), "tavro-nativa: exit status 3: boom"},
      {Failure("tavro-nativa-mlx", "", "", run), "tavro-nativa-mlx: exit status 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.f.Text(), c.want);
    Error e = c.f.ToError();
    EXPECT_EQ(e.Message(), c.want);
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(e.As<HelperFailure>(), nullptr);
    EXPECT_EQ(e.As<HelperFailure>()->Code, c.f.Code);
  }
  // The underlying error shows through the record.
  HelperFailure late = Failure("", "", "", Error(ErrDeadlineExceeded));
  EXPECT_TRUE(late.ToError().Is(ErrDeadlineExceeded));
}

// Runs of a fake tavro-nativa speaking contract version 1.
class FakeHelper : public ::testing::Test {
 protected:
  // Each call overwrites the same script, so one test can run many in turn. The context is read
  // from the fixture, so a test that needs another one must replace it before calling. The space
  // in the picture's path shows whether it reaches the helper as a single argument.
  Extraction Run(const std::string& script, HelperLimits limits = {},
                 std::vector<std::string> langs = {}) {
    WriteScript(helper_, script);
    Vision v;
    v.env = FakeEnv({{"TAVRO_NATIVA", helper_}});
    v.Languages = std::move(langs);
    v.Limits = limits;
    return v.Extract(ctx_, "/scans/page one.png");
  }
  test::TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string helper_ = dir_.Sub("tavro-nativa");
  Context ctx_;
};

TEST_F(FakeHelper, SuccessPassesArgumentsAndOrdersBlocks) {
  const std::string argsFile = dir_.Sub("args");
  auto r = Run("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + argsFile +
                   "\ncat <<'JSON'\n"
                   R"({"contract":1,"engine":"vision","blocks":[
                     {"text":"second page","bbox":[0.1,0.1],"confidence":0.5,"page":2},
                     {"text":" lower ","bbox":[0.1,0.5],"confidence":1,"page":1},
                     {"text":"upper","bbox":[0.1,0.2],"confidence":0.9,"page":1}]})"
                   "\nJSON\n",
               {}, {"en-US", "de-DE"});
  ASSERT_TRUE(r) << r.error().Message();
  // Blocks arrive out of order and are sorted by page, then by the second bbox number (0.2 before
  // 0.5). The spaces around "lower" are trimmed.
  EXPECT_EQ(r->Text, "upper\nlower\nsecond page");
  EXPECT_EQ(r->Engine, "vision");
  // A plain mean over blocks, 2.4 / 3 = 0.8. Averaging page by page would give 0.725 instead.
  EXPECT_DOUBLE_EQ(r->Confidence, (0.5 + 1 + 0.9) / 3);
  EXPECT_EQ(r->Pages, 2);
  // A picture it cannot look into is counted at a picture's least share, with
  // the second language's engine.
  EXPECT_EQ(test::ReadFile(argsFile), "ocr\n/scans/page one.png\n--langs\nen-US,de-DE\n--memory\n" +
                                          std::to_string(kHelperImageMiB + kHelperLanguageMiB) + "\n--json\n");
}

TEST_F(FakeHelper, Failures) {
  struct Case {
    const char* name;
    std::string script;
    std::string want;
    std::string code;
  };
  const Case cases[] = {
      {"error payload",
       PrintingHelper(R"({"contract":1,"error":"unreadable_image","message":"cannot decode"})", 2),
       "tavro-nativa: unreadable_image: cannot decode", "unreadable_image"},
      {"error payload without message",
       PrintingHelper(R"({"contract":1,"error":"unreadable_image"})", 2),
       "tavro-nativa: unreadable_image", "unreadable_image"},
      {"empty error code: standard error decides",
       "#!/bin/sh\necho '{\"contract\":1,\"error\":\"\",\"message\":\"ignored\"}'\n"
       "printf '\\n  first line\\nsecond line\\n' >&2\nexit 4\n",
       "tavro-nativa: exit status 4: first line", ""},
      {"no payload, blank standard error", "#!/bin/sh\necho ' ' >&2\nexit 1\n",
       "tavro-nativa: exit status 1", ""},
      {"killed by a signal", "#!/bin/sh\nkill -9 $$\n", "tavro-nativa: signal: killed", ""},
      {"garbage on success", "#!/bin/sh\necho 'Recognised: hello'\n",
       "tavro-nativa ocr: decoding response: ", ""},
      {"a list is not one object", "#!/bin/sh\necho '[1]'\n",
       "tavro-nativa ocr: decoding response: ", ""},
      {"wrong type", PrintingHelper(R"({"contract":1,"blocks":[{"text":5}]})"),
       "tavro-nativa ocr: decoding response: ", ""},
      {"newer contract", PrintingHelper(R"({"contract":2,"blocks":[]})"),
       "tavro-nativa ocr: unsupported contract version 2 (this build understands 1); upgrade "
       "tavro or the helper so they match",
       ""},
  };
  for (const auto& c : cases) {
    auto r = Run(c.script);
    ASSERT_FALSE(r) << c.name;
    const std::string& msg = r.error().Message();
    // A wanted text ending in ": " is only a prefix. The decoder's own wording follows and is not
    // pinned down, but it must not be empty.
    if (c.want.ends_with(": ")) {
      EXPECT_TRUE(msg.starts_with(c.want) && msg.size() > c.want.size()) << c.name << ": " << msg;
    } else {
      EXPECT_EQ(msg, c.want) << c.name;
    }
    const auto* f = r.error().As<HelperFailure>();
    // "tavro-nativa: " marks a run that failed and must carry a HelperFailure; "tavro-nativa ocr:
    // " marks a run that exited normally with an unusable answer, for which no record is demanded.
    if (c.want.starts_with("tavro-nativa: ")) {
      ASSERT_NE(f, nullptr) << c.name;
      EXPECT_EQ(f->Code, c.code) << c.name;
    }
  }
}

TEST_F(FakeHelper, FailureKeepsCapturedOutput) {
  const std::string payload = R"({"contract":1,"error":"busy","message":"try later"})";
  auto r = Run(PrintingHelper(payload, 1));
  ASSERT_FALSE(r);
  const auto* f = r.error().As<HelperFailure>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Stdout, payload + "\n");
  EXPECT_EQ(f->Message, "try later");
  // The error text leaves out the exit status when there is a code, so the status is checked on
  // the record itself.
  ASSERT_TRUE(f->Err.has_value());
  EXPECT_EQ(f->Err->Message(), "exit status 1");
}

TEST_F(FakeHelper, OversizedOutputIsCutAndRefused) {
  HelperLimits limits;
  // The script prints 65536 spaces, 16 times this cap, before a valid object. Leading spaces are
  // legal JSON, so only the cap can cause the refusal.
  limits.MaxStdout = 4096;
  // 64 KiB of output: more than the cap, drained without blocking the helper.
  auto r = Run("#!/bin/sh\nhead -c 65536 /dev/zero | tr '\\0' ' '\necho '{\"contract\":1}'\n",
               limits);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "tavro-nativa ocr: decoding response: output exceeds 4096 bytes");
}

TEST_F(FakeHelper, HangingHelperIsStoppedAtItsLimit) {
  HelperLimits limits;
  // Long enough for the script to write its warning and the child's pid, yet far below the 60
  // second sleep.
  limits.Timeout = std::chrono::milliseconds(300);
  const std::string pidFile = dir_.Sub("child.pid");
  // The helper's own child must go too: the whole process group is killed.
  auto r = Run("#!/bin/sh\necho 'warming up' >&2\nsleep 60 &\necho $! > " + pidFile +
                   "\nwait\n",
               limits);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "tavro-nativa: context deadline exceeded: warming up");
  EXPECT_TRUE(r.error().Is(ErrDeadlineExceeded));
  ASSERT_NE(r.error().As<HelperFailure>(), nullptr);
  pid_t child = std::stoi(test::ReadFile(pidFile));
  // Dead once it is gone or a zombie waiting for its new parent to reap it.
  auto dead = [child] {
    std::string stat = fs::ReadFile("/proc/" + std::to_string(child) + "/stat").value_or("");
    // The stat line reads like "123 (sleep) Z 1". The name in parentheses may itself hold spaces
    // or parentheses, so the search runs from the end; the state letter sits two places after the
    // last one.
    size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z");
  };
  bool gone = dead();
  // The child may take a moment to disappear after the kill, so poll up to 100 times, 20 ms apart.
  // Those two seconds are too short for the sleep to end by itself.
  for (int i = 0; i < 100 && !gone; ++i) {
    ::usleep(20000);
    gone = dead();
  }
  EXPECT_TRUE(gone);
}

TEST_F(FakeHelper, CanceledContextStopsTheHelper) {
  ctx_ = Context().WithCancel();
  // Cancelled before the run begins, so the outcome does not depend on timing.
  ctx_.Cancel();
  auto r = Run("#!/bin/sh\nexec sleep 60\n");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrCanceled));
  EXPECT_EQ(r.error().Message(), "tavro-nativa: context canceled");
}

TEST(RunHelper, MissingHelper) {
  test::TempDir d;
  auto r = RunHelper(Context(), {"ocr", "x", "--json"}, testing::FakeEnv({{"PATH", d.Path()}}));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(errHelperNotFound));
  EXPECT_EQ(r.error().Message(), "tavro-nativa not found");
}

}  // namespace
}  // namespace tavro::ocr
