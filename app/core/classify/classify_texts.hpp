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
inline constexpr QStringView kChainRules = u"no model is ever run";

// --- One paragraph per engine --------------------------------------------------

inline constexpr QStringView kHelpApple =
    u"Built into macOS: it runs there only, so it is not available on Linux, and a vault set to it "
    u"has its documents read by the rules tier instead.";
inline constexpr QStringView kHelpMlx =
    u"A model downloaded once and run on Apple silicon. It runs on macOS only, so it is not "
    u"available on Linux.";
inline constexpr QStringView kHelpOllama =
    u"A model served by Ollama on this computer. tavro lets it answer only with a doctype of the "
    u"vault's catalog, so it cannot invent one.";
inline constexpr QStringView kHelpRules =
    u"Keywords and patterns from the doctype catalog, and nothing else. This is a choice, not a "
    u"degraded mode: no model is loaded, no daemon is contacted and no document text is ever "
    u"handed to a language model \u2014 so it is also the fastest tier and the one with the least "
    u"to go wrong.";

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
    u"to see what is missing.";

// --- Why an engine is not ready, from its doctor row's status and reason ---------

inline constexpr QStringView kWhyAppleOnAMac = u"Apple's on-device model runs only on a Mac";
inline constexpr QStringView kWhyMlxOnAMac = u"MLX models run only on a Mac";
inline constexpr QStringView kWhyNotHere = u"not available on this computer";
inline constexpr QStringView kWhyNoModel = u"no model is chosen for it";
inline constexpr QStringView kWhyNoServer = u"no Ollama server answers on this computer";
inline constexpr QStringView kWhyNotDownloaded = u"its model is not downloaded yet";
inline constexpr QStringView kWhyNoHelper = u"its helper program is not installed";
inline constexpr QStringView kWhyNoAnswer = u"it did not answer in time";
inline constexpr QStringView kWhyNotReady = u"not ready on this computer";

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


// --- The vault's Classification tab ------------------------------------------------

inline constexpr QStringView kScopeNoticeBefore =
    u"These settings belong to this vault, not to the app: they are kept in ";
inline constexpr QStringView kScopeNoticeAfter =
    u", and tavro reads them from there and nowhere else. A demo vault can run the rules tier "
    u"while your real one uses a model \u2014 that is the point of settings living with the "
    u"vault. A change here rewrites only its own lines of that file, and tavro checks the result "
    u"before it is saved; Settings \u203a Classification holds no vault's settings \u2014 it is "
    u"what a newly created vault starts from, and what the link beside the heading copies in here.";
// The file the scope notice names while no draft is loaded.
inline constexpr QStringView kScopeNoticeNoDraft = u"vault.yaml";
inline constexpr QStringView kNotLoaded =
    u"tavro has not answered about a vault yet. Choose one on the Vaults pane.";

inline constexpr QStringView kNoDefaultsHelp =
    u"No defaults are set \u2014 set them in Settings \u203a Classification. What is stored there "
    u"is what a newly created vault starts from, and what this copies in.";
inline constexpr QStringView kDefaultsMatchHelp =
    u"Every one of these already matches the defaults in Settings \u203a Classification. Keys "
    u"left unset there are not compared at all: unset is no opinion, never an instruction to "
    u"clear a value this vault has.";
// "Copies 1 key from Settings › Classification into this vault's draft: classify.engine. …"
inline constexpr QStringView kCopiesPrefix = u"Copies ";
inline constexpr QStringView kOneKey = u"1 key";
inline constexpr QStringView kKeysSuffix = u" keys";
inline constexpr QStringView kCopiesMiddle =
    u" from Settings \u203a Classification into this vault's draft: ";
inline constexpr QStringView kCopiesEnd =
    u". Keys left unset in Settings are left alone. It fills the draft only \u2014 the file pane "
    u"marks every line it changed, tavro doctor checks the result before a save can land, and "
    u"Revert undoes all of it.";

// The minimum confidence's value label while the key is absent.
inline constexpr QStringView kConfidenceUnset = u"unset";

inline constexpr QStringView kRunnerOff = u"false";
inline constexpr QStringView kRunnerOptions[] = {u"auto", u"true", u"false"};
inline constexpr QStringView kVerdictAboutDisk =
    u"tavro doctor, about the file as it is on disk \u2014 not the unsaved changes above.";
inline constexpr QStringView kVerdictAboutVault = u"tavro doctor, about this vault.";
// What doctor found of the runner, from its row's status and reason code.
inline constexpr QStringView kRunnerIsOff = u"off: no scan is sent to a local Ollama model";
inline constexpr QStringView kRunnerNoModel = u"on, but no model is chosen for it";
inline constexpr QStringView kRunnerBadAddress = u"on, but its server address cannot be used";
inline constexpr QStringView kRunnerNoServer = u"on, but no Ollama server answers on this computer";
inline constexpr QStringView kRunnerNotReady = u"not reading scans on this computer";
// The verdict's tooltip while the runner does not read scans.
inline constexpr QStringView kRunnerPassedOver =
    u"Until it is ready, scans are read by the other readers alone, as if the runner were off.";
inline constexpr QStringView kOCRModelStanding =
    u"The runner is off, so this vault will not use this model \u2014 but the key is in its file. "
    u"Clear the field to remove it.";

inline constexpr QStringView kProbeRow = u"Availability probe";
inline constexpr QStringView kProbeReusedFor = u", answer reused for ";
inline constexpr QStringView kClassifyRow = u"One classification";
inline constexpr QStringView kNoEngineTimeouts =
    u"No engine is set, so tavro applies its own default. Choose one above to see the deadlines "
    u"it runs under.";
inline constexpr QStringView kRulesTimeouts =
    u"The rules tier runs no model, so no deadline applies to it.";
inline constexpr QStringView kUnreportedTimeouts = u"This tavro does not report its timeouts.";

// "classify.engine is mlx, which is not ready on this computer"
inline constexpr QStringView kForcedPrefix = u"classify.engine is ";
inline constexpr QStringView kForcedSuffix = u", which is not ready on this computer";
inline constexpr QStringView kForcedApple =
    u"Not available on Linux \u2014 Apple's on-device model runs on macOS only, and it is not "
    u"something that can be installed. tavro does not refuse: documents are read by the rules "
    u"tier instead.";
inline constexpr QStringView kForcedMlx =
    u"Forced but unavailable \u2014 tavro treats this as an error naming `tavro model pull`, never "
    u"a quiet fall back to rules. Ingest will refuse to run until the weights are there.";
inline constexpr QStringView kForcedOllama =
    u"Forced but unavailable \u2014 start a local Ollama server and pull the model named below. "
    u"tavro treats this as an error, not a fall back to rules, so ingest will refuse rather than "
    u"file on the weakest tier.";
inline constexpr QStringView kForcedRules =
    u"Forced but unavailable \u2014 tavro treats this as an error naming the fix, not a fall back "
    u"to rules. Ingest will refuse until it is resolved.";

// Doctor's chain row in words: "The rules read every document. Apple's
// on-device model runs only on a Mac."
inline constexpr QStringView kTierApple = u"Apple\u2019s on-device model";
inline constexpr QStringView kTierMlx = u"the MLX model";
inline constexpr QStringView kTierOllama = u"the Ollama model";
inline constexpr QStringView kTierRules = u"the rules";
inline constexpr QStringView kReadsEveryDocument = u" reads every document.";
inline constexpr QStringView kReadEveryDocumentPlural = u" read every document.";
inline constexpr QStringView kFirstThen = u" first, then ";
inline constexpr QStringView kThen = u", then ";
inline constexpr QStringView kOnlyOnAMac = u" runs only on a Mac.";
inline constexpr QStringView kNotHere = u" is not available on this computer.";
// A chosen engine that cannot run, and so leaves nothing to read documents.
inline constexpr QStringView kCannotRun =
    u" is chosen but cannot run here, so nothing is classified until it can.";

// The engine tavro applies while vault.yaml names none, lit in the strip.
inline constexpr QStringView kTavrosDefault = u"tavro's default on this computer: this vault's file names no engine";
inline constexpr QStringView kDefaultThen = u"; ";
inline constexpr QStringView kDefaultSentence = u". ";

// Doctor rows the tab reads beside the engines' own.
inline constexpr QStringView kOrderRow = u"classify:order";
inline constexpr QStringView kChainRow = u"classify:chain";
inline constexpr QStringView kOCRRunnerRow = u"ocr:ollama";

// --- Settings › Classification ------------------------------------------------------

// The engine row that stores no engine.
inline constexpr QStringView kEngineUnsetId = u"unset";
inline constexpr QStringView kEngineUnsetName = u"not set";
inline constexpr QStringView kEngineUnsetHelp =
    u"No engine is remembered, so nothing is written for this key and tavro's own default "
    u"applies: on this computer, the rules.";
inline constexpr QStringView kDefaultsOCRModelStanding =
    u"The runner is off, so a vault created here would not use this model \u2014 but it is "
    u"stored, and that vault would still be given the key. Clear it to stop writing it.";

// This computer's reader rows, in the order they are listed; the tool row
// "pdftotext" stands in for "ocr:pdftotext" when that is not reported.
inline constexpr QStringView kReaderRows[] = {u"ocr:plaintext", u"ocr:office", u"ocr:textutil",
                                              u"ocr:legacyoffice", u"ocr:pdftotext"};
inline constexpr QStringView kPdftotextReaderRow = u"ocr:pdftotext";
inline constexpr QStringView kPdftotextToolRow = u"pdftotext";
inline constexpr QStringView kReaderToolRows[] = {u"tavro-nativa", u"ollama"};

}  // namespace tavro::app::classify_texts
