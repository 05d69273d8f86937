/*
 * Checks the text and tints of a vault's overview, its file view, its doctype table and its
 * conflict dialog, again as functions from payload to words. Payloads are built by hand in the
 * shape tavro's lint, doctor and doctypes answers take, then passed through the functions that
 * count, split or reword them. An absent payload is kept apart from an empty one in many of these
 * checks, because "not asked yet" and "nothing there" must read differently. The longest test
 * walks a whole doctor report row by row, and its table of expected words must stay in the same
 * order as that report.
 */
#include "core/vaults/vault_page.hpp"

#include "core/classify/classification_tab.hpp"

#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// The counts and the number of findings are set independently and nothing here reconciles them, so
// a caller has to pass figures that agree. The findings are blank; only their number could matter.
LintPayload lintWith(QMap<QString, qint64> counts, int findings) {
  LintPayload lint;
  lint.counts = std::move(counts);
  for (int i = 0; i < findings; ++i) lint.findings.append(LintFinding{});
  return lint;
}

TEST(VaultOverview, LintTileSplitAndTint) {
  // The worst severity present decides the tint: one error beats two warnings, and info alone
  // stays green. The split text runs error, warning, info, which is not the map's own order, since
  // a QMap sorts its keys as error, info, warning. With no payload there is no tint at all,
  // whereas an empty payload is green.
  const struct {
    std::optional<LintPayload> lint;
    QString split;
    std::optional<PageTint> tint;
  } cases[] = {
      {std::nullopt, u"as tavro lint reports them"_s, std::nullopt},
      {lintWith({{u"info"_s, 3}}, 3), u"3 info"_s, PageTint::green},
      {lintWith({}, 0), u"nothing reported"_s, PageTint::green},
      // A zero entry and severities other than the three are not named.
      {lintWith({{u"error"_s, 0}, {u"notice"_s, 2}}, 2), u"nothing reported"_s, PageTint::green},
      {lintWith({{u"info"_s, 1}, {u"warning"_s, 2}, {u"error"_s, 1}}, 4),
       u"1 error \u00B7 2 warning \u00B7 1 info"_s, PageTint::red},
      {lintWith({{u"warning"_s, 1}}, 1), u"1 warning"_s, PageTint::ochre},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vault_overview::lintSplit(c.lint), c.split);
    EXPECT_EQ(vault_overview::lintTint(c.lint), c.tint) << c.split.toStdString();
  }
  // A missing value is a dash and a real zero is "0", so a tile does not claim a count it has not
  // received.
  EXPECT_EQ(vault_overview::tileValue(std::nullopt), u"\u2014"_s);
  EXPECT_EQ(vault_overview::tileValue(0), u"0"_s);
}

TEST(VaultOverview, VocabularyCountReadsOnlyTheFourLists) {
  const auto count = [](const QString& text) {
    return vault_overview::vocabularyCount(ConfigDocument(text, u"/v/vault.yaml"_s));
  };
  // No count is given when the file is absent or has none of the counted lists, and a list under
  // `other` does not change that. A counted list that is present but empty gives 0. The last text
  // holds five entries in all and must give 3, so lists outside the counted ones add nothing to
  // the total.
  EXPECT_EQ(vault_overview::vocabularyCount(std::nullopt), std::nullopt);
  EXPECT_EQ(count(u"name: x\n"_s), std::nullopt);
  EXPECT_EQ(count(u"tags:\n  other:\n    - a\n"_s), std::nullopt);
  EXPECT_EQ(count(u"tags:\n  areas: []\n"_s), 0);
  EXPECT_EQ(count(u"people:\n  - name: Ana\n    tag: ana\n"
                  u"tags:\n  companies:\n    - Acme\n    - Bolt\n  lifecycle:\n    - active\n"
                  u"  other:\n    - x\n"_s),
            3);
}

TEST(VaultOverview, ChecksSplitByScopeInReportOrder) {
  DoctorPayload doctor;
  // The names are deliberately interleaved, so both halves show that the split keeps the report's
  // order and does not group or sort. The name "vault-root" sits at index 4, which the removal
  // further down relies on.
  for (const char* name : {"classify:rules", "vault", "ocr", "xattr", "vault-root", "doctypes"}) {
    doctor.checks.append(DoctorCheck{QString::fromLatin1(name), u"ok"_s, u"d"_s});
  }
  const auto split = vault_overview::splitChecks(doctor);
  QStringList vault, computer;
  for (const auto& c : split.vault) vault.append(c.name);
  for (const auto& c : split.computer) computer.append(c.name);
  EXPECT_EQ(vault, (QStringList{u"vault"_s, u"xattr"_s, u"vault-root"_s, u"doctypes"_s}));
  EXPECT_EQ(computer, (QStringList{u"classify:rules"_s, u"ocr"_s}));
  EXPECT_TRUE(vault_overview::showsVaultRootNote(doctor));

  // The macOS search index and iCloud Drive tool rows cannot apply on Linux;
  // found (a vault opened from a Mac's tools), they are shown.
  DoctorPayload linux;
  // Of the three unavailable rows, spotlight and brctl are dropped and classify:apple stays, so
  // being unavailable is not enough to hide a row.
  linux.checks = {DoctorCheck{u"spotlight"_s, u"unavailable"_s, u"not available on Linux: mdfind is the macOS "
                                                                 u"Spotlight tool"_s},
                  DoctorCheck{u"pdftotext"_s, u"ok"_s, u"/usr/bin/pdftotext"_s},
                  DoctorCheck{u"brctl"_s, u"unavailable"_s, u"not available on Linux: brctl is the macOS tool for "
                                                             u"iCloud Drive"_s},
                  DoctorCheck{u"classify:apple"_s, u"unavailable"_s, u"not available on Linux"_s}};
  QStringList shown;
  for (const auto& c : vault_overview::splitChecks(linux).computer) shown.append(c.name);
  EXPECT_EQ(shown, (QStringList{u"pdftotext"_s, u"classify:apple"_s}));
  // Changing just the status brings the spotlight row back: brctl is still hidden, which leaves 3
  // of the 4 rows.
  linux.checks[0].status = u"ok"_s;
  EXPECT_EQ(vault_overview::splitChecks(linux).computer.size(), 3);

  // Index 4 is the vault-root row; without it the note has nothing to refer to and goes away.
  doctor.checks.removeAt(4);
  EXPECT_FALSE(vault_overview::showsVaultRootNote(doctor));
  EXPECT_FALSE(vault_overview::showsVaultRootNote(std::nullopt));
  EXPECT_TRUE(vault_overview::splitChecks(std::nullopt).vault.isEmpty());

  EXPECT_EQ(vault_overview::checkTint(u"fail"_s), PageTint::red);
  EXPECT_EQ(vault_overview::checkTint(u"warn"_s), PageTint::ochre);
  EXPECT_EQ(vault_overview::checkTint(u"ok"_s), PageTint::green);
  // A status outside the three known ones falls back to the neutral tint instead of being read as
  // a failure.
  EXPECT_EQ(vault_overview::checkTint(u"skipped"_s), PageTint::ink3);
  EXPECT_EQ(vault_overview::waitingLine(true), u"asking tavro doctor\u2026"_s);
  EXPECT_EQ(vault_overview::waitingLine(false), u"doctor has not answered yet."_s);

}

// A row as tavro doctor writes it on Linux for a vault with no classify key.
DoctorCheck row(const QString& name, const QString& status, const QString& detail,
                std::optional<QString> reason = std::nullopt, std::optional<QString> path = std::nullopt) {
  // The first three members are filled by position and the optional ones by name, so rows without
  // a reason or path leave those unset, not empty.
  DoctorCheck c{name, status, detail};
  c.reason = std::move(reason);
  c.path = std::move(path);
  return c;
}

// The order of these rows is part of the contract: the caller takes the chain row by index 5 and
// compares the list position by position with its table of expected words. Insert a row here and
// both must be changed.
QList<DoctorCheck> linuxReport() {
  DoctorCheck chain = row(u"classify:chain"_s, u"ok"_s, u"apple: rules (skipped, unavailable: apple)"_s);
  // The plan carries the same facts as the sentence above in structured form: apple is the engine,
  // rules is what runs, and apple is what was skipped. The wording of the classify rows is built
  // from this and not from the sentence.
  chain.plan = DoctorPlan{u"apple"_s, {u"rules"_s}, {u"apple"_s}, std::nullopt};
  return {
      row(u"vault"_s, u"ok"_s, u"/v/vault.yaml"_s),
      row(u"xattr"_s, u"ok"_s, u"extended attributes work on this filesystem"_s),
      row(u"doctypes"_s, u"ok"_s, u"44 doctypes resolved"_s),
      row(u"pdftotext"_s, u"ok"_s, u"/usr/bin/pdftotext"_s, std::nullopt, u"/usr/bin/pdftotext"_s),
      row(u"tavro-nativa"_s, u"ok"_s,
          u"/usr/lib/tavro/tavro-nativa (OCR available; Apple's on-device model is not)"_s, u"ocr_only"_s,
          u"/usr/lib/tavro/tavro-nativa"_s),
      chain,
      row(u"classify:rules"_s, u"ok"_s, u"built in"_s),
      row(u"classify:apple"_s, u"unavailable"_s, u"not available on Linux: Apple's on-device model runs on macOS only"_s,
          u"helper_missing"_s),
      row(u"classify:mlx"_s, u"unavailable"_s, u"not available on Linux: MLX models run on macOS only"_s,
          u"helper_missing"_s),
      row(u"classify:ollama"_s, u"warn"_s, u"no model configured (classify.model)"_s, u"model_not_configured"_s),
      row(u"ocr:textutil"_s, u"ok"_s, u"built in; reads .doc (Word 97-2003, from its compound file), .rtf"_s),
      row(u"ocr:pdftotext"_s, u"ok"_s, u"/usr/bin/pdftotext"_s),
      row(u"ocr:ollama"_s, u"warn"_s,
          u"not enabled: ocr.ollama.enabled is false, which is also the default; set it to auto or true to send "
          u"documents to a local vision model"_s,
          u"not_enabled"_s),
      row(u"ollama"_s, u"warn"_s, u"ollama not found on PATH"_s, u"not_installed"_s),
  };
}

// Doctor's rows read in a household's words, from their names, statuses and
// codes: never doctor's names for them, the tools' internals or the keys of
// vault.yaml, and the same words whatever tavro's sentences say.
TEST(VaultOverview, CheckRowsSpeakAPersonsWordsFromTheirCodes) {
  const QList<DoctorCheck> report = linuxReport();
  // Every row is worded with the chain row's plan, because a classify row needs to know whether
  // its engine is the one applied to this vault. That is why the apple row's help differs from
  // those of MLX and Ollama, though all three are out of use.
  const std::optional<DoctorPlan> plan = report[5].plan;
  const QString rules = u"The rules read every document. Apple\u2019s on-device model runs only on a Mac."_s;
  const struct {
    QString title, detail, help;
  } expected[] = {
      {u"Settings file (vault.yaml)"_s, u"/v/vault.yaml"_s, u"/v/vault.yaml"_s},
      {u"Tags on files"_s, u"tags are kept on this disk"_s, u"tags are kept on this disk"_s},
      {u"Document types"_s, u"every document type can be used"_s, u"every document type can be used"_s},
      {u"PDF text reader"_s, u"installed: /usr/bin/pdftotext"_s, u"installed: /usr/bin/pdftotext"_s},
      {u"Scan reader"_s, u"reads scans and photos"_s, u"reads scans and photos"_s},
      {u"How documents are classified"_s, rules, rules},
      {u"The rules"_s, u"built in"_s, u"built in"_s},
      // The engine tavro applies when the file names none: said so, not
      // "whose engine is apple".
      {u"Apple\u2019s on-device model"_s, u"runs only on a Mac"_s,
       u"tavro applies this engine to this vault, but it cannot run here. "_s + rules},
      {u"The MLX model"_s, u"runs only on a Mac"_s,
       u"This vault does not use it. "_s + rules +
           u" It is used only when it is chosen as the engine on the vault\u2019s Classification tab."_s},
      {u"The Ollama model"_s, u"no model is chosen for it"_s,
       u"This vault does not use it. "_s + rules +
           u" It is used only when it is chosen as the engine on the vault\u2019s Classification tab."_s},
      {u"Older Word, Rich Text and OpenDocument files"_s, u"built in"_s, u"built in"_s},
      {u"PDFs that carry their text"_s, u"ready"_s, u"ready"_s},
      {u"Scans read by an Ollama model"_s,
       u"off: no scan is sent to a local Ollama model. Turn on the Ollama OCR runner on this vault\u2019s "
       u"Classification tab to use one."_s,
       u"off: no scan is sent to a local Ollama model. Turn on the Ollama OCR runner on this vault\u2019s "
       u"Classification tab to use one."_s},
      {u"Ollama"_s, u"not installed (it is optional)"_s, u"not installed (it is optional)"_s},
  };
  // This has to be an assert, not an expect: the loop indexes the table by the report's size and
  // would read past its end if the report were longer.
  ASSERT_EQ(std::size(expected), size_t(report.size()));
  for (qsizetype i = 0; i < report.size(); ++i) {
    SCOPED_TRACE(report[i].name.toStdString());
    const vault_overview::CheckWords words = vault_overview::checkWords(report[i], plan);
    EXPECT_EQ(words.title, expected[i].title);
    EXPECT_EQ(words.detail, expected[i].detail);
    EXPECT_EQ(words.help, expected[i].help);
    // Title, detail and tooltip are all searched for terms that belong to doctor or to vault.yaml.
    // The search is case-sensitive and literal, so "Classification tab" and "classified" pass
    // while "classify" fails.
    for (const QString& said : {words.title, words.detail, words.help}) {
      for (const char* internal : {"ocr:", "classify", "PATH", "not found", "macOS", "tavro-nativa", "enabled is",
                                   "textutil", "model is not", "(skipped", "whose engine is"}) {
        EXPECT_FALSE(said.contains(QLatin1StringView(internal))) << internal << ": " << said.toStdString();
      }
    }
    // Reworded sentences change nothing: the words come from the codes.
    DoctorCheck reworded = report[i];
    // The vault row is exempt because its shown path comes from the detail itself; the row has no
    // separate path field. The pdftotext row does have one, so its path survives the rewording.
    if (reworded.name != u"vault") reworded.detail = u"ganz andere Worte"_s;
    EXPECT_EQ(vault_overview::checkWords(reworded, plan), words);
  }
  // The chain row says what the Classification tab says.
  EXPECT_EQ(vault_overview::checkWords(report[5], plan).detail, *tierOrder(report).chain);

  // Documents whose copy here lost their tags: the disk keeps tags, and the
  // row says what was lost, by doctor's count.
  DoctorCheck lost = row(u"xattr"_s, u"warn"_s, u"extended attributes work on this filesystem, but ..."_s,
                         u"tags_lost"_s);
  // The number comes from this field, not from the sentence, which names no count. One document
  // gets wording of its own, "a document lost its tags", and 4 switches to the plural with the
  // figure in it.
  lost.documents = 1;
  EXPECT_EQ(vault_overview::checkWords(lost, plan).detail,
            u"this disk keeps tags, but a document lost its tags in a copy or a sync; Fix on the Lint screen puts "
            u"them back"_s);
  lost.documents = 4;
  EXPECT_EQ(vault_overview::checkWords(lost, plan).detail,
            u"this disk keeps tags, but 4 documents lost their tags in a copy or a sync; Fix on the Lint screen "
            u"puts them back"_s);

  // A vault.yaml mistake and an interrupted change, from their fields.
  DoctorCheck mistake = row(u"vault"_s, u"fail"_s, u"/v/vault.yaml: parse: yaml: line 12: unknown key"_s);
  // The line number comes from the structured problem. The misspelt key is known too, but it stays
  // out of the short detail.
  mistake.problem = ConfigProblem{.code = u"unknown_key"_s, .key = u"vesrion"_s, .line = 12,
                                  .file = u"/v/vault.yaml"_s};
  EXPECT_EQ(vault_overview::checkWords(mistake, plan).detail, u"vault.yaml has a mistake at line 12"_s);
  DoctorCheck pending = row(u"pending-batch"_s, u"warn"_s, u"an interrupted ingest (/v/m.csv) is not finished"_s,
                            u"unfinished"_s);
  // Whole-value comparison also pins the tooltip, which repeats the detail and then adds how the
  // change gets finished.
  EXPECT_EQ(vault_overview::checkWords(pending, plan),
            (vault_overview::CheckWords{u"An interrupted change"_s, u"not finished"_s,
                                        u"not finished. Fix on the Lint screen finishes it, and so does the next "
                                        u"change tavro makes to this vault."_s}));
  // A pending batch belongs to the vault's half of the split, not to the computer's, although its
  // name has no "vault" in it.
  DoctorPayload pendingReport;
  pendingReport.checks = {pending};
  EXPECT_EQ(vault_overview::splitChecks(pendingReport).vault.size(), 1);
}

// Two computers over one vault: another computer's batch is named as its,
// never offered for finishing here, and a sync tool's conflict copy of
// vault.yaml is a fact of the vault, named by its file.
TEST(VaultOverview, AnotherComputersBatchAndAConflictCopyAreTheVaultsRows) {
  // Same row name as the interrupted change in the previous test, so the reason code `elsewhere`
  // alone must switch the title and the advice. The host is shown in the detail, and the
  // computer's id appears in the tooltip.
  DoctorCheck away = row(u"pending-batch"_s, u"warn"_s, u"a filing running or interrupted on ..."_s, u"elsewhere"_s);
  away.host = u"laptop-b"_s;
  away.computer = u"1a2b3c4d"_s;
  const vault_overview::CheckWords awayWords = vault_overview::checkWords(away, std::nullopt);
  EXPECT_EQ(awayWords.title, u"A change made on another computer"_s);
  EXPECT_EQ(awayWords.detail, u"running or interrupted on laptop-b, and finished there"_s);
  EXPECT_TRUE(awayWords.help.contains(u"computer 1a2b3c4d"_s)) << awayWords.help.toStdString();
  // Fix on this computer would not finish the other one's batch, so the tooltip must not mention
  // it, unlike the one for a local batch.
  EXPECT_FALSE(awayWords.help.contains(u"Fix"_s)) << awayWords.help.toStdString();
  // Without a host name the sentence falls back to "another computer" and does not leave a gap.
  away.host.reset();
  EXPECT_EQ(vault_overview::checkWords(away, std::nullopt).detail,
            u"running or interrupted on another computer, and finished there"_s);

  DoctorCheck copy = row(u"vault-copy"_s, u"warn"_s, u"/v/vault.sync-conflict-20261217-093822-BBBBBBB.yaml is ..."_s,
                         u"conflict_copy"_s, u"/v/vault.sync-conflict-20261217-093822-BBBBBBB.yaml"_s);
  const vault_overview::CheckWords copyWords = vault_overview::checkWords(copy, std::nullopt);
  EXPECT_EQ(copyWords.title, u"A conflict copy of vault.yaml"_s);
  // The detail shows the bare file name to stay short; the full path, taken from the row, is left
  // to the tooltip.
  EXPECT_EQ(copyWords.detail,
            u"vault.sync-conflict-20261217-093822-BBBBBBB.yaml: what the other computer changed is not in effect "
            u"until it is merged into vault.yaml"_s);
  EXPECT_TRUE(copyWords.help.contains(u"/v/vault.sync-conflict-20261217-093822-BBBBBBB.yaml"_s))
      << copyWords.help.toStdString();

  DoctorPayload report;
  // The copy and the batch stand between a vault row and a tool row, so the result shows that both
  // go to the vault's half and keep their order there.
  report.checks = {row(u"vault"_s, u"ok"_s, u"/v/vault.yaml"_s), copy, away,
                   row(u"pdftotext"_s, u"ok"_s, u"/usr/bin/pdftotext"_s)};
  QStringList vault;
  for (const DoctorCheck& c : vault_overview::splitChecks(report).vault) vault.append(c.name);
  EXPECT_EQ(vault, (QStringList{u"vault"_s, u"vault-copy"_s, u"pending-batch"_s}));
}

// The refusal in the app's words: a mistake by its line, anything else as
// not counted (tavro's sentence is the tooltip).
TEST(VaultOverview, DoctypesSourceNamesTheRefusal) {
  EXPECT_EQ(vault_overview::doctypesSource(std::nullopt, std::nullopt), u"as tavro doctypes counts them"_s);
  // The refusal's own text is not repeated in the source line. When a located mistake comes with
  // it, as below, the line number takes the place of the general wording.
  EXPECT_EQ(vault_overview::doctypesSource(u"tavro could not read vault.yaml."_s, std::nullopt),
            u"tavro doctypes did not count them"_s);
  const VaultFileMistake mistake{.file = u"/v/vault.yaml"_s, .line = 12, .detail = u"/v/vault.yaml: parse"_s};
  EXPECT_EQ(vault_overview::doctypesSource(u"/v/vault.yaml: parse"_s, mistake), u"vault.yaml has a mistake at line 12"_s);
}

TEST(VaultFile, ChangedLinesAreAMultisetDifference) {
  const QString saved = u"a: 1\nb: 2\nc: 3\n"_s;
  // `marked` holds zero-based indexes into the draft's lines. A draft line is marked when the
  // saved text has no unused copy of it left, so moving lines marks nothing, and neither does
  // deleting them, because a deleted line has no place in the draft. Copies are used up from the
  // top: with "b: 2" written twice, the first matches the saved one and the second, index 2, is
  // marked. Comparison is exact, down to trailing spaces and letter case.
  const struct {
    const char* what;
    QString draft;
    QList<qsizetype> marked;
  } cases[] = {
      {"equal", saved, {}},
      {"deleted", u"a: 1\nc: 3\n"_s, {}},
      {"swapped", u"b: 2\na: 1\nc: 3\n"_s, {}},
      {"trailing space", u"a: 1\nb: 2 \nc: 3\n"_s, {1}},
      {"copy above", u"a: 1\nb: 2\nb: 2\nc: 3\n"_s, {2}},
      {"case", u"A: 1\nb: 2\nc: 3\n"_s, {0}},
      {"two", u"a: 1\nb: 5\nc: 6\n"_s, {1, 2}},
      // The saved text's empty last piece accounts for one empty draft line.
      {"blank added", u"a: 1\n\nb: 2\nc: 3\n"_s, {}},
      {"two blanks added", u"a: 1\n\n\nb: 2\nc: 3\n"_s, {2}},
  };
  // Splitting the saved text at its newlines gives four pieces, the last one empty. With two blank
  // lines added, the first uses up that piece and the second, index 2, is marked. The draft's own
  // last empty piece is not marked, so it must stay out of the comparison.
  const ConfigDocument before(saved, u"/v/vault.yaml"_s);
  for (const auto& c : cases) {
    EXPECT_EQ(vault_file::changed(ConfigDocument(c.draft, u"/v/vault.yaml"_s), before), c.marked)
        << c.what;
  }
  // With either side absent there is nothing to compare, so no line is marked; a draft without a
  // saved text does not light up as wholly new.
  EXPECT_TRUE(vault_file::changed(std::nullopt, before).isEmpty());
  EXPECT_TRUE(vault_file::changed(before, std::nullopt).isEmpty());
}

TEST(VaultFile, LinesPathAndBadge) {
  EXPECT_EQ(vault_file::lines(std::nullopt), QStringList{});
  // Windows line endings leave no stray carriage return, a blank line in the middle is kept, and
  // the final newline does not add an empty line. The next case shows that a last line without a
  // newline still counts.
  EXPECT_EQ(vault_file::lines(ConfigDocument(u"a\r\n\r\nb\r\n"_s, u"/v/vault.yaml"_s)),
            (QStringList{u"a"_s, u""_s, u"b"_s}));
  EXPECT_EQ(vault_file::lines(ConfigDocument(u"a\nb"_s, u"/v/vault.yaml"_s)),
            (QStringList{u"a"_s, u"b"_s}));

  // The short path is the parent folder plus the file name. At the root there is no folder name to
  // show, so the path stays whole, and a bare file name is left alone. With no draft the default
  // name stands in.
  const struct {
    std::optional<QString> path;
    QString shown;
  } paths[] = {
      {std::nullopt, u"vault.yaml"_s},
      {u"/home/ana/Taxes/vault.yaml"_s, u"Taxes/vault.yaml"_s},
      {u"/vault.yaml"_s, u"/vault.yaml"_s},
      {u"vault.yaml"_s, u"vault.yaml"_s},
  };
  for (const auto& p : paths) {
    const auto draft = p.path ? std::optional(ConfigDocument(u"x\n"_s, *p.path)) : std::nullopt;
    EXPECT_EQ(vault_file::shortPath(draft), p.shown);
  }

  // No badge at all for zero, rather than "0 lines changed".
  EXPECT_EQ(vault_file::badge(0), std::nullopt);
  EXPECT_EQ(vault_file::badge(1), u"1 line changed"_s);
  EXPECT_EQ(vault_file::badge(2), u"2 lines changed"_s);

  // Leading blanks are skipped before looking for the hash. A comment trailing after a value does
  // not make the line a comment, since the line still sets something.
  EXPECT_TRUE(vault_file::isComment(u"  \t# note"_s));
  EXPECT_FALSE(vault_file::isComment(u"name: x # note"_s));
  EXPECT_FALSE(vault_file::isComment(u""_s));
}

TEST(VaultDoctypes, SummarySourceAndEmptyState) {
  DoctypeCatalogPayload catalog;
  // The resolved figure is the second argument, not a count from the catalog: it reads 7 here
  // while the catalog has no counts.
  EXPECT_EQ(vault_doctypes::summary(catalog, 7), u"7 resolved"_s);
  catalog.counts = {{u"total"_s, 31}, {u"vault"_s, 3}, {u"built_in"_s, 28}};
  EXPECT_EQ(vault_doctypes::summary(catalog, 31),
            u"31 resolved \u00B7 3 from this vault \u00B7 28 built in"_s);
  // A count that is absent drops its part of the line along with the separator, rather than
  // showing as zero.
  catalog.counts.remove(u"vault"_s);
  EXPECT_EQ(vault_doctypes::summary(catalog, 31), u"31 resolved \u00B7 28 built in"_s);

  EXPECT_EQ(vault_doctypes::sourceCell(u"vault"_s).text, u"this vault"_s);
  EXPECT_EQ(vault_doctypes::sourceCell(u"vault"_s).tint, PageTint::accent);
  EXPECT_EQ(vault_doctypes::sourceCell(u"built-in"_s).text, u"built-in"_s);
  EXPECT_EQ(vault_doctypes::sourceCell(u"built-in"_s).tint, PageTint::ink3);
  EXPECT_EQ(vault_doctypes::sourceCell(std::nullopt).text, u""_s);

  // An error outranks the waiting state: even with the flag set to true, the message is shown.
  // Without one, the flag chooses between asking and not yet asked.
  EXPECT_EQ(vault_doctypes::emptyDetail(u"no such command"_s, true), u"no such command"_s);
  EXPECT_EQ(vault_doctypes::emptyDetail(std::nullopt, true), u"asking tavro\u2026"_s);
  EXPECT_EQ(vault_doctypes::emptyDetail(std::nullopt, false), u"tavro has not been asked yet."_s);
  EXPECT_FALSE(vault_doctypes::showsTable(std::nullopt));
  // An empty catalog is handled like an absent one, so the empty state is shown instead of a table
  // with no rows.
  EXPECT_FALSE(vault_doctypes::showsTable(DoctypeCatalogPayload{}));
}

TEST(VaultDoctypes, NewRecordCopiesTheLastRecord) {
  const ConfigDocument bare(u"name: x\n"_s, u"/v/vault.yaml"_s);
  // With no record to copy, the text is a stub already indented as a list item and ending just
  // where the name is to be typed.
  EXPECT_EQ(vault_doctypes::newRecord(bare).text, u"  - name: "_s);
  EXPECT_EQ(vault_doctypes::newRecord(bare).index, std::nullopt);

  const ConfigDocument two(u"doctypes:\n  - name: a\n  - name: warranty-card\n    category: personal\n"
                           u"    match:\n      keywords: [warranty]\n"_s,
                           u"/v/vault.yaml"_s);
  // The last of the two records is the template, taken with its nested match block and indentation
  // but without the final newline. The index stays unset because the text is for a new record, not
  // a change to the one copied. The fresh id tells this edit from others.
  const auto edit = vault_doctypes::newRecord(two);
  EXPECT_EQ(edit.text,
            u"  - name: warranty-card\n    category: personal\n    match:\n      keywords: [warranty]"_s);
  EXPECT_EQ(edit.index, std::nullopt);
  EXPECT_EQ(edit.label, u""_s);
  EXPECT_FALSE(edit.id.isNull());
}

TEST(VaultEditing, ConflictMessage) {
  const QString explained =
      u"Something else wrote to the file after you opened it here \u2014 your own editor, or tavro lint --fix. "
      u"Your unsaved edits are still here, and the file on disk is still whatever they made it."_s;
  // The two calls differ in the optional middle paragraph. Left out, it must not leave an extra
  // blank gap between the message and the explanation.
  EXPECT_EQ(vault_editing::conflictMessage(u"vault.yaml changed."_s), u"vault.yaml changed.\n\n"_s + explained);
  EXPECT_EQ(vault_editing::conflictMessage(u"vault.yaml changed."_s, u"+ a"_s),
            u"vault.yaml changed.\n\n+ a\n\n"_s + explained);
}

// What changed on disk since the file was read, so that "Overwrite with my
// edits" drops nothing unseen: added lines, then removed ones, in file
// order, cut after twelve.
TEST(VaultEditing, TheConflictSaysWhatChangedOnDisk) {
  const auto doc = [](const QString& text) { return ConfigDocument(text, u"/v/vault.yaml"_s); };
  const ConfigDocument read = doc(u"version: 1\nname: Demo\npeople:\n  - name: Ada\n"_s);
  // Builds a conflict with the two fields that vary: the document now on disk, or the reason it
  // could not be read. The id is new on each call and the message is the same in every case, so
  // neither can influence the expected text.
  const auto conflict = [](std::optional<ConfigDocument> onDisk, const QString& unreadable = {}) {
    return ConfigEditorState::Conflict{QUuid::createUuid(), u"changed"_s, std::move(onDisk), unreadable};
  };
  // One shared line plus 14 new ones, x0 to x13. Twelve are listed, x0 to x11, which leaves the "2
  // more" of the last case.
  QString many = u"version: 1\n"_s;
  for (int i = 0; i < 14; ++i) many += u"x%1: 1\n"_s.arg(i);
  // A changed line has no form of its own: "name: Demo" becoming "name: Elsewhere" shows as one
  // addition and one removal. The indentation of a line is kept after its sign. When no line
  // differs, the answer names line endings or encoding instead of showing an empty list, and with
  // nothing read earlier to compare against, it is an empty string.
  const struct {
    const char* what;
    ConfigEditorState::Conflict conflict;
    std::optional<ConfigDocument> read;
    QString shown;
  } cases[] = {
      {"a line changed and one added",
       conflict(doc(u"version: 1\nname: Elsewhere\npeople:\n  - name: Ada\n  - name: Bo\n"_s)), read,
       u"What changed on disk since the file was read here (+ added, \u2212 removed):\n+ name: Elsewhere\n"
       u"+   - name: Bo\n\u2212 name: Demo"_s},
      {"only the line endings", conflict(doc(u"version: 1\r\nname: Demo\r\npeople:\r\n  - name: Ada\r\n"_s)),
       read, u"Its lines are as they were: only its line endings or encoding changed."_s},
      {"the file could not be read", conflict(std::nullopt, u"no such file"_s), read,
       u"The file on disk could not be read: no such file"_s},
      {"nothing read to compare with", conflict(doc(u"a: 1\n"_s)), std::nullopt, u""_s},
      {"more than twelve lines", conflict(doc(many)), doc(u"version: 1\n"_s),
       u"What changed on disk since the file was read here (+ added, \u2212 removed):\n+ x0: 1\n+ x1: 1\n"
       u"+ x2: 1\n+ x3: 1\n+ x4: 1\n+ x5: 1\n+ x6: 1\n+ x7: 1\n+ x8: 1\n+ x9: 1\n+ x10: 1\n+ x11: 1\n"
       u"\u2026 and 2 more"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vault_editing::outsideChanges(c.conflict, c.read), c.shown);
  }
}

}  // namespace
}  // namespace tavro::app
