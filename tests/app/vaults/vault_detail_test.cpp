/*
 * Pins the rules behind a vault's detail page as plain functions: a small struct of facts goes in,
 * and a tab list, pane placement, header line, warning or save-bar line comes out, with no widget
 * involved. The tests are mostly tables, one row per situation, built from two helpers that make a
 * probe answer and the page facts around it. The probe has three states that matter throughout:
 * not answered, found and missing. Only the multi-line name check goes through a real editor
 * state; the rest pass their facts in directly.
 */
#include "core/vaults/vault_detail.hpp"

#include <gtest/gtest.h>

#include "core/vaults/vault_detail_texts.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;
using vault_detail::Tab;
namespace texts = vault_detail_texts;

const QString kPath = u"/v/Family"_s;
const QString kConfig = u"/v/Family/vault.yaml"_s;

// Sets just the config path of the identity and leaves its other fields at their defaults, so the
// expectations below can depend on nothing else in it.
VaultProbe foundAt(const QString& config = kConfig) {
  VaultIdentity identity;
  identity.configPath = config;
  return VaultProbe::found(identity);
}

// The probe comes first here because it varies most, while the struct takes path, current, probe.
// With the default empty `current`, the vault at kPath counts as not in use; passing kPath twice
// makes it the one in use. An empty probe means tavro has not answered yet.
VaultPageFacts page(std::optional<VaultProbe> probe, QString path = kPath, QString current = {}) {
  return {std::move(path), std::move(current), std::move(probe)};
}

TEST(VaultDetailTest, TabsNamesAndEditability) {
  EXPECT_EQ(vault_detail::allTabs().size(), 4);
  // Labels must round-trip to their tab. The two lookups after this show the match is exact:
  // neither a different case nor a trailing space is forgiven.
  for (Tab tab : vault_detail::allTabs()) EXPECT_EQ(vault_detail::tabNamed(vault_detail::label(tab)), tab);
  EXPECT_EQ(vault_detail::label(Tab::people), u"People & tags"_s);
  EXPECT_FALSE(vault_detail::tabNamed(u"overview"_s));
  EXPECT_FALSE(vault_detail::tabNamed(u"Overview "_s));

  const QList<Tab> all = vault_detail::allTabs();
  const QList<Tab> overview{Tab::overview};
  // An unanswered probe is treated like a found one, so the page keeps its full set of tabs while
  // the answer is pending. An empty path outweighs even a found probe and leaves the overview
  // alone, with editing off.
  struct Case {
    const char* what;
    VaultPageFacts facts;
    bool editable;
    QList<Tab> tabs;
  } cases[] = {
      {"not answered", page(std::nullopt), true, all},
      {"found", page(foundAt()), true, all},
      {"missing", page(VaultProbe::missing(u"gone"_s)), false, overview},
      {"empty path", page(foundAt(), u""_s), false, overview},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vault_detail::editable(c.facts), c.editable) << c.what;
    EXPECT_EQ(vault_detail::tabs(c.facts), c.tabs) << c.what;
  }
  // The probe turning missing while Classification is selected.
  EXPECT_EQ(vault_detail::keptTab(page(VaultProbe::missing(u"gone"_s)), Tab::classification), Tab::overview);
  EXPECT_EQ(vault_detail::keptTab(page(foundAt()), Tab::classification), Tab::classification);
}

TEST(VaultDetailTest, ThePaneSitsBesideFromTheSplitWidthAndOverBelowIt) {
  // `split` and `overlay` are never both true in these rows, and both are false when the file is
  // not asked for, the vault is missing or the path is empty. Width 0 behaves as wide: it gives a
  // split and the normal help, not the narrow one. The boundary is inclusive, so 1001 splits and
  // 1000 overlays.
  struct Case {
    VaultPageFacts facts;
    bool showFile;
    int width;
    bool split, overlay;
    QString help;
  } cases[] = {
      {page(foundAt()), true, 0, true, false, texts::kFileHelp},
      {page(foundAt()), true, 1001, true, false, texts::kFileHelp},
      {page(foundAt()), true, 1280, true, false, texts::kFileHelp},
      {page(foundAt()), true, 1000, false, true, texts::kFileHelpNarrow},
      {page(std::nullopt), true, 900, false, true, texts::kFileHelpNarrow},
      {page(foundAt()), false, 1280, false, false, texts::kFileHelp},
      {page(foundAt()), false, 900, false, false, texts::kFileHelpNarrow},
      {page(VaultProbe::missing(u"gone"_s)), true, 0, false, false, texts::kFileHelp},
      {page(VaultProbe::missing(u"gone"_s)), true, 900, false, false, texts::kFileHelpNarrow},
      {page(foundAt(), u""_s), true, 1280, false, false, texts::kFileHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(vault_detail::paneSplit(c.facts, c.showFile, c.width), c.split);
    EXPECT_EQ(vault_detail::paneOverlay(c.facts, c.showFile, c.width), c.overlay);
    // The help depends on the width alone. At 900 the narrow text is expected even for a missing
    // vault whose pane does not show at all.
    EXPECT_EQ(vault_detail::fileToggleHelp(c.width), c.help);
  }
  EXPECT_EQ(vault_detail::kSplitWidth, 1001);
  // Ties the two constants together: with the split at 1001, the pane may be at most 440 wide,
  // since 1001 - 440 - 1 = 560. Widening the pane means raising the split width too.
  EXPECT_GE(vault_detail::kSplitWidth - vault_detail::kPaneWidth - 1, 560);
}

TEST(VaultDetailTest, HeaderLinesAndStateControl) {
  using vault_detail::StateControl;
  // The line shows the config path once the probe has found one, and otherwise the page's own
  // path. An empty path gets a fixed sentence to show but an empty reveal target, so the two
  // functions differ in that case. For the control, a missing probe is decided before the
  // comparison of path with current; equal paths, both empty included, then mean in use.
  struct Case {
    VaultPageFacts facts;
    QString line, reveal;
    StateControl control;
  } cases[] = {
      {page(std::nullopt, u""_s, u""_s), texts::kEmptyPathLine, u""_s, StateControl::inUse},
      {page(foundAt(), kPath, kPath), kConfig, kConfig, StateControl::inUse},
      {page(std::nullopt), kPath, kPath, StateControl::use},
      {page(foundAt()), kConfig, kConfig, StateControl::use},
      {page(VaultProbe::missing(u"gone"_s)), kPath, kPath, StateControl::unavailable},
      // The vault in use that tavro no longer finds says so, not "In use";
      // "Let tavro decide" too, once it resolves to nothing.
      {page(VaultProbe::missing(u"gone"_s), kPath, kPath), kPath, kPath, StateControl::unavailable},
      {page(VaultProbe::missing(u"no vault.yaml found"_s), u""_s, u""_s), texts::kEmptyPathLine, u""_s,
       StateControl::unavailable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vault_detail::pathLine(c.facts), c.line);
    EXPECT_EQ(vault_detail::revealTarget(c.facts), c.reveal);
    EXPECT_EQ(vault_detail::stateControl(c.facts), c.control);
  }
}

TEST(VaultDetailTest, ForgetWarningAddsTheFallbackParagraphForTheVaultInUse) {
  const QString other = vault_detail::forgetWarning(page(foundAt()));
  EXPECT_EQ(other,
            u"Tavro keeps a list of vaults you have pointed it at, the way an app keeps recent documents. "
            "This removes /v/Family from that list and nothing else: the folder, its vault.yaml and every "
            "filed document stay exactly where they are, and Import a vault\u2026 puts the row back."_s);
  // Passing kPath as current as well is the sole change from the call above, so the whole
  // difference between the two strings is the extra paragraph and the blank line before it.
  const QString current = vault_detail::forgetWarning(page(foundAt(), kPath, kPath));
  EXPECT_EQ(current, other + u"\n\n"_s + texts::kForgetCurrent);
  EXPECT_TRUE(current.endsWith(u"falls back to \u201CLet tavro decide\u201D \u2014 the vault tavro finds by "
                               "itself \u2014 rather than staying pointed at a path the list no longer has."_s));
}

TEST(VaultDetailTest, AdoptingTheSharedDraftNeverLosesEditsAndReadsOnlyWhenNeeded) {
  const QString other = u"/v/Other/vault.yaml"_s;
  // The shared facts are, in order, whether there are unsaved edits, the file they belong to, and
  // whether loading failed. Unsaved edits block adoption, and they are reported as stranded only
  // when the probe gave a config path that differs from theirs. Saved text of another file may be
  // replaced, so that row adopts with nothing stranded. While the probe is unanswered there is no
  // path to compare with: an empty editor adopts, but one holding a file or a load error waits.
  struct Case {
    const char* what;
    VaultPageFacts facts;
    SharedEditorFacts shared;
    bool adopt;
    std::optional<QString> stranded;
    // Defaults to true so that just the two rows where the editor holds a different file than the
    // found vault's need to spell out false.
    bool writesHere = true;
  } cases[] = {
      {"not in use", page(foundAt()), {}, false, std::nullopt},
      {"not in use, shared editor dirty elsewhere", page(foundAt()), {true, other, false}, false, std::nullopt},
      {"dirty with another file", page(foundAt(), kPath, kPath), {true, other, false}, false, other, false},
      {"dirty with this file", page(foundAt(), kPath, kPath), {true, kConfig, false}, false, std::nullopt},
      {"saved this file", page(foundAt(), kPath, kPath), {false, kConfig, false}, false, std::nullopt},
      {"saved another file", page(foundAt(), kPath, kPath), {false, other, false}, true, std::nullopt, false},
      {"found, empty editor", page(foundAt(), kPath, kPath), {}, true, std::nullopt},
      {"found, load error", page(foundAt(), kPath, kPath), {false, std::nullopt, true}, true, std::nullopt},
      {"unanswered, empty", page(std::nullopt, kPath, kPath), {}, true, std::nullopt},
      {"unanswered, saved", page(std::nullopt, kPath, kPath), {false, other, false}, false, std::nullopt},
      {"unanswered, error", page(std::nullopt, kPath, kPath), {false, std::nullopt, true}, false, std::nullopt},
      {"unanswered, dirty", page(std::nullopt, kPath, kPath), {true, other, false}, false, std::nullopt},
      {"missing, empty", page(VaultProbe::missing(u"x"_s), kPath, kPath), {}, true, std::nullopt},
      {"empty path in use", page(std::nullopt, u""_s, u""_s), {}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vault_detail::adoptSharedDraft(c.facts, c.shared), c.adopt) << c.what;
    EXPECT_EQ(vault_detail::strandedDraftPath(c.facts, c.shared), c.stranded) << c.what;
    EXPECT_EQ(vault_detail::writesHere(c.facts, c.shared), c.writesHere) << c.what;
  }
}

TEST(NameHeadingTest, DisplayQuotingAndHelp) {
  const QString title = u"Family"_s;
  const QString generic = texts::kRenameHelp;
  // An empty name and an absent one both display the fallback, but only the absent one counts as
  // quoting it and gets the explanatory help. Without a draft the name is not known to be absent,
  // so nothing is quoted. A heading that cannot be renamed shows the title, even though a name is
  // present.
  struct Case {
    const char* what;
    NameHeadingFacts facts;
    QString display;
    bool quoting;
    QString help;
  } cases[] = {
      {"named", {true, true, u"Household"_s, u"family"_s, title}, u"Household"_s, false, generic},
      {"empty name", {true, true, u""_s, u"family"_s, title}, u"family"_s, false, generic},
      {"no name, fallback",
       {true, true, std::nullopt, u"family"_s, title},
       u"family"_s,
       true,
       u"No name: in vault.yaml, so tavro calls this vault \u201Cfamily\u201D after its folder. Double-click "
       "to name it."_s},
      {"no name, no fallback",
       {true, true, std::nullopt, std::nullopt, title},
       title,
       true,
       u"No name: in vault.yaml, so tavro shows the vault folder\u2019s name. Double-click to name it."_s},
      {"no draft yet", {true, false, std::nullopt, u"family"_s, title}, u"family"_s, false, generic},
      {"not renamable", {false, true, u"Household"_s, u"family"_s, title}, title, false, u""_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_heading::display(c.facts), c.display) << c.what;
    EXPECT_EQ(name_heading::quotingFallback(c.facts), c.quoting) << c.what;
    EXPECT_EQ(name_heading::helpText(c.facts), c.help) << c.what;
  }
  // A name the file writes over several lines is shown as tavro reads it,
  // never offered for renaming, and the help says why.
  for (const QString& text : {u"version: 1\nname: >-\n  My\n  Vault\n"_s, u"version: 1\nname: My\n  Vault\n"_s}) {
    SCOPED_TRACE(text.toStdString());
    ConfigEditorState editor;
    const ConfigDocument folded(text, kConfig);
    // Saved and draft are the same document, so no edit is pending and the read-only result can
    // come only from how the name is written. The first text is a folded block, the second a plain
    // scalar running on; YAML reads both as "My Vault".
    editor.setSaved(folded);
    editor.setDraft(folded);
    const NameHeadingFacts multiLine = NameHeadingFacts::of(editor, true, u"My Vault"_s);
    EXPECT_FALSE(multiLine.renamable);
    EXPECT_TRUE(multiLine.nameReadOnly);
    EXPECT_EQ(name_heading::display(multiLine), u"My Vault"_s);
    EXPECT_EQ(name_heading::helpText(multiLine), texts::kNameReadOnly);
  }
  EXPECT_EQ(name_heading::placeholder({true, true, std::nullopt, std::nullopt, title}), u"A name for this vault"_s);
  EXPECT_EQ(name_heading::placeholder({true, true, std::nullopt, u"family"_s, title}), u"family"_s);
}

TEST(SaveBarTest, StatusLinesAndTheEnableRule) {
  using Status = ConfigEditorState::Status;
  using save_bar::LineKind;
  using save_bar::LineTint;
  // Problem and stale statuses share one kind and tint and differ in their text alone. Saved,
  // problem and stale pass their own text through, while the other three use fixed wording.
  struct Case {
    Status status;
    save_bar::Line line;
  } cases[] = {
      {Status::idle(), {LineKind::plain, LineTint::ink3, u"No unsaved changes."_s}},
      {Status::checking(), {LineKind::status, LineTint::ink3, u"asking tavro doctor\u2026"_s}},
      {Status::unsaved(), {LineKind::status, LineTint::ochre, u"unsaved \u2014 nothing is written until you save"_s}},
      {Status::saved(u"Saved and checked by tavro doctor"_s),
       {LineKind::status, LineTint::green, u"Saved and checked by tavro doctor"_s}},
      {Status::problem(u"doctypes: bad"_s), {LineKind::problem, LineTint::red, u"doctypes: bad"_s}},
      {Status::stale(u"changed on disk"_s), {LineKind::problem, LineTint::red, u"changed on disk"_s}},
  };
  for (const Case& c : cases) EXPECT_EQ(save_bar::line(c.status), c.line) << c.line.text.toStdString();
  // The first flag is required and the second vetoes, so one of the four combinations enables the
  // button.
  EXPECT_TRUE(save_bar::enabled(true, false));
  EXPECT_FALSE(save_bar::enabled(true, true));
  EXPECT_FALSE(save_bar::enabled(false, false));
  EXPECT_FALSE(save_bar::enabled(false, true));
}

}  // namespace
}  // namespace tavro::app
