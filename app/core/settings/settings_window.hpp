// The decisions of the Settings window and its panes, headless: which pane
// the sidebar lists and what each entry shows beside its label, the version
// footer's lines, the Appearance pane's mode note, and the Privacy & audit
// pane's facts (the program's "found via" line and where the audit log lives).
#pragma once

#include <optional>

#include <QString>

#include "core/cli/binary_resolver.hpp"
#include "core/cli/doctor_payload.hpp"
#include "core/cli/version_check.hpp"
#include "core/preferences/look.hpp"

namespace tavro::app {

class Preferences;

// The Settings window's panes, in sidebar order; the raw value is the label.
enum class SettingsPane { general, appearance, classification, privacy };
inline constexpr SettingsPane kAllSettingsPanes[] = {SettingsPane::general, SettingsPane::appearance,
                                                     SettingsPane::classification, SettingsPane::privacy};

// "General", "Appearance", "Classification", "Privacy & audit".
QString rawValue(SettingsPane pane);
// The pane of exactly that label, or none.
std::optional<SettingsPane> settingsPaneFromRaw(const QString& text);

// The sidebar entry's hint: for Classification the stored default engine's
// raw value, "unset" when it names no engine; none for the other panes.
// Reads the preferences on every call.
std::optional<QString> paneHint(SettingsPane pane, const Preferences& prefs);

// The colour role of an entry's dot.
enum class PaneDot { accent, ink3, ochre };
// Privacy: ochre while the versions do not match, else ink3; others accent.
PaneDot paneDot(SettingsPane pane, const VersionSkew& skew);

// The app's version (QCoreApplication::applicationVersion()), or "from
// source" when it has none.
QString appVersion();
// "tavro-app " and the app's version.
QString appVersionLine();
// "tavro " and the answer of `tavro --version`, or "tavro — no answer yet".
QString cliVersionLine(const std::optional<QString>& cliVersion);

// The Appearance pane's note under "Mode": the pinned mode, or the scheme
// the system has now.
QString modeNote(TavroAppearance appearance, bool schemeIsDark);

// The "Everything is read on this device" fact: it names only the engines
// whose row in this computer's doctor report says "ok" (none before a report
// came), never an engine this computer does not have.
QString localReadingBody(const std::optional<DoctorPayload>& machineReport);

// "found via <place> · reports version <version or —>"; the place is how
// the program was found (ResolvedBinary::describedAs).
QString foundViaLine(ResolvedBinary::Source source, const std::optional<QString>& cliVersion);

// Where the current vault's audit log lives, as its doctor report names it
// (tavro's own default included); none without a report or a vault.
std::optional<QString> auditLogPath(const std::optional<DoctorPayload>& report);
// What "Show in Folder" shows for a log at `log`: the log once written,
// else the nearest folder on its way that exists (a log's folders are made
// with its first line).
QString revealedForLog(const QString& log);

}  // namespace tavro::app
