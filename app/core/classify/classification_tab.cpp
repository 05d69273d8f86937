/*
 * Turns the rows of a doctor report and a vault's stored texts into the labels, tints, engine
 * cells and warnings that the widgets display. classificationChecks picks one list of rows,
 * checkNamed finds a row in it, and engineStatus pairs an engine with its row; the engine, time
 * limit and runner readings build on these. chainPlan is the shared source for both the default
 * engine and the tier order. Missing rows or values come out as none, an empty list or a fallback
 * text, not as an error. The functions keep no state between calls; PullRepoWatch alone remembers
 * the value it last saw.
 */
#include "core/classify/classification_tab.hpp"

#include <algorithm>
#include <cmath>

#include "core/classify/classify_texts.hpp"
#include "core/classify/values.hpp"
#include "core/cli/command.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = classify_texts;

namespace {

// `value` in plain digits when whole, else with one decimal; the caller gives
// the unit's suffix for each form.
QString wholeOrOneDecimal(double value, QStringView wholeSuffix, QStringView decimalSuffix) {
  if (value == std::floor(value)) return concat({formatDecimal(value, 0), wholeSuffix});
  return concat({formatDecimal(value, 1), decimalSuffix});
}

ReadinessTint tierTint(const EngineStatus& status) {
  // Without a row nothing is known about the engine, so the mark stays neutral rather than
  // warning.
  if (!status.check()) return ReadinessTint::ink3;
  // What this platform lacks by design is no warning.
  if (status.check()->status == u"unavailable") return ReadinessTint::ink3;
  // Red is not used here: every other status, "fail" included, is ochre, unlike in verdictTint.
  return status.check()->status == u"ok" ? ReadinessTint::green : ReadinessTint::ochre;
}

QStringView forcedExplanation(ClassifyEngine engine) {
  switch (engine) {
    case ClassifyEngine::apple: return texts::kForcedApple;
    case ClassifyEngine::mlx: return texts::kForcedMlx;
    case ClassifyEngine::ollama: return texts::kForcedOllama;
    // Leaves the switch for the return below, which also gives a value for an engine that has no
    // case of its own.
    case ClassifyEngine::rules: break;
  }
  return texts::kForcedRules;
}

}  // namespace

QList<DoctorCheck> classificationChecks(const std::optional<DoctorPayload>& given,
                                        const std::optional<DoctorPayload>& appReport) {
  // The optional is tested, not the list, and the two reports are never merged: rows missing from
  // the given report are not filled in from the other one.
  if (given) return given->checks;
  if (appReport) return appReport->checks;
  return {};
}

std::optional<DoctorCheck> checkNamed(const QList<DoctorCheck>& checks, QStringView name) {
  const auto it = std::find_if(checks.begin(), checks.end(),
                               [&](const DoctorCheck& c) { return c.name == name; });
  if (it == checks.end()) return std::nullopt;
  // The row is copied out, so a caller may keep it after the list is gone.
  return *it;
}

EngineStatus engineStatus(ClassifyEngine engine, const QList<DoctorCheck>& checks) {
  // When no row matches, the status is built with an empty check; tierTint and forcedWarning test
  // for that before they judge the engine.
  return EngineStatus(engine, checkNamed(checks, engine.checkName()));
}

QString applyDefaultsHelp(const ClassifyDefaults& stored,
                          const QList<ClassifyDraft::PendingDefault>& pending) {
  // Tested before `pending`, so that an empty store is reported as such and not as defaults that
  // already match the vault.
  if (stored.isEmpty()) return texts::kNoDefaultsHelp.toString();
  if (pending.isEmpty()) return texts::kDefaultsMatchHelp.toString();
  QStringList keys;
  for (const auto& entry : pending) keys.append(entry.key);
  // `pending` has at least one entry here, so only one and several need different wording.
  const QString count = pending.size() == 1
                            ? texts::kOneKey.toString()
                            : concat({QString::number(pending.size()), texts::kKeysSuffix});
  return concat({texts::kCopiesPrefix, count, texts::kCopiesMiddle, keys.join(u", "),
                 texts::kCopiesEnd});
}

QString scopeNotice(const std::optional<QString>& draftPath) {
  return concat({texts::kScopeNoticeBefore, draftPath ? *draftPath : texts::kScopeNoticeNoDraft.toString(),
                 texts::kScopeNoticeAfter});
}

QString notLoadedText(const std::optional<QString>& loadError) {
  return loadError ? *loadError : texts::kNotLoaded.toString();
}

std::optional<double> storedConfidence(const std::optional<QString>& stored) {
  if (!stored) return std::nullopt;
  return readDecimal(*stored);
}

double step(const std::optional<QString>& stored, double change) {
  // An absent text and one that is not a number start alike: "+" on either gives 0.5 + 0.05 =
  // 0.55.
  const double from = storedConfidence(stored).value_or(0.5);
  // Hundredths, halves away from zero: 0.8 + 0.05 is a hair above 0.85 in
  // binary and must still read 0.85.
  const double rounded = std::round((from + change) * 100) / 100;
  // Clamping comes after rounding, so the ends are exact: 0.97 + 0.05 gives 1.02 and is held to
  // 0.99, and 0.03 - 0.05 gives -0.02 and is held to 0.01. A stored number outside the range is
  // pulled back in by the first press.
  return std::clamp(rounded, 0.01, 0.99);
}

QString confidenceLabel(const std::optional<QString>& stored) {
  return stored ? *stored : texts::kConfidenceUnset.toString();
}

std::optional<QString> litRunner(const std::optional<QString>& runner) {
  const QString word = runner ? *runner : texts::kRunnerOff.toString();
  for (const QStringView option : texts::kRunnerOptions) {
    // The match is exact, with no trimming or case folding, so "True" lights no option.
    if (word == option) return word;
  }
  return std::nullopt;
}

ReadinessTint verdictTint(QStringView status) {
  if (status == u"ok") return ReadinessTint::green;
  if (status == u"fail") return ReadinessTint::red;
  // A status with no branch above still gets a warning colour and is never shown as working.
  return ReadinessTint::ochre;
}

std::optional<RunnerVerdict> runnerVerdict(const QList<DoctorCheck>& checks, bool isDirty) {
  const auto row = checkNamed(checks, texts::kOCRRunnerRow);
  if (!row) return std::nullopt;
  const QString source = (isDirty ? texts::kVerdictAboutDisk : texts::kVerdictAboutVault).toString();
  // A runner that works is named by where and with what model it reads.
  if (row->status == u"ok") return RunnerVerdict{verdictTint(row->status), row->detail, source, QString()};
  // A missing reason becomes "", which matches none of the codes below and so gets the general
  // "not ready" text, as an unknown code does.
  const QString reason = row->reason.value_or(QString());
  const QStringView said = reason == u"not_enabled"            ? texts::kRunnerIsOff
                           : reason == u"model_not_configured" ? texts::kRunnerNoModel
                           : reason == u"bad_endpoint"         ? texts::kRunnerBadAddress
                           : reason == u"daemon_unreachable"   ? texts::kRunnerNoServer
                                                               : texts::kRunnerNotReady;
  // A runner that is switched off needs no further help; every other reason adds the passed-over
  // text. For example, status "fail" with reason "bad_endpoint" gives red, the bad address text
  // and that help.
  return RunnerVerdict{verdictTint(row->status), said.toString(), source,
                       reason == u"not_enabled" ? QString() : texts::kRunnerPassedOver.toString()};
}

bool showsOCRModel(const std::optional<QString>& runner, const std::optional<QString>& model) {
  // A stored model keeps the row visible while the runner is off, so whenever
  // ocrModelStandingReason returns a note there is a row for it to stand under.
  return runner.value_or(texts::kRunnerOff.toString()) != texts::kRunnerOff ||
         !model.value_or(QString()).isEmpty();
}

std::optional<QString> ocrModelStandingReason(const std::optional<QString>& runner,
                                              const std::optional<QString>& model) {
  if (runner.value_or(texts::kRunnerOff.toString()) == texts::kRunnerOff &&
      !model.value_or(QString()).isEmpty()) {
    return texts::kOCRModelStanding.toString();
  }
  return std::nullopt;
}

QString duration(qint64 milliseconds) {
  // Wholeness is judged on the exact quotient, so 59999 ms reads "60.0s",
  // never "60s" or "1 min".
  if (milliseconds >= 60000) {
    // The cast comes before the division, because integer division would drop the fraction: 90000
    // ms must give 1.5 and not 1. 61000 ms gives about 1.02, which is not whole and reads "1.0
    // min".
    const double minutes = double(milliseconds) / 60000;
    return wholeOrOneDecimal(minutes, u" min", u" min");
  }
  return wholeOrOneDecimal(double(milliseconds) / 1000, u"s", u"s");
}

QList<TimeoutRow> timeoutRows(std::optional<ClassifyEngine> engine, const QList<DoctorCheck>& checks) {
  if (!engine) return {};
  const auto row = checkNamed(checks, engine->checkName());
  if (!row || !row->timeouts) return {};
  const DoctorTimeouts& limits = *row->timeouts;
  QList<TimeoutRow> out;
  if (limits.probeTimeoutMS) {
    QString value = duration(*limits.probeTimeoutMS);
    // The cache lifetime has no row of its own: it is added to the probe's value, and is left out
    // when no probe limit is reported.
    if (limits.probeCacheTTLMS) {
      value = concat({value, texts::kProbeReusedFor, duration(*limits.probeCacheTTLMS)});
    }
    out.append({texts::kProbeRow.toString(), value});
  }
  // Judged apart from the probe, so the result can hold this row alone.
  if (limits.classifyTimeoutMS) {
    out.append({texts::kClassifyRow.toString(), duration(*limits.classifyTimeoutMS)});
  }
  return out;
}

// This looks only at the engine, not at the doctor rows, so the caller must first have found
// timeoutRows empty; otherwise the message would contradict the limits shown.
QString timeoutsMessage(std::optional<ClassifyEngine> engine) {
  if (!engine) return texts::kNoEngineTimeouts.toString();
  if (*engine == ClassifyEngine::rules) return texts::kRulesTimeouts.toString();
  return texts::kUnreportedTimeouts.toString();
}

std::optional<ClassifyEngine> defaultEngine(const QList<DoctorCheck>& checks) {
  const std::optional<DoctorPlan> plan = chainPlan(checks);
  if (!plan) return std::nullopt;
  // What applies on this computer: the first tier that reads, which is
  // tavro's own choice wherever that one can run.
  return ClassifyEngine::fromRawValue(plan->order.isEmpty() ? plan->engine : plan->order.first());
}

QList<EngineStripOption> engineOptions(std::optional<ClassifyEngine> configured,
                                       const QList<DoctorCheck>& checks,
                                       const std::function<void(ClassifyEngine)>& pick, bool namesEngine) {
  // When the draft names an engine this stays empty, and an empty optional equals no engine, so no
  // cell is lit or worded as the default. That holds even if `configured` is empty too.
  const std::optional<ClassifyEngine> byDefault = namesEngine ? std::nullopt : defaultEngine(checks);
  QList<EngineStripOption> out;
  for (const ClassifyEngine::Case c : ClassifyEngine::allCases()) {
    const ClassifyEngine engine(c);
    const EngineStatus status = engineStatus(engine, checks);
    // The `choose` callback copies `pick` and the engine, because it runs after this function has
    // returned, when the referenced callable may be gone. Being refused does not stop a cell from
    // being selected; stripFootnote relies on that.
    EngineStripOption option{
        .id = engine.rawValue(),
        .label = engine.rawValue(),
        .selected = configured == engine || byDefault == engine,
        .refusal = status.refusalReason(configured),
        .hint = engine.summary(),
        .choose = [pick, engine] { pick(engine); },
    };
    // The refusal is only extended when there is one. Giving text to an absent refusal would grey
    // the cell, since isRefused tests for presence alone.
    if (byDefault == engine) {
      // Applied though the file says nothing: the reason it is lit.
      if (option.refusal) option.refusal = concat({texts::kTavrosDefault, texts::kDefaultThen, *option.refusal});
      option.hint = concat({texts::kTavrosDefault, texts::kDefaultSentence, *option.hint});
    }
    out.append(std::move(option));
  }
  return out;
}

bool mayPick(ClassifyEngine engine, std::optional<ClassifyEngine> configured,
             const QList<DoctorCheck>& checks) {
  // The `choose` callbacks built by engineOptions call `pick` without any test, so this is the
  // check to make before the draft is written.
  return engineStatus(engine, checks).isChoosable(configured);
}

QString pinnedMlxModel(const QList<DoctorCheck>& checks) {
  const auto row = checkNamed(checks, ClassifyEngine(ClassifyEngine::mlx).checkName());
  return row ? row->model.value_or(QString()) : QString();
}

WeightsOffer weightsOffer(const EngineStatus& status) {
  // The download is asked about first, so it takes precedence over "verified" if a status should
  // answer yes to both.
  if (status.offersWeightsDownload()) return WeightsOffer::pull;
  if (status.isSelectable()) return WeightsOffer::verified;
  return WeightsOffer::none;
}

namespace {

QString tierInWords(const QString& tier) {
  if (tier == u"apple") return texts::kTierApple.toString();
  if (tier == u"mlx") return texts::kTierMlx.toString();
  if (tier == u"ollama") return texts::kTierOllama.toString();
  if (tier == u"rules") return texts::kTierRules.toString();
  // A tier without a wording of its own appears under doctor's name for it instead of vanishing
  // from the sentence.
  return tier;
}

QString capitalised(QString text) {
  // The guard is needed because an empty string has no first character to index.
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

QString chainInWords(const DoctorPlan& plan) {
  QString out;
  if (plan.order.isEmpty()) {
    // No tier can read, so the sentence names the plan's own engine as the one that cannot run.
    out = concat({capitalised(tierInWords(plan.engine)), texts::kCannotRun});
  } else if (plan.order.size() == 1) {
    out = capitalised(tierInWords(plan.order.first()));
    // "The rules" is plural and takes "read", while the other tiers take "reads".
    out += plan.order.first() == u"rules" ? texts::kReadEveryDocumentPlural : texts::kReadsEveryDocument;
  } else {
    QStringList later;
    // The first tier opens the sentence in capitalised form, so only those after it are joined.
    // With ["apple", "ollama", "rules"] the joined part holds ollama and rules.
    for (const QString& tier : plan.order.mid(1)) later.append(tierInWords(tier));
    out = capitalised(tierInWords(plan.order.first()));
    out += texts::kFirstThen;
    out += later.join(texts::kThen);
    out += u'.';
  }
  // Skipped tiers each add a sentence of their own, whichever branch built the first one.
  for (const QString& tier : plan.skipped) {
    out += u' ';
    out += capitalised(tierInWords(tier));
    out += tier == u"apple" || tier == u"mlx" ? texts::kOnlyOnAMac : texts::kNotHere;
  }
  return out;
}

std::optional<DoctorPlan> chainPlan(const QList<DoctorCheck>& checks) {
  for (const QStringView name : {texts::kOrderRow, texts::kChainRow}) {
    // A row that is present but carries no plan is passed over, so the second name still gets its
    // turn.
    if (const auto row = checkNamed(checks, name); row && row->plan) return row->plan;
  }
  return std::nullopt;
}

TierOrder tierOrder(const QList<DoctorCheck>& checks) {
  TierOrder out;
  if (const std::optional<DoctorPlan> plan = chainPlan(checks)) {
    out.chain = chainInWords(*plan);
    // `rows` stays empty here, which keeps the chain and the per-engine list from being shown
    // together.
    return out;
  }
  // Without a plan every engine gets a row, even one that doctor did not report; its tint is then
  // ink3.
  for (const ClassifyEngine::Case c : ClassifyEngine::allCases()) {
    const EngineStatus status = engineStatus(c, checks);
    out.rows.append({c, tierTint(status), status.badge()});
  }
  return out;
}

std::optional<ForcedWarning> forcedWarning(std::optional<ClassifyEngine> configured,
                                           const QList<DoctorCheck>& checks) {
  if (!configured) return std::nullopt;
  EngineStatus status = engineStatus(*configured, checks);
  // An engine without a doctor row raises no warning, because nothing is known against it.
  if (!status.check() || status.isSelectable()) return std::nullopt;
  // Read before `status` is moved into the result below; asking the moved-from object afterwards
  // would not be reliable.
  const bool download = status.offersWeightsDownload();
  return ForcedWarning{*configured, std::move(status),
                       concat({texts::kForcedPrefix, configured->rawValue(), texts::kForcedSuffix}),
                       forcedExplanation(*configured).toString(), download};
}

bool PullRepoWatch::observe(const std::optional<QString>& repo) {
  if (repo == last_) return false;
  last_ = repo;
  // A change to none is remembered but opens nothing. The same repository coming back afterwards
  // counts as a change: "a", none, "a" returns true for the second "a".
  return repo.has_value();
}

}  // namespace tavro::app
