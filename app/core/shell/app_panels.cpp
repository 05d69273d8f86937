#include "core/shell/app_panels.hpp"

#include "core/shell/model_texts.hpp"

namespace tavro::app {

QuitConfirmation quitConfirmation(const QString& activityTitle, bool changesVault) {
  using namespace model_texts;
  QuitConfirmation out;
  out.message = kStillRunning.toString().arg(activityTitle);
  if (changesVault) {
    out.informative = kQuittingStopsItPartWay.toString();
    out.defaultChoice = QuitConfirmation::Choice::keepWorking;
  } else {
    out.informative = kQuittingStopsIt.toString();
  }
  return out;
}

QString aboutCredits(const std::optional<QString>& cliVersion) {
  using namespace model_texts;
  const QString first = cliVersion ? kDrivingTavro.toString().arg(*cliVersion) : kNotAnsweredYet.toString();
  return first + u'\n' + kNoVaultLogic.toString();
}

}  // namespace tavro::app
