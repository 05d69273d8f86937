#include "core/cli/run.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <unordered_set>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

namespace tavro::app {

namespace {

std::atomic<int> liveRuns{0};

// Runs live on the main thread only.
std::unordered_set<Run*>& unfinishedRuns() {
  static std::unordered_set<Run*> runs;
  return runs;
}

std::chrono::milliseconds toMilliseconds(double seconds) {
  const double ms = std::clamp(std::ceil(seconds * 1000.0), 0.0, double(INT_MAX));
  return std::chrono::milliseconds(static_cast<qint64>(ms));
}

}  // namespace

Run::Run(QStringList arguments, double timeoutSeconds, CommandKind kind)
    : arguments_(std::move(arguments)),
      timeoutSeconds_(timeoutSeconds),
      kind_(kind),
      result_(CommandOutput{}) {
  // Hours-long limits (filing, model pulls) must not drift by the coarse
  // timer's 5 %.
  for (QTimer* t : {&limit_, &grace_}) {
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
  }
  limit_.setInterval(toMilliseconds(timeoutSeconds));
  grace_.setInterval(toMilliseconds(Timeout::gracePeriod));
  connect(&limit_, &QTimer::timeout, this, &Run::onTimeLimit);
  connect(&grace_, &QTimer::timeout, this, &Run::onGraceOver);
  ++liveRuns;
  unfinishedRuns().insert(this);
}

Run::~Run() {
  unfinishedRuns().erase(this);
  --liveRuns;
}

int Run::live() { return liveRuns.load(); }

int Run::unfinished() { return static_cast<int>(unfinishedRuns().size()); }

void Run::cancelEvery() {
  // Walks a copy: nothing a cancel sets off may change the set under the walk.
  const std::vector<Run*> runs(unfinishedRuns().begin(), unfinishedRuns().end());
  for (Run* run : runs) run->cancel();
}

std::shared_ptr<Run> Run::make(QStringList arguments, double timeoutSeconds, CommandKind kind) {
  // Deleted from the event loop: the last reference may well be dropped
  // inside a slot connected to `finished`.
  std::shared_ptr<Run> run(new Run(std::move(arguments), timeoutSeconds, kind),
                           [](Run* r) { r->deleteLater(); });
  run->self_ = run;
  return run;
}

std::shared_ptr<Run> Run::start(const QString& program, QStringList arguments,
                                double timeoutSeconds, CommandKind kind, Detached detached) {
  std::shared_ptr<Run> run = make(std::move(arguments), timeoutSeconds, kind);
  run->launch(program, detached);
  return run;
}

std::shared_ptr<Run> Run::failed(TavroCLIError error, CommandKind kind) {
  std::shared_ptr<Run> run = make({}, 0, kind);
  run->settle(std::unexpected(std::move(error)));
  return run;
}

std::shared_ptr<Run> Run::inProcess(CommandKind kind, QStringList arguments) {
  return make(std::move(arguments), 0, kind);
}

void Run::finishWith(Result result) {
  if (process_) return;
  settle(std::move(result));
}

void Run::launch(const QString& program, Detached detached) {
  process_ = new QProcess(this);
  process_->setProgram(program);
  process_->setArguments(arguments_);
  process_->setStandardInputFile(QProcess::nullDevice());
  if (detached == Detached::yes) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TAVRO_VAULT"));
    process_->setProcessEnvironment(environment);
    process_->setWorkingDirectory(QStringLiteral("/"));
  }
  // Its own process group, so one SIGKILL also reaches the helpers it starts;
  // and it is told to stop when the app dies without stopping it (SIGTERM:
  // tavro then ends its work cleanly). An app already gone starts nothing.
  process_->setChildProcessModifier([parent = ::getpid()] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
  });

  connect(process_, &QProcess::readyReadStandardOutput, this,
          [this] { out_ += process_->readAllStandardOutput(); });
  connect(process_, &QProcess::readyReadStandardError, this,
          [this] { err_ += process_->readAllStandardError(); });
  connect(process_, &QProcess::finished, this, &Run::onExited);
  // A stop asked for before the child had a pid reaches it once it has one.
  connect(process_, &QProcess::started, this, [this] {
    if (stop_ != Stop::none && !grace_.isActive()) signalStop();
  });
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      settle(std::unexpected(TavroCLIError::launchFailed(process_->errorString())));
    }
  });

  limit_.start();
  process_->start();
}

const Run::Result& Run::result() const {
  Q_ASSERT(settled_);
  return result_;
}

qint64 Run::processId() const {
  return process_ ? process_->processId() : 0;
}

bool Run::childHasExited() const {
  if (!process_) return true;
  const qint64 pid = processId();
  if (pid <= 0) return process_->state() == QProcess::NotRunning;
  // Peeks without reaping: QProcess reaps the child and reports it from the
  // event loop, possibly after a cancel or the time limit arrives.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == pid;
}

void Run::cancel() {
  if (settled_ || stop_ != Stop::none) return;
  if (!process_) {  // an in-process run: nothing to stop
    settle(std::unexpected(TavroCLIError::cancelled(kind_)));
    return;
  }
  if (childHasExited()) return;
  stop(Stop::cancelled);
}

void Run::onTimeLimit() {
  // A limit that falls due after a cancel still counts: the time-out is what
  // ended the run.
  if (settled_ || stop_ == Stop::timedOut || childHasExited()) return;
  stop(Stop::timedOut);
}

void Run::stop(Stop why) {
  const bool signalled = stop_ != Stop::none;
  stop_ = why;
  if (!signalled) signalStop();
}

void Run::signalStop() {
  const auto pid = static_cast<pid_t>(processId());
  if (pid <= 0) return;  // kill(0) would signal the app's own group
  ::kill(pid, SIGTERM);
  grace_.start();
}

void Run::onGraceOver() {
  if (settled_ || process_->state() == QProcess::NotRunning) return;
  const auto pid = static_cast<pid_t>(processId());
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it never got as far as its own group
}

void Run::onExited() {
  out_ += process_->readAllStandardOutput();
  err_ += process_->readAllStandardError();
  const auto stopped = [this](TavroCLIError error) {
    error.answered = std::move(out_);
    settle(std::unexpected(std::move(error)));
  };
  switch (stop_) {
    case Stop::timedOut:
      stopped(TavroCLIError::timedOut(timeoutSeconds_, arguments_, kind_));
      return;
    case Stop::cancelled:
      stopped(TavroCLIError::cancelled(kind_));
      return;
    case Stop::none:
      settle(CommandOutput{.arguments = arguments_,
                           .exitCode = process_->exitCode(),
                           .standardOutput = std::move(out_),
                           .standardError = std::move(err_),
                           .signalled = process_->exitStatus() == QProcess::CrashExit});
      return;
  }
}

void Run::settle(Result result) {
  if (settled_) return;
  settled_ = true;
  result_ = std::move(result);
  limit_.stop();
  grace_.stop();
  QMetaObject::invokeMethod(this, &Run::announce, Qt::QueuedConnection);
}

void Run::announce() {
  finished_ = true;
  unfinishedRuns().erase(this);
  Q_EMIT finished();
  std::shared_ptr<Run> last = std::move(self_);
}

}  // namespace tavro::app
