/*
 * Stores the launch choice and the opened-before flag as text in Preferences, and decides from
 * them whether the main window opens at launch. Reading goes back through rawValue(), so both
 * directions share one spelling.
 */
#include "core/preferences/launch_behaviour.hpp"

#include "core/preferences/preferences.hpp"

namespace tavro::app {

QString rawValue(LaunchBehaviour v) {
  switch (v) {
    case LaunchBehaviour::everyLaunch: return QStringLiteral("everyLaunch");
    case LaunchBehaviour::never: return QStringLiteral("never");
    // Leaves the switch for the shared return below, which also covers a value outside the enum.
    case LaunchBehaviour::firstLaunch: break;
  }
  return QStringLiteral("firstLaunch");
}

std::optional<LaunchBehaviour> launchBehaviourFromRaw(const QString& text) {
  for (LaunchBehaviour v : kAllLaunchBehaviours) {
    if (rawValue(v) == text) return v;
  }
  return std::nullopt;
}

LaunchBehaviour launchBehaviour(const Preferences& prefs) {
  // A missing or unrecognised text both end as firstLaunch.
  return launchBehaviourFromRaw(prefs.textOnly(kOpenWindowAtLaunchKey).value_or(QString()))
      .value_or(LaunchBehaviour::firstLaunch);
}

void setLaunchBehaviour(Preferences& prefs, LaunchBehaviour v) {
  (void)prefs.setText(kOpenWindowAtLaunchKey, rawValue(v));
}

bool hasOpenedMainWindow(const Preferences& prefs) {
  // Only the exact text "true" counts; anything else reads as not opened yet.
  return prefs.text(kHasOpenedMainWindowKey) == QStringLiteral("true");
}

void setHasOpenedMainWindow(Preferences& prefs) {
  (void)prefs.setText(kHasOpenedMainWindowKey, QStringLiteral("true"));
}

bool opensMainWindowAtLaunch(LaunchBehaviour behaviour, bool openedBefore, bool openWindowArgument) {
  switch (behaviour) {
    case LaunchBehaviour::everyLaunch: return true;
    case LaunchBehaviour::firstLaunch:
      if (!openedBefore) return true;
      break;
    case LaunchBehaviour::never: break;
  }
  // The argument can open the window even under `never`, but it cannot keep it closed.
  return openWindowArgument;
}

}  // namespace tavro::app
