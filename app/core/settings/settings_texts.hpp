// What people read in the Settings window and its General, Appearance and
// Privacy & audit panes. The dashes are em dashes (U+2014); the middle dots
// U+00B7.
#pragma once

#include <QStringView>

namespace tavro::app::settings_texts {

// These constants are views of string literals, which live as long as the program, so they can be
// kept and passed without copying. Code that needs a QString has to convert.
inline constexpr QStringView kWindowTitle = u"Settings";

// --- Sidebar and footer ----------------------------------------------------------

inline constexpr QStringView kPaneGeneral = u"General";
inline constexpr QStringView kPaneAppearance = u"Appearance";
inline constexpr QStringView kPaneClassification = u"Classification";
inline constexpr QStringView kPanePrivacy = u"Privacy & audit";
inline constexpr QStringView kHintUnset = u"unset";
// Ends in a space so that what follows can be set directly after it: with kFromSource the line
// reads "tavro-app from source". Trimming it would run the words together.
inline constexpr QStringView kAppLine = u"tavro-app ";
inline constexpr QStringView kFromSource = u"from source";
inline constexpr QStringView kCliLine = u"tavro ";
// A complete line of its own, unlike kCliLine, which ends in a space and waits for something to
// follow.
inline constexpr QStringView kNoAnswerYet = u"tavro \u2014 no answer yet";

// --- General ---------------------------------------------------------------------

inline constexpr QStringView kGeneralTitle = u"General";
// Covers the whole pane, so a setting that writes into a vault does not belong under it.
inline constexpr QStringView kGeneralSubtitle =
    u"How the app behaves on this computer. None of it reaches a vault.";
inline constexpr QStringView kOpenWindowBlock = u"Open the window";
// States a rule that outranks the choices below: without a tray the window opens whatever is
// picked, since otherwise nothing of the app would be visible.
inline constexpr QStringView kOpenWindowNote =
    u"Tavro starts as an icon in the system tray, so a first-time user has little sign it "
    u"started; without a tray the window always opens. Its task-bar entry appears once a window "
    u"is open and goes away when the last one closes. The app remembers whether its window was "
    u"ever opened \u2014 this makes that choice visible instead of permanent.";
inline constexpr QStringView kEveryLaunch = u"Every launch";
inline constexpr QStringView kFirstLaunchOnly = u"First launch only";
// Holds only where there is a tray, as the note above says.
inline constexpr QStringView kNever = u"Never";
inline constexpr QStringView kTrayBlock = u"Tray";
inline constexpr QStringView kShowVaultName = u"Show the vault's name on the tray icon";
// The 16 is plain text, not a placeholder, so it has to change together with the limit it
// describes. The note also explains an empty result: a vault without a name of its own shows
// nothing, not its folder's name.
inline constexpr QStringView kShowVaultNameHelp =
    u"Only for a vault whose vault.yaml gives it a name, cut to 16 characters, in the icon's "
    u"tooltip. A vault without one would show its folder's name \u2014 often just "
    u"\u201CDocuments\u201D \u2014 so nothing is shown for it.";
inline constexpr QStringView kTodayTag = u"today";
inline constexpr QStringView kOpenAtLogin = u"Open at login";
// The path is written out for reading, and must match the entry the app writes and removes. The
// last sentence sets a rule for the switch: off can mean that a hand-edited entry exists, not only
// that there is none.
inline constexpr QStringView kOpenAtLoginNote =
    u"A tray app that has to be launched by hand is a tray app you forget you have. On, the app "
    u"writes the autostart entry ~/.config/autostart/tavro.desktop and starts in the tray when you "
    u"log in; off removes it. An entry you edited yourself shows as off until you switch it on.";
inline constexpr QStringView kDashboardBlock = u"The first dashboard count";
// Accepts tags beyond the vault's vocabulary, so a count of zero is a proper answer and not an
// error.
inline constexpr QStringView kDashboardNote =
    u"The documents carrying this tag are counted first on the dashboard. Any tag works, also one "
    u"outside the vault's vocabulary; a tag no document carries counts nothing.";
inline constexpr QStringView kFindTagLabel = u"Tag to count";
inline constexpr QStringView kRecount = u"Recount";

// --- Appearance ------------------------------------------------------------------

inline constexpr QStringView kAppearanceTitle = u"Appearance";
// The number counts the blocks below: mode, accent and density. Adding or removing one means
// changing this word.
inline constexpr QStringView kAppearanceSubtitle = u"Three settings, all local to this computer and instant.";
inline constexpr QStringView kModeBlock = u"Mode";
// Needs no placeholder, because a pinned mode ignores the system; only the following text has to
// name the current scheme.
inline constexpr QStringView kPinnedLight = u"Pinned to light, whatever the system is set to.";
inline constexpr QStringView kPinnedDark = u"Pinned to dark, whatever the system is set to.";
// %1 is "dark" or "light".
inline constexpr QStringView kFollowing =
    u"Following the system \u2014 currently %1. It changes with the system's colour scheme.";
inline constexpr QStringView kFollowSystem = u"Follow system";
inline constexpr QStringView kLight = u"Light";
inline constexpr QStringView kDark = u"Dark";
inline constexpr QStringView kAccentBlock = u"Accent";
// Limits the accent to two uses. Tinting a warning or an error with it would break this sentence
// and make severity depend on taste.
inline constexpr QStringView kAccentNote =
    u"The accent carries the primary action and the selected row, and nothing else. Severity "
    u"colours \u2014 the ochre tavro hesitates in, the red lint errors \u2014 never follow it.";
inline constexpr QStringView kIndigo = u"Indigo";
inline constexpr QStringView kTeal = u"Teal";
inline constexpr QStringView kTerracotta = u"Terracotta";
inline constexpr QStringView kDensityBlock = u"Density";
// Both counts are fixed text that follows from the height of a proposal's row. A change in spacing
// or text size calls for counting again.
inline constexpr QStringView kDensityNote =
    u"Spacing only \u2014 the text keeps its size. Compact fits about 20 proposals on screen at "
    u"once, roomy about 13: compact suits a long batch of documents.";
inline constexpr QStringView kCompact = u"Compact";
inline constexpr QStringView kDefault = u"Default";
inline constexpr QStringView kRoomy = u"Roomy";
inline constexpr QStringView kIconNote =
    u"The tray icon keeps its own look whatever this is set to. Mode changes nothing about the "
    u"icon.";

// --- Privacy & audit -------------------------------------------------------------

inline constexpr QStringView kPrivacyTitle = u"Privacy & audit";
// Sets the rule for this pane: it may show and reveal things, but a switch for one of these facts
// would contradict it.
inline constexpr QStringView kPrivacySubtitle =
    u"Facts, not preferences. They are here so you can read them, not change them.";
inline constexpr QStringView kWhichTavro = u"Which tavro answered";
inline constexpr QStringView kFactTag = u"fact";
inline constexpr QStringView kSkewTag = u"version skew";
// Says the program is named below, so its place and version have to come after this text.
inline constexpr QStringView kWhichTavroBody =
    u"Everything this app shows you comes from the tavro program named below. If an older copy of "
    u"tavro is still installed somewhere, the app may be asking it instead of the one you meant, "
    u"and nothing else would look wrong \u2014 so check its place and version here.";
// Joins with kReportsVersion around two values, as in "found via X · reports version Y". The
// spaces at the ends of both pieces are the only ones between the words and the values.
inline constexpr QStringView kFoundVia = u"found via ";
inline constexpr QStringView kReportsVersion = u" \u00B7 reports version ";
inline constexpr QStringView kNoVersion = u"\u2014";

inline constexpr QStringView kLocalTitle = u"Everything is read on this device";
// The body names the engines this computer's doctor reports ready, joined
// as "A, B or C" between kLocalWith and the end.
inline constexpr QStringView kLocalStart = u"OCR, extraction and classification all run locally";
// With two engines ready the pieces read "OCR, extraction and classification all run locally —
// here with MLX weights or tavro's own rules." A third goes in front with a comma.
inline constexpr QStringView kLocalWith = u" \u2014 here with ";
inline constexpr QStringView kLocalOr = u" or ";
// Starts with the full stop that closes the sentence, so it also fits straight after kLocalStart
// when there is no engine to name. A stop added to either earlier piece would double it.
inline constexpr QStringView kLocalEnd =
    u". This app only asks tavro and shows you its answers; it opens no network connection of its "
    u"own.";
// The engine names are worded for the middle of a sentence, with an article where one is needed
// and no full stop.
inline constexpr QStringView kLocalApple = u"Apple's model";
inline constexpr QStringView kLocalMlx = u"MLX weights";
inline constexpr QStringView kLocalOllama = u"an Ollama daemon on loopback";
inline constexpr QStringView kLocalRules = u"tavro's own rules";
inline constexpr QStringView kLocalMono =
    u"no network connection of its own \u00B7 opens your files as you can \u00B7 runs tavro on this "
    u"computer";
inline constexpr QStringView kNeverLeavesTitle = u"Document text never leaves the machine";
inline constexpr QStringView kNeverLeavesTag = u"checked every time";
// The promise is about the moment of handing over, not the moment of saving. A check made only
// when the setting is stored would not cover an address that changes later.
inline constexpr QStringView kNeverLeavesBody =
    u"Each time tavro is about to hand a document's text to a model, it checks that the model runs "
    u"on this computer \u2014 not only when the setting is saved. An answer that tries to send the "
    u"text to another computer stops the request instead.";
inline constexpr QStringView kNeverLeavesMono =
    u"only to a model on this computer \u00B7 never to another address \u00B7 never passed on to "
    u"another computer";
inline constexpr QStringView kGateTitle = u"The confidential gate is never auto-confirmed";
inline constexpr QStringView kGateTag = u"cannot be changed";
// Each item named here is a limit on the confirmation dialog: adding a timeout, a "remember this"
// box or a default button would make the text false.
inline constexpr QStringView kGateBody =
    u"The app never confirms for you. For a gated document tavro asks for your confirmation and "
    u"returns no path, and the app waits until you answer. There is no timer, no remembered choice "
    u"and no default button \u2014 so there is no setting here either.";
// Spells out the command and its flags, so it must stay equal to what runs after Confirm. It is
// text to read, not the source of the arguments.
inline constexpr QStringView kGateMono =
    u"tavro resolve --for-send --confirm \u00B7 run only after you press Confirm";
inline constexpr QStringView kAuditTitle = u"The audit line is written either way";
// Declining is recorded too, so a declined request must still reach tavro and not simply close the
// dialog.
inline constexpr QStringView kAuditBody =
    u"Confirm or decline, tavro records it. This app does not write the log and cannot "
    u"suppress it.";
// Describes the log's place in words. It is not a path that can be opened, so revealing the log
// needs the real location.
inline constexpr QStringView kAuditFallback = u"confidential.audit_log, under the vault root";
inline constexpr QStringView kThisBuildBlock = u"This build";
// True only of an unsigned copy built from source; a signed package would need a different text.
inline constexpr QStringView kThisBuildNote =
    u"Built from source and not signed: no package signature vouches for this copy; it runs "
    u"because you built or installed it.";
inline constexpr QStringView kRevealAuditLog = u"Reveal the audit log";
inline constexpr QStringView kResetFirstRun = u"Reset the first-run flag";
inline constexpr QStringView kResetTitle = u"Reset";
// Written in the past tense, so it belongs after the flag has been cleared. Its last condition
// matters: clearing the flag does not override the choice in General, so with "First launch only"
// the next launch counts as a first one again, while "Never" still applies.
inline constexpr QStringView kResetMessage =
    u"The app no longer remembers that its window was opened. The window will open by itself on "
    u"the next launch, if General is set to open it.";

}  // namespace tavro::app::settings_texts
