// What the classification controls and sheets say beside what the core
// decides (core/classify/classify_texts.hpp). The dashes are em dashes
// (U+2014), the ellipses U+2026.
#pragma once

#include <QStringView>

namespace tavro::app::classify_view_texts {

// --- Controls ---------------------------------------------------------------------

inline constexpr QStringView kConfidenceName = u"Minimum confidence";
inline constexpr QStringView kConfidenceHelp =
    u"Drag for the rough value; the \u2212 and + steps and the number beside them are exact.";
inline constexpr QStringView kAddLanguage = u"+ add";
inline constexpr QStringView kLoopbackNotice =
    u"Loopback only, and re-checked when the request is about to be made rather than when it is "
    u"typed \u2014 0.0.0.0 is not loopback, however plausible it looks. If a \u201clocal\u201d server "
    u"answers with a redirect to another host, the request is abandoned rather than resending "
    u"document text there. Tavro never sends document text off the machine.";

// --- The engine precondition sheet --------------------------------------------------

inline constexpr QStringView kPreconditionDetail =
    u"tavro checked, and this is what it found. The engine cannot be chosen for this vault until "
    u"it is resolved \u2014 until the missing piece is there every ingest would fail with an error "
    u"naming it rather than quietly filing on the rules tier.";
inline constexpr QStringView kDownloadLabel = u"The download";
inline constexpr QStringView kDownloadText =
    u"About 1.6 GB across nine files for the pinned default model, once. It runs tavro model pull "
    u"\u2014 the only command in the whole of Tavro that reaches the network. It is resumable and "
    u"SHA256-verifies every file, and the model is marked ready only when all of them check out, "
    u"so cancelling costs no progress. Nothing is sent: this is a download.";
inline constexpr QStringView kDownloadLicence =
    u"tavro prints the model's licence note when it finishes. Tavro vendors and redistributes no "
    u"weights, so the note is informational and gates nothing \u2014 reading the terms is yours to "
    u"do.";
inline constexpr QStringView kOllamaLabel = u"How to start Ollama";
inline constexpr QStringView kOllamaText =
    u"Tavro does not start, install or manage the daemon \u2014 it only asks whether one is "
    u"answering. In a terminal:";
inline constexpr QStringView kDownloadButton = u"Download the weights\u2026";

// --- The model pull result sheet ------------------------------------------------------

inline constexpr QStringView kLicenceLabel = u"The licence note, as tavro printed it";
inline constexpr QStringView kDone = u"Done";

// --- The apply-defaults sheet ---------------------------------------------------------

inline constexpr QStringView kApplyTitle = u"Apply defaults";
inline constexpr QStringView kApplyDetail =
    u"The classification defaults stored in Settings \u203a Classification, written into this "
    u"vault's draft. Nothing reaches vault.yaml here: the save bar arms, tavro doctor checks the "
    u"result, and Revert undoes it.";
inline constexpr QStringView kColumnKey = u"key";
inline constexpr QStringView kColumnNow = u"now";
inline constexpr QStringView kColumnBecomes = u"would become";
inline constexpr QStringView kApplyNote =
    u"Keys left unset in Settings are not listed and are not touched \u2014 unset is no opinion, "
    u"never an instruction to clear a value this vault has.";
inline constexpr QStringView kCancel = u"Cancel";
inline constexpr QStringView kApplyButton = u"Apply defaults";

}  // namespace tavro::app::classify_view_texts
