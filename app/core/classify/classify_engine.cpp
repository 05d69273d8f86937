/*
 * Maps each engine to its config word, display texts and doctor row name, and turns that row into
 * answers a screen can show. EngineStatus::fromReport finds the row through checkName() and keeps
 * a copy; the other EngineStatus methods work from that copy, the engine and, for choosing, the
 * engine the draft names. Having no row is kept apart from having a bad one: an engine without a
 * row may still be picked. Reason codes count only while the status is not "ok".
 */
#include "core/classify/classify_engine.hpp"

#include <span>

#include <QHashFunctions>

#include "core/classify/classify_texts.hpp"
#include "core/cli/command.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = classify_texts;

namespace {

QStringList toList(std::span<const QStringView> lines) {
  QStringList out;
  for (const QStringView line : lines) out.append(line.toString());
  return out;
}

}  // namespace

std::optional<ClassifyEngine> ClassifyEngine::fromRawValue(QStringView raw) {
  // Searches through rawValue() instead of a second table, so reading and writing the word cannot
  // drift apart. "Mlx" matches nothing and gives none.
  for (const Case c : allCases()) {
    if (ClassifyEngine(c).rawValue() == raw) return ClassifyEngine(c);
  }
  return std::nullopt;
}

QString ClassifyEngine::rawValue() const {
  // With no default label, compilers can warn when a Case is added but not handled. The rules case
  // breaks to the return after the switch, which also gives every path a value; the switches below
  // follow the same pattern.
  switch (case_) {
    case apple: return u"apple"_s;
    case mlx: return u"mlx"_s;
    case ollama: return u"ollama"_s;
    case rules: break;
  }
  return u"rules"_s;
}

QString ClassifyEngine::label() const {
  switch (case_) {
    case apple: return texts::kLabelApple.toString();
    case mlx: return texts::kLabelMlx.toString();
    case ollama: return texts::kLabelOllama.toString();
    case rules: break;
  }
  return texts::kLabelRules.toString();
}

QString ClassifyEngine::chain() const {
  switch (case_) {
    case apple: return texts::kChainApple.toString();
    case mlx: return texts::kChainMlx.toString();
    case ollama: return texts::kChainOllama.toString();
    case rules: break;
  }
  return texts::kChainRules.toString();
}

QString ClassifyEngine::help() const {
  switch (case_) {
    case apple: return texts::kHelpApple.toString();
    case mlx: return texts::kHelpMlx.toString();
    case ollama: return texts::kHelpOllama.toString();
    case rules: break;
  }
  return texts::kHelpRules.toString();
}

QString ClassifyEngine::summary() const {
  return concat({label(), texts::kRefusalSeparator, chain(), u". ", help()});
}

QString ClassifyEngine::checkName() const { return u"classify:"_s + rawValue(); }

QStringList ClassifyEngine::preconditions() const {
  switch (case_) {
    case apple: return toList(texts::kNeedsApple);
    case mlx: return toList(texts::kNeedsMlx);
    case ollama: return toList(texts::kNeedsOllama);
    case rules: break;
  }
  return toList(texts::kNeedsRules);
}

size_t qHash(ClassifyEngine engine, size_t seed) noexcept {
  // The :: is required: inside this namespace the name qHash finds this very function and hides
  // Qt's integer overloads. Equal engines share a Case and therefore a hash.
  return ::qHash(int(ClassifyEngine::Case(engine)), seed);
}

EngineStatus EngineStatus::fromReport(ClassifyEngine engine, const DoctorPayload* report) {
  if (report) {
    const QString name = engine.checkName();
    for (const DoctorCheck& check : report->checks) {
      // The row is copied into the status, which therefore stays valid after the report is gone.
      if (check.name == name) return EngineStatus(engine, check);
    }
  }
  return EngineStatus(engine, std::nullopt);
}

bool EngineStatus::isSelectable() const { return check_ && check_->status == u"ok"; }

QString EngineStatus::badge() const {
  if (!check_) return texts::kBadgeNotReported.toString();
  if (check_->status == u"ok") {
    return (engine_ == ClassifyEngine::rules ? texts::kBadgeAlwaysAvailable
                                             : texts::kBadgeAvailable)
        .toString();
  }
  if (check_->status == u"warn") return texts::kBadgeNotReady.toString();
  // Every status word other than "ok" and "warn" ends here, unknown ones included.
  return texts::kBadgeUnavailable.toString();
}

// The status is not consulted, so an "ok" row that carries a detail still gives a line.
QStringList EngineStatus::lines() const {
  QStringList out;
  if (!check_) return out;
  if (!check_->detail.isEmpty()) out.append(check_->detail);
  for (const auto& field : {check_->impact, check_->fix}) {
    if (field && !field->isEmpty()) out.append(*field);
  }
  return out;
}

std::optional<QString> EngineStatus::missingPrecondition() const {
  if (!check_ || check_->status == u"ok") return std::nullopt;
  return check_->reason;
}

bool EngineStatus::offersWeightsDownload() const {
  // The row must be tested before it is read. An mlx row with status "warn" and reason
  // "weights_missing" gives true; the same row for ollama gives false, and so does an absent
  // reason, which equals no code.
  return engine_.offersDownload() && check_ && check_->status != u"ok" &&
         check_->reason == ClassifyEngine::weightsMissing;
}

bool EngineStatus::isChoosable(std::optional<ClassifyEngine> configured) const {
  if (!check_ || check_->status == u"ok") return true;
  // With ollama at "warn", a draft that names ollama may keep it, while a draft that names mlx may
  // not switch to it. An empty `configured` equals no engine, so it refuses as well.
  return configured == engine_;
}

std::optional<QString> EngineStatus::refusalReason(std::optional<ClassifyEngine> configured) const {
  if (isChoosable(configured)) return std::nullopt;
  // Reached only with a row that is not "ok", so why() always gets past its own early return here.
  return why();
}

QString EngineStatus::why() const {
  if (!check_ || check_->status == u"ok") return {};
  // What this platform lacks by design.
  if (check_->status == u"unavailable") {
    if (engine_ == ClassifyEngine::apple) return texts::kWhyAppleOnAMac.toString();
    if (engine_ == ClassifyEngine::mlx) return texts::kWhyMlxOnAMac.toString();
    return texts::kWhyNotHere.toString();
  }
  // An absent reason becomes an empty text, matches none of the codes and falls through to the
  // general sentence at the end, as an unknown code does.
  const QString reason = check_->reason.value_or(QString());
  if (reason == u"model_not_configured") return texts::kWhyNoModel.toString();
  if (reason == u"daemon_unreachable") return texts::kWhyNoServer.toString();
  if (reason == u"model_not_pulled" || reason == ClassifyEngine::weightsMissing) {
    return texts::kWhyNotDownloaded.toString();
  }
  if (reason == u"helper_missing") return texts::kWhyNoHelper.toString();
  if (reason == u"probe_timeout") return texts::kWhyNoAnswer.toString();
  return texts::kWhyNotReady.toString();
}

}  // namespace tavro::app
