// The engines' vocabulary and their readiness judged from doctor rows.
#include <gtest/gtest.h>

#include "app/classify/classify_support.hpp"
#include "app/configfile/qstring_print.hpp"
#include "core/classify/classify_engine.hpp"

namespace tavro::app {

namespace {

using namespace Qt::StringLiterals;

TEST(ClassifyEngine, ReadsOnlyTheExactRawValue) {
  EXPECT_EQ(ClassifyEngine::fromRawValue(u"rules"), ClassifyEngine::rules);
  // Near misses in case and surrounding spaces are refused along with the empty text and a foreign
  // word: nothing is trimmed or folded before comparing.
  for (const QStringView raw : {u"Apple", u" apple", u"apple ", u"", u"RULES", u"gpt"}) {
    EXPECT_EQ(ClassifyEngine::fromRawValue(raw), std::nullopt) << raw.toString().toStdString();
  }
  // Every case round-trips, in declaration order.
  QStringList names;
  // The order of allCases is pinned here as well as the names, because the tab's option strip and
  // tier rows are expected in this same order.
  for (const ClassifyEngine e : ClassifyEngine::allCases()) {
    EXPECT_EQ(ClassifyEngine::fromRawValue(e.rawValue()), e);
    names.append(e.id());
  }
  EXPECT_EQ(names, (QStringList{u"apple"_s, u"mlx"_s, u"ollama"_s, u"rules"_s}));
}

TEST(ClassifyEngine, TextsPerEngine) {
  const ClassifyEngine rules = ClassifyEngine::rules;
  EXPECT_EQ(rules.label(), u"Rules only"_s);
  EXPECT_EQ(rules.chain(), u"no model is ever run"_s);
  EXPECT_EQ(rules.checkName(), u"classify:rules"_s);
  EXPECT_EQ(rules.preconditions(), QStringList{u"Nothing. It is built in and offline."_s});
  const ClassifyEngine mlx = ClassifyEngine::mlx;
  EXPECT_EQ(mlx.label(), u"MLX"_s);
  EXPECT_EQ(mlx.checkName(), u"classify:mlx"_s);
  EXPECT_EQ(mlx.preconditions().size(), 3);
  // The enumerators belong to the nested type ClassifyEngine::Case, which has no member functions,
  // so the value is wrapped in a ClassifyEngine before a method can be called on it.
  EXPECT_EQ(ClassifyEngine(ClassifyEngine::ollama).preconditions().size(), 2);
  EXPECT_EQ(ClassifyEngine(ClassifyEngine::apple).chain(),
            u"Apple's on-device model, then rules"_s);
  for (const ClassifyEngine e : ClassifyEngine::allCases()) {
    EXPECT_EQ(e.offersDownload(), e == ClassifyEngine::mlx) << e.rawValue().toStdString();
    EXPECT_FALSE(e.help().isEmpty());
    // On this platform the texts never claim the machine is a Mac.
    QStringList texts = e.preconditions();
    // The help text joins the preconditions so that one loop checks both. "a Mac " is searched
    // with its trailing space, so a sentence that ends in "a Mac." still passes.
    texts.append(e.help());
    for (const QString& text : texts) {
      EXPECT_FALSE(text.contains(u"this Mac") || text.contains(u"a Mac ")) << text.toStdString();
    }
  }
}

TEST(EngineStatus, JudgesTheRowAgainstTheDraftsEngine) {
  using E = ClassifyEngine;
  // Stands for a draft that names no engine.
  const std::optional<ClassifyEngine> none;
  const QString kWeights = u"weights_missing"_s;
  // The same failing row serves three cases, so any difference between their results can come only
  // from the engine the draft names.
  const DoctorCheck fail = doctorRow(u"classify:ollama"_s, u"fail"_s, u"down"_s);
  // clang-format off
  const struct Case {
    // The row decides readiness, and only the exact status "ok" makes an engine selectable; "OK"
    // does not. Choosing is more lenient: an engine without a row stays choosable, and so does the
    // one the draft already names, even when it fails. A refusal reason is present exactly when
    // the engine is not choosable. The missing precondition comes from the row's reason and is
    // dropped when the status is ok. The download needs the weights reason and the mlx engine
    // together, so the same row offers nothing for ollama.
    const char* what;
    ClassifyEngine engine;
    std::optional<DoctorCheck> check;
    std::optional<ClassifyEngine> configured;
    bool unknown, selectable;
    QString badge;
    bool choosable;
    std::optional<QString> refusal;
    std::optional<QString> missing;
    bool offersDownload;
  } cases[] = {
      // what, engine, row, draft's engine,
      //   unknown, selectable, badge, choosable, refusal, missing, offers download
      {"no row", E::mlx, std::nullopt, none,
       true, false, u"not reported"_s, true, {}, {}, false},
      {"fail, draft names another", E::ollama, fail, E::apple,
       false, false, u"unavailable"_s, false, u"not ready on this computer"_s, {}, false},
      {"fail, draft names none", E::ollama, fail, none,
       false, false, u"unavailable"_s, false, u"not ready on this computer"_s, {}, false},
      {"fail, draft names it", E::ollama, fail, E::ollama,
       false, false, u"unavailable"_s, true, {}, {}, false},
      {"OK in capitals", E::apple, doctorRow(u"classify:apple"_s, u"OK"_s, u"d"_s), none,
       false, false, u"unavailable"_s, false, u"not ready on this computer"_s, {}, false},
      {"ok on rules", E::rules, doctorRow(u"classify:rules"_s, u"ok"_s, u"built in"_s), none,
       false, true, u"always available"_s, true, {}, {}, false},
      {"ok on ollama", E::ollama, doctorRow(u"classify:ollama"_s, u"ok"_s, u"llama3"_s), none,
       false, true, u"available"_s, true, {}, {}, false},
      {"mlx weights missing", E::mlx, doctorRow(u"classify:mlx"_s, u"warn"_s, u"w"_s, kWeights), E::apple,
       false, false, u"not ready"_s, false, u"its model is not downloaded yet"_s, kWeights, true},
      {"the same row for ollama", E::ollama, doctorRow(u"classify:ollama"_s, u"warn"_s, u"w"_s, kWeights),
       E::apple,
       false, false, u"not ready"_s, false, u"its model is not downloaded yet"_s, kWeights, false},
      {"mlx helper missing", E::mlx, doctorRow(u"classify:mlx"_s, u"warn"_s, u"h"_s, u"helper_missing"_s),
       E::mlx,
       false, false, u"not ready"_s, true, {}, u"helper_missing"_s, false},
      {"ok with a reason", E::mlx, doctorRow(u"classify:mlx"_s, u"ok"_s, u"ready"_s, kWeights), none,
       false, true, u"available"_s, true, {}, {}, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The status is built without the draft's engine, which is passed to the two questions that
    // depend on it. One status can thus be judged against different drafts.
    const EngineStatus s(c.engine, c.check);
    EXPECT_EQ(s.isUnknown(), c.unknown);
    EXPECT_EQ(s.isSelectable(), c.selectable);
    EXPECT_EQ(s.badge(), c.badge);
    EXPECT_EQ(s.isChoosable(c.configured), c.choosable);
    EXPECT_EQ(s.refusalReason(c.configured), c.refusal);
    EXPECT_EQ(s.missingPrecondition(), c.missing);
    EXPECT_EQ(s.offersWeightsDownload(), c.offersDownload);
  }
}

TEST(EngineStatus, LinesLeaveOutWhatIsAbsentOrEmpty) {
  // One row is changed step by step. The lines come as detail, impact, fix, and a field that is
  // absent or empty leaves no blank line: with the detail cleared and the impact empty, "fix it"
  // stands alone.
  DoctorCheck c = doctorRow(u"classify:mlx"_s, u"warn"_s, u"detail"_s);
  c.impact = u""_s;
  EXPECT_EQ(EngineStatus(ClassifyEngine::mlx, c).lines(), QStringList{u"detail"_s});
  c.detail.clear();
  c.fix = u"fix it"_s;
  EXPECT_EQ(EngineStatus(ClassifyEngine::mlx, c).lines(), QStringList{u"fix it"_s});
  c.detail = u"d"_s;
  c.impact = u"i"_s;
  EXPECT_EQ(EngineStatus(ClassifyEngine::mlx, c).lines(),
            (QStringList{u"d"_s, u"i"_s, u"fix it"_s}));
  EXPECT_TRUE(EngineStatus(ClassifyEngine::mlx, std::nullopt).lines().isEmpty());
}

TEST(EngineStatus, TakesTheFirstRowOfTheEnginesNameFromAReport) {
  DoctorPayload report;
  // The leading classify:chain row belongs to no engine and must be passed over. Of the two mlx
  // rows the earlier one counts, although the later one is ok.
  report.checks = {doctorRow(u"classify:chain"_s, u"ok"_s, u"x"_s),
                   doctorRow(u"classify:mlx"_s, u"warn"_s, u"first"_s),
                   doctorRow(u"classify:mlx"_s, u"ok"_s, u"second"_s)};
  EXPECT_EQ(EngineStatus::fromReport(ClassifyEngine::mlx, &report).check()->detail, u"first"_s);
  EXPECT_TRUE(EngineStatus::fromReport(ClassifyEngine::rules, &report).isUnknown());
  // Having no report is treated like a report without a row for the engine: the status is unknown
  // and not a failure.
  EXPECT_TRUE(EngineStatus::fromReport(ClassifyEngine::mlx, nullptr).isUnknown());
}

}  // namespace
}  // namespace tavro::app
