// What differs between the platform the program was designed on and this one:
// remedy texts that name a package manager or an install location, and the
// extra folders searched for native helpers. One place, so the choice is one
// edit and the doctor and the extraction tiers print the same words.
#pragma once

#include <array>
#include <string_view>

namespace tavro::platform {

// The command that installs poppler's pdftotext and pdfinfo here.
inline constexpr std::string_view kInstallPoppler = "apt-get install poppler-utils";

// Where textutil would come from; there is no package for it on this system,
// so the remedy stays a statement of fact.
inline constexpr std::string_view kTextUtilOrigin = "it ships with macOS";

// Where a user keeps the bash completion script (`tavro completion` help).
inline constexpr std::string_view kBashCompletionPath = "~/.local/share/bash-completion/completions/tavro";
// The help's closing line on how a packaged install sets completion up;
// empty here: no package of tavro installs the scripts on this system.
inline constexpr std::string_view kCompletionInstallNote = "";

// The "platform" the doctor reports: operating system and processor.
#if defined(__aarch64__)
inline constexpr std::string_view kPlatform = "linux/arm64";
#else
inline constexpr std::string_view kPlatform = "linux/amd64";
#endif

// Doctor remedies for tools that are missing. Spotlight and brctl belong to
// macOS alone; a vault may be opened from a Mac too, so the facts stay.
inline constexpr std::string_view kSpotlightFix = "Spotlight ships with macOS; nothing to install";
inline constexpr std::string_view kBrctlFix = "brctl ships with macOS; nothing to install";
inline constexpr std::string_view kInstallOllama = "install Ollama from https://ollama.com/download (optional)";
// How to get the native helper when it is not found.
inline constexpr std::string_view kHelperFix =
    "build it from a source checkout (the nativa package, release configuration), then copy the built "
    "tavro-nativa onto your PATH or into /usr/local/libexec/tavro; packaged builds arrive with the first "
    "tagged release";

// Folders searched for a native helper after PATH, in order.
inline constexpr std::array<std::string_view, 2> kHelperDirs = {
    "/usr/local/libexec/tavro",
    "/usr/libexec/tavro",
};

}  // namespace tavro::platform
