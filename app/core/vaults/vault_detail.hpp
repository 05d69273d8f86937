// What one vault's page decides around its tabs, from a small snapshot of the
// vault's facts and the window's choice: which tabs it offers, whether it may
// edit, where the vault.yaml pane sits for a width, what the header reads, the
// forget confirmation's text, and when the window's shared editor should read
// this vault's file. Plain functions; the page only places what they decide.
//
//   const VaultPageFacts page{facts.path(), model.vaultPath(), facts.probe()};
//   if (vault_detail::paneSplit(page, showFile, width)) ...
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/configedit/config_editor_state.hpp"
#include "core/vaults/vault_facts.hpp"

namespace tavro::app {

// The page's view of one vault: the path its card stands for, the path the
// window is pointed at, and what tavro answered about the vault (none yet).
struct VaultPageFacts {
  QString path;
  QString vaultPath;
  std::optional<VaultProbe> probe;

  // The window is pointed at this vault (plain text equality).
  bool inUse() const { return path == vaultPath; }
  bool missing() const { return probe && probe->kind == VaultProbe::Kind::missing; }
};

// The window's shared editor as the page sees it.
struct SharedEditorFacts {
  bool isDirty = false;
  std::optional<QString> savedPath;  // the saved document's path, if any
  bool hasLoadError = false;

  static SharedEditorFacts of(const ConfigEditorState& editor);
};

namespace vault_detail {

enum class Tab { overview, people, doctypes, classification };

// The four tabs in page order.
const QList<Tab>& allTabs();
// The tab's name, also its pill's label.
QString label(Tab tab);
// The tab whose name is exactly `text`.
std::optional<Tab> tabNamed(const QString& text);

// The least width the form keeps while the pane sits beside it, the pane's
// width, and the least page width that shows both side by side.
inline constexpr int kFormMinimum = 560;
inline constexpr int kPaneWidth = 440;
inline constexpr int kSplitWidth = kFormMinimum + kPaneWidth + 1;

// The page may edit the vault's file: it has a path and tavro did not report
// it missing (a probe not answered yet counts as editable).
bool editable(const VaultPageFacts& page);
// Overview alone when not editable, else all four.
QList<Tab> tabs(const VaultPageFacts& page);
// The tab to show after the list changed: `selected` while listed, else
// Overview.
Tab keptTab(const VaultPageFacts& page, Tab selected);

// Where the pane goes for the page's width `width` (0: not measured yet):
// beside the form, over its trailing edge, or nowhere. At most one holds.
bool paneSplit(const VaultPageFacts& page, bool showFile, int width);
bool paneOverlay(const VaultPageFacts& page, bool showFile, int width);
// The file toggle's help for the page's width.
QString fileToggleHelp(int width);

// The found vault.yaml, when tavro answered with one.
std::optional<QString> foundConfigPath(const VaultPageFacts& page);
// The line under the name: the empty path's explanation, the found
// vault.yaml, else the path as remembered.
QString pathLine(const VaultPageFacts& page);
// What "Show in Folder" selects: the found vault.yaml, else the path.
QString revealTarget(const VaultPageFacts& page);

enum class StateControl { inUse, unavailable, use };
StateControl stateControl(const VaultPageFacts& page);

// The forget confirmation's message.
QString forgetWarning(const VaultPageFacts& page);

// Whether the page should have the window's shared editor read this vault's
// file now: only for the vault in use, never over unsaved edits, and only
// when the editor holds another file (or, before tavro answered, nothing).
bool adoptSharedDraft(const VaultPageFacts& page, const SharedEditorFacts& shared);
// The file whose unsaved edits keep the shared editor from reading this
// vault's, while the page shows the vault in use.
std::optional<QString> strandedDraftPath(const VaultPageFacts& page, const SharedEditorFacts& shared);
// Whether the page's editor holds this vault's file, so that anything the
// page writes lands there: false only while the page shows the vault in use
// and the window's shared editor holds another vault.yaml.
bool writesHere(const VaultPageFacts& page, const SharedEditorFacts& shared);
// The stranded-draft block's detail.
QString strandedDetail(const QString& path);

}  // namespace vault_detail

// The name heading's texts for one state of the vault's editor.
struct NameHeadingFacts {
  bool renamable = false;
  bool hasDraft = false;
  std::optional<QString> name;      // the draft's top-level `name`, even empty
  std::optional<QString> fallback;  // the editor's fallbackName
  QString title;                    // the vault's title on the Vaults screen
  // The file's `name:` is written in a form the editor cannot rewrite (over
  // several lines, a block): never renamable here, and the help says why.
  bool nameReadOnly = false;

  // From the editor and the page's `editable` flag.
  static NameHeadingFacts of(const ConfigEditorState& editor, bool renamable, QString title);
};

namespace name_heading {

// The name shown: the draft's own, else the folder fallback, else the title;
// a heading that is not renamable always shows the title.
QString display(const NameHeadingFacts& facts);
// The draft has no `name:`, so the heading quotes the fallback (in ink2).
bool quotingFallback(const NameHeadingFacts& facts);
// The label row's tooltip: why the name is read-only when it is; else
// empty when not renamable.
QString helpText(const NameHeadingFacts& facts);
// The field's placeholder.
QString placeholder(const NameHeadingFacts& facts);

}  // namespace name_heading

// The save bar's status line for one editor status, and its one enable rule.
namespace save_bar {

enum class LineKind { plain, status, problem };
enum class LineTint { ink3, ochre, green, red };

struct Line {
  LineKind kind;
  LineTint tint;
  QString text;

  bool operator==(const Line&) const = default;
};

Line line(const ConfigEditorState::Status& status);
// Both buttons follow it: something to save, and no save running.
bool enabled(bool isDirty, bool isWorking);

}  // namespace save_bar

}  // namespace tavro::app
