// What `tavro-app --help` prints, and the app's manual page is made from.
#pragma once

namespace tavro::app {

// The adjacent literals are joined into one string with nothing between them, so each line has to
// carry its own \n, the blank ones too. The text already ends in a line break. Descriptions line
// up by spaces counted within the literals, so a longer flag or variable name means realigning the
// others in its section.
inline constexpr char kAppHelp[] =
    "tavro-app is the desktop app of tavro, the keeper of document vaults. It keeps no\n"
    "vault logic of its own: every fact it shows comes from running the tavro program,\n"
    "and every change it makes is a tavro run. One app runs per user: a later launch\n"
    "hands its files to the running one and exits.\n"
    "\n"
    "Files and file: URIs given are proposed for filing in the current vault, as if\n"
    "dropped on the menu-bar panel.\n"
    "\n"
    "Usage:\n"
    "  tavro-app [flags] [file or URI]...\n"
    "\n"
    "Flags:\n"
    "  -h, --help          print this help and exit\n"
    "      --open-window   open the main window at launch, whatever Settings say\n"
    "      --show-panel    show the menu-bar panel as a window at launch\n"
    "\n"
    "Environment:\n"
    "  TAVRO_BIN           the tavro program to run; else the one beside the app, then those in\n"
    "                      /usr/local/bin, /usr/bin, ~/.local/bin and on PATH\n";

}  // namespace tavro::app
