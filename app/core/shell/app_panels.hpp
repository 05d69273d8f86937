// What the quit confirmation and the About panel say.
#pragma once

#include <optional>

#include <QString>

namespace tavro::app {

struct QuitConfirmation {
  enum class Choice { quitAndStop, keepWorking };
  QString message;      // names the running action
  QString informative;  // what stopping it costs
  Choice defaultChoice = Choice::quitAndStop;
};

// Asked while `activityTitle` runs. Stopping an action that changes the vault
// can leave it partly applied: that one says so and defaults to keep working.
QuitConfirmation quitConfirmation(const QString& activityTitle, bool changesVault);

// The About panel's credits: which tavro the app drives (none before it
// answered), then that every fact comes from it; two lines.
QString aboutCredits(const std::optional<QString>& cliVersion);

}  // namespace tavro::app
