/*
 * Decides what a vault's page shows and allows, as functions of small snapshots and with no state
 * of their own. The of() functions copy what is needed out of a live editor, and the rest compute
 * from those copies, so a snapshot must be taken again after the editor changes. Most answers
 * about the file go through foundConfigPath(), which has a value only once tavro has found the
 * vault; the shared-editor rules compare that path with the one the editor holds.
 */
#include "core/vaults/vault_detail.hpp"

#include <QFileInfo>

#include "core/vaults/vault_detail_texts.hpp"

using namespace Qt::StringLiterals;

namespace tavro::app {

namespace texts = vault_detail_texts;

SharedEditorFacts SharedEditorFacts::of(const ConfigEditorState& editor) {
  SharedEditorFacts facts;
  facts.isDirty = editor.isDirty();
  if (editor.saved()) facts.savedPath = editor.saved()->path();
  facts.hasLoadError = editor.loadError().has_value();
  return facts;
}

namespace vault_detail {

const QList<Tab>& allTabs() {
  static const QList<Tab> tabs{Tab::overview, Tab::people, Tab::doctypes, Tab::classification};
  return tabs;
}

QString label(Tab tab) {
  switch (tab) {
    case Tab::overview:
      return texts::kTabOverview;
    case Tab::people:
      return texts::kTabPeople;
    case Tab::doctypes:
      return texts::kTabDoctypes;
    case Tab::classification:
      return texts::kTabClassification;
  }
  return {};
}

// Matches against the same label() the pills show, so the labels must stay distinct: with two
// alike, the first in page order would win.
std::optional<Tab> tabNamed(const QString& text) {
  for (Tab tab : allTabs()) {
    if (label(tab) == text) return tab;
  }
  return std::nullopt;
}

bool editable(const VaultPageFacts& page) { return !page.path.isEmpty() && !page.missing(); }

QList<Tab> tabs(const VaultPageFacts& page) {
  if (!editable(page)) return {Tab::overview};
  return allTabs();
}

// Guards against a selection that is no longer offered, as when the probe reports the vault
// missing while People is open.
Tab keptTab(const VaultPageFacts& page, Tab selected) {
  return tabs(page).contains(selected) ? selected : Tab::overview;
}

bool paneSplit(const VaultPageFacts& page, bool showFile, int width) {
  // kSplitWidth is 560 + 440 + 1 = 1001, so a page 1001 wide puts the pane beside the form and one
  // 1000 wide puts it over the form. Width 0 counts as wide enough here and is excluded in
  // paneOverlay(), which keeps the two from both holding.
  return showFile && editable(page) && (width == 0 || width >= kSplitWidth);
}

bool paneOverlay(const VaultPageFacts& page, bool showFile, int width) {
  return showFile && editable(page) && width != 0 && width < kSplitWidth;
}

QString fileToggleHelp(int width) {
  // Must use the same limit as paneSplit(), or the help would describe the wrong placement.
  return width == 0 || width >= kSplitWidth ? texts::kFileHelp : texts::kFileHelpNarrow;
}

std::optional<QString> foundConfigPath(const VaultPageFacts& page) {
  if (page.probe && page.probe->isFound()) return page.probe->identity.configPath;
  return std::nullopt;
}

QString pathLine(const VaultPageFacts& page) {
  if (page.path.isEmpty()) return texts::kEmptyPathLine;
  return foundConfigPath(page).value_or(page.path);
}

QString revealTarget(const VaultPageFacts& page) { return foundConfigPath(page).value_or(page.path); }

StateControl stateControl(const VaultPageFacts& page) {
  // What tavro now finds first: a choice it cannot resolve is not "in use".
  if (page.missing()) return StateControl::unavailable;
  if (page.inUse()) return StateControl::inUse;
  return StateControl::use;
}

QString forgetWarning(const VaultPageFacts& page) {
  QString text = texts::kForgetBefore + page.path + texts::kForgetAfter;
  if (page.inUse()) text += u"\n\n"_s + texts::kForgetCurrent;
  return text;
}

bool adoptSharedDraft(const VaultPageFacts& page, const SharedEditorFacts& shared) {
  if (!page.inUse() || shared.isDirty) return false;
  // An editor with no saved document also differs from the found path, so it is told to read the
  // file. The paths are compared as plain text.
  if (const auto config = foundConfigPath(page)) return shared.savedPath != *config;
  // With no found path to compare, only an editor that holds nothing is asked to load. One with a
  // load error is left alone, so the failed read is not repeated.
  return !shared.savedPath && !shared.hasLoadError;
}

std::optional<QString> strandedDraftPath(const VaultPageFacts& page, const SharedEditorFacts& shared) {
  const auto config = foundConfigPath(page);
  // Every one of these must be known before a draft counts as stranded. With /a/vault.yaml found
  // and unsaved edits on /b/vault.yaml, the answer is /b/vault.yaml; in that state
  // adoptSharedDraft() refuses because of the edits.
  if (!page.inUse() || !shared.isDirty || !shared.savedPath || !config) return std::nullopt;
  if (*shared.savedPath == *config) return std::nullopt;
  return shared.savedPath;
}

bool writesHere(const VaultPageFacts& page, const SharedEditorFacts& shared) {
  const auto config = foundConfigPath(page);
  // Unknown paths count as writing here. Unsaved edits play no part, so a clean shared editor on
  // another file already makes this false, until it has read this vault's file.
  return !page.inUse() || !config || !shared.savedPath || *shared.savedPath == *config;
}

QString strandedDetail(const QString& path) { return texts::kStrandedBefore + path + texts::kStrandedAfter; }

}  // namespace vault_detail

NameHeadingFacts NameHeadingFacts::of(const ConfigEditorState& editor, bool renamable, QString title) {
  NameHeadingFacts facts;
  facts.renamable = renamable;
  facts.hasDraft = editor.draft().has_value();
  if (editor.draft()) {
    facts.name = editor.draft()->scalar(u"name");
    // Renaming is offered only where the edit can be written: a name the
    // model cannot rewrite (over several lines, a block) is read-only.
    const bool writable = editor.draft()->settingScalar(u"name", u"x", QStringView(u"vault_root")).has_value();
    // The trial write of "x" only asks whether the name can be rewritten; its result is dropped.
    // The second case catches a `name:` that exists as a block but yields no scalar, which would
    // otherwise pass for a file without a name.
    if (!writable || (!facts.name && editor.draft()->block(u"name"))) {
      facts.nameReadOnly = true;
      facts.renamable = false;
    }
  }
  facts.fallback = editor.fallbackName();
  facts.title = std::move(title);
  return facts;
}

namespace name_heading {

QString display(const NameHeadingFacts& facts) {
  // An empty name is passed over like a missing one: with name "" and fallback "Taxes" the heading
  // reads "Taxes".
  if (facts.renamable && facts.name && !facts.name->isEmpty()) return *facts.name;
  if (facts.renamable && facts.fallback) return *facts.fallback;
  return facts.title;
}

bool quotingFallback(const NameHeadingFacts& facts) {
  return facts.renamable && facts.hasDraft && !facts.name;
}

QString helpText(const NameHeadingFacts& facts) {
  // Must come before the renamable test: of() clears `renamable` whenever it sets `nameReadOnly`,
  // so in the other order the reason would never be shown.
  if (facts.nameReadOnly) return texts::kNameReadOnly;
  if (!facts.renamable) return {};
  if (facts.hasDraft && !facts.name) {
    if (!facts.fallback) return texts::kNoNameFolder;
    return texts::kNoNameBefore + *facts.fallback + texts::kNoNameAfter;
  }
  return texts::kRenameHelp;
}

QString placeholder(const NameHeadingFacts& facts) { return facts.fallback.value_or(texts::kNamePlaceholder); }

}  // namespace name_heading

namespace save_bar {

Line line(const ConfigEditorState::Status& status) {
  using Kind = ConfigEditorState::Status::Kind;
  // Saved, problem and stale show the editor's own text, the others a fixed one. There is no
  // default case, so compilers that check enum switches can point out a newly added kind; the
  // return after the switch covers values outside the enum.
  switch (status.kind) {
    case Kind::idle:
      return {LineKind::plain, LineTint::ink3, texts::kNoUnsavedChanges};
    case Kind::checking:
      return {LineKind::status, LineTint::ink3, texts::kAskingDoctor};
    case Kind::unsaved:
      return {LineKind::status, LineTint::ochre, texts::kUnsaved};
    case Kind::saved:
      return {LineKind::status, LineTint::green, status.text};
    case Kind::problem:
    case Kind::stale:
      return {LineKind::problem, LineTint::red, status.text};
  }
  return {LineKind::plain, LineTint::ink3, texts::kNoUnsavedChanges};
}

bool enabled(bool isDirty, bool isWorking) { return isDirty && !isWorking; }

}  // namespace save_bar

}  // namespace tavro::app
