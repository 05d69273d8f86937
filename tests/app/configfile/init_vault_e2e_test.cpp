// The first company, person and doctype added to the vault.yaml that
// `tavro init` writes: after each save yaml-cpp reads the file and
// `tavro doctor` passes it.
#include <functional>
#include <string>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "core/configfile/config_document.hpp"
#include "qstring_print.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// Drives the real `tavro` binary inside a temporary directory and edits the vault.yaml it creates
// through ConfigDocument. `init` writes the file under R, then each of three steps edits the
// loaded document, saves it against the last stamp, parses the saved file with yaml-cpp and asks
// `doctor` about it. Document and stamp carry over from step to step, so the order of the steps
// matters and the closing checks see all three edits together.
class InitVaultTest : public testing::Test {
 protected:
  struct Run {
    // Stays -1 when the process could not be started or was killed after the timeout, so a check
    // for 0 fails in both cases.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
  };

  // R is not among the directories made here: `init` gets that path as its --root. A failed
  // assertion in SetUp keeps GoogleTest from running the test body.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const QString& sub : {u"home"_s, u"config"_s, u"tavro"_s}) {
      ASSERT_TRUE(QDir(dir_.path()).mkdir(sub));
    }
  }

  QString root() const { return dir_.filePath(u"R"_s); }
  QString vaultFile() const { return dir_.filePath(u"R/vault.yaml"_s); }

  // `tavro` with `args`, kept away from the real home and settings.
  Run tavro(const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed, not set to an empty string, so a value from the developer's shell never reaches the
    // child.
    env.remove(u"TAVRO_VAULT"_s);
    env.insert(u"HOME"_s, dir_.filePath(u"home"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, dir_.filePath(u"config"_s));
    env.insert(u"TAVRO_CONFIG_DIR"_s, dir_.filePath(u"tavro"_s));
    QProcess process;
    process.setProcessEnvironment(env);
    // Reads from standard input meet end of file at once, so a prompt cannot hold the test up
    // until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(TAVRO_BINARY), args);
    // The limit is two minutes. After kill() the second wait lets the process end before the
    // QProcess is destroyed.
    if (!process.waitForFinished(120'000)) {
      process.kill();
      process.waitForFinished();
      return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
  }

  // The status of each doctor check named in `names`.
  QStringList doctorStatuses(const QStringList& names) const {
    // The exit code is not looked at. Output that is no JSON object with a `checks` array gives an
    // empty array, and then each name comes back as "missing".
    const Run run = tavro({u"--vault"_s, root(), u"doctor"_s, u"--json"_s});
    const QJsonArray checks = QJsonDocument::fromJson(run.out).object()[u"checks"_s].toArray();
    QStringList statuses;
    // One entry per name, in the order of `names`, so callers may index the result by position.
    for (const QString& name : names) {
      QString status = u"missing"_s;
      for (const QJsonValue& check : checks) {
        if (check[u"name"_s].toString() == name) {
          // The detail is joined on so that a failed expectation prints the reason, not just the
          // status. The first check with the name wins.
          status = check[u"status"_s].toString() + u": "_s + check[u"detail"_s].toString();
          break;
        }
      }
      statuses.append(status);
    }
    return statuses;
  }

  QTemporaryDir dir_;
};

TEST_F(InitVaultTest, FirstCompanyPersonAndDoctypeKeepTheFileValid) {
  const Run init = tavro({u"init"_s, u"--root"_s, root(), u"--name"_s, u"Home"_s});
  ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  auto loaded = ConfigDocument::load(vaultFile());
  ASSERT_TRUE(loaded.has_value());
  ConfigDocument document = loaded->document;
  ConfigFileStamp stamp = loaded->stamp;
  // The shapes this test is about.
  ASSERT_TRUE(document.text().contains(u"\npeople: []\n"));
  // An inline nested list, an inline top-level list and an absent block give each step a different
  // starting shape. If `init` wrote others, the steps would exercise other edits, so the test
  // stops here.
  ASSERT_TRUE(document.text().contains(u"\n  companies: []\n"));
  ASSERT_FALSE(document.block(u"doctypes"));

  const struct {
    const char* what;
    // Returns a new document, or nullopt when the edit is refused; the document passed in stays as
    // it is.
    std::function<std::optional<ConfigDocument>(const ConfigDocument&)> edit;
    std::function<void(const YAML::Node&)> expect;
  } steps[] = {
      {"company",
       [](const ConfigDocument& d) {
         return d.replacingNestedList(u"tags", u"companies", {u"Acme"_s});
       },
       [](const YAML::Node& yaml) {
         // A fatal failure in here leaves only this lambda; the loop still goes on to the doctor
         // check.
         ASSERT_TRUE(yaml["tags"]["companies"].IsSequence());
         EXPECT_EQ(yaml["tags"]["companies"][0].as<std::string>(), "Acme");
       }},
      {"person",
       [](const ConfigDocument& d) { return d.replacingPeople({{u"Ana"_s, u""_s}}); },
       [](const YAML::Node& yaml) {
         ASSERT_TRUE(yaml["people"].IsSequence());
         EXPECT_EQ(yaml["people"][0]["name"].as<std::string>(), "Ana");
       }},
      {"doctype",
       [](const ConfigDocument& d) {
         // The record comes already indented and without a final line break; the closing check on
         // the file's end expects one after it.
         return d.appendingRecord(u"doctypes", u"  - name: warranty-card\n    category: personal");
       },
       [](const YAML::Node& yaml) {
         ASSERT_TRUE(yaml["doctypes"].IsSequence());
         EXPECT_EQ(yaml["doctypes"][0]["name"].as<std::string>(), "warranty-card");
         EXPECT_EQ(yaml["doctypes"][0]["category"].as<std::string>(), "personal");
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const auto edited = step.edit(document);
    ASSERT_TRUE(edited);
    // Takes the stamp of the load or of the previous save and hands back a new one. The next step
    // needs that one, because the file on disk has changed since.
    const auto written = edited->writeIfUnchangedFrom(stamp);
    ASSERT_TRUE(written.has_value());
    document = *edited;
    stamp = *written;

    // Read from disk and not from `document`, so yaml-cpp judges the bytes that were really saved.
    QFile file(vaultFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    YAML::Node yaml;
    try {
      yaml = YAML::Load(file.readAll().toStdString());
    } catch (const YAML::Exception& e) {
      FAIL() << "yaml-cpp: " << e.what() << "\n" << document.text().toStdString();
    }
    step.expect(yaml);
    const QStringList statuses = doctorStatuses({u"vault"_s, u"doctypes"_s});
    EXPECT_TRUE(statuses[0].startsWith(u"ok: "_s)) << statuses[0].toStdString();
    EXPECT_TRUE(statuses[1].startsWith(u"ok: "_s)) << statuses[1].toStdString();
  }

  // The model reads back what it wrote.
  EXPECT_EQ(document.listItems(u"tags", u"companies"), QStringList{u"Acme"_s});
  // The empty second field was not written, as the text check below shows, and still reads back as
  // an empty string.
  EXPECT_EQ(document.people(), (QList<ConfigDocument::Person>{{u"Ana"_s, u""_s}}));
  const auto records = document.records(u"doctypes");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1);
  EXPECT_EQ(records->first().label(), u"warranty-card"_s);
  EXPECT_TRUE(document.text().contains(u"\npeople:\n  - name: Ana\n\n"));
  // The inline "[]" is gone, the item sits two columns deeper than its key, and the next key
  // follows with no blank line between.
  EXPECT_TRUE(document.text().contains(u"\n  companies:\n    - Acme\n  areas: []\n"));
  EXPECT_TRUE(
      document.text().endsWith(u"\n\ndoctypes:\n  - name: warranty-card\n    category: personal\n"));
}

}  // namespace
}  // namespace tavro::app
