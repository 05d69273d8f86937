// A fake tavro whose answers the test sets per command, and an app model that
// runs it on the vault "/v", in a private home.
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"

namespace tavro::app::test {

// Each run looks up its answer by a key: "ingest-propose", "ingest-select",
// "lint-fix", "lint", "resolve-confirm", "resolve", "find", "doctor",
// "doctypes", "model", "move", "use". An answer is an object with
// "payload" (keys beside the header), "warnings", "status", "exit", "sleep"
// (seconds before answering) and "error" (a message: an error envelope on
// standard error), or a list of them used one per run (the last repeats).
// A key without an answer: "ok" with an empty payload; a doctor names
// /v/vault.yaml.
inline const QString kScriptedTavro = QStringLiteral(R"PY(
import time
here = os.path.dirname(sys.argv[0])
def parse(argv):
    a = [x for x in argv if x != '--json']
    if a[:1] == ['--vault']: a = a[2:]
    cmd = a[0] if a else ''
    key = cmd
    if cmd == 'ingest': key = 'ingest-propose' if '--propose-only' in a else 'ingest-select'
    elif cmd == 'lint' and '--fix' in a: key = 'lint-fix'
    elif cmd == 'resolve': key = 'resolve-confirm' if '--confirm' in a else 'resolve'
    return a, cmd, key
a, cmd, key = parse(sys.argv[1:])
path = os.path.join(here, 'answers.json')
answers = json.load(open(path)) if os.path.exists(path) else {}
ans = answers.get(key)
if isinstance(ans, list):
    # This run's place among the logged runs of its key: a run stopped right
    # after it was logged still takes its answer, as the test counts it.
    logged = [json.loads(line) for line in open(os.path.join(here, 'log'))]
    same = [r['pid'] for r in logged if parse(r['argv'])[2] == key]
    n = same.index(os.getpid())
    ans = ans[min(n, len(ans) - 1)]
ans = ans or {}
if key == 'doctor' and not ans:
    ans = {'payload': {'checks': [{'name': 'vault', 'status': 'ok', 'detail': '/v/vault.yaml'}]}}
time.sleep(ans.get('sleep', 0))
if 'error' in ans:
    sys.stderr.write(json.dumps({'command': cmd, 'status': 'error', 'schema_version': 1,
                                 'message': ans['error']}))
    sys.exit(ans.get('exit', 1))
d = {'command': cmd, 'status': ans.get('status', 'ok'), 'schema_version': 1,
     'warnings': ans.get('warnings', [])}
d.update(ans.get('payload', {}))
print(json.dumps(d))
sys.exit(ans.get('exit', 0))
)PY");

class ScriptedTest : public testing::Test {
 protected:
  ScriptedTest() {
    EXPECT_TRUE(prefs_.setText("vaultPath", "/v"));
    QProcessEnvironment env;
    env.insert("TAVRO_BIN", fake_.program());
    auto cli =
        std::make_unique<TavroModelCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
    cli->setVault(QStringLiteral("/v"));
    model_ = std::make_unique<AppModel>(prefs_, std::move(cli));
  }
  ~ScriptedTest() override {
    model_->cancelAll();
    waitUntil([&] { return model_->runsInFlight() == 0; });
  }

  AppModel& model() { return *model_; }

  // Sets the answer of `key` (an object, or a list of objects).
  void answer(const QString& key, const QJsonValue& value) {
    answers_.insert(key, value);
    QFile f(QFileInfo(fake_.program()).dir().filePath("answers.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(answers_).toJson());
  }
  // Each run's arguments.
  QList<QStringList> runs() const {
    QList<QStringList> out;
    for (const QJsonObject& run : fake_.runs()) {
      QStringList argv;
      for (const QJsonValue& v : run.value("argv").toArray()) argv.append(v.toString());
      out.append(argv);
    }
    return out;
  }
  // The runs whose arguments hold `word`.
  QList<QStringList> runsOf(const QString& word) const {
    QList<QStringList> out;
    for (const QStringList& run : runs()) {
      if (run.contains(word)) out.append(run);
    }
    return out;
  }
  // Until no action, run or refresh is left.
  bool idle() {
    return waitUntil([&] {
      return !model_->isBusy() && !model_->isChangingVault() && model_->runsInFlight() == 0;
    });
  }

  // An ingest payload of proposals for these sources, numbered from 1;
  // those in `skipped` are skipped.
  static QJsonObject proposals(const QStringList& sources, const QList<int>& skipped = {}) {
    QJsonArray list;
    for (qsizetype i = 0; i < sources.size(); ++i) {
      const bool skip = skipped.contains(int(i + 1));
      list.append(QJsonObject{{"index", int(i + 1)},
                              {"source", sources[i]},
                              {"doctype", skip ? "unclassified" : "invoice"},
                              {"skip", skip}});
    }
    return QJsonObject{{"payload", QJsonObject{{"proposals", list}}}};
  }

  PrivateHome home_;
  ScopedEnv noVault_{"TAVRO_VAULT", QByteArray("/somewhere/else")};
  FakeTavro fake_{kScriptedTavro};
  QJsonObject answers_;
  Preferences prefs_{home_.path() + "/app.conf"};
  std::unique_ptr<AppModel> model_;
};

}  // namespace tavro::app::test
