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

}  // namespace tavro::app::classify_texts
