/*
 * Turns an engine request, a pull payload, a key count or an optional value into the strings and
 * flags the sheets lay out. The functions work from their arguments alone and keep no state.
 * PreconditionContent::of draws the problem and the download offer from the request's status, the
 * needs from its engine, and the last Ollama step from ollamaPullLine.
 */
#include "core/classify/classify_sheets.hpp"

#include "core/classify/classify_texts.hpp"
#include "core/cli/command.hpp"
#include "core/cli/tavro_cli.hpp"

namespace tavro::app {

using namespace Qt::StringLiterals;
namespace texts = classify_texts;

QString pullCommand() {
  QStringList arguments = TavroCLI::pullModelArguments(std::nullopt, u"mlx"_s);
  arguments.append(u"--json"_s);
  return TavroCLI::displayCommand(arguments, 0);
}

QString ollamaPullLine(const std::optional<QString>& model) {
  // An empty name is replaced before quoting, because a quoted empty text would still reach the
  // command as an argument.
  const QString name = model && !model->isEmpty() ? *model : texts::kOllamaDefaultModel.toString();
  return concat({texts::kOllamaPull, u" ", shellQuote(name)});
}

PreconditionContent PreconditionContent::of(const PendingEngine& request,
                                            std::optional<ClassifyEngine> currentEngine,
                                            const std::optional<QString>& modelRepo) {
  PreconditionContent out;
  const QString engine = request.engine.rawValue();
  out.title = concat({engine, texts::kNotReadySuffix});
  // A list with lines proves that a row exists, since lines() is empty without one; only that
  // makes it valid to dereference check() below.
  if (const QStringList lines = request.status.lines(); !lines.isEmpty()) {
    out.problemLabel = concat({texts::kDoctorBlockPrefix, request.status.check()->name});
    out.problemDetail = lines.join(u'\n');
  }
  out.needsLabel = concat({texts::kNeedsPrefix, engine, texts::kNeedsSuffix});
  out.needs = request.engine.preconditions();
  out.offersDownload = request.status.offersWeightsDownload();
  if (request.engine == ClassifyEngine::ollama) {
    out.ollamaHowTo = QStringList{texts::kOllamaInstall.toString(), texts::kOllamaServe.toString(),
                                  ollamaPullLine(modelRepo)};
  }
  // Names the engine the draft holds, not the one asked about: a request for mlx over a draft that
  // names rules offers to keep rules.
  out.keepText = concat({texts::kKeepPrefix, currentEngine ? currentEngine->rawValue()
                                                           : texts::kKeepCurrentSetting.toString()});
  return out;
}

namespace {

QString fileCount(qsizetype n) { return concat({QString::number(n), texts::kFileCountSuffix}); }

}  // namespace

PullResultContent PullResultContent::of(const ModelPullPayload& payload) {
  PullResultContent out;
  out.title = (payload.alreadyReady ? texts::kPullAlreadyReadyTitle : texts::kPullReadyTitle).toString();
  out.detail = (payload.alreadyReady ? texts::kPullAlreadyReadyDetail : texts::kPullReadyDetail).toString();
  out.facts.append({texts::kFactRepo.toString(), payload.repo});
  // Absent facts are skipped without leaving a gap. A payload with neither revision nor dir gives
  // three facts: repo, downloaded and reused, the last two present even when their count is 0.
  if (payload.revision) out.facts.append({texts::kFactRevision.toString(), *payload.revision});
  if (payload.dir) out.facts.append({texts::kFactCache.toString(), *payload.dir});
  out.facts.append({texts::kFactDownloaded.toString(), fileCount(payload.downloaded.size())});
  out.facts.append({texts::kFactReused.toString(), fileCount(payload.reused.size())});
  if (payload.license && !payload.license->isEmpty()) out.licence = payload.license;
  return out;
}

QString keysWouldChange(qsizetype count) {
  if (count == 1) return texts::kOneKeyWouldChange.toString();
  return concat({QString::number(count), texts::kKeysWouldChange});
}

CurrentValue CurrentValue::of(const std::optional<QString>& current) {
  // Presence decides, not content: a value that is present but empty is shown as it stands and
  // counts as set.
  if (current) return {*current, true};
  return {texts::kNotSet.toString(), false};
}

}  // namespace tavro::app
