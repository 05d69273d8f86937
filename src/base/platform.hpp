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

// Where a user keeps the bash completion script (`tavro completion` help).
inline constexpr std::string_view kBashCompletionPath = "~/.local/share/bash-completion/completions/tavro";
// The help's closing line on how a packaged install sets completion up.
inline constexpr std::string_view kCompletionInstallNote =
    "The tavro Debian package (or `cmake --install`) puts these scripts where bash, zsh and fish find "
    "them; then nothing more is needed.";

// The "platform" the doctor reports: operating system and processor.
#if defined(__aarch64__)
inline constexpr std::string_view kPlatform = "linux/arm64";
#else
inline constexpr std::string_view kPlatform = "linux/amd64";
#endif

// What this platform lacks by design. The doctor says so in a row of its own
// status, never as a warning: there is nothing to install or change.
inline constexpr std::string_view kName = "Linux";
inline constexpr std::string_view kSpotlightAbsent = "not available on Linux: mdfind is the macOS Spotlight tool";
inline constexpr std::string_view kBrctlAbsent = "not available on Linux: brctl is the macOS tool for iCloud Drive";
inline constexpr std::string_view kAppleAbsent =
    "not available on Linux: Apple's on-device model runs on macOS only";
inline constexpr std::string_view kMLXAbsent = "not available on Linux: MLX models run on macOS only";
inline constexpr std::string_view kInstallOllama = "install Ollama from https://ollama.com/download (optional)";
// How to get the native helper when it is not found: here it is tavro's own
// OCR helper, installed beside tavro.
inline constexpr std::string_view kHelperFix =
    "tavro-nativa is installed beside tavro by the tavro Debian package and by `cmake --install`; reinstall "
    "tavro, or set TAVRO_NATIVA to the path of a helper that speaks the same JSON contract (version 1), or put "
    "one named tavro-nativa on your PATH or into /usr/local/libexec/tavro";
inline constexpr std::string_view kHelperMissingImpact =
    "scanned PDFs and images yield no text (no OCR), and there is no Apple Foundation Models classifier; "
    "pdftotext and the offline rules classifier still work";
// The OCR tier's detail when the helper is not found.
inline constexpr std::string_view kHelperMissingDetail =
    "tavro-nativa not found (it is installed beside tavro; set $TAVRO_NATIVA for a local build)";
// The remedy of a demanded Apple engine whose helper is missing.
inline constexpr std::string_view kAppleHint =
    "tavro-nativa is a macOS program (Apple's on-device model also needs macOS 26); point $TAVRO_NATIVA at "
    "a helper that speaks the same contract, or choose another classify.engine";
// The remedy of a demanded MLX engine that is missing.
inline constexpr std::string_view kMLXHint =
    "tavro-nativa-mlx is a macOS program (MLX needs Apple silicon); point $TAVRO_NATIVA_MLX at a helper that "
    "speaks the same contract, or choose another classify.engine";

// Folders searched for a native helper after PATH, in order.
inline constexpr std::array<std::string_view, 2> kHelperDirs = {
    "/usr/local/libexec/tavro",
    "/usr/libexec/tavro",
};

}  // namespace tavro::platform
