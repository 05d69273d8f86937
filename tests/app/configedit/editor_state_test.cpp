// The editing state against a fake doctor: the debounced check, its
// outcomes, saves and conflicts, names and loads.
#include <sys/stat.h>

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "editor_fixture.hpp"

namespace tavro::app::test {
namespace {

using Kind = Status::Kind;
using DoctorAnswer = FakeDoctor::DoctorAnswer;

// --- Debounce ---------------------------------------------------------------

TEST_F(EditorTest, ABurstOfEditsCostsOneCheckAfterTheLastEdit) {
  load();
  // The fixture shortens the delay to 20 ms, which would let a check start in each 100 ms gap
  // between edits. The real delay has to be back in place for the burst to count as one.
  editor_->setCheckDelay(ConfigEditorState::kCheckDelay);
  qint64 lastEdit = 0;
  for (int i = 1; i <= 5; ++i) {
    if (i > 1) idle(100ms);
    // Each edit looks for the text the one before it wrote, so five rounds take version 1 to
    // version 6. The check's copy must hold 6, which shows that it was made from the draft after
    // the last edit.
    edit(u"version: %1\n"_s.arg(i), u"version: %1\n"_s.arg(i + 1));
    lastEdit = doctor_.nowMs();
  }
  ASSERT_TRUE(waitForCalls(1));
  // One call has arrived by now. The extra wait gives a wrongly scheduled second check time to
  // show up before the calls are counted.
  idle(300ms);
  ASSERT_EQ(doctor_.calls().size(), 1);
  // Counted from the last edit, not the first (400 ms earlier); the coarse
  // timer may fire up to 5 % early.
  EXPECT_GE(doctor_.calls()[0].atMs - lastEdit, 600);
  EXPECT_TRUE(doctor_.calls()[0].copy.contains("version: 6\n"));
  EXPECT_EQ(editor_->status(), Status::unsaved());
}

// A transform can decline with nullopt or return a document whose text is unchanged. Neither may
// emit a signal, touch the status or schedule a check. Text that differs only in CRLF instead of
// LF counts as unchanged too.
TEST_F(EditorTest, AnEditThatChangesNoTextDoesNothing) {
  load();
  const struct {
    const char* what;
    ConfigEditorState::Transform transform;
  } cases[] = {
      {"none", [](const ConfigDocument&) { return std::nullopt; }},
      {"the same document", [](const ConfigDocument& d) { return std::optional(d); }},
      {"the same text, another line ending",
       [](const ConfigDocument& d) {
         return std::optional(
             ConfigDocument(QString(d.text()).replace(u"\n"_s, u"\r\n"_s), d.path()));
       }},
  };
  int draftSignals = 0;
  // The connection is tied to this local object, because the lambda holds a reference to a local
  // counter while the editor lives on into TearDown. Being declared after the counter, it is
  // destroyed first.
  QObject scope;
  QObject::connect(editor_.get(), &ConfigEditorState::draftChanged, &scope,
                   [&] { ++draftSignals; });
  // A problem is planted because a real edit would replace it with unsaved, so a lost status is
  // visible. Planting it may itself be recorded, hence the clear that follows.
  editor_->setStatus(Status::problem(u"earlier"_s));
  statuses_.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    editor_->mutate(c.transform);
  }
  // Ten times the fixture's 20 ms delay, so a check scheduled by mistake would have reached the
  // doctor by now.
  idle(200ms);
  EXPECT_EQ(draftSignals, 0);
  EXPECT_TRUE(statuses_.isEmpty());
  EXPECT_EQ(editor_->status(), Status::problem(u"earlier"_s));
  EXPECT_TRUE(doctor_.calls().isEmpty());
}

// The first check would take 10 s to answer, so it is still running when the second edit arrives.
// The delay then drops to 0 ms so that the replacement check can finish quickly and decide the
// final status.
TEST_F(EditorTest, AnEditDuringARunningCheckCancelsIt) {
  load();
  doctor_.passAfter(10s);
  edit(u"version: 1"_s, u"version: 2"_s);
  ASSERT_TRUE(waitForCalls(1));
  doctor_.passAfter(0ms);
  edit(u"version: 2"_s, u"version: 3"_s);
  EXPECT_TRUE(waitUntil([&] { return doctor_.calls()[0].cancelled(); }));
  ASSERT_TRUE(waitForCalls(2));
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(editor_->status(), Status::unsaved());
  // The cancelled run left no trace.
  for (const Status& s : statuses_) EXPECT_NE(s.kind, Kind::problem) << s.text.toStdString();
}

// Being dirty compares the draft with the saved text, while the status follows the edits and their
// check. The two therefore disagree here: a passed check ends as unsaved although nothing differs
// from the file.
TEST_F(EditorTest, EditingBackToTheSavedTextIsCleanButStillChecked) {
  load();
  edit(u"version: 1"_s, u"version: 2"_s);
  EXPECT_TRUE(editor_->isDirty());
  edit(u"version: 2"_s, u"version: 1"_s);
  EXPECT_FALSE(editor_->isDirty());
  ASSERT_TRUE(waitForCalls(1));
  ASSERT_TRUE(waitForQuiet());
  // Two edits give a single unsaved entry before checking, because the second edit leaves the
  // status as it was. The last entry is the outcome of the passed check.
  EXPECT_EQ(statuses_, (QList<Status>{Status::unsaved(), Status::checking(), Status::unsaved()}));
  EXPECT_FALSE(editor_->isDirty());
}

TEST_F(EditorTest, RevertDropsTheDraftAndThePendingCheck) {
  load();
  // The longer delay guarantees that the check is still pending when the draft is reverted. The
  // 500 ms wait below outlasts it, so a timer that survived the revert would be caught.
  editor_->setCheckDelay(300ms);
  edit(u"version: 1"_s, u"version: 2"_s);
  editor_->revert();
  idle(500ms);
  EXPECT_TRUE(doctor_.calls().isEmpty());
  EXPECT_EQ(editor_->draft(), editor_->saved());
  EXPECT_EQ(editor_->status(), Status::idle());
}

// --- Check outcomes -----------------------------------------------------------

TEST_F(EditorTest, TheFirstFailingBlockingCheckBecomesTheProblem) {
  // Each row gives the doctor's report and the status it must lead to. Failures of vault,
  // doctypes, catalog and tags block, while a failing xattr or a mere warning does not.
  load();
  using Checks = QList<DoctorCheck>;
  const auto fail = [](const char* name, const QString& detail) {
    return FakeDoctor::check(name, "fail", detail);
  };
  const auto ok = [](const char* name) { return FakeDoctor::check(name, "ok", "fine"); };
  const auto warn = [](const char* name) { return FakeDoctor::check(name, "warn", "meh"); };
  const struct {
    const char* what;
    std::function<Checks(const QString& copy)> checks;
    Status expected;
  } cases[] = {
      {"doctypes with the copy's path",
       [&](const QString& copy) {
         return Checks{ok("vault"), fail("doctypes", copy + ": bad name")};
       },
       Status::problem(u"bad name"_s)},
      {"the prefix goes once, and only in front",
       [&](const QString& copy) {
         return Checks{fail("vault", copy + ": " + copy + ": parse: yaml: line 2")};
       },
       Status::problem(u"%1: parse: yaml: line 2"_s)},
      {"a detail without the path",
       [&](const QString&) { return Checks{fail("catalog", "category \"x\" is unknown")}; },
       Status::problem(u"category \"x\" is unknown"_s)},
      {"the first of several, in report order",
       [&](const QString&) {
         // The xattr failure comes first but does not block, so it is passed over. Of the two
         // blocking ones, tags stands before vault in the report, and its detail "t" wins.
         return Checks{fail("xattr", "no"), fail("tags", "t"), fail("vault", "v")};
       },
       Status::problem(u"t"_s)},
      {"another check failing",
       [&](const QString&) {
         return Checks{ok("vault"), fail("xattr", "no")};
       },
       Status::unsaved()},
      {"warnings only",
       [&](const QString&) {
         return Checks{warn("vault"), warn("doctypes"), warn("ollama")};
       },
       Status::unsaved()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString copyPath;
    // The answer keeps references to locals of this loop round, so the check has to be over before
    // the round ends. The two waits below see to that.
    doctor_.answerChecks([&](const QString& copy) {
      copyPath = copy;
      return c.checks(copy);
    });
    editor_->scheduleCheck();
    const qsizetype before = doctor_.calls().size();
    // The call is awaited before the quiet. Until the delayed check begins, the status left by the
    // previous row could already pass for quiet, and the old outcome would be compared.
    ASSERT_TRUE(waitForCalls(before + 1));
    ASSERT_TRUE(waitForQuiet());
    Status expected = c.expected;
    expected.text = expected.text.arg(copyPath);
    EXPECT_EQ(editor_->status(), expected);
  }
}

// When the doctor gives no report at all, be it a timeout, a failed command or a program that
// cannot start, the error's own description becomes the problem text.
TEST_F(EditorTest, ARunnerErrorIsTheProblem) {
  load();
  const TavroCLIError errors[] = {
      TavroCLIError::timedOut(60, {u"--vault"_s, u"x"_s, u"doctor"_s, u"--json"_s},
                              CommandKind::query),
      TavroCLIError::commandFailed(u"tavro: boom"_s, u"try again"_s, 1),
      TavroCLIError::launchFailed(u"No such file"_s),
  };
  for (const TavroCLIError& error : errors) {
    doctor_.doctorAnswer = [&](const QString&) {
      return DoctorAnswer{std::unexpected(error), 0ms};
    };
    // The status is a problem from the previous round onwards, so it cannot tell when the new
    // error has arrived. The growing call count can.
    const qsizetype before = doctor_.calls().size();
    editor_->scheduleCheck();
    ASSERT_TRUE(waitForCalls(before + 1));
    ASSERT_TRUE(waitForQuiet());
    EXPECT_EQ(editor_->status(), Status::problem(error.description()));
  }
}

// The draft is checked through a copy, never through the vault file. The loop runs once with a
// report and once with an error, since the folder has to go in both cases.
TEST_F(EditorTest, TheCopyLivesInAPrivateFolderThatGoesWhateverHappened) {
  load();
  edit(u"version: 1"_s, u"version: 2"_s);
  const QByteArray draftBytes = editor_->draft()->fileText().toUtf8();
  const DoctorAnswer answers[] = {
      {FakeDoctor::report({FakeDoctor::check("vault", "ok", "x")}), 0ms},
      {std::unexpected(TavroCLIError::commandFailed(u"no"_s, std::nullopt, 1)), 0ms},
  };
  // The folder's name ends in a UUID in upper-case hex without braces, in groups of 8, 4, 4, 4 and
  // 12 digits.
  const QRegularExpression name(
      u"^tavro-config-check-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s);
  for (const DoctorAnswer& answer : answers) {
    doctor_.doctorAnswer = [&](const QString&) { return answer; };
    const qsizetype before = doctor_.calls().size();
    editor_->scheduleCheck();
    ASSERT_TRUE(waitForCalls(before + 1));
    // The fake doctor notes the folder's mode and the copy's bytes while it is called. They have
    // to come from this record, because the folder itself is gone once the check ends.
    const FakeDoctor::Call call = doctor_.calls().back();
    // Mode 0700 lets only the owner list or enter the folder, so a draft being checked is not
    // readable by other users.
    EXPECT_EQ(call.folderMode, mode_t(0700));
    EXPECT_EQ(QFileInfo(call.folder).path(), QDir(temp_.path()).absolutePath());
    EXPECT_TRUE(name.match(QFileInfo(call.folder).fileName()).hasMatch())
        << call.folder.toStdString();
    EXPECT_EQ(QFileInfo(call.vaultFile).fileName(), u"vault.yaml"_s);
    EXPECT_EQ(call.copy, draftBytes);
    ASSERT_TRUE(waitForQuiet());
    EXPECT_FALSE(QFileInfo::exists(call.folder));
  }
}

TEST_F(EditorTest, ACheckThatCannotMakeItsFolderIsAProblem) {
  load();
  const QString missing = temp_.filePath(u"gone"_s);
  // TMPDIR now names a folder that does not exist, so creating a check folder inside it fails with
  // "No such file or directory". This override ends with the test body, before TearDown looks at
  // the fixture's own folder.
  ScopedEnv tmpdir("TMPDIR", missing.toUtf8());
  edit(u"version: 1"_s, u"version: 2"_s);
  ASSERT_TRUE(waitUntil([&] { return editor_->status().kind == Kind::problem; }));
  EXPECT_TRUE(editor_->status().text.startsWith(missing + u"/tavro-config-check-"_s));
  EXPECT_TRUE(
      editor_->status().text.endsWith(u" could not be created to check the draft: "
                                      u"No such file or directory. Nothing was written."_s))
      << editor_->status().text.toStdString();
  // The failure comes before the doctor is started, so it must not have been called at all.
  EXPECT_TRUE(doctor_.calls().isEmpty());
  // The save stops at the check and writes nothing.
  editor_->save();
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(fileText(), kVaultText);
}

TEST_F(EditorTest, AnEditorDestroyedWhileItsCheckRunsCancelsItAndTheFolderGoes) {
  load();
  doctor_.passAfter(10s);
  edit(u"version: 1"_s, u"version: 2"_s);
  ASSERT_TRUE(waitForCalls(1));
  // The path is copied while the run is known, to be watched after the editor is gone. The doctor
  // belongs to the fixture and outlives the editor, so its calls can still be read afterwards.
  const QString folder = doctor_.calls()[0].folder;
  editor_.reset();
  // The limit of 5 s is shorter than the 10 s answer. The folder can only vanish in time if the
  // destroyed editor cancels the run instead of letting it finish.
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(folder); }, 5s));
  EXPECT_TRUE(doctor_.calls()[0].cancelled());
}

// No event loop runs between the edit and the reset, so the check is still waiting for its delay.
// The pending timer has to die with the editor, and the wait of 200 ms would expose one that did
// not.
TEST_F(EditorTest, AnEditorDestroyedWithACheckPendingNeverRunsTheProgram) {
  load();
  edit(u"version: 1"_s, u"version: 2"_s);
  editor_.reset();
  idle(200ms);
  EXPECT_TRUE(doctor_.calls().isEmpty());
}

// --- Saves -------------------------------------------------------------------

TEST_F(EditorTest, ASaveWithNothingToSaveDoesNothing) {
  const struct {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"draft equal to saved", [&] { load(); }},
      {"the load failed",
       [&] {
         doctor_.identityAnswer = [] {
           return FakeDoctor::IdentityAnswer{FakeDoctor::noVaultFound(), {}};
         };
         editor_->load(doctor_);
         // A failed assertion leaves only this lambda, not the test, so the checks in the loop
         // would still run after it.
         ASSERT_TRUE(waitUntil([&] { return editor_->loadError().has_value(); }));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    int thenCalls = 0;
    int workingSignals = 0;
    // A new scope object in each round drops the previous round's connection, so one signal is
    // never counted twice and no lambda refers to a dead counter.
    QObject scope;
    QObject::connect(editor_.get(), &ConfigEditorState::isWorkingChanged, &scope,
                     [&] { ++workingSignals; });
    // With nothing to save, both calls return without entering the working state. The follow-up is
    // not called either, so a caller must not rely on it to learn that the save is over.
    editor_->save(counting(thenCalls));
    editor_->overwriteOnDisk(counting(thenCalls));
    idle(100ms);
    EXPECT_EQ(thenCalls, 0);
    EXPECT_EQ(workingSignals, 0);
    EXPECT_FALSE(editor_->isWorking());
    EXPECT_TRUE(doctor_.calls().isEmpty());
    EXPECT_EQ(fileText(), kVaultText);
  }
}

TEST_F(EditorTest, ASaveWritesTheCheckedDraftAndRunsThenOnce) {
  load();
  // Neither warnings nor a failing check outside the four stop a save.
  doctor_.answerChecks([](const QString&) {
    return QList{FakeDoctor::check("vault", "warn", "x"),
                 FakeDoctor::check("xattr", "fail", "unsupported")};
  });
  edit(u"version: 1"_s, u"version: 2"_s);
  const ConfigDocument draft = *editor_->draft();
  int thenCalls = 0;
  std::function<void()> finishLater;
  // The callback is kept instead of being called, which holds the save open. That makes the time
  // between writing the file and the end of the follow-up observable.
  editor_->save([&](std::function<void()> finished) {
    ++thenCalls;
    finishLater = finished;
  });
  // The working state starts inside the call itself, before the event loop runs, so a second save
  // issued right away already meets it.
  EXPECT_TRUE(editor_->isWorking());
  ASSERT_TRUE(waitUntil([&] { return thenCalls == 1; }));
  // Still working until `then` says it is done.
  EXPECT_TRUE(editor_->isWorking());
  EXPECT_EQ(editor_->status(), Status::saved(u"Saved and checked by tavro doctor"_s));
  EXPECT_EQ(fileText(), draft.fileText());
  EXPECT_EQ(editor_->saved(), draft);
  EXPECT_EQ(editor_->draft(), draft);
  // The stamp must move on to the bytes just written. The next save compares the file with it, and
  // an old stamp would make the editor's own write look like a foreign change.
  EXPECT_EQ(editor_->stamp()->bytes, draft.fileText().toUtf8());
  EXPECT_FALSE(editor_->isDirty());
  finishLater();
  EXPECT_FALSE(editor_->isWorking());
  finishLater();  // a second call changes nothing
  idle(100ms);
  EXPECT_EQ(thenCalls, 1);
  // The debounced check was cancelled by the save: one check in all.
  EXPECT_EQ(doctor_.calls().size(), 1);
}

TEST_F(EditorTest, ASaveStartedWhileASlowCheckRunsEndsSaved) {
  load();
  // The answer takes 300 ms, so the edit's check is still running when the save begins. The save
  // cancels it and runs a check of its own, and the cancelled run must not surface as a problem.
  doctor_.passAfter(300ms);
  edit(u"version: 1"_s, u"version: 2"_s);
  ASSERT_TRUE(waitForCalls(1));
  int thenCalls = 0;
  editor_->save(counting(thenCalls));
  EXPECT_TRUE(waitUntil([&] { return doctor_.calls()[0].cancelled(); }));
  ASSERT_TRUE(waitUntil([&] { return !editor_->isWorking(); }));
  EXPECT_EQ(editor_->status(), Status::saved(u"Saved and checked by tavro doctor"_s));
  EXPECT_EQ(thenCalls, 1);
  EXPECT_TRUE(fileText().contains(u"version: 2\n"_s));
  for (const Status& s : statuses_) EXPECT_NE(s.kind, Kind::problem) << s.text.toStdString();
}

TEST_F(EditorTest, ASecondSaveDuringTheFirstChangesNothing) {
  load();
  // A slow answer keeps the first save working while the other two calls arrive. They are dropped,
  // not queued: their follow-up never runs, and the later 300 ms wait would reveal another check.
  doctor_.passAfter(200ms);
  edit(u"version: 1"_s, u"version: 2"_s);
  int first = 0;
  int second = 0;
  editor_->save(counting(first));
  editor_->save(counting(second));
  editor_->overwriteOnDisk(counting(second));
  ASSERT_TRUE(waitUntil([&] { return !editor_->isWorking(); }));
  idle(300ms);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(doctor_.calls().size(), 1);
  EXPECT_EQ(editor_->status(), Status::saved(u"Saved and checked by tavro doctor"_s));
}

// A blocking failure ends the save before anything is written. The draft stays as it is and stays
// dirty, so it can be corrected and saved again.
TEST_F(EditorTest, AFailedCheckStopsTheSave) {
  load();
  doctor_.answerChecks([](const QString& copy) {
    return QList{FakeDoctor::check("doctypes", "fail", copy + ": bad name")};
  });
  edit(u"version: 1"_s, u"version: 2"_s);
  int thenCalls = 0;
  editor_->save(counting(thenCalls));
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(editor_->status(), Status::problem(u"bad name"_s));
  EXPECT_EQ(thenCalls, 0);
  EXPECT_EQ(fileText(), kVaultText);
  EXPECT_TRUE(editor_->isDirty());
}

// The failing report concerns version 2, but the draft says version 3 when it arrives. The outcome
// is stale, so it may neither become the status nor lead to a write.
TEST_F(EditorTest, ADraftChangedDuringTheSavesCheckDropsItsOutcome) {
  load();
  doctor_.answerChecks(
      [](const QString& copy) {
        return QList{FakeDoctor::check("doctypes", "fail", copy + ": bad")};
      },
      200ms);
  edit(u"version: 1"_s, u"version: 2"_s);
  int thenCalls = 0;
  editor_->save(counting(thenCalls));
  ASSERT_TRUE(waitForCalls(1));
  // The longer delay must be set before the edit that uses it. With 20 ms the edit's own check
  // would fail as well, and its problem could replace the unsaved status expected here.
  editor_->setCheckDelay(1s);  // the edit's own check comes later
  edit(u"version: 2"_s, u"version: 3"_s);
  ASSERT_TRUE(waitUntil([&] { return !editor_->isWorking(); }));
  EXPECT_EQ(editor_->status(), Status::unsaved());
  EXPECT_EQ(thenCalls, 0);
  EXPECT_EQ(fileText(), kVaultText);
}

TEST_F(EditorTest, AnEditorNeverReadRefusesToWrite) {
  doctor_.identityAnswer = [] {
    return FakeDoctor::IdentityAnswer{FakeDoctor::noVaultFound(), {}};
  };
  editor_->load(doctor_);
  ASSERT_TRUE(waitUntil([&] { return editor_->loadError().has_value(); }));
  const auto document = ConfigDocument::contentsOf(vaultFile());
  ASSERT_TRUE(document);
  // The failed load left no stamp. Saved text and draft are set by hand and differ by one line, so
  // the save has something to write and is stopped by the missing stamp alone.
  editor_->setSaved(*document);
  editor_->setDraft(ConfigDocument(document->text() + u"# more\n"_s, vaultFile()));
  int thenCalls = 0;
  editor_->save(counting(thenCalls));
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(editor_->status(),
            Status::problem(u"vault.yaml was never read, so it will not be written."_s));
  EXPECT_EQ(thenCalls, 0);
  EXPECT_EQ(fileText(), kVaultText);
}

// Every test of this class starts in a conflict: the editor has loaded the original text, its
// draft says version 2, and the file holds another writer's text that the save has just refused to
// replace.
class ConflictTest : public EditorTest {
 protected:
  // A save that meets another writer's text.
  void SetUp() override {
    EditorTest::SetUp();
    load();
    edit(u"version: 1"_s, u"version: 2"_s);
    // This must come after the load and before the save. Written earlier, the foreign text would
    // simply be loaded as the saved one and there would be no conflict.
    ASSERT_TRUE(writeFile(theirs));
    editor_->save(counting(thenCalls));
    ASSERT_TRUE(waitForQuiet());
  }

  const QString theirs = kVaultText + u"# theirs\n"_s;
  int thenCalls = 0;
};

TEST_F(ConflictTest, AChangedFileIsAConflictAndNothingIsWritten) {
  const QLocale locale;
  // The time in the message is the file's modification time. It can be read here after the fact
  // because the refused save did not touch the file.
  const QString expected =
      u"vault.yaml changed on disk at "_s +
      locale.toString(QFileInfo(vaultFile()).lastModified().time(), timeOfDayFormat(locale)) +
      u" since it was opened here. Nothing was written."_s;
  ASSERT_TRUE(editor_->conflict());
  EXPECT_EQ(editor_->conflict()->message, expected);
  EXPECT_FALSE(editor_->conflict()->id.isNull());
  // What the file held then, to show what changed outside.
  ASSERT_TRUE(editor_->conflict()->onDisk);
  EXPECT_EQ(editor_->conflict()->onDisk->text(), theirs);
  EXPECT_EQ(editor_->status(), Status::stale(expected));
  EXPECT_EQ(fileText(), theirs);
  EXPECT_EQ(thenCalls, 0);
  EXPECT_FALSE(editor_->isWorking());
  // The draft and the saved text both survive the conflict, so the user can still choose between
  // overwriting and reloading.
  EXPECT_TRUE(editor_->draft()->text().contains(u"version: 2"_s));
  EXPECT_EQ(editor_->saved()->text(), kVaultText);
}

TEST_F(ConflictTest, OverwritingChecksAfreshAndWrites) {
  // The refused save has already run a check, so the doctor's calls are counted from here.
  // Overwriting must not reuse that earlier result.
  const qsizetype checks = doctor_.calls().size();
  editor_->overwriteOnDisk(counting(thenCalls));
  EXPECT_FALSE(editor_->conflict());
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(doctor_.calls().size(), checks + 1);
  EXPECT_EQ(editor_->status(), Status::saved(u"Saved and checked by tavro doctor"_s));
  EXPECT_EQ(fileText(), editor_->draft()->fileText());
  EXPECT_TRUE(fileText().contains(u"version: 2\n"_s));
  // The refused save in SetUp shares this counter and added nothing to it, so the one call belongs
  // to the overwrite.
  EXPECT_EQ(thenCalls, 1);
}

TEST_F(ConflictTest, ReloadingDropsTheDraftAndReadsTheFile) {
  editor_->discardDraftAndReload();
  EXPECT_FALSE(editor_->conflict());
  EXPECT_TRUE(editor_->loaded());
  ASSERT_TRUE(waitUntil([&] { return editor_->draft().has_value(); }));
  EXPECT_EQ(editor_->draft()->text(), theirs);
  EXPECT_EQ(editor_->saved()->text(), theirs);
  EXPECT_EQ(editor_->status(), Status::idle());
  // The next save is guarded by what was read now.
  edit(u"version: 1"_s, u"version: 3"_s);
  // The foreign text still says version 1, so the edit finds its match. The save succeeds only if
  // the reload renewed the stamp, since the first one would report a conflict again.
  editor_->save();
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(editor_->status().kind, Kind::saved);
  EXPECT_EQ(fileText(), editor_->draft()->fileText());
}

// --- Names and records ----------------------------------------------------------

TEST_F(EditorTest, SetNameSetsOrRemovesTheNameLine) {
  // The comment above the line stays: it may well describe more than the line.
  const QString withoutName = QString(kVaultText).replace(u"name: \"Home\"\n\n"_s, QString());
  // A name made only of blanks, no-break space included, removes the line and the empty line after
  // it. Any other name is written exactly as typed, and the quotes preserve its outer spaces.
  const struct {
    const char* what;
    QString file;
    QString name;
    QString expected;
  } cases[] = {
      {"only spaces remove it", kVaultText, u"  "_s, withoutName},
      {"spaces and tabs remove it", kVaultText, u" \t\u00a0"_s, withoutName},
      {"surrounding spaces are written, quoted", kVaultText, u" Home "_s,
       QString(kVaultText).replace(u"name: \"Home\""_s, u"name: \" Home \""_s)},
      {"a new name goes above the comments before vault_root", withoutName, u" Home "_s,
       QString(withoutName).replace(u"version: 1\n\n"_s, u"version: 1\n\nname: \" Home \"\n\n"_s)},
      {"only spaces without a name change nothing", withoutName, u" "_s, withoutName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The editor is reused across the rows, so each one writes its file and loads it again.
    // Otherwise the draft of the row before would be edited.
    ASSERT_TRUE(writeFile(c.file));
    load();
    editor_->setName(c.name);
    EXPECT_EQ(editor_->draft()->text(), c.expected);
    EXPECT_EQ(editor_->status(), c.file == c.expected ? Status::idle() : Status::unsaved());
  }
}

TEST_F(EditorTest, AddingANameKeepsTheFallbackName) {
  ASSERT_TRUE(writeFile(QString(kVaultText).replace(u"name: \"Home\"\n"_s, QString())));
  // A file without a name line is given the name "vault" by the identity answer, so it serves both
  // as the display name and as the fallback.
  doctor_.identityAnswer = [&] {
    return FakeDoctor::IdentityAnswer{VaultIdentity{vaultFile(), u"vault"_s}, {}};
  };
  load();
  EXPECT_EQ(editor_->displayName(), u"vault"_s);
  EXPECT_EQ(editor_->fallbackName(), u"vault"_s);
  editor_->setName(u"Home"_s);
  // From here on the identity reports the name just added. The display name follows it, but the
  // fallback must stay "vault", the name that applied while the file had none.
  doctor_.identityAnswer = [&] {
    return FakeDoctor::IdentityAnswer{VaultIdentity{vaultFile(), u"Home"_s}, {}};
  };
  editor_->save();
  ASSERT_TRUE(waitForQuiet());
  EXPECT_EQ(editor_->status().kind, Kind::saved);
  EXPECT_EQ(editor_->displayName(), u"Home"_s);
  EXPECT_EQ(editor_->fallbackName(), u"vault"_s);
}

TEST_F(EditorTest, CommitRecordAppendsOrReplacesADoctype) {
  load();
  // An edit without an index appends its record, and one with an index replaces the record there.
  // Index 0 still means the warranty card afterwards, because the new record went to the end.
  const ConfigEditorState::RecordEdit added{QUuid::createUuid(), std::nullopt, {}, {}};
  editor_->commitRecord(added, u"  - name: lease\n    category: housing"_s);
  const ConfigEditorState::RecordEdit first{QUuid::createUuid(), 0, u"warranty-card"_s, {}};
  editor_->commitRecord(first, u"  - name: warranty\n    category: personal"_s);
  EXPECT_TRUE(
      editor_->draft()->text().endsWith(u"doctypes:\n  - name: warranty\n    category: personal\n\n"
                                        u"  - name: lease\n    category: housing\n"_s))
      << editor_->draft()->text().toStdString();
  EXPECT_EQ(editor_->status(), Status::unsaved());
}

// --- Loads -------------------------------------------------------------------

TEST_F(EditorTest, TheLaterLoadWinsEvenWhenItEndsFirst) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(u"other"_s));
  const QString otherFile = dir_.filePath(u"other/vault.yaml"_s);
  {
    // The block closes the file, and so flushes it, before any load can read it.
    QFile f(otherFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("version: 1\nname: Other\n");
  }
  doctor_.identityAnswer = [&] {
    return FakeDoctor::IdentityAnswer{VaultIdentity{vaultFile(), u"Home"_s}, 300ms};
  };
  editor_->load(doctor_);
  // The answer is swapped after the first load has started. The first run then takes 300 ms and
  // the second 10 ms, so they finish in reverse order.
  doctor_.identityAnswer = [&] {
    return FakeDoctor::IdentityAnswer{VaultIdentity{otherFile, u"Other"_s}, 10ms};
  };
  editor_->load(doctor_);
  ASSERT_EQ(doctor_.identityRuns().size(), 2);
  // The slower first run has to end before anything is compared. Otherwise the test would pass
  // without its late result ever having had a chance to replace the newer one.
  ASSERT_TRUE(waitForFinished(*doctor_.identityRuns()[0]));
  ASSERT_TRUE(waitUntil([&] { return editor_->draft().has_value(); }));
  EXPECT_EQ(editor_->draft()->path(), otherFile);
  EXPECT_EQ(editor_->saved()->path(), otherFile);
  EXPECT_EQ(editor_->displayName(), u"Other"_s);
}

TEST_F(EditorTest, ALoadThatFindsNoVaultSaysSo) {
  load();
  edit(u"version: 1"_s, u"version: 2"_s);
  doctor_.identityAnswer = [] {
    return FakeDoctor::IdentityAnswer{FakeDoctor::noVaultFound(), {}};
  };
  editor_->load(doctor_);
  // The old draft is gone as soon as the load starts, before the answer is in, so there is nothing
  // left to edit or save in the meantime.
  EXPECT_FALSE(editor_->draft());
  EXPECT_EQ(editor_->status(), Status::idle());
  ASSERT_TRUE(waitUntil([&] { return editor_->loadError().has_value(); }));
  EXPECT_EQ(*editor_->loadError(),
            u"tavro could not find a vault\nchoose the vault.yaml, or the folder containing one"_s);
  EXPECT_FALSE(editor_->saved());
  EXPECT_FALSE(editor_->stamp());
  // Edits do nothing without a draft, and the cancelled check never runs.
  edit(u"version: 2"_s, u"version: 3"_s);
  idle(100ms);
  EXPECT_TRUE(doctor_.calls().isEmpty());
}

TEST_F(EditorTest, ALoadRefusesAFileThatIsNotUtf8) {
  QFile f(vaultFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The byte 0xFF cannot occur in valid UTF-8. Decoding it leniently would put a replacement
  // character into the draft, and a later save would write that over the original byte.
  f.write("version: 1\nname: \xff\n");
  f.close();
  editor_->load(doctor_);
  ASSERT_TRUE(waitUntil([&] { return editor_->loadError().has_value(); }));
  EXPECT_EQ(*editor_->loadError(), vaultFile() + u" is not valid UTF-8 text."_s);
  EXPECT_FALSE(editor_->draft());
}

}  // namespace
}  // namespace tavro::app::test
