/*
 * Builds the wording and default button of the quit prompt, finds a help location and composes the
 * credits text. QuitQuestion follows the model's activity, so a listener can call current() again
 * on each changed() and get text that fits, even once the activity has ended.
 */
#include "core/shell/app_panels.hpp"

#include <QDir>
#include <QFileInfo>

#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"

namespace tavro::app {

QuitConfirmation quitConfirmation(const QString& activityTitle, bool changesVault) {
  using namespace model_texts;
  QuitConfirmation out;
  out.message = kStillRunning.toString().arg(activityTitle);
  if (changesVault) {
    out.informative = kQuittingStopsItPartWay.toString();
    // Set only here; the other branch keeps the default that QuitConfirmation starts with.
    out.defaultChoice = QuitConfirmation::Choice::keepWorking;
  } else {
    out.informative = kQuittingStopsIt.toString();
  }
  out.quitLabel = kQuitAndStop.toString();
  return out;
}

QuitConfirmation quitConfirmationAfter(const QString& endedTitle) {
  using namespace model_texts;
  return {kHasEnded.toString().arg(endedTitle), kNothingToStop.toString(),
          QuitConfirmation::Choice::quitAndStop, kQuitNow.toString()};
}

QuitQuestion::QuitQuestion(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  // Covers an activity already running, whose signal came before the connect below.
  if (model_.activity()) asked_ = model_.activity()->title;
  connect(&model_, &AppModel::activityChanged, this, [this] {
    // A cleared activity leaves the last title in place for current() to name.
    if (model_.activity()) asked_ = model_.activity()->title;
    Q_EMIT changed();
  });
}

QuitConfirmation QuitQuestion::current() const {
  if (const auto& activity = model_.activity()) return quitConfirmation(activity->title, model_.isChangingVault());
  return quitConfirmationAfter(asked_);
}

std::optional<QUrl> helpLocation(const QString& configured, const QString& appDir) {
  const QUrl url(configured, QUrl::StrictMode);
  // A scheme is required, so "docs/help.html" falls through to the README.
  if (!configured.isEmpty() && url.isValid() && !url.scheme().isEmpty()) return url;
  const QFileInfo readme(QDir(appDir).filePath(QStringLiteral("../share/doc/tavro/README.md")));
  // An empty appDir would resolve against the working directory.
  if (!appDir.isEmpty() && readme.isFile()) return QUrl::fromLocalFile(readme.canonicalFilePath());
  return std::nullopt;
}

QString aboutCredits(const std::optional<QString>& cliVersion) {
  using namespace model_texts;
  const QString first = cliVersion ? kDrivingTavro.toString().arg(*cliVersion) : kNotAnsweredYet.toString();
  return first + u'\n' + kNoVaultLogic.toString();
}

}  // namespace tavro::app
