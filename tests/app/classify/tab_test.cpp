// What a vault's Classification tab reads off its draft and doctor rows: the
// confidence steps, durations and time limits, the runner verdict, the engine
// strip, tier order and forced warning, the defaults link's help and the pull
// observer.
#include <gtest/gtest.h>

#include "app/classify/classify_support.hpp"
#include "app/configfile/qstring_print.hpp"
#include "core/classify/classification_tab.hpp"
#include "core/classify/values.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// Builds an ok row whose time limits are given in milliseconds, in the order probe, lifetime of
// the probe's answer, and one classification. A nullopt stands for a limit the row does not
// report.
DoctorCheck withTimeouts(const QString& name, std::optional<qint64> probe, std::optional<qint64> ttl,
                         std::optional<qint64> classify) {
  DoctorCheck c = doctorRow(name, u"ok"_s);
  c.timeouts = DoctorTimeouts{probe, ttl, classify};
  return c;
}

TEST(ClassificationTab, ChecksComeFromTheGivenReportEvenWhenEmpty) {
  // An empty report for the vault is still an answer, so it wins over the app's report that has a
  // row. The app's rows are used only when the vault has no report at all, which is why the
  // parameters are optionals and emptiness is not the test.
  DoctorPayload given;
  DoctorPayload app;
  app.checks = {doctorRow(u"classify:mlx"_s, u"ok"_s)};
  EXPECT_TRUE(classificationChecks(given, app).isEmpty());
  EXPECT_EQ(classificationChecks(std::nullopt, app).size(), 1);
  EXPECT_TRUE(classificationChecks(std::nullopt, std::nullopt).isEmpty());

  // The first row of a name counts, compared exactly.
  const QList<DoctorCheck> rows = {doctorRow(u"Classify:mlx"_s, u"ok"_s),
                                   doctorRow(u"classify:mlx"_s, u"warn"_s, u"one"_s),
                                   doctorRow(u"classify:mlx"_s, u"ok"_s, u"two"_s)};
  // The row spelled with a capital C is skipped, and of the two exact matches the first, "one", is
  // returned.
  EXPECT_EQ(checkNamed(rows, u"classify:mlx")->detail, u"one"_s);
  EXPECT_EQ(checkNamed(rows, u"classify:apple"), std::nullopt);
}

TEST(ClassificationTab, Duration) {
  // Below 60000 ms the value is shown in seconds, from there on in minutes, and a decimal appears
  // only when the unit does not divide evenly. The unit is picked before rounding: 59999 stays in
  // seconds and reads 60.0s, and 60500 is about 1.008 minutes, which reads 1.0 min and not 1 min.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0s"},         {500, "0.5s"},      {1500, "1.5s"},     {45000, "45s"},    {59999, "60.0s"},
      {60000, "1 min"},  {60500, "1.0 min"}, {90000, "1.5 min"}, {120000, "2 min"}, {300000, "5 min"},
      {20000, "20s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(duration(ms), QString::fromUtf8(text)) << ms;
}

TEST(ClassificationTab, StepFromTheStoredText) {
  // A missing or unreadable text starts from 0.50, so " 0.8" with its space goes to 0.55 and not
  // 0.85. The result is held between 0.01 and 0.99 after the step: 0.97 + 0.05 = 1.02 ends at
  // 0.99. Limiting the stored value first would differ, since 1.5 would become 0.99 and step down
  // to 0.94, where 0.99 is expected.
  struct Case {
    std::optional<QString> stored;
    double change;
    const char* written;
  };
  const Case cases[] = {
      {std::nullopt, +0.05, "0.55"}, {std::nullopt, -0.05, "0.45"}, {u"0.8"_s, +0.05, "0.85"},
      {u"0.85"_s, -0.05, "0.80"},    {u"0.97"_s, +0.05, "0.99"},    {u"0.99"_s, +0.05, "0.99"},
      {u"0.03"_s, -0.05, "0.01"},    {u"1.5"_s, +0.05, "0.99"},     {u"1.5"_s, -0.05, "0.99"},
      {u"-1"_s, +0.05, "0.01"},      {u"-1"_s, -0.05, "0.01"},      {u"high"_s, +0.05, "0.55"},
      {u" 0.8"_s, +0.05, "0.55"},    {u"0.8 "_s, -0.05, "0.45"},    {u""_s, +0.05, "0.55"},
      {u"0.125"_s, +0.05, "0.18"},
  };
  for (const Case& c : cases) {
    // The results are compared as written text with two decimals, because sums such as 0.8 + 0.05
    // need not equal the literal 0.85 as doubles.
    EXPECT_EQ(formatConfidence(step(c.stored, c.change)), QString::fromUtf8(c.written))
        << c.stored.value_or(u"<none>"_s).toStdString() << " " << c.change;
  }
  EXPECT_EQ(storedConfidence(u"0.8"_s), 0.8);
  EXPECT_EQ(storedConfidence(u" 0.8"_s), std::nullopt);
  // The label shows the stored text as it is, even when it is no number, so the person sees what
  // the file says. Only a missing key is called unset.
  EXPECT_EQ(confidenceLabel(std::nullopt), u"unset"_s);
  EXPECT_EQ(confidenceLabel(u"high"_s), u"high"_s);
}

TEST(ClassificationTab, TimeoutRows) {
  using Rows = QList<TimeoutRow>;
  // The rows differ in what they report: ollama has all three limits, apple lacks the lifetime,
  // mlx has nothing but the lifetime, and rules has no limits at all.
  const QList<DoctorCheck> checks = {
      withTimeouts(u"classify:ollama"_s, 1500, 5000, 120000),
      withTimeouts(u"classify:apple"_s, 20000, std::nullopt, 90000),
      withTimeouts(u"classify:mlx"_s, std::nullopt, 5000, std::nullopt),
      doctorRow(u"classify:rules"_s, u"ok"_s),
  };
  // The lifetime has no row of its own but is added to the probe's text: 1500 and 5000 give "1.5s,
  // answer reused for 5s". That is also why a lifetime without a probe, as for mlx below, yields
  // nothing.
  EXPECT_EQ(timeoutRows(ClassifyEngine::ollama, checks),
            (Rows{{u"Availability probe"_s, u"1.5s, answer reused for 5s"_s}, {u"One classification"_s, u"2 min"_s}}));
  EXPECT_EQ(timeoutRows(ClassifyEngine::apple, checks),
            (Rows{{u"Availability probe"_s, u"20s"_s}, {u"One classification"_s, u"1.5 min"_s}}));
  EXPECT_EQ(timeoutRows(ClassifyEngine::ollama, {withTimeouts(u"classify:ollama"_s, std::nullopt, std::nullopt, 9000)}),
            (Rows{{u"One classification"_s, u"9s"_s}}));
  // A cache lifetime alone, no timeouts, no row, no engine: nothing.
  EXPECT_TRUE(timeoutRows(ClassifyEngine::mlx, checks).isEmpty());
  EXPECT_TRUE(timeoutRows(ClassifyEngine::rules, checks).isEmpty());
  EXPECT_TRUE(timeoutRows(ClassifyEngine::apple, {}).isEmpty());
  EXPECT_TRUE(timeoutRows(std::nullopt, checks).isEmpty());

  // This message belongs to the case of an empty table and tells its three causes apart: a row
  // without limits, the rules tier that has none, and no engine being set.
  EXPECT_EQ(timeoutsMessage(ClassifyEngine::mlx), u"This tavro does not report its timeouts."_s);
  EXPECT_EQ(timeoutsMessage(ClassifyEngine::rules), u"The rules tier runs no model, so no deadline applies to it."_s);
  EXPECT_EQ(timeoutsMessage(std::nullopt),
            u"No engine is set, so tavro applies its own default. Choose one above to see the deadlines it runs "
            u"under."_s);
}

TEST(ClassificationTab, ApplyDefaultsHelp) {
  // Makes entries that carry just a key; the proposed text is a filler and the write function is
  // empty, so they may be described but not applied. The help text uses only their number and
  // their keys.
  const auto pending = [](QStringList keys) {
    QList<ClassifyDraft::PendingDefault> out;
    for (const QString& key : keys) out.append({key, std::nullopt, u"x"_s, {}});
    return out;
  };
  const ClassifyDefaults stored{.engine = u"rules"_s};
  // The three texts depend on two questions. With nothing stored the person is sent to Settings;
  // with defaults stored but nothing pending everything already matches; otherwise the keys are
  // counted and listed.
  EXPECT_EQ(applyDefaultsHelp({}, {}),
            u"No defaults are set \u2014 set them in Settings \u203a Classification. What is stored there is what a "
            u"newly created vault starts from, and what this copies in."_s);
  EXPECT_EQ(applyDefaultsHelp(stored, {}),
            u"Every one of these already matches the defaults in Settings \u203a Classification. Keys left unset "
            u"there are not compared at all: unset is no opinion, never an instruction to clear a value this vault "
            u"has."_s);
  EXPECT_EQ(applyDefaultsHelp(stored, pending({u"classify.engine"_s})),
            u"Copies 1 key from Settings \u203a Classification into this vault's draft: classify.engine. Keys left "
            u"unset in Settings are left alone. It fills the draft only \u2014 the file pane marks every line it "
            u"changed, tavro doctor checks the result before a save can land, and Revert undoes all of it."_s);
  // Three entries check the plural and the commas between the keys. Only the beginning is
  // compared, because the single key above already covers the rest of the sentence.
  EXPECT_TRUE(applyDefaultsHelp(stored, pending({u"classify.engine"_s, u"classify.model"_s,
                                                 u"ocr.vision_languages"_s}))
                  .startsWith(u"Copies 3 keys from Settings \u203a Classification into this vault's draft: "
                              u"classify.engine, classify.model, ocr.vision_languages. Keys"_s));
}

TEST(ClassificationTab, FrameTexts) {
  EXPECT_TRUE(scopeNotice(std::nullopt).contains(u"kept in vault.yaml, and tavro reads"_s));
  // It names no keys and no way the file is edited: what a person needs is
  // where the settings live and that a change touches only its own lines.
  for (const QString& word : {u"classify."_s, u"splice"_s, u"doctor"_s}) {
    EXPECT_FALSE(scopeNotice(std::nullopt).contains(word)) << word.toStdString();
  }
  // A known path takes the place of the bare word vault.yaml in the same sentence, so the notice
  // says which file is meant.
  EXPECT_TRUE(scopeNotice(u"/home/ada/Vault/vault.yaml"_s)
                  .contains(u"in /home/ada/Vault/vault.yaml, and tavro reads them from there and nowhere else."_s));
  EXPECT_TRUE(scopeNotice(std::nullopt).endsWith(u"what the link beside the heading copies in here."_s));
  EXPECT_EQ(notLoadedText(std::nullopt),
            u"tavro has not answered about a vault yet. Choose one on the Vaults pane."_s);
  // A given reason is shown word for word in place of the general sentence.
  EXPECT_EQ(notLoadedText(u"vault.yaml is not valid UTF-8"_s), u"vault.yaml is not valid UTF-8"_s);
}

TEST(ClassificationTab, RunnerAndOCRModel) {
  // A missing runner counts as "false". The model field shows when the runner is anything but off,
  // or when a model is set, so that a leftover model can still be seen and cleared. The standing
  // reason covers exactly that second situation, off with a model. "True" with a capital lights no
  // choice, yet it does not count as off, so the field remains.
  struct Case {
    std::optional<QString> runner, model;
    std::optional<QString> lit;
    bool shows;
    bool standing;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, u"false"_s, false, false},
      {std::nullopt, u"llava"_s, u"false"_s, true, true},
      {u"false"_s, u"llava"_s, u"false"_s, true, true},
      {u"auto"_s, std::nullopt, u"auto"_s, true, false},
      {u"true"_s, u"llava"_s, u"true"_s, true, false},
      {u"True"_s, std::nullopt, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    const std::string at = c.runner.value_or(u"<none>"_s).toStdString() + "/" + c.model.value_or(u"<none>"_s).toStdString();
    EXPECT_EQ(litRunner(c.runner), c.lit) << at;
    EXPECT_EQ(showsOCRModel(c.runner, c.model), c.shows) << at;
    EXPECT_EQ(ocrModelStandingReason(c.runner, c.model).has_value(), c.standing) << at;
  }
  EXPECT_EQ(ocrModelStandingReason(std::nullopt, u"llava"_s),
            u"The runner is off, so this vault will not use this model \u2014 but the key is in its file. Clear the "
            u"field to remove it."_s);

  EXPECT_EQ(verdictTint(u"ok"), ReadinessTint::green);
  EXPECT_EQ(verdictTint(u"fail"), ReadinessTint::red);
  EXPECT_EQ(verdictTint(u"warn"), ReadinessTint::ochre);
  // The comparison is exact: "OK" is neither "ok" nor "fail" and takes the ochre tint that
  // warnings get.
  EXPECT_EQ(verdictTint(u"OK"), ReadinessTint::ochre);

  // There is no ocr:ollama row here, and rows of other checks do not stand in for it, so there is
  // no verdict.
  EXPECT_EQ(runnerVerdict({doctorRow(u"classify:mlx"_s, u"ok"_s)}, false), std::nullopt);
  // What doctor found of the runner, from its reason code: never the key of
  // vault.yaml tavro's sentence names.
  DoctorCheck ocr = doctorRow(u"ocr:ollama"_s, u"warn"_s,
                              u"not enabled: ocr.ollama.enabled is false, which is also the default"_s);
  // The reason code decides the sentence. The row's detail names a key of the file and its impact
  // is set as well, yet neither appears in the expected verdict, and the help stays empty because
  // the runner being off needs no explanation.
  ocr.reason = u"not_enabled"_s;
  ocr.impact = u"this extraction tier is skipped"_s;
  EXPECT_EQ(runnerVerdict({ocr}, true),
            (RunnerVerdict{ReadinessTint::ochre, u"off: no scan is sent to a local Ollama model"_s,
                           u"tavro doctor, about the file as it is on disk \u2014 not the unsaved changes above."_s,
                           QString()}));
  // The flag says whether the draft has unsaved changes. It alters only the source line, because
  // doctor judged the file on disk and not what is being edited.
  EXPECT_EQ(runnerVerdict({ocr}, false)->source, u"tavro doctor, about this vault."_s);
  // Each known reason has its own sentence beginning with "on, but". A code that is not in the
  // table's known set, like something_new, falls back to a general sentence instead of showing the
  // code itself.
  const struct {
    const char16_t* reason;
    QString said;
  } onButNot[] = {{u"model_not_configured", u"on, but no model is chosen for it"_s},
                  {u"bad_endpoint", u"on, but its server address cannot be used"_s},
                  {u"daemon_unreachable", u"on, but no Ollama server answers on this computer"_s},
                  {u"something_new", u"not reading scans on this computer"_s}};
  for (const auto& c : onButNot) {
    ocr.reason = QString::fromUtf16(c.reason);
    // The detail carries a server address and is the same for all four reasons, so the differing
    // sentences can only have come from the reason code.
    ocr.detail = u"no Ollama server responding at http://127.0.0.1:11434"_s;
    EXPECT_EQ(runnerVerdict({ocr}, false)->detail, c.said);
    EXPECT_EQ(runnerVerdict({ocr}, false)->help,
              u"Until it is ready, scans are read by the other readers alone, as if the runner were off."_s);
  }
  const DoctorCheck on = doctorRow(u"ocr:ollama"_s, u"ok"_s, u"http://127.0.0.1:11434 (llava)"_s);
  // For an ok row the detail itself is shown, unlike the rows above whose wording is replaced.
  EXPECT_EQ(runnerVerdict({on}, false),
            (RunnerVerdict{ReadinessTint::green, u"http://127.0.0.1:11434 (llava)"_s,
                           u"tavro doctor, about this vault."_s, QString()}));
}

// Linux rows of a fresh vault: every model engine is warned about, rules is ok.
QList<DoctorCheck> freshVault() {
  DoctorCheck mlx = doctorRow(u"classify:mlx"_s, u"warn"_s, u"tavro-nativa-mlx not found"_s);
  mlx.reason = u"helper_missing"_s;
  // This is the model that pinnedMlxModel has to find, even though the engine's row is only a
  // warning.
  mlx.model = u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s;
  DoctorCheck chain = doctorRow(u"classify:chain"_s, u"ok"_s, u"apple: rules (skipped, unavailable: apple)"_s);
  // The plan names apple as the engine, rules as the one tier that reads, and apple again as
  // skipped. The tests for the default engine and for the order in words both depend on this split
  // between what is named and what runs.
  chain.plan = DoctorPlan{u"apple"_s, {u"rules"_s}, {u"apple"_s}, std::nullopt};
  DoctorCheck apple = doctorRow(u"classify:apple"_s, u"unavailable"_s, u"not available on Linux"_s);
  apple.reason = u"helper_missing"_s;
  DoctorCheck ollama = doctorRow(u"classify:ollama"_s, u"warn"_s, u"no model configured (classify.model)"_s);
  ollama.reason = u"model_not_configured"_s;
  // The rows are deliberately out of engine order, with the chain first and rules before apple, so
  // a function that keeps the report's order fails the order checks.
  return {chain, doctorRow(u"classify:rules"_s, u"ok"_s, u"built in"_s), apple, mlx, ollama};
}

TEST(ClassificationTab, EngineOptionsRefuseWhatDoctorDoesNotAllow) {
  std::optional<ClassifyEngine> picked;
  // No last argument is given, and no option is selected, as in the later call that passes true.
  // The default engine lights up only when false says the file names no engine at all.
  const auto options = engineOptions(std::nullopt, freshVault(), [&](ClassifyEngine e) { picked = e; });
  ASSERT_EQ(options.size(), 4);
  QStringList ids;
  for (const auto& o : options) ids.append(o.id);
  EXPECT_EQ(ids, (QStringList{u"apple"_s, u"mlx"_s, u"ollama"_s, u"rules"_s}));
  // Why each is refused, in words from the rows' statuses and reasons.
  EXPECT_EQ(options[0].refusal, u"Apple's on-device model runs only on a Mac"_s);
  EXPECT_EQ(options[1].refusal, u"its helper program is not installed"_s);
  EXPECT_EQ(options[2].refusal, u"no model is chosen for it"_s);
  EXPECT_EQ(options[3].refusal, std::nullopt);
  EXPECT_EQ(options[3].hint, u"Rules only \u2014 no model is ever run. "_s +
                                 ClassifyEngine(ClassifyEngine::rules).help());
  for (const auto& o : options) EXPECT_FALSE(o.selected);
  // Choosing goes through the callback given above, and the option has to pass its own engine to
  // it.
  options[3].choose();
  EXPECT_EQ(picked, ClassifyEngine::rules);

  // A file that names no engine has tavro's default on this computer lit,
  // saying so: the first tier of doctor's plan that reads, never the
  // engine it names that cannot run here.
  const auto byDefault = engineOptions(std::nullopt, freshVault(), [](ClassifyEngine) {}, false);
  QList<bool> lit;
  for (const auto& o : byDefault) lit.append(o.selected);
  // The fourth place is rules: the plan names apple, but its list of tiers that read begins with
  // rules. Apple keeps its refusal, so being named by the plan does not make it choosable.
  EXPECT_EQ(lit, (QList<bool>{false, false, false, true}));
  EXPECT_EQ(byDefault[0].refusal, u"Apple's on-device model runs only on a Mac"_s);
  EXPECT_EQ(byDefault[3].refusal, std::nullopt);
  EXPECT_TRUE(byDefault[3].hint->startsWith(u"tavro's default on this computer: this vault's file names no engine. "_s));
  // A word that names no engine lights none.
  for (const auto& o : engineOptions(std::nullopt, freshVault(), [](ClassifyEngine) {}, true)) {
    EXPECT_FALSE(o.selected);
  }
  EXPECT_EQ(defaultEngine(freshVault()), ClassifyEngine::rules);
  // Without a plan there is nothing to derive a default from, so none is claimed.
  EXPECT_EQ(defaultEngine({}), std::nullopt);

  // The engine the draft names stays choosable and is selected.
  const auto forced = engineOptions(ClassifyEngine::mlx, freshVault(), [](ClassifyEngine) {});
  EXPECT_TRUE(forced[1].selected);
  EXPECT_EQ(forced[1].refusal, std::nullopt);
  // The arguments are the engine to pick, the engine the draft names, and the rows. The row for
  // mlx would refuse it, but the draft already names it. For ollama the refusal holds, and with no
  // rows at all nothing is refused.
  EXPECT_TRUE(mayPick(ClassifyEngine::mlx, ClassifyEngine::mlx, freshVault()));
  EXPECT_FALSE(mayPick(ClassifyEngine::ollama, ClassifyEngine::mlx, freshVault()));
  EXPECT_TRUE(mayPick(ClassifyEngine::ollama, std::nullopt, {}));

  EXPECT_EQ(pinnedMlxModel(freshVault()), u"mlx-community/Qwen2.5-3B-Instruct-4bit"_s);
  EXPECT_EQ(pinnedMlxModel({}), QString());
}

TEST(ClassificationTab, WeightsOfferAndForcedWarning) {
  // The warning alone is not enough for the download to be offered; it is the reason
  // weights_missing that leads to pull.
  DoctorCheck missing = doctorRow(u"classify:mlx"_s, u"warn"_s);
  missing.reason = u"weights_missing"_s;
  EXPECT_EQ(weightsOffer(EngineStatus(ClassifyEngine::mlx, missing)), WeightsOffer::pull);
  EXPECT_EQ(weightsOffer(EngineStatus(ClassifyEngine::mlx, doctorRow(u"classify:mlx"_s, u"ok"_s))),
            WeightsOffer::verified);
  // A failure without a reason says nothing about the weights, so nothing is offered, the same as
  // when there is no row. Only an ok row counts as verified.
  EXPECT_EQ(weightsOffer(EngineStatus(ClassifyEngine::mlx, doctorRow(u"classify:mlx"_s, u"fail"_s))),
            WeightsOffer::none);
  EXPECT_EQ(weightsOffer(EngineStatus(ClassifyEngine::mlx, std::nullopt)), WeightsOffer::none);

  const auto mlx = forcedWarning(ClassifyEngine::mlx, {missing});
  // The assertion must stop the test here, because the lines below dereference the optional.
  ASSERT_TRUE(mlx);
  EXPECT_EQ(mlx->heading, u"classify.engine is mlx, which is not ready on this computer"_s);
  EXPECT_TRUE(mlx->explanation.contains(u"`tavro model pull`"_s));
  EXPECT_TRUE(mlx->offersDownload);

  // The row's status is "unavailable", which gets its own opening about the platform. A "fail"
  // status, as for ollama below, opens with "Forced but unavailable" and says what to do, and
  // neither offers a download.
  const auto apple = forcedWarning(ClassifyEngine::apple, freshVault());
  ASSERT_TRUE(apple);
  EXPECT_TRUE(apple->explanation.startsWith(u"Not available on Linux \u2014 "_s));
  EXPECT_FALSE(apple->offersDownload);
  EXPECT_TRUE(forcedWarning(ClassifyEngine::ollama, {doctorRow(u"classify:ollama"_s, u"fail"_s)})
                  ->explanation.startsWith(u"Forced but unavailable \u2014 start a local Ollama server"_s));

  EXPECT_EQ(forcedWarning(ClassifyEngine::rules, freshVault()), std::nullopt);  // ok
  EXPECT_EQ(forcedWarning(ClassifyEngine::mlx, {}), std::nullopt);              // no row
  EXPECT_EQ(forcedWarning(std::nullopt, freshVault()), std::nullopt);

  // Among these three combinations the button is disabled only when the first flag is false and
  // the second true; setting the first flag lifts it.
  EXPECT_TRUE(recheckDisabled(false, true));
  EXPECT_FALSE(recheckDisabled(true, true));
  EXPECT_FALSE(recheckDisabled(false, false));
}

TEST(ClassificationTab, TierOrder) {
  // The order row's plan wins over the chain row's.
  QList<DoctorCheck> both = freshVault();
  // The order row is appended behind the chain row, so its plan wins because of its name and not
  // because it comes first.
  DoctorCheck orderRow = doctorRow(u"classify:order"_s, u"ok"_s, u"ollama, then rules"_s);
  orderRow.plan = DoctorPlan{u"ollama"_s, {u"ollama"_s, u"rules"_s}, {}, std::nullopt};
  both.append(orderRow);
  EXPECT_EQ(tierOrder(both).chain, u"The Ollama model first, then the rules."_s);
  // isNew is true when there is no plan to put into words and the engine rows are shown instead.
  EXPECT_FALSE(tierOrder(both).isNew());
  // doctor's chain plan in words, true on this computer.
  EXPECT_EQ(tierOrder(freshVault()).chain,
            u"The rules read every document. Apple\u2019s on-device model runs only on a Mac."_s);
  // The words follow the plan's lists: the first tier is said to come first and each further one
  // follows with "then". When only rules are left, a second sentence says why the skipped engine
  // is absent. An empty list of tiers with an error text means the chosen engine cannot run and
  // nothing is classified.
  const struct {
    DoctorPlan plan;
    QString words;
  } chains[] = {
      {{u"ollama"_s, {u"ollama"_s, u"rules"_s}, {}, std::nullopt}, u"The Ollama model first, then the rules."_s},
      {{u"mlx"_s, {u"mlx"_s, u"ollama"_s, u"rules"_s}, {}, std::nullopt},
       u"The MLX model first, then the Ollama model, then the rules."_s},
      {{u"ollama"_s, {u"rules"_s}, {u"ollama"_s}, std::nullopt},
       u"The rules read every document. The Ollama model is not available on this computer."_s},
      {{u"mlx"_s, {}, {}, u"tavro-nativa-mlx not found"_s},
       u"The MLX model is chosen but cannot run here, so nothing is classified until it can."_s},
  };
  for (const auto& c : chains) EXPECT_EQ(chainInWords(c.plan), c.words);
  // A chain row whose words alone say the order is no plan: the rows are shown.
  EXPECT_TRUE(tierOrder({doctorRow(u"classify:chain"_s, u"ok"_s, u"apple: rules (skipped, unavailable: apple)"_s)})
                  .isNew());

  // Without either, every engine in engine order, whatever the report's order.
  const TierOrder order = tierOrder({doctorRow(u"classify:rules"_s, u"ok"_s),
                                     doctorRow(u"classify:ollama"_s, u"fail"_s),
                                     doctorRow(u"classify:apple"_s, u"unavailable"_s)});
  EXPECT_TRUE(order.isNew());
  // Four rows are expected from a report with three, because an engine without a row is still
  // listed, as "not reported". The assertion also protects the indexing in the loop below.
  ASSERT_EQ(order.rows.size(), 4);
  // Apple and ollama share the badge "unavailable" but not the tint, so the tint has to come from
  // the row's status: "unavailable" is neutral, while "fail" is ochre.
  const std::tuple<ClassifyEngine::Case, ReadinessTint, const char*> expected[] = {
      // What this platform lacks by design is no warning.
      {ClassifyEngine::apple, ReadinessTint::ink3, "unavailable"},
      {ClassifyEngine::mlx, ReadinessTint::ink3, "not reported"},
      {ClassifyEngine::ollama, ReadinessTint::ochre, "unavailable"},
      {ClassifyEngine::rules, ReadinessTint::green, "always available"},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(order.rows[i].engine, std::get<0>(expected[i]));
    EXPECT_EQ(order.rows[i].tint, std::get<1>(expected[i]));
    EXPECT_EQ(order.rows[i].badge, QString::fromUtf8(std::get<2>(expected[i])));
  }
  // Apple is not exempt from warnings as such: with the status "warn" its row turns ochre and
  // reads "not ready".
  const TierOrder warned = tierOrder({doctorRow(u"classify:apple"_s, u"warn"_s)});
  EXPECT_EQ(warned.rows[0].tint, ReadinessTint::ochre);
  EXPECT_EQ(warned.rows[0].badge, u"not ready"_s);
}

TEST(ClassificationTab, PullObserverOpensOnANewRepository) {
  // observe answers true when a repository is present and differs from the one last seen. Seeding
  // the watch with A makes the first A old news. Seeing nothing is remembered too, so B counts as
  // new again after a gap.
  PullRepoWatch fromStart(u"A"_s);  // present when the tab was built
  EXPECT_FALSE(fromStart.observe(u"A"_s));
  EXPECT_TRUE(fromStart.observe(u"B"_s));
  EXPECT_FALSE(fromStart.observe(u"B"_s));
  EXPECT_FALSE(fromStart.observe(std::nullopt));
  EXPECT_TRUE(fromStart.observe(u"B"_s));

  PullRepoWatch empty;
  EXPECT_TRUE(empty.observe(u"A"_s));
  // rebase records C as already seen without reporting it, so the following observation of C stays
  // quiet. The watch started with nothing, which is why A counted as new above.
  empty.rebase(u"C"_s);
  EXPECT_FALSE(empty.observe(u"C"_s));
}

}  // namespace
}  // namespace tavro::app
