// What people read about the classification engines: their names, what runs
// when each is configured, what each needs, and the readiness badges. The
// dashes are em dashes (U+2014); the apostrophes are ASCII.
#pragma once

#include <QStringView>

namespace tavro::app::classify_texts {

// --- Engine names on buttons, rows and hints ---------------------------------

inline constexpr QStringView kLabelApple = u"Apple";
inline constexpr QStringView kLabelMlx = u"MLX";
inline constexpr QStringView kLabelOllama = u"Ollama";
inline constexpr QStringView kLabelRules = u"Rules only";

// --- What runs, in order, when the engine is configured ----------------------

inline constexpr QStringView kChainApple = u"Apple's on-device model, then rules";
inline constexpr QStringView kChainMlx = u"the configured MLX model, then rules";
inline constexpr QStringView kChainOllama = u"the configured Ollama model, then rules";
inline constexpr QStringView kChainRules = u"rules only \u2014 no LLM is ever run";

// --- One paragraph per engine --------------------------------------------------

inline constexpr QStringView kHelpApple =
    u"Apple's on-device model, through tavro-nativa. Nothing to download and nothing to keep "
    u"running \u2014 and on a computer without the model, documents are read by the rules tier "
    u"rather than failing. That is why it is the default.";
inline constexpr QStringView kHelpMlx =
    u"Quantised local weights run through the MLX helper. A separate binary, because it drags a "
    u"large dependency in.";
inline constexpr QStringView kHelpOllama =
    u"A local Ollama daemon, constrained to the vault's doctype catalog by a JSON schema so it "
    u"cannot invent a doctype.";
inline constexpr QStringView kHelpRules =
    u"Keywords and patterns from the doctype catalog, and nothing else. This is a choice, not a "
    u"degraded mode: no model is loaded, no daemon is contacted and no document text is ever "
    u"handed to an LLM \u2014 so it is also the fastest tier and the one with the least to go "
    u"wrong.";

// --- What each engine needs, one line per item ---------------------------------

inline constexpr QStringView kNeedsApple[] = {
    u"macOS 26 or newer \u2014 on macOS 15 the on-device model does not exist at all",
    u"tavro-nativa on PATH, or $TAVRO_NATIVA pointing at a build of it",
    u"Apple's on-device model available and enabled on this computer",
};
inline constexpr QStringView kNeedsMlx[] = {
    u"tavro-nativa-mlx on PATH, or $TAVRO_NATIVA_MLX pointing at a build",
    u"its Metal shader library, built alongside the helper",
    u"the weights downloaded and verified \u2014 about 1.6 GB for the pinned default",
};
inline constexpr QStringView kNeedsOllama[] = {
    u"an Ollama daemon answering at the endpoint below",
    u"the named model already pulled into it \u2014 tavro checks the model is present, not "
    u"merely that the daemon answers",
};
inline constexpr QStringView kNeedsRules[] = {
    u"Nothing. It is built in and offline.",
};

// --- Readiness badges, from the engine's doctor row ----------------------------

inline constexpr QStringView kBadgeNotReported = u"not reported";
inline constexpr QStringView kBadgeAlwaysAvailable = u"always available";
inline constexpr QStringView kBadgeAvailable = u"available";
inline constexpr QStringView kBadgeNotReady = u"not ready";
inline constexpr QStringView kBadgeUnavailable = u"unavailable";

// --- The engine strip's footnote -------------------------------------------------

// Between a refused engine's label and doctor's words about it.
inline constexpr QStringView kRefusalSeparator = u" \u2014 ";
inline constexpr QStringView kGreyedEngineNote =
    u"A greyed engine is one tavro doctor reports as not ready and cannot be chosen. Point at it "
    u"for doctor's own words about what is missing.";

// --- The engine readiness sheets -------------------------------------------------

// After the engine's raw value: "mlx is not ready on this computer".
inline constexpr QStringView kNotReadySuffix = u" is not ready on this computer";
// Before the doctor row's name on the problem block.
inline constexpr QStringView kDoctorBlockPrefix = u"tavro doctor \u00b7 ";
// Around the engine's raw value: "What mlx needs".
inline constexpr QStringView kNeedsPrefix = u"What ";
inline constexpr QStringView kNeedsSuffix = u" needs";
// The keep button: "Keep " and the engine the draft names, else the setting.
inline constexpr QStringView kKeepPrefix = u"Keep ";
inline constexpr QStringView kKeepCurrentSetting = u"the current setting";
// How to start Ollama, one line each; the last ends in the model to pull.
inline constexpr QStringView kOllamaInstall =
    u"install Ollama from https://ollama.com/download (optional)";
inline constexpr QStringView kOllamaServe = u"ollama serve";
inline constexpr QStringView kOllamaPull = u"ollama pull";
inline constexpr QStringView kOllamaDefaultModel = u"qwen2.5:3b";

inline constexpr QStringView kPullAlreadyReadyTitle = u"Already downloaded";
inline constexpr QStringView kPullAlreadyReadyDetail =
    u"Every file was already there and verified, so nothing was downloaded.";
inline constexpr QStringView kPullReadyTitle = u"The weights are ready";
inline constexpr QStringView kPullReadyDetail =
    u"tavro verified every file's SHA256 before marking the model ready.";
inline constexpr QStringView kFactRepo = u"repo";
inline constexpr QStringView kFactRevision = u"revision";
inline constexpr QStringView kFactCache = u"cache";
inline constexpr QStringView kFactDownloaded = u"downloaded";
inline constexpr QStringView kFactReused = u"reused";
// After a count of files: "9 file(s)".
inline constexpr QStringView kFileCountSuffix = u" file(s)";

// --- The apply-defaults sheet -----------------------------------------------------

inline constexpr QStringView kOneKeyWouldChange = u"1 key would change";
// After any other count: "3 keys would change".
inline constexpr QStringView kKeysWouldChange = u" keys would change";
// The "now" column of a key the draft does not have.
inline constexpr QStringView kNotSet = u"not set";

}  // namespace tavro::app::classify_texts
