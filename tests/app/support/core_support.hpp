// Helpers for headless app tests: waiting on the event loop, fake programs,
// and a private home for runs of the real tavro.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "core/cli/run.hpp"
#include "core/cli/tavro_cli.hpp"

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

namespace tavro::app::test {

// A fake tavro in a temporary folder: a Python script that appends its argv,
// TAVRO_VAULT and working folder to a log as one JSON line, then runs `body`
// (Python, with json, os and sys imported; the standard library only: the
// interpreter starts without its site packages, whose loading can cost more
// than the rest of a start).
class FakeTavro {
 public:
  explicit FakeTavro(const QString& body) {
    program_ = writeProgram(
        dir_.path() + "/tavro",
        QStringLiteral("#!" TAVRO_PYTHON " -S\n"
                       "import json, os, sys\n"
                       "with open(%1, 'a') as f:\n"
                       "    f.write(json.dumps({'argv': sys.argv[1:], 'cwd': os.getcwd(),\n"
                       "        'vault': os.environ.get('TAVRO_VAULT'), 'pid': os.getpid()}) + '\\n')\n")
                .arg("'" + logPath() + "'")
                .toUtf8() +
            body.toUtf8() + "\n");
  }

  const QString& program() const { return program_; }
  QString logPath() const { return dir_.path() + "/log"; }

  // Every logged run, oldest first.
  QList<QJsonObject> runs() const {
    QList<QJsonObject> out;
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (!line.isEmpty()) out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
  }
  // The arguments of the last run; empty when nothing ran.
  QStringList lastArguments() const {
    const QList<QJsonObject> all = runs();
    QStringList out;
    if (all.isEmpty()) return out;
    for (const QJsonValue& v : all.last().value("argv").toArray()) out.append(v.toString());
    return out;
  }

  // A runner that finds this program through TAVRO_BIN.
  std::unique_ptr<TavroCLI> cli(std::optional<QString> vault = std::nullopt) const {
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", program_);
    return std::make_unique<TavroCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt},
                                      std::move(vault));
  }

 private:
  QTemporaryDir dir_;
  QString program_;
};

// A record read from a JSON object text, and the reader's failure (empty
// when it read).
template <Record T>
std::pair<T, QString> readRecord(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) return {T{}, "not JSON: " + error.errorString()};
  FieldReader reader(document.object());
  T record = T::read(reader);
  return {std::move(record), reader.failure()};
}

// A python statement printing an envelope of `command` with status "ok" and
// the given payload keys (a JSON object text without its braces).
inline QString printEnvelope(const QString& command, const QString& keys = {}) {
  return QStringLiteral("print(json.dumps(dict({'command': '%1', 'status': 'ok', "
                        "'schema_version': 1}, **json.loads(r'''{%2}'''))))")
      .arg(command, keys);
}

}  // namespace tavro::app::test
