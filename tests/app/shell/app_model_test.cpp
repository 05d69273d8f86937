/*
 * Checks how AppModel starts: it finds the program, runs it with --version and judges the answer.
 * The programs are real shell scripts written to temporary directories, so processes and signals
 * run as they would in use. start() returns a generation number, and a test waits until startEnded
 * reports that same number. GatedFake holds back its first run, which lets a second start or a
 * cancel overtake it in a known order.
 */
#include "core/shell/app_model.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/support/core_support.hpp"

namespace tavro::app {
namespace {

// A resolver that finds exactly `program` through TAVRO_BIN.
BinaryResolver findOnly(const QString& program) {
  // The environment holds nothing but TAVRO_BIN and the predicate accepts only this path, so a
  // tavro installed on the test machine cannot be picked up instead.
  QProcessEnvironment env;
  env.insert(QStringLiteral("TAVRO_BIN"), program);
  return BinaryResolver{env, [program](const QString& p) { return p == program; }, std::nullopt};
}

// The generation is compared because an overtaken start reports its end too, and that must not
// finish the wait for another one.
bool waitForStart(AppModel& model, quint64 generation) {
  bool ended = false;
  QObject::connect(&model, &AppModel::startEnded, &model, [&](quint64 g) { ended = ended || g == generation; });
  return test::waitUntil([&] { return ended; });
}

TEST(AppModel, StartFindsTheProgramAndJudgesItsVersion) {
  struct Case {
    QByteArray printed;
    // A version that cannot be compared, such as "dev", is unknown but no startup problem. 0.0.9
    // lies below the minimum of 0.1.0, and even that leaves startupProblem() empty.
    VersionSkew skew;
  } cases[] = {
      {"0.2.0", VersionSkew::compatible()},
      {"dev", VersionSkew::unknown("dev")},
      {"0.0.9", VersionSkew::cliTooOld("0.0.9", "0.1.0")},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    // The script appends its arguments to a log beside itself, so the test can see how it was
    // called.
    const QString fake = test::writeProgram(dir.filePath("tavro"),
                                            "#!/bin/sh\necho \"$@\" >> \"$0.log\"\necho " + c.printed + "\n");
    AppModel model(findOnly(fake));
    QSignalSpy changed(&model, &AppModel::changed);
    ASSERT_TRUE(waitForStart(model, model.start()));
    ASSERT_TRUE(model.binary());
    EXPECT_EQ(model.binary()->path, fake);
    EXPECT_EQ(model.binary()->source, ResolvedBinary::Source::environment);
    EXPECT_EQ(model.cliVersion(), QString::fromUtf8(c.printed));
    EXPECT_EQ(model.skew(), c.skew);
    EXPECT_FALSE(model.startupProblem());
    EXPECT_GE(changed.count(), 1);
    QFile log(fake + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The whole log is compared, so a second run or an extra argument would fail here.
    EXPECT_EQ(log.readAll(), "--version\n");
  }
}

TEST(AppModel, AMissingProgramBecomesTheStartupProblem) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("PATH"), QStringLiteral("/nowhere"));
  // The predicate refuses every path, so the search runs to its end and records the one candidate
  // that PATH offers.
  AppModel model(BinaryResolver{env, [](const QString&) { return false; }, std::nullopt});
  ASSERT_TRUE(waitForStart(model, model.start()));
  ASSERT_TRUE(model.startupProblem());
  EXPECT_TRUE(model.startupProblem()->startsWith("The tavro command-line tool could not be found."))
      << model.startupProblem()->toStdString();
  ASSERT_TRUE(model.startupSearch());
  EXPECT_TRUE(model.startupSearch()->searched().contains("/nowhere/tavro"));
  EXPECT_FALSE(model.binary());
  EXPECT_FALSE(model.cliVersion());
}

TEST(AppModel, AFailedVersionRunKeepsEarlierFieldsAndClearsNoSearch) {
  QTemporaryDir dir;
  // Answers once, then prints nothing.
  const QString fake = test::writeProgram(
      dir.filePath("tavro"), "#!/bin/sh\nif [ -e \"$0.ran\" ]; then exit 3; fi\n: > \"$0.ran\"\necho 0.2.0\n");
  AppModel model(findOnly(fake));
  ASSERT_TRUE(waitForStart(model, model.start()));
  ASSERT_EQ(model.cliVersion(), "0.2.0");
  ASSERT_TRUE(waitForStart(model, model.start()));
  ASSERT_TRUE(model.startupProblem());
  EXPECT_TRUE(model.startupProblem()->contains("printed nothing")) << model.startupProblem()->toStdString();
  // The program was found and only its run failed, so there is no search to report.
  EXPECT_FALSE(model.startupSearch());
  EXPECT_EQ(model.cliVersion(), "0.2.0");
  EXPECT_EQ(model.binary()->path, fake);
}

// A fake whose first run blocks on a FIFO until the test opens it, then
// prints 9.9.9; later runs print 0.2.0 at once.
class GatedFake {
 public:
  GatedFake() {
    gate_ = dir_.filePath("gate");
    EXPECT_EQ(::mkfifo(gate_.toUtf8().constData(), 0600), 0);
    // The marker is written before the script blocks on the gate, so firstStarted() can turn true
    // while the run is still held. Later runs see the marker and skip the gate.
    program_ = test::writeProgram(dir_.filePath("tavro"),
                                  "#!/bin/sh\n"
                                  "if [ ! -e \"$0.first\" ]; then : > \"$0.first\"; read line < \"$(dirname \"$0\")/gate\"; "
                                  "echo 9.9.9; exit 0; fi\n"
                                  "echo 0.2.0\n");
  }
  const QString& program() const { return program_; }
  // Whether the first run is waiting at the gate.
  bool firstStarted() const { return QFile::exists(program_ + ".first"); }
  // Lets the first run go on.
  void open() {
    // Opening a FIFO for writing blocks until a reader opens it, so call this only once the first
    // run has started; otherwise the test hangs.
    const int fd = ::open(gate_.toUtf8().constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The newline is what lets the script's read return.
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
  }

 private:
  QTemporaryDir dir_;
  QString gate_, program_;
};

TEST(AppModel, OnlyTheLatestStartApplies) {
  GatedFake fake;
  AppModel model(findOnly(fake.program()));
  const quint64 first = model.start();
  // Without this wait the second run could reach the script first and be the one held at the gate.
  ASSERT_TRUE(test::waitUntil([&] { return fake.firstStarted(); }));
  const quint64 second = model.start();
  ASSERT_TRUE(waitForStart(model, second));
  EXPECT_EQ(model.cliVersion(), "0.2.0");
  // The first answers late, with another version: it changes nothing.
  QSignalSpy changed(&model, &AppModel::changed);
  // The spy was set up after the second start had settled, so it counts only what the late 9.9.9
  // causes.
  fake.open();
  ASSERT_TRUE(waitForStart(model, first));
  EXPECT_EQ(model.cliVersion(), "0.2.0");
  EXPECT_EQ(model.skew(), VersionSkew::compatible());
  EXPECT_EQ(changed.count(), 0);
}

TEST(AppModel, ACancelledStartIsSilent) {
  GatedFake fake;
  AppModel model(findOnly(fake.program()));
  const quint64 first = model.start();
  ASSERT_TRUE(test::waitUntil([&] { return fake.firstStarted(); }));
  QSignalSpy changed(&model, &AppModel::changed);
  model.cancelStart(first);
  // The gate is never opened here: a cancelled start reports its end without waiting for the
  // program to answer.
  ASSERT_TRUE(waitForStart(model, first));
  EXPECT_FALSE(model.startupProblem());
  EXPECT_FALSE(model.cliVersion());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(model.startsRunning(), 0);
}

}  // namespace
}  // namespace tavro::app
