// When the main window opens by itself at launch: the General pane's choice,
// stored by case name under "openWindowAtLaunch", and the first-run flag
// "hasOpenedMainWindow" that the launch reads and then sets.
#pragma once

#include <optional>

#include <QString>

namespace tavro::app {

class Preferences;

enum class LaunchBehaviour { everyLaunch, firstLaunch, never };

inline const QString kOpenWindowAtLaunchKey = QStringLiteral("openWindowAtLaunch");
inline const QString kHasOpenedMainWindowKey = QStringLiteral("hasOpenedMainWindow");

// All cases in declaration order.
inline constexpr LaunchBehaviour kAllLaunchBehaviours[] = {
    LaunchBehaviour::everyLaunch, LaunchBehaviour::firstLaunch, LaunchBehaviour::never};

// The raw value: the case name.
QString rawValue(LaunchBehaviour v);
// The case of exactly that name, or none.
std::optional<LaunchBehaviour> launchBehaviourFromRaw(const QString& text);

// The stored choice; absent or any other text reads as firstLaunch.
LaunchBehaviour launchBehaviour(const Preferences& prefs);
void setLaunchBehaviour(Preferences& prefs, LaunchBehaviour v);

// The first-run flag: true only when stored as "true"; absent reads false.
bool hasOpenedMainWindow(const Preferences& prefs);
void setHasOpenedMainWindow(Preferences& prefs);

// The argument that opens the main window whatever the choice says.
inline const QString kOpenWindowArgument = QStringLiteral("--open-window");
// The argument that shows the tray panel as a normal window at launch.
inline const QString kShowPanelArgument = QStringLiteral("--show-panel");

// Whether a launch opens the main window: every launch, the first one (when
// the earlier flag is false), or when asked by the argument.
bool opensMainWindowAtLaunch(LaunchBehaviour behaviour, bool openedBefore, bool openWindowArgument);

}  // namespace tavro::app
