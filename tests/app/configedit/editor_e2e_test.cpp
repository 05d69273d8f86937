// The editing state with the tavro built in this tree: a vault made by
// `tavro init`, loaded, checked, saved, and saved again over another writer.
#include <iostream>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "app/support/core_support.hpp"
#include "app/support/demo_vault.hpp"
#include "core/configedit/config_editor_state.hpp"

namespace tavro::app::test {
namespace {

using namespace Qt::StringLiterals;
using Status = ConfigEditorState::Status;
using Kind = Status::Kind;

std::unique_ptr<TavroCLI> realCli() {
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  return std::make_unique<TavroCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
}

// An edit whose check has not begun yet also counts as settled, because its status is not
// checking. This therefore suits the wait after a save or an overwrite; to see the outcome of an
// edit, wait for the status itself.
bool settled(const ConfigEditorState& editor) {
  return editor.status().kind != Kind::checking && !editor.isWorking();
}

// Members are built in the order they are declared and destroyed in reverse. The environment is
// therefore in place before the client and the editor exist, and the editor goes away before the
// client it was loaded with.
class EditorE2ETest : public testing::Test {
 protected:
  // The vault has to exist before the client is pointed at it, and a failed init stops the test
  // here with tavro's own description. The short check delay keeps the test from waiting out the
  // normal pause after each edit.
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    const auto init = cli_->initVault(root(), u"Home"_s, std::nullopt, false);
    ASSERT_TRUE(waitForFinished(init.run(), 120s));
    ASSERT_TRUE(init.result().has_value()) << init.result().error().description().toStdString();
    cli_->setVault(root());
    editor_.setCheckDelay(20ms);
  }

  // Runs before the members are destroyed, so the temporary folder still exists and can be
  // inspected, and it runs even when the test body stopped early.
  void TearDown() override {
    EXPECT_TRUE(QDir(temp_.path()).isEmpty());  // no check folder left behind
  }

  QString root() const { return home_.path() + u"/T"_s; }
  QString vaultFile() const { return root() + u"/vault.yaml"_s; }
  // Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
  // comparison in the test.
  QString fileText() const {
    QFile f(vaultFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  bool waitForSettled() {
    return waitUntil([this] { return settled(editor_); }, 120s);
  }

  PrivateHome home_;
  ScopedEnv noVault_{"TAVRO_VAULT", std::nullopt};
  QTemporaryDir temp_;
  // Needs the path of temp_, so it must stay declared after it. Temporary files made from here on
  // land in that folder, which is what lets TearDown look for leftovers.
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().toUtf8()};
  std::unique_ptr<TavroCLI> cli_ = realCli();
  ConfigEditorState editor_;
};

TEST_F(EditorE2ETest, EditsAreCheckedByTavroAndSavedOnlyOverWhatWasRead) {
  editor_.load(*cli_);
  // Waits for either outcome, so a failed load ends the wait at once and the next assertion can
  // print its error.
  ASSERT_TRUE(waitUntil([&] { return editor_.draft() || editor_.loadError(); }, 120s));
  ASSERT_TRUE(editor_.draft()) << editor_.loadError()->toStdString();
  EXPECT_EQ(editor_.displayName(), u"Home"_s);
  EXPECT_EQ(editor_.draft()->path(), QFileInfo(vaultFile()).absoluteFilePath());

  // An unparsable draft: tavro's own words, without the copy's path, on the
  // line tavro's answer names in its fields.
  editor_.mutate([](const ConfigDocument& d) {
    // The open bracket starts a YAML list that is never closed, so the draft cannot be parsed at
    // all. The path is carried over so the draft still belongs to the same file.
    return std::optional(
        ConfigDocument(QString(d.text()).replace(u"version: 1"_s, u"version: ["_s), d.path()));
  });
  // Waits for the problem itself, since the check starts only after the delay and the status
  // before that is not yet the answer.
  ASSERT_TRUE(waitUntil([&] { return editor_.status().kind == Kind::problem; }, 120s));
  ASSERT_TRUE(editor_.status().line.has_value()) << editor_.status().text.toStdString();
  // The status holds a line counted from 0 while its text counts from 1, hence the added one.
  EXPECT_TRUE(editor_.status().text.startsWith(u"Line %1: "_s.arg(*editor_.status().line + 1)))
      << editor_.status().text.toStdString();
  EXPECT_FALSE(editor_.status().text.contains(u"tavro-config-check-"_s))
      << editor_.status().text.toStdString();
  // Drops the broken text, so the edits below start from the loaded draft again.
  editor_.revert();

  editor_.setName(u"Home 2"_s);
  editor_.mutate([](const ConfigDocument& d) { return d.replacingPeople({{u"Ana"_s, u""_s}}); });
  editor_.save();
  ASSERT_TRUE(waitForSettled());
  ASSERT_EQ(editor_.status(), Status::saved(u"Saved and checked by tavro doctor"_s));
  EXPECT_EQ(fileText(), editor_.draft()->fileText());
  EXPECT_EQ(editor_.displayName(), u"Home 2"_s);
  // Asks doctor directly about the saved file, so the result does not rest on the editor's own
  // status.
  const auto report = cli_->doctor(vaultFile());
  ASSERT_TRUE(waitForFinished(report.run(), 120s));
  ASSERT_TRUE(report.result().has_value()) << report.result().error().description().toStdString();
  EXPECT_TRUE(report.result()->payload.ok);
  EXPECT_EQ(report.result()->exitCode, 0);
  EXPECT_EQ(report.result()->payload.vaultName, u"Home 2"_s);

  // Another writer comes in: the next save is a conflict, then an overwrite.
  {
    // Writes behind the editor's back. The block closes the file at its end, so the added line is
    // on disk before the next save looks at it.
    QFile f(vaultFile());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("# edited elsewhere\n");
  }
  editor_.setName(u"Home 3"_s);
  editor_.save();
  ASSERT_TRUE(waitForSettled());
  ASSERT_TRUE(editor_.conflict());
  EXPECT_EQ(editor_.status().kind, Kind::stale);
  // The refused save must leave the other writer's line in place; only the explicit overwrite
  // below may remove it.
  EXPECT_TRUE(fileText().endsWith(u"# edited elsewhere\n"_s));
  editor_.overwriteOnDisk();
  ASSERT_TRUE(waitForSettled());
  EXPECT_EQ(editor_.status(), Status::saved(u"Saved and checked by tavro doctor"_s));
  EXPECT_FALSE(editor_.conflict());
  // The line breaks on both sides require a whole unindented line, so a nested name or a longer
  // value would not match.
  EXPECT_TRUE(fileText().contains(u"\nname: Home 3\n"_s));
  EXPECT_FALSE(fileText().contains(u"# edited elsewhere"_s));
}

// With the real pause on the demo vault: one edit ends in unsaved after one
// doctor run. Prints the time from the edit to that status and a doctor run's
// own time, for the record; neither is judged.
using EditorOnDemoVault = DemoVaultTest;

TEST_F(EditorOnDemoVault, TheRealPauseEndsInOneCheckOfTheDemoVault) {
  ConfigEditorState editor;
  editor.load(*cli_);
  ASSERT_TRUE(waitUntil([&] { return editor.draft() || editor.loadError(); }, 120s));
  ASSERT_TRUE(editor.draft()) << editor.loadError()->toStdString();
  QList<Status> statuses;
  // Connected after loading, so the list holds only the statuses that the edit causes.
  QObject::connect(&editor, &ConfigEditorState::statusChanged, &editor,
                   [&] { statuses.append(editor.status()); });

  QElapsedTimer sinceEdit;
  editor.setName(u"Demo 2"_s);
  sinceEdit.start();
  ASSERT_TRUE(waitUntil([&] { return statuses.size() == 3; }, 120s));
  const qint64 editToStatus = sinceEdit.elapsed();
  // The same status stands at both ends: the edit is unsaved before the check, and a passed check
  // does not save it. A second check would add further entries.
  EXPECT_EQ(statuses, (QList<Status>{Status::unsaved(), Status::checking(), Status::unsaved()}));

  QElapsedTimer doctorClock;
  doctorClock.start();
  const auto report = cli_->doctor(vaultFile());
  ASSERT_TRUE(waitForFinished(report.run(), 120s));
  const qint64 doctorMs = doctorClock.elapsed();
  ASSERT_TRUE(report.result().has_value());
  std::cout << "[ figures  ] last edit to final status " << editToStatus << " ms; doctor run "
            << doctorMs << " ms\n";
  RecordProperty("last_edit_to_status_ms", int(editToStatus));
  RecordProperty("doctor_ms", int(doctorMs));
}

}  // namespace
}  // namespace tavro::app::test
