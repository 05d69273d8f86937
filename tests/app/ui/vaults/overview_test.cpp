// The Overview tab over scripted facts and a loaded draft.
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "core/vaults/vault_page_texts.hpp"
#include "page_support.hpp"
#include "ui/design/command_line.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/editor/table_widgets.hpp"
#include "ui/vaults/vault_overview.hpp"

namespace tavro::app::test {
namespace {

// The tally and the list are set apart: `counts` goes into the answer as given, while `findings`
// only says how many identical entries to list. Nothing here makes them agree, so a caller passes
// matching values, such as `{{"info", 3}}` with 3.
CommandOutput lintOf(const QJsonObject& counts, int findings) {
  QJsonArray list;
  for (int i = 0; i < findings; ++i) {
    list.append(QJsonObject{{"rule", "r"}, {"severity", "info"}, {"path", "a.pdf"},
                            {"message", "m"}, {"fixable", false}});
  }
  return ScriptedVaults::envelope(u"lint"_s, {{"findings", list}, {"counts", counts}}, 0, u"findings"_s);
}

// Gives the row names in the order the group shows them, so comparing the result with a list
// checks order and number as well as wording. The group is dereferenced at once and must not be
// null.
QStringList names(const CheckGroup* group) {
  QStringList out;
  for (qsizetype i = 0; i < group->rowCount(); ++i) out.append(group->row(i)->nameView()->text());
  return out;
}

TEST_F(VaultPageTest, TilesNameTheirSourceAndFollowTheFacts) {
  load(kInitVault);
  // The expected colour is held as a pointer to a palette member rather than as a colour, so the
  // table needs no theme. Each pass reads the member out of the palette its own overview is using.
  const struct {
    const char* what;
    CommandOutput lint;
    QString value;
    QString source;
    Tint::Role tint;
  } cases[] = {
      {"three info", lintOf({{"info", 3}}, 3), u"3"_s, u"3 info"_s, &TavroPalette::green},
      {"none", lintOf({}, 0), u"0"_s, u"nothing reported"_s, &TavroPalette::green},
      {"failed", ScriptedVaults::failure(u"lint"_s, u"no"_s), u"\u2014"_s,
       u"as tavro lint reports them"_s, &TavroPalette::ink3},
  };
  for (const auto& c : cases) {
    // The answer is scripted before the facts are loaded, and each case gets new facts and a new
    // overview, so no case reads a tile left over from the one before.
    answerWith(u"lint"_s, c.lint);
    auto* overview = place(new VaultOverview(loadFacts(), editor_));
    FactTile* lint = overview->tile(2);
    EXPECT_EQ(lint->valueView()->text(), c.value) << c.what;
    EXPECT_EQ(lint->sourceView()->text(), c.source) << c.what;
    EXPECT_EQ(lint->valueView()->shownColour(), Theme::of(overview).*c.tint) << c.what;
  }

  // The loop's pointer is out of scope, so the overview placed last is taken back from the page's
  // layout. It is the one whose lint failed, which makes the checks below also show that the other
  // tiles keep their values when lint gives none.
  const VaultOverview* overview = static_cast<VaultOverview*>(root_->layout()->itemAt(0)->widget());
  EXPECT_EQ(overview->tile(0)->valueView()->text(), u"3"_s);
  EXPECT_EQ(overview->tile(0)->sourceView()->text(), u"as tavro find counts them"_s);
  EXPECT_EQ(overview->tile(1)->valueView()->text(), u"2"_s);
  EXPECT_EQ(overview->tile(1)->sourceView()->text(), u"as tavro doctypes counts them"_s);
  // kInitVault holds three empty vocabularies.
  EXPECT_EQ(overview->tile(3)->valueView()->text(), u"0"_s);
  // A vocabulary count of zero is drawn in plain ink, unlike the lint tile's zero above, which is
  // green.
  EXPECT_EQ(overview->tile(3)->valueView()->shownColour(), Theme::of(overview).ink);

  // An edit of the draft shows at once.
  editor_.mutate([](const ConfigDocument& d) {
    // The replacement puts one tag into an empty list, so the tile goes from 0 to 1 on the same
    // overview, with no new facts loaded. If the sample no longer held `areas: []`, nothing would
    // be replaced and the tile would stay at 0.
    return std::optional(ConfigDocument(QString(d.text()).replace(u"areas: []"_s, u"areas:\n    - tax"_s), d.path()));
  });
  EXPECT_EQ(overview->tile(3)->valueView()->text(), u"1"_s);
}

TEST_F(VaultPageTest, VocabularyAndDoctypesTilesWithoutAnswers) {
  // `tags:` without the four lists; people are never counted.
  load(u"name: x\npeople:\n  - name: Ana\ntags:\n  other:\n    - a\n"_s);
  // With this failure both tiles have nothing to count, for different reasons: the doctypes
  // command gave no list, and the draft's `tags:` holds only `other`. Both show a dash rather than
  // 0, so an unknown count cannot be taken for an empty one.
  answerWith(u"doctypes"_s, ScriptedVaults::failure(u"doctypes"_s, u"vault.yaml: doctypes[2] has no name"_s));
  auto* overview = place(new VaultOverview(loadFacts(), editor_));
  EXPECT_EQ(overview->tile(3)->valueView()->text(), u"\u2014"_s);
  EXPECT_EQ(overview->tile(1)->valueView()->text(), u"\u2014"_s);
  // Said in the app's words, tavro's whole sentence a hover away.
  ASSERT_TRUE(facts_->catalogRefusal());
  EXPECT_EQ(overview->tile(1)->sourceView()->text(), u"tavro doctypes did not count them"_s);
  EXPECT_EQ(overview->tile(1)->sourceView()->toolTip(), *facts_->catalogRefusal());
  // The tile has room for a short sentence only, so its wording may wrap once at most; tavro's
  // longer message is left to the tool tip.
  EXPECT_LE(overview->tile(1)->sourceView()->lineCount(), 2);

  // A mistake in vault.yaml is named by its line, as the banner names it.
  CommandOutput mistake = ScriptedVaults::failure(u"doctypes"_s, u"/v/vault.yaml: parse: yaml: line 3: unclosed quote"_s);
  QJsonObject error = QJsonDocument::fromJson(mistake.standardError).object();
  error.insert("problem", QJsonObject{{"code", "syntax"}, {"line", 3}, {"file", "/v/vault.yaml"}});
  mistake.standardError = QJsonDocument(error).toJson(QJsonDocument::Compact);
  answerWith(u"doctypes"_s, mistake);
  // The facts are loaded again because the earlier ones hold the earlier refusal. The tool tip is
  // then compared with the new refusal, not with a fixed text.
  overview = place(new VaultOverview(loadFacts(), editor_));
  EXPECT_EQ(overview->tile(1)->sourceView()->text(), u"vault.yaml has a mistake at line 3"_s);
  EXPECT_EQ(overview->tile(1)->sourceView()->toolTip(), *facts_->catalogRefusal());
}

TEST_F(VaultPageTest, AVaultTavroCannotFindShowsNoVocabularyOfAnotherVault) {
  // The editor still holds the vault the window used before: 17 tags.
  QString yaml = u"name: Before\ntags:\n  areas:\n"_s;
  // The loop writes t0 to t16, seventeen different tags, so the expected 17 does not depend on how
  // repeated tags would be counted.
  for (int i = 0; i < 17; ++i) yaml += u"    - t%1\n"_s.arg(i);
  load(yaml);
  answerWith(u"doctor"_s, ScriptedVaults::doctorReport(u"fail"_s, u"no vault.yaml found"_s, std::nullopt));
  auto* overview = place(new VaultOverview(loadFacts(QString()), editor_));
  // Checks that doctor has answered and that its answer is "not found". Without this, the dash
  // below could just as well come from a probe that is still missing.
  ASSERT_TRUE(facts_->probe() && !facts_->probe()->isFound());
  EXPECT_EQ(overview->tile(3)->valueView()->text(), u"\u2014"_s);

  // Found, the page's own draft counts.
  answerWith(u"lint"_s, lintOf({}, 0));
  // The draft has not been touched since the first overview; only the facts differ. The 17
  // appearing now shows that the count was held back while no vault was found, not lost.
  overview = place(new VaultOverview(loadFacts(), editor_));
  EXPECT_EQ(overview->tile(3)->valueView()->text(), u"17"_s);
}

TEST_F(VaultPageTest, ChecksSplitIntoThisVaultAndThisComputer) {
  load(kInitVault);
  // The checks of the two groups are interleaved on purpose. Each group keeps doctor's order among
  // its own: vault, xattr, vault-root and doctypes on one side, classify:rules and ocr:vision on
  // the other. The row indexes used further down rest on that order.
  answerWith(u"doctor"_s, doctorWith({{u"classify:rules"_s, u"ok"_s},
                                      {u"vault"_s, u"ok"_s},
                                      {u"ocr:vision"_s, u"skipped"_s},
                                      {u"xattr"_s, u"warn"_s},
                                      {u"vault-root"_s, u"ok"_s},
                                      {u"doctypes"_s, u"fail"_s}}));
  auto* overview = place(new VaultOverview(loadFacts(), editor_));
  EXPECT_EQ(overview->vaultChecks()->titleView()->text(), u"WHAT DOCTOR REPORTS ABOUT THIS VAULT"_s);
  // Each row named for what it is about, not by doctor's name for it.
  EXPECT_EQ(names(overview->vaultChecks()),
            (QStringList{u"Settings file (vault.yaml)"_s, u"Tags on files"_s, u"Folder the documents live in"_s,
                         u"Document types"_s}));
  EXPECT_EQ(names(overview->computerChecks()), (QStringList{u"The rules"_s, u"Scans and photos"_s}));
  EXPECT_EQ(overview->computerChecks()->titleView()->text(), u"\u2026AND ABOUT THIS COMPUTER"_s);
  EXPECT_EQ(overview->computerChecks()->noteView()->text(),
            u"These are the same for every vault on this computer. They are here because they decide "
            u"what tavro can do with this one, not because they are facts about it."_s);
  EXPECT_TRUE(overview->vaultRootNote()->isVisible());

  const TavroPalette palette = Theme::of(overview);
  // One row for each status, found by its place in its group: doctypes failed and is red, xattr
  // warned and is ochre, classify:rules is ok and green, ocr:vision was skipped and is grey ink.
  // Changing the scripted order above means changing these indexes.
  EXPECT_EQ(overview->vaultChecks()->row(3)->dot()->look().tint.in(palette), palette.red);
  EXPECT_EQ(overview->vaultChecks()->row(1)->dot()->look().tint.in(palette), palette.ochre);
  EXPECT_EQ(overview->computerChecks()->row(0)->dot()->look().tint.in(palette), palette.green);
  EXPECT_EQ(overview->computerChecks()->row(1)->dot()->look().tint.in(palette), palette.ink3);
  // The vault.yaml's path is the row's detail, as doctor gives it.
  EXPECT_EQ(overview->vaultChecks()->row(0)->toolTip(), u"vault detail"_s);
  EXPECT_EQ(overview->vaultChecks()->row(1)->toolTip(), u"this disk cannot keep tags"_s);

  // Every check about this vault: the other group waits, and no vault-root
  // check means no note.
  answerWith(u"doctor"_s, doctorWith({{u"vault"_s, u"ok"_s}}));
  overview = place(new VaultOverview(loadFacts(), editor_));
  EXPECT_FALSE(overview->computerChecks()->box()->isVisible());
  EXPECT_EQ(overview->computerChecks()->waitingView()->text(), u"doctor has not answered yet."_s);
  EXPECT_FALSE(overview->vaultRootNote()->isVisible());
}

// A filing a killed tavro left unfinished is said above the tiles, in words,
// with what finishes it; its doctor row stands among the vault's own.
TEST_F(VaultPageTest, AnInterruptedFilingIsSaidAboveTheTiles) {
  load(kInitVault);
  const QString filing = u"an interrupted ingest (/v/manifests/20260314-140533_ingest.csv) is not finished"_s;
  for (const bool dark : {false, true}) {
    // The answer describes the same filing twice: as a sentence in `pending` and as a record in
    // `interrupted`. The findings and counts stay empty, so the note cannot owe its appearance to
    // a finding.
    answerWith(u"lint"_s,
               ScriptedVaults::envelope(
                   u"lint"_s, {{"findings", QJsonArray{}},
                               {"counts", QJsonObject{}},
                               {"pending", QJsonArray{filing}},
                               {"interrupted", QJsonArray{QJsonObject{{"code", "unfinished"},
                                                                      {"check", "pending-batch"},
                                                                      {"op", "ingest"},
                                                                      {"manifest", "/v/manifests/20260314-140533_ingest.csv"},
                                                                      {"planned", 12}}}}}));
    auto* overview = place(new VaultOverview(loadFacts(), editor_), 900, dark);
    RuledNote* note = overview->interruptedNote();
    // `isVisibleTo` asks whether the note would show if the overview did, so the result depends on
    // the note's own state and not on whether the window is on screen.
    ASSERT_TRUE(note->isVisibleTo(overview));
    EXPECT_EQ(note->headingView()->text(), u"A filing was interrupted"_s);
    EXPECT_TRUE(note->textView()->text().endsWith(
        u"Fix on the Lint screen finishes it, and so does the next change tavro makes to this vault."_s));
    // The tool tip is made from the record's fields: the 12 is `planned`, and the manifest's path
    // is cut to its last part, so /v/manifests/ does not appear.
    EXPECT_EQ(note->toolTip(),
              u"A filing of 12 documents, stopped part-way. Its list of moves: 20260314-140533_ingest.csv."_s);
    shootPage(dark ? u"vault-overview-interrupted-dark"_s : u"vault-overview-interrupted-light"_s);
  }
  // This lint answer has neither `pending` nor `interrupted`, so the absence of those keys has to
  // hide the note just as an empty list would.
  answerWith(u"lint"_s, lintOf({}, 0));
  auto* clean = place(new VaultOverview(loadFacts(), editor_));
  EXPECT_FALSE(clean->interruptedNote()->isVisibleTo(clean));
}

// Two computers over one vault: the other computer's filing is said above
// the tiles as its own, with nothing offered here and no finding counted,
// and it and a sync tool's conflict copy of vault.yaml stand among the
// vault's rows.
TEST_F(VaultPageTest, AnotherComputersFilingAndAConflictCopyAreTheVaults) {
  load(kInitVault);
  // What sets this apart from a filing interrupted here is the code `elsewhere` together with a
  // host. The heading takes its "laptop-b" from that host.
  const CommandOutput lint = ScriptedVaults::envelope(
      u"lint"_s, {{"findings", QJsonArray{}},
                  {"counts", QJsonObject{}},
                  {"pending", QJsonArray{u"a filing running or interrupted on laptop-b: finish it there"_s}},
                  {"interrupted", QJsonArray{QJsonObject{{"code", "elsewhere"},
                                                         {"check", "pending-batch"},
                                                         {"op", "ingest"},
                                                         {"manifest", "/v/manifests/20260314-140533-1a2b3c4d_ingest.csv"},
                                                         {"host", "laptop-b"},
                                                         {"computer", "1a2b3c4d"}}}}});
  const QString copy = u"/v/vault.sync-conflict-20261217-093822-BBBBBBB.yaml"_s;
  // Of the four checks, vault, vault-copy and pending-batch belong to the vault and pdftotext to
  // the computer. Only the first and last are ok, so the grouping cannot be read as good rows
  // against bad ones.
  const CommandOutput doctor = ScriptedVaults::envelope(
      u"doctor"_s,
      {{"ok", true},
       {"checks", QJsonArray{QJsonObject{{"name", "vault"}, {"status", "ok"}, {"detail", "/v/vault.yaml"}},
                             QJsonObject{{"name", "vault-copy"},
                                         {"status", "warn"},
                                         {"detail", copy + u" is a conflict copy of vault.yaml"_s},
                                         {"reason", "conflict_copy"},
                                         {"path", copy}},
                             QJsonObject{{"name", "pending-batch"},
                                         {"status", "warn"},
                                         {"detail", "a filing running or interrupted on laptop-b: finish it there"},
                                         {"reason", "elsewhere"},
                                         {"host", "laptop-b"},
                                         {"computer", "1a2b3c4d"}},
                             QJsonObject{{"name", "pdftotext"}, {"status", "ok"}, {"detail", "/usr/bin/pdftotext"}}}}});
  // Two commands need answers of their own at the same time, so the whole answer function is set
  // here and every other command falls through to the good answer. The outputs are captured by
  // value, so the function does not depend on these locals.
  vaults_.answer = [lint, doctor](const QString& path, const QString& asked) {
    if (asked == u"lint") return std::optional(lint);
    if (asked == u"doctor") return std::optional(doctor);
    return std::optional(ScriptedVaults::good(path, asked));
  };
  for (const bool dark : {false, true}) {
    auto* overview = place(new VaultOverview(loadFacts(), editor_), 900, dark);
    RuledNote* note = overview->interruptedNote();
    ASSERT_TRUE(note->isVisibleTo(overview));
    EXPECT_EQ(note->headingView()->text(), u"A filing is running or was interrupted on laptop-b"_s);
    // The fix has to be made on the other computer, so the text must not send the reader to Fix
    // here. The streamed text shows the wording if it does.
    EXPECT_FALSE(note->textView()->text().contains(u"Fix"_s)) << note->textView()->text().toStdString();
    // There is one entry in `pending` but none in `findings`, and the tile shows 0: a filing under
    // way elsewhere is not counted as something lint found.
    EXPECT_EQ(overview->tile(2)->valueView()->text(), u"0"_s);
    EXPECT_EQ(overview->tile(2)->sourceView()->text(), u"nothing reported"_s);
    EXPECT_EQ(names(overview->vaultChecks()),
              (QStringList{u"Settings file (vault.yaml)"_s, u"A conflict copy of vault.yaml"_s,
                           u"A change made on another computer"_s}));
    EXPECT_EQ(names(overview->computerChecks()), QStringList{u"PDF text reader"_s});
    shootPage(dark ? u"vault-overview-two-computers-dark"_s : u"vault-overview-two-computers-light"_s);
  }
}

// A vault the app cannot follow whole says so above the tiles, why and what
// that means for them; the note goes once every folder is followed.
TEST_F(VaultPageTest, AVaultNotWhollyFollowedIsSaidAboveTheTiles) {
  load(kInitVault);
  for (const bool dark : {false, true}) {
    VaultFacts& facts = loadFacts();
    // The first gap is set before the overview exists, so the overview must read it while being
    // built. The later ones are set on the same facts afterwards, so the note must also follow
    // changes. Both paths are needed, since a gap may be found before or after the page opens.
    facts.setFollowGap(TreeWatch::Gap::systemLimit);
    auto* overview = place(new VaultOverview(facts, editor_), 900, dark);
    RuledNote* note = overview->followingNote();
    ASSERT_TRUE(note->isVisibleTo(overview));
    EXPECT_EQ(note->headingView()->text(), u"Not every folder of this vault is followed"_s);
    EXPECT_TRUE(note->textView()->text().startsWith(u"This computer lets the app follow no more folders"_s));
    EXPECT_TRUE(note->textView()->text().contains(u"may not show here at once"_s));
    // No setting's name a person would have to look up.
    EXPECT_FALSE(note->textView()->text().contains(u"inotify"_s));
    shootPage(dark ? u"vault-overview-not-followed-dark"_s : u"vault-overview-not-followed-light"_s);
    facts.setFollowGap(TreeWatch::Gap::tooManyFolders);
    EXPECT_TRUE(note->textView()->text().startsWith(u"It has more folders than the 20,000 the app follows"_s));
    // On a network share, what other computers change is looked for.
    facts.setFollowGap(TreeWatch::Gap::elsewhere);
    // This gap changes the heading as well as the text, so a note that refreshed only its body
    // would fail here.
    EXPECT_EQ(note->headingView()->text(), u"Changes made on other computers are looked for"_s);
    EXPECT_TRUE(note->textView()->text().startsWith(u"This vault is on a network share"_s));
    shootPage(dark ? u"vault-overview-share-dark"_s : u"vault-overview-share-light"_s);
    facts.setFollowGap(TreeWatch::Gap::none);
    EXPECT_FALSE(note->isVisibleTo(overview));
  }
}

TEST_F(VaultPageTest, EmptyGroupsWaitWhileDoctorIsAsked) {
  load(kInitVault);
  // Returning no answer leaves each call open until the test finishes it by hand. That holds the
  // overview in its waiting states long enough to read them.
  vaults_.answer = [](const QString&, const QString&) { return std::nullopt; };
  // These facts have not been loaded, so the first text is the one for a doctor nobody has asked.
  // Only `load(true)` below changes it to "asking".
  VaultFacts& facts = unaskedFacts();
  auto* overview = place(new VaultOverview(facts, editor_));
  EXPECT_EQ(overview->vaultChecks()->waitingView()->text(), u"doctor has not answered yet."_s);
  facts.load(true);
  EXPECT_EQ(overview->vaultChecks()->waitingView()->text(), u"asking tavro doctor\u2026"_s);
  EXPECT_EQ(overview->computerChecks()->waitingView()->text(), u"asking tavro doctor\u2026"_s);
  EXPECT_TRUE(overview->vaultChecks()->waitingView()->isVisible());
  EXPECT_FALSE(overview->vaultRootNote()->isVisible());
  // Counted first, then the doctor is asked.
  vaults_.finish(vaults_.open(u"/tmp/My Vault"_s, u"find"_s), ScriptedVaults::failure(u"find"_s, u"gone"_s));
  // The doctor call is made only after the count has ended, and later than the `finish` above
  // returns, so the test waits for it to open. The count ended in a failure, which shows that a
  // failed count does not keep doctor from being asked.
  ASSERT_TRUE(waitUntil([&] { return vaults_.open(u"/tmp/My Vault"_s, u"doctor"_s) >= 0; }));
  EXPECT_EQ(overview->vaultChecks()->waitingView()->text(), u"asking tavro doctor\u2026"_s);
  vaults_.finish(vaults_.open(u"/tmp/My Vault"_s, u"doctor"_s), ScriptedVaults::failure(u"doctor"_s, u"gone"_s));
  ASSERT_TRUE(waitUntil([&] { return facts.settled(); }));
  // After a failed doctor the group goes back to the text it had before the asking, so the page
  // does not claim to be asking for ever.
  EXPECT_EQ(overview->vaultChecks()->waitingView()->text(), u"doctor has not answered yet."_s);
}

TEST_F(VaultPageTest, TheDoctorCommandLineOrWhyThereIsNone) {
  load(kInitVault);
  auto* overview = place(new VaultOverview(unaskedFacts(u"/tmp/My Vault"_s), editor_), 420);
  // The path holds a space, so it must be quoted for the line to work when pasted into a shell.
  EXPECT_EQ(overview->command()->command(), u"tavro --vault '/tmp/My Vault' doctor --json"_s);
  EXPECT_TRUE(overview->command()->isSelectable());
  EXPECT_TRUE(overview->command()->isVisible());
  EXPECT_FALSE(overview->noVaultNote()->isVisible());
  // At 120 pixels the line no longer fits and is shortened in the middle: the program's name and
  // the last argument stay, with an ellipsis between them. Cutting at the end would lose `--json`.
  overview->command()->resize(120, overview->command()->height());
  const QString cut = overview->command()->text();
  EXPECT_TRUE(cut.startsWith(u"tavro"_s)) << cut.toStdString();
  EXPECT_TRUE(cut.endsWith(u"--json"_s)) << cut.toStdString();
  EXPECT_TRUE(cut.contains(u'\u2026'));

  overview = place(new VaultOverview(unaskedFacts(u""_s), editor_));
  // The command line and the note take turns. The first half of the test shows the line without
  // the note, this half the note without the line, so a reader never sees both or neither.
  EXPECT_FALSE(overview->command()->isVisible());
  EXPECT_TRUE(overview->noVaultNote()->isVisible());
  EXPECT_EQ(overview->noVaultNote()->text(), vault_page_texts::kNoVaultFlag);
  EXPECT_FALSE(overview->noVaultNote()->text().contains(u"--vault"_s));
}

TEST_F(VaultPageTest, DensityChangesOnlyTheSpacing) {
  load(kInitVault);
  int heights[2] = {};
  int gaps[2] = {};
  for (int i = 0; i < 2; ++i) {
    const TavroDensity density = i == 0 ? TavroDensity::compact : TavroDensity::roomy;
    auto* overview = place(new VaultOverview(loadFacts(), editor_), 760, false, density);
    heights[i] = overview->tile(0)->height();
    // `bottom()` of a QRect is one less than top plus height, so each gap measures one pixel too
    // many. Both do, and the error drops out when they are subtracted.
    gaps[i] = overview->vaultChecks()->mapTo(overview, QPoint()).y() - overview->tile(0)->geometry().bottom();
  }
  EXPECT_EQ(heights[0], heights[1]);
  // Only the difference is checked, 30 - 14 = 16, so fixed margins that are the same in both
  // densities do not matter.
  EXPECT_EQ(gaps[1] - gaps[0], 30 - 14);
}

}  // namespace
}  // namespace tavro::app::test
