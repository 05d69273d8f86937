// The answers shared by every part of the app: asked once per vault per
// change, never older than the change that asks again.
#include <functional>
#include <memory>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/core_support.hpp"
#include "core/cli/question_cache.hpp"

namespace tavro::app {
namespace {

using test::waitForFinished;

// A cache whose runs are stand-ins answered by the test.
class Questions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QFile file(vault() + "/vault.yaml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  QString vault() const { return dir_.path(); }
  QString configFile() const { return vault() + "/vault.yaml"; }

  // What the asker gets; a new stand-in is started when the cache asks.
  std::shared_ptr<app::Run> ask(const QStringList& arguments) {
    return cache_.ask(arguments, CommandKind::query, [&] {
      started_.append(app::Run::inProcess(CommandKind::query, arguments));
      return started_.last();
    });
  }
  void answer(qsizetype i, int exitCode, const QByteArray& out = "{}") {
    started_.at(i)->finishWith(CommandOutput{started_.at(i)->arguments(), exitCode, out, {}});
  }
  // A doctor that names the vault's vault.yaml.
  void answerDoctor(qsizetype i) {
    answer(i, 0,
           "{\"command\": \"doctor\", \"status\": \"ok\", \"schema_version\": 1, \"checks\": [{\"name\": \"vault\", "
           "\"status\": \"ok\", \"detail\": \"" +
               configFile().toUtf8() + "\"}]}");
  }
  static QByteArray output(const app::Run& run) { return run.result() ? run.result()->standardOutput : QByteArray(); }

  QTemporaryDir dir_;
  QuestionCache cache_;
  QList<std::shared_ptr<app::Run>> started_;
};

// Each question asked once; which change makes which answer old.
TEST_F(Questions, AnAnswerIsKeptUntilAChangeOfItsVault) {
  const QStringList doctor{"--vault", vault(), "doctor", "--json"};
  const QStringList find{"--vault", vault(), "find", "--limit", "1", "--json"};
  const QStringList catalog{"--vault", vault(), "doctypes", "--json"};
  struct Case {
    const char* name;
    std::function<void(QuestionCache&)> change;
    bool findAgain;
    bool catalogAgain;
  } cases[] = {
      {"nothing changed", [](QuestionCache&) {}, false, false},
      {"its documents", [&](QuestionCache& c) { c.documentsChanged(configFile()); }, true, false},
      {"another vault's documents", [](QuestionCache& c) { c.documentsChanged("/else/vault.yaml"); }, false, false},
      {"its vault.yaml", [&](QuestionCache& c) { c.configChanged(configFile()); }, true, true},
      {"asked afresh by a person", [&](QuestionCache& c) { c.pathChanged(vault()); }, true, true},
      {"a screen of it shown, nobody following it", [&](QuestionCache& c) { c.visited(vault()); }, true, true},
      {"a screen of it shown while it is followed",
       [&](QuestionCache& c) {
         c.follow(configFile(), true);
         c.visited(vault());
         c.follow(configFile(), false);
       },
       false, false},
      {"its find forgotten", [&](QuestionCache& c) { c.forget(vault(), {"find"}); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache_.pathChanged(vault());  // each case from nothing kept
    started_.clear();
    const auto d = ask(doctor);
    answerDoctor(0);
    ASSERT_TRUE(waitForFinished(*d));
    const auto f = ask(find);
    const auto k = ask(catalog);
    answer(1, 0, "find");
    answer(2, 0, "catalog");
    ASSERT_TRUE(waitForFinished(*f) && waitForFinished(*k));
    // Asked again with nothing changed: the kept answers, nothing started.
    const auto again = ask(find);
    ASSERT_TRUE(waitForFinished(*again));
    EXPECT_EQ(output(*again), "find");
    ASSERT_EQ(started_.size(), 3);

    c.change(cache_);
    const auto f2 = ask(find);
    const auto k2 = ask(catalog);
    EXPECT_EQ(started_.size(), 3 + int(c.findAgain) + int(c.catalogAgain));
    for (qsizetype i = 3; i < started_.size(); ++i) answer(i, 0, "fresh");
    ASSERT_TRUE(waitForFinished(*f2) && waitForFinished(*k2));
    EXPECT_EQ(output(*f2), c.findAgain ? "fresh" : "find");
    EXPECT_EQ(output(*k2), c.catalogAgain ? "fresh" : "catalog");
  }
}

// A run still on its way when its vault changed is not shared with an asker
// who comes after the change: its answer may predate it.
TEST_F(Questions, AnAnswerOnItsWayBeforeAChangeIsNotTakenAfterIt) {
  const QStringList lint{"--vault", vault(), "lint", "--json"};
  for (const auto& change : std::initializer_list<std::function<void()>>{
           [&] { cache_.pathChanged(vault()); }, [&] { cache_.documentsChanged("/any/vault.yaml"); }}) {
    started_.clear();
    cache_.pathChanged(vault());
    const auto before = ask(lint);
    const auto beside = ask(lint);
    ASSERT_EQ(started_.size(), 1);
    // The vault of this path is not known yet: any change may be its.
    change();
    const auto after = ask(lint);
    ASSERT_EQ(started_.size(), 2);
    answer(1, 0, "after");
    answer(0, 4, "before");
    ASSERT_TRUE(waitForFinished(*before) && waitForFinished(*beside) && waitForFinished(*after));
    EXPECT_EQ(output(*before), "before");
    EXPECT_EQ(output(*beside), "before");
    EXPECT_EQ(output(*after), "after");
  }
}

// Where tavro decides shares the answers of the path naming the same vault
// once a doctor has said which vault each is, until another vault is saved
// with `tavro use`; failed answers are asked again, lint's findings are kept.
TEST_F(Questions, PathsOfOneVaultShareAndFailuresAreAskedAgain) {
  const auto d1 = ask({"--vault", vault(), "doctor", "--json"});
  const auto d2 = ask({"doctor", "--json"});
  ASSERT_EQ(started_.size(), 2);
  answerDoctor(0);
  answerDoctor(1);
  ASSERT_TRUE(waitForFinished(*d1) && waitForFinished(*d2));
  const auto named = ask({"--vault", vault(), "lint", "--json"});
  answer(2, 4, "findings");
  ASSERT_TRUE(waitForFinished(*named));
  const auto decided = ask({"lint", "--json"});
  ASSERT_TRUE(waitForFinished(*decided));
  EXPECT_EQ(output(*decided), "findings");
  EXPECT_EQ(started_.size(), 3);

  cache_.choiceChanged();
  const auto other = ask({"lint", "--json"});
  EXPECT_EQ(started_.size(), 4);
  answer(3, 2, "failed");
  ASSERT_TRUE(waitForFinished(*other));
  // The named path's answer stands; the failure is not kept.
  const auto named2 = ask({"--vault", vault(), "lint", "--json"});
  ASSERT_TRUE(waitForFinished(*named2));
  EXPECT_EQ(output(*named2), "findings");
  const auto retried = ask({"lint", "--json"});
  EXPECT_EQ(started_.size(), 5);
  answer(4, 0, "ok");
  ASSERT_TRUE(waitForFinished(*retried));
}

// A named path whose doctor is still on its way shares the answer of where
// tavro decides once that is known to be the vault the path holds; forgetting
// or showing the vault under the name makes that answer old too.
TEST_F(Questions, ANamedPathSharesWithWhereTavroDecidesBeforeItsDoctorAnswers) {
  const QStringList named{"--vault", vault(), "lint", "--json"};
  const QStringList decided{"lint", "--json"};
  const auto d1 = ask({"doctor", "--json"});
  answerDoctor(0);
  ASSERT_TRUE(waitForFinished(*d1));
  const auto d2 = ask({"--vault", vault(), "doctor", "--json"});
  const auto first = ask(decided);
  const auto second = ask(named);
  ASSERT_EQ(started_.size(), 3);
  answer(2, 4, "findings");
  ASSERT_TRUE(waitForFinished(*first) && waitForFinished(*second));
  EXPECT_EQ(output(*second), "findings");

  for (const auto& change : std::initializer_list<std::function<void()>>{
           [&] { cache_.forget(vault(), {"lint"}); }, [&] { cache_.visited(vault()); }}) {
    const qsizetype before = started_.size();
    const auto kept = ask(decided);
    ASSERT_TRUE(waitForFinished(*kept));
    ASSERT_EQ(started_.size(), before);
    change();
    const auto again = ask(decided);
    ASSERT_EQ(started_.size(), before + 1);
    answer(before, 4, "fresh");
    ASSERT_TRUE(waitForFinished(*again));
    EXPECT_EQ(output(*again), "fresh");
  }
  answerDoctor(1);
  ASSERT_TRUE(waitForFinished(*d2));
}

// One asker cancelling leaves the run to the others; the last one stops it.
TEST_F(Questions, TheSharedRunStopsWhenNobodyWaits) {
  const QStringList find{"--vault", vault(), "find", "--json"};
  const auto first = ask(find);
  const auto second = ask(find);
  first->cancel();
  ASSERT_TRUE(waitForFinished(*first));
  EXPECT_FALSE(started_.at(0)->isFinished());
  second->cancel();
  ASSERT_TRUE(waitForFinished(*second));
  ASSERT_TRUE(waitForFinished(*started_.at(0)));
  EXPECT_FALSE(started_.at(0)->result());
  // Nothing kept of it: the next asker starts anew.
  const auto third = ask(find);
  EXPECT_EQ(started_.size(), 2);
  answer(1, 0);
  ASSERT_TRUE(waitForFinished(*third));
  EXPECT_EQ(cache_.size(), 1);
}

}  // namespace
}  // namespace tavro::app
