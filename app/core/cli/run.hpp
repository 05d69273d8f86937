// One child run of tavro on the main event loop, and the typed reply built on
// it.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "core/cli/cli_error.hpp"
#include "core/cli/command.hpp"

class QProcess;

namespace tavro::app {

// A run detached from any vault gets the app's environment without
// TAVRO_VAULT and "/" as its working folder, so no vault can be picked up by
// accident. Otherwise it inherits both unchanged.
enum class Detached { no, yes };

// One child process, from start to its end. Standard input is the null
// device; both pipes are collected as they fill.
//
// Lifecycle: a Run keeps itself alive until it has emitted `finished`, which
// happens exactly once, always from the event loop (never inside the call
// that made it). Hold the shared pointer to read the result afterwards.
//
// At the time limit or on cancel the child gets SIGTERM at once; if it still
// runs 5 s later its whole process group (it leads one) gets SIGKILL, so the
// helpers it started go with it. The run ends when the child has ended.
class Run : public QObject {
  Q_OBJECT

 public:
  using Result = CLIResult<CommandOutput>;

  static std::shared_ptr<Run> start(const QString& program, QStringList arguments,
                                    double timeoutSeconds, CommandKind kind, Detached detached);
  // A run that failed before anything started (the program was not found).
  static std::shared_ptr<Run> failed(TavroCLIError error, CommandKind kind);
  // A run without a child whose answer comes from this process (a stand-in
  // for tavro, or a share of another run's answer): it ends when finishWith
  // is called, or with `cancelled` when cancelled first. It has no time
  // limit; `arguments` are what it answers for.
  static std::shared_ptr<Run> inProcess(CommandKind kind, QStringList arguments = {});
  // Runs not yet deleted in this process: one whose starter was dropped
  // lives on until its child has been reaped.
  static int live();
  // Runs of this process that have not yet emitted `finished`, whoever
  // started them.
  static int unfinished();
  // Cancels every one of them: quitting stops the runs the app's parts
  // started, as well as its model's.
  static void cancelEvery();

  ~Run() override;

  CommandKind kind() const { return kind_; }
  const QStringList& arguments() const { return arguments_; }
  // True from the moment `finished` is emitted.
  bool isFinished() const { return finished_; }
  // Once finished: the output, or timedOut, cancelled or launchFailed. A
  // non-zero exit is not a failure here.
  const Result& result() const;
  // While the child runs (0 otherwise).
  qint64 processId() const;

  // Stops the child as the time limit would; the run then ends with
  // `cancelled`. Does nothing once the child has exited (its output stands)
  // or the time limit has already struck.
  void cancel();
  // Ends an inProcess run with `result`; does nothing on any other run or
  // once the run has ended.
  void finishWith(Result result);

 Q_SIGNALS:
  void finished();

 private:
  enum class Stop { none, timedOut, cancelled };

  Run(QStringList arguments, double timeoutSeconds, CommandKind kind);
  static std::shared_ptr<Run> make(QStringList arguments, double timeoutSeconds, CommandKind kind);

  void launch(const QString& program, Detached detached);
  void stop(Stop why);
  void signalStop();
  void onTimeLimit();
  void onGraceOver();
  void onExited();
  bool childHasExited() const;
  void settle(Result result);
  void announce();

  QStringList arguments_;
  double timeoutSeconds_;
  CommandKind kind_;
  QProcess* process_ = nullptr;  // a child object
  QTimer limit_;
  QTimer grace_;
  QByteArray out_;
  QByteArray err_;
  Stop stop_ = Stop::none;
  bool settled_ = false;   // the result is fixed
  bool finished_ = false;  // and has been announced
  Result result_;
  std::shared_ptr<Run> self_;  // held from start until `finished` was emitted
};

// The answer of one run as its caller wants it (an envelope, a version text),
// read from the run's result once, when first asked. Copies share the run.
//
//   cli.json<FindPayload>(args, Timeout::query, CommandKind::query)
//       .onFinished(this, [](const CLIResult<Envelope<FindPayload>>& r) { ... });
template <class R>
class Reply {
 public:
  using Reader = std::function<R(const Run::Result&)>;

  Reply(std::shared_ptr<Run> run, Reader read)
      : state_(std::make_shared<State>(std::move(run), std::move(read))) {}

  Run& run() const { return *state_->run; }
  bool isFinished() const { return state_->run->isFinished(); }
  void cancel() const { state_->run->cancel(); }

  // Only once finished.
  const R& result() const {
    if (!state_->value) state_->value = state_->read(state_->run->result());
    return *state_->value;
  }

  // Calls f(result()) from the event loop once the run has finished (at once
  // if it already has), unless `context` is gone by then.
  template <class F>
  void onFinished(const QObject* context, F f) const {
    auto call = [reply = *this, f = std::move(f)]() mutable { f(reply.result()); };
    if (isFinished()) {
      QMetaObject::invokeMethod(const_cast<QObject*>(context), std::move(call),
                                Qt::QueuedConnection);
      return;
    }
    // Single-shot, so the captured reply (and with it the run) is let go.
    QObject::connect(state_->run.get(), &Run::finished, context, std::move(call),
                     Qt::SingleShotConnection);
  }

 private:
  struct State {
    State(std::shared_ptr<Run> r, Reader rd) : run(std::move(r)), read(std::move(rd)) {}
    std::shared_ptr<Run> run;
    Reader read;
    std::optional<R> value;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tavro::app
