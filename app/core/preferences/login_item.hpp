// "Open at login": the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/tavro.desktop, which starts the app as any
// launch does (tray icon; the window as the launch choice says). The entry
// is ours only while it is exactly what we write: one a person edited, or
// switched off with Hidden=true, reads as off and is left alone until the
// switch is turned on again.
#pragma once

#include <expected>

#include <QString>

namespace tavro::app {

// ${XDG_CONFIG_HOME:-~/.config}/autostart/tavro.desktop; a relative
// XDG_CONFIG_HOME is ignored, as the standard says.
QString autostartPath();

// The entry that launches `executable` with no arguments.
QString autostartEntry(const QString& executable);

// `executable` as one argument of a desktop entry's Exec key.
QString execArgument(const QString& executable);

// Whether the entry at `path` is exactly the one for `executable`.
bool opensAtLogin(const QString& path, const QString& executable);

// On: writes the entry (a new file renamed over the old one, mode 0644; a
// link there is replaced, never followed). Off: removes it; a missing entry
// counts as removed. The message names the path and the system's reason.
std::expected<void, QString> setOpensAtLogin(const QString& path, const QString& executable, bool on);

}  // namespace tavro::app
