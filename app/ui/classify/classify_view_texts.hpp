// What the classification controls and sheets say beside what the core
// decides (core/classify/classify_texts.hpp). The dashes are em dashes
// (U+2014), the ellipses U+2026.
#pragma once

#include <QStringView>

namespace tavro::app::classify_view_texts {

// --- Controls ---------------------------------------------------------------------

inline constexpr QStringView kConfidenceName = u"Minimum confidence";
// ConfidenceTrack uses this both as its tool tip and as its accessible description, so it has to
// read well by itself. The minus sign quoted here is the U+2212 of kStepDown, not a hyphen.
inline constexpr QStringView kConfidenceHelp =
    u"Drag for the rough value; the \u2212 and + steps and the number beside them are exact.";
inline constexpr QStringView kAddLanguage = u"+ add";
// What a screen reader names the language field and each language's chip.
inline constexpr QStringView kAddLanguageName = u"Add a language scans are read in";
// de-DE and fr-FR are examples of the form. kLanguagesNote names the standard, BCP-47, and adds
// that the order of the tags matters.
inline constexpr QStringView kAddLanguageHelp =
    u"A language tag such as de-DE or fr-FR; Return adds it to the list.";
// %1 is the language tag.
inline constexpr QStringView kRemoveLanguage = u"Remove %1";
// These sentences are promises about how requests are made. kEndpointHelp repeats the loopback
// rule and the check made just before a request, so the two texts have to stay in step.
inline constexpr QStringView kLoopbackNotice =
    u"Only a server on this computer is ever asked. tavro checks the address each time it is about "
    u"to send a document, and never follows a server that points it somewhere else. Tavro never "
    u"sends document text off this computer.";

// --- The engine precondition sheet --------------------------------------------------

inline constexpr QStringView kPreconditionDetail =
    u"tavro checked, and this is what it found. The engine cannot be chosen for this vault until "
    u"it is resolved \u2014 until the missing piece is there every ingest would fail with an error "
    u"naming it rather than quietly filing on the rules tier.";
inline constexpr QStringView kDownloadLabel = u"The download";
// The figure of 1.6 GB also stands in kMlxPinnedNote and kDefaultsMlxNote, so a different pinned
// model means editing all three. The count of nine files is given here alone.
inline constexpr QStringView kDownloadText =
    u"About 1.6 GB across nine files for the pinned default model, once. It runs tavro model pull "
    u"\u2014 the only command in the whole of Tavro that reaches the network. It is resumable and "
    u"SHA256-verifies every file, and the model is marked ready only when all of them check out, "
    u"so cancelling costs no progress. Nothing is sent: this is a download.";
// The wording says the licence note gates nothing, so while it stands no button should wait for
// the user to agree to the note.
inline constexpr QStringView kDownloadLicence =
    u"tavro prints the model's licence note when it finishes. Tavro vendors and redistributes no "
    u"weights, so the note is informational and gates nothing \u2014 reading the terms is yours to "
    u"do.";
inline constexpr QStringView kOllamaLabel = u"How to start Ollama";
// Ends in a colon because a terminal command is meant to follow; shown alone, the sentence would
// break off.
inline constexpr QStringView kOllamaText =
    u"Tavro does not start, install or manage the daemon \u2014 it only asks whether one is "
    u"answering. In a terminal:";
inline constexpr QStringView kDownloadButton = u"Download the weights\u2026";

// --- The model pull result sheet ------------------------------------------------------

inline constexpr QStringView kLicenceLabel = u"The licence note, as tavro printed it";
inline constexpr QStringView kDone = u"Done";

// --- The apply-defaults sheet ---------------------------------------------------------

inline constexpr QStringView kApplyTitle = u"Apply defaults";
// Holds the action to the draft: applying must not write vault.yaml. It also names Revert as the
// undo, so it relies on the caption and the behaviour of the save bar's button.
inline constexpr QStringView kApplyDetail =
    u"The classification defaults stored in Settings \u203a Classification, written into this "
    u"vault's draft. Nothing reaches vault.yaml here: the save bar arms, tavro doctor checks the "
    u"result, and Revert undoes it.";
inline constexpr QStringView kColumnKey = u"key";
inline constexpr QStringView kColumnNow = u"now";
inline constexpr QStringView kColumnBecomes = u"would become";
// Explains why a key may be missing from the table. If Settings has no minimum confidence and the
// vault has 0.90, the vault keeps 0.90 and no row appears for it.
inline constexpr QStringView kApplyNote =
    u"Keys left unset in Settings are not listed and are not touched \u2014 unset is no opinion, "
    u"never an instruction to clear a value this vault has.";
inline constexpr QStringView kCancel = u"Cancel";
inline constexpr QStringView kApplyButton = u"Apply defaults";


// --- The vault's Classification tab ---------------------------------------------------

inline constexpr QStringView kPaneTitle = u"Classification";
inline constexpr QStringView kPaneSubtitle = u"Which model reads your documents, and how sure it has to be.";
// The ellipsis sets this apart from kApplyButton, which has the same words without it. By desktop
// convention it marks a command that asks for something more before it acts.
inline constexpr QStringView kApplyDefaultsLink = u"Apply defaults\u2026";
inline constexpr QStringView kNoVault = u"No vault";

inline constexpr QStringView kEngineLabel = u"Engine";
inline constexpr QStringView kConfidenceLabel = u"Min. confidence";

inline constexpr QStringView kStepDown = u"\u2212";
inline constexpr QStringView kStepUp = u"+";
// The step of 0.05 is spelled out in this name and in kStepUpName, so neither follows a change of
// step size in the controls. From 0.90 they promise 0.85 and 0.95.
inline constexpr QStringView kStepDownName = u"Lower the minimum confidence by 0.05";
inline constexpr QStringView kStepUpName = u"Raise the minimum confidence by 0.05";
inline constexpr QStringView kUnset = u"Unset";
// Unsetting removes the key rather than writing a number. A vault without the key follows tavro's
// standard value, while one with that same number written out keeps its own.
inline constexpr QStringView kUnsetHelp = u"Removes the setting, so tavro's standard one applies again.";
// With a minimum of 0.90, a proposal scoring 0.85 is skipped and one scoring 0.90 is not, since
// only scores below the minimum are held back. kDefaultsConfidenceNote states the same rule and
// the same figure, so edit the two together.
inline constexpr QStringView kConfidenceNote =
    u"Below this a proposal comes back skipped as unclassified rather than filed on a guess. Nearly "
    u"every proposal scores 0.90 or more, so only values near 0.90 change anything.";

inline constexpr QStringView kModelLabel = u"Model";
inline constexpr QStringView kEndpointLabel = u"Endpoint";
inline constexpr QStringView kMlxTitle = u"MLX";
inline constexpr QStringView kMlxNote = u"weights on disk, not a server \u2014 no endpoint";
// Heads off the idea that classify.model steers MLX as well. kMlxPinnedNote and kDefaultsMlxNote
// say the same, so a configurable MLX model would make all three untrue.
inline constexpr QStringView kMlxModelHelp =
    u"Fixed by tavro, which names it in its checks. No setting changes it \u2014 "
    u"classify.model names the Ollama model only.";
inline constexpr QStringView kMlxPinnedNote =
    u"Fixed by tavro and not configurable: this is the repo tavro loads, and classify.model "
    u"names the Ollama model only. tavro model pull is what fetches it \u2014 about 1.6 GB, once.";
inline constexpr QStringView kPullModel = u"Pull model\u2026";
// Describes the opposite state to kWeightsVerified, so the two should not be shown together. Both
// are lower-case fragments without a full stop, unlike the full sentences of the notes.
inline constexpr QStringView kWeightsMissing = u"the weights are the missing piece";
inline constexpr QStringView kWeightsVerified = u"weights downloaded and verified \u2014 nothing to pull";
inline constexpr QStringView kOllamaTitle = u"Ollama";
inline constexpr QStringView kOllamaNote = u"the daemon's own two keys";
inline constexpr QStringView kOllamaModelPrompt = u"unset \u2014 tavro uses its pinned default";
// The example shows the name:tag form that Ollama prints and is not presented as the default.
// kDefaultsOllamaModelHelp differs only in its ending, because a new vault may end up on another
// computer whose daemon then needs the model.
inline constexpr QStringView kOllamaModelHelp =
    u"The Ollama model's own name, as ollama list prints it \u2014 qwen2.5:3b. It must already be "
    u"pulled into the daemon.";
// tavro's own default endpoint follows the dash.
inline constexpr QStringView kEndpointPrompt = u"unset \u2014 http://127.0.0.1:11434";
inline constexpr QStringView kEndpointHelp =
    u"The daemon's base URL. Loopback only, and checked again when the request is about to be "
    u"made.";

inline constexpr QStringView kTierOrderTitle = u"The order tavro will try";
// For a tavro that leaves out the chain order. The list then shows readiness alone, so the first
// tier listed must not be taken for the first one tried.
inline constexpr QStringView kTierOrderNote =
    u"This tavro does not report the chain order, so what is shown is each tier's readiness as "
    u"doctor gave it \u2014 not the order itself. The app shows the order when tavro states it, "
    u"and does not guess it.";
inline constexpr QStringView kRecheck = u"Re-check with tavro doctor";

inline constexpr QStringView kExtractionTitle = u"Text extraction";
inline constexpr QStringView kExtractionScope = u"ocr";
// Four cases come down to two results: a silent file and false mean off, auto and true mean on. A
// runner that is on but gets no answer is passed over, not treated as a failure.
// kDefaultsExtractionNote says the same for new vaults and has to change with this.
inline constexpr QStringView kExtractionNote =
    u"The runner is opt-in: false unless this vault asks otherwise, and a vault whose file says "
    u"nothing is false. auto and true both turn it on, and tavro treats them alike: a scan no other "
    u"reader found text in is sent to a local Ollama server, and when none answers the runner is "
    u"passed over, as if it were off. The Vision reader is the default wherever tavro's "
    u"scan reader is installed.";
inline constexpr QStringView kRunnerLabel = u"Ollama OCR runner";
// What each of the runner's values does, as a screen reader names the
// options (in the order of classify_texts::kRunnerOptions).
inline constexpr QStringView kRunnerOptionNames[] = {
    u"auto: on, the same as true", u"true: on, the same as auto",
    u"false: off, no scan is sent to a local model"};
// False is lit for a file that says false and also for one that says nothing. Pressing the lit
// option therefore still has an effect in the second case: it writes the key. kDefaultsRunnerHelp
// explains the same for new vaults.
inline constexpr QStringView kRunnerHelp =
    u"Whether a local Ollama model may read scans for this vault: on (auto or true, which tavro treats "
    u"alike) or off (false). It is off unless the vault's file says otherwise, which is why false is "
    u"lit for a file that says nothing. Choosing any of the three writes it into the file, so the "
    u"file then says what it does.";
inline constexpr QStringView kOCRModelLabel = u"Model";
// Unset means something else here than in kOllamaModelPrompt: no pinned default steps in, so a
// runner that is switched on without a model still reads nothing.
inline constexpr QStringView kOCRModelPrompt = u"unset \u2014 the runner reports itself unavailable";
inline constexpr QStringView kOCRModelHelp =
    u"A VISION model the Ollama daemon has pulled \u2014 llava, say. Not classify.model: that names "
    u"the text LLM the classifier prompts, and a text model handed a page image has nothing to "
    u"read.";
inline constexpr QStringView kLanguagesLabel = u"Vision languages";
// Reads as the end of a line rather than as a sentence. The pane leaves such a list untouched, so
// editing controls for it would contradict this text.
inline constexpr QStringView kLanguagesRefused =
    u"shaped in a way this pane will not rewrite \u2014 edit it in Vault settings";
// With the tags en-US, hi-IN, Vision tries English first and Hindi second. Leaving the key out and
// writing en-US give the same reading today but are different states: only the first goes on
// following tavro's standard choice.
inline constexpr QStringView kLanguagesNote =
    u"BCP-47 tags, in the order Vision should try them: en-US, hi-IN. Unset, tavro uses en-US "
    u"\u2014 and unset is left unset rather than written out, so tavro's standard choice keeps "
    u"applying. Tavro dispatches by file type and only reaches for a scan reader when there is no "
    u"text to extract, so these apply to scans and photographs and to nothing else.";

inline constexpr QStringView kTimeoutsLabel = u"Timeouts, for reference";
inline constexpr QStringView kTimeoutsCancel = u"Cancelling kills the child process.";
// The same bad answer has two outcomes. With no engine forced, the rules tier takes over; with one
// forced, the user gets an error.
inline constexpr QStringView kTimeoutsFallback =
    u"A model that answers with prose, or with an empty doctype, falls back to the rules tier "
    u"\u2014 except when you forced an engine, where it is an error that names the fix instead of "
    u"degrading quietly.";

// --- Settings › Classification ---------------------------------------------------------

inline constexpr QStringView kDefaultsTitle = u"Classification";
inline constexpr QStringView kDefaultsSubtitle =
    u"What a vault created in this app starts with. Kept on this computer.";
inline constexpr QStringView kDefaultsScopeHeading = u"These apply to a vault created here \u2014 and to nothing else";
// Copied once, at creation. If 0.90 is set here, a vault is created and the setting then becomes
// 0.95, that vault stays at 0.90.
inline constexpr QStringView kDefaultsScopeReach =
    u"When you make a vault with Vaults \u203a Create a vault\u2026, what is set here is written into "
    u"that new vault's vault.yaml, once, as it is created. That is all these settings do.";
inline constexpr QStringView kDefaultsScopeExisting =
    u"No vault that already exists is changed by this pane, now or later \u2014 not even the one "
    u"this window is pointed at: each vault keeps these settings in its own vault.yaml. To change a "
    u"vault you already have, open Vaults, open that vault, and use its Classification tab.";

// On this computer, Not set and rules lead to the same engine but not to the same file: the first
// leaves the engine key out, the second writes it.
inline constexpr QStringView kDefaultsEngineNote =
    u"The names are the ones a vault.yaml uses \u2014 apple, mlx, ollama, rules. Not set writes no "
    u"engine, so a vault created here uses tavro's standard choice: on this computer, the rules.";

inline constexpr QStringView kDefaultsMlxNote =
    u"Fixed by tavro and not configurable, so nothing here is written into a new vault: "
    u"classify.model names the Ollama model only. tavro model pull fetches the weights \u2014 about "
    u"1.6 GB, once, per computer.";
inline constexpr QStringView kMlxNotNamed = u"tavro doctor has not named it";
// Covers a doctor report that does not name the repo. The text says the app does not guess, so no
// fallback name should be shown beside it.
inline constexpr QStringView kMlxNotNamedHelp =
    u"doctor reports the pinned repo in its classify:mlx row. This tavro has not, so there is "
    u"nothing to show \u2014 the app does not guess it.";
// Goes with kOllamaStoredWarning. Stored Ollama values outlast a switch to another engine and
// would still be written into new vaults, so they stay in view until cleared.
inline constexpr QStringView kOllamaStoredNote = u"not the chosen engine \u2014 shown because a value is stored";
inline constexpr QStringView kDefaultsOllamaModelPrompt = u"unset \u2014 tavro's own default applies";
inline constexpr QStringView kDefaultsOllamaModelHelp =
    u"The Ollama model's own name, as ollama list prints it \u2014 qwen2.5:3b. It must already be "
    u"pulled into the daemon of whichever computer the vault ends up on.";
inline constexpr QStringView kOllamaStoredWarning =
    u"These are still what a vault created here would be given. Clear them to stop writing them.";

inline constexpr QStringView kDefaultsConfidenceNote =
    u"A proposal below this comes back skipped as unclassified rather than filed on a guess. Nearly "
    u"every proposal scores 0.90 or more, so only values near 0.90 change anything.";

inline constexpr QStringView kDefaultsExtractionNote =
    u"The runner is opt-in: a vault created here is false unless this says otherwise. auto and true "
    u"both turn it on, and tavro treats them alike: a scan no other reader found text in is sent to "
    u"a local Ollama server, and when none answers the runner is passed over, as if it were off. "
    u"The Vision reader is the default wherever tavro's scan reader is installed.";
inline constexpr QStringView kDefaultsRunnerHelp =
    u"Whether a local Ollama model may read scans for a vault created here: on (auto or true, which "
    u"tavro treats alike) or off (false). Until this is touched nothing is written into the new "
    u"vault's file and tavro treats it as off, which is why false is lit. Choosing one writes it, "
    u"so the file says what it does.";

inline constexpr QStringView kPreviewLabel = u"What a new vault would be given";
inline constexpr QStringView kPreviewEmpty = u"Nothing is set, so there is nothing to show.";
// The preview has to list what creation would write, and no more, for this text to hold;
// kPreviewEmpty covers the case where no setting is stored.
inline constexpr QStringView kPreviewNote =
    u"These lines are in no file yet. They are written only when a vault is created with Vaults "
    u"\u203a Create a vault\u2026, into that vault alone, as the vault's own tabs would write them "
    u"\u2014 tavro checks the result before it is saved, and the file's own comments are left "
    u"alone.";

inline constexpr QStringView kMachineTitle = u"\u2026and about this computer";
// Holds only if the rows come from a doctor run without a vault. Filling them from one vault's run
// would present that vault's answer as a fact about the computer.
inline constexpr QStringView kMachineIntro =
    u"These are the same for every vault on this computer, and this pane asks tavro doctor with no "
    u"vault behind it so they cannot be one vault's answer wearing the machine's name. They are "
    u"here because they decide what tavro can read a document with, not because anything on this "
    u"pane changes them.";
inline constexpr QStringView kMachineAsking = u"asking tavro doctor\u2026";
// Relies on the row order: the OCR helper and the Ollama daemon have to be the last two rows. They
// tell what the computer can run, not what a vault asks for, so a daemon that answers is no
// contradiction to a vault whose runner is false.
inline constexpr QStringView kMachineClosing =
    u"The readers of plain text, of Office and word-processing files and of old Office files are "
    u"built into tavro and need nothing installed. The last two "
    u"rows are the tools the other two readers need \u2014 tavro's OCR helper for Vision, and an "
    u"Ollama daemon answering for the Ollama reader. Both say whether this computer can run that "
    u"reader at all, never whether a vault has asked for it: which languages Vision tries, and "
    u"which model the Ollama reader is pointed at, are keys in each vault's own file and are shown "
    u"on that vault's Classification tab.";

}  // namespace tavro::app::classify_view_texts
