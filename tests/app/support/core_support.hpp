// Helpers for headless app tests: waiting on the event loop, fake programs,
// and a private home for runs of the real tavro.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "core/cli/run.hpp"

namespace tavro::app::test {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or `limit` has passed; returns `done`.
// `done` is checked after every event and every 10 ms, so it may also watch
// something outside the app (a file, another process).
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(limit);
  QTimer tick;
  tick.start(10ms);
  while (!done() && guard.isActive()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return done();
}

// Until the run has ended and announced it.
inline bool waitForFinished(const Run& run, std::chrono::milliseconds limit = 30s) {
  return waitUntil([&run] { return run.isFinished(); }, limit);
}

// Sets (or with nothing, removes) an environment variable for this scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      qputenv(name_, *old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};

// Writes an executable file (a fake tavro) and returns its path.
inline QString writeProgram(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  f.write(text);
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  return path;
}

// A private world for child runs: HOME, XDG_CONFIG_HOME and TAVRO_CONFIG_DIR
// point into a temporary folder for the object's life.
class PrivateHome {
 public:
  PrivateHome()
      : home_(QByteArray(dir_.path().toUtf8() + "/home")),
        config_(QByteArray(dir_.path().toUtf8() + "/home/.config")),
        tavroConfig_(QByteArray(dir_.path().toUtf8() + "/home/.config/tavro")),
        homeEnv_("HOME", home_),
        configEnv_("XDG_CONFIG_HOME", config_),
        tavroEnv_("TAVRO_CONFIG_DIR", tavroConfig_) {
    QDir().mkpath(QString::fromUtf8(tavroConfig_));
  }
  // The temporary folder; HOME is its "home".
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray home_, config_, tavroConfig_;
  ScopedEnv homeEnv_, configEnv_, tavroEnv_;
};

}  // namespace tavro::app::test
