// What the detail pane and the review sheets say: the headline chips, the
// repeats of the skip reason, the why lines, fields, tags and provenance;
// when a correction can be asked for and the command it shows; the gated and
// resolved answers.
#include <gtest/gtest.h>

#include "app/support/fake_model_cli.hpp"
#include "app/support/review_fixtures.hpp"
#include "core/review/proposal_detail.hpp"
#include "core/review/review_sheets.hpp"
#include "core/review/triage.hpp"
#include "core/classify/classification_tab.hpp"
#include "core/classify/classify_engine.hpp"
#include "core/classify/classify_texts.hpp"
#include "core/cli/cli_texts.hpp"
#include "core/shell/app_model.hpp"
#include "core/shell/model_texts.hpp"
#include "core/vaults/vault_detail_texts.hpp"
#include "core/vaults/vaults_texts.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/editor/editor_texts.hpp"
#include "core/review/triage_texts.hpp"
#include "core/settings/settings_texts.hpp"
#include "core/vaults/vault_page_texts.hpp"
#include "ui/vaults/vault_cards_texts.hpp"

namespace tavro::app {
namespace {

using review::ChipTone;
using review::HeadlineChip;

// Fills a Reason in member order: the value is a fixed "v", because these tests look at the
// detail, and the source may be left out.
Reason reason(const QString& detail, const QString& source = {}) { return {QStringLiteral("v"), source, detail}; }

// The smallest skipped proposal the tests need. The reason is optional so that a test can tell no
// reason at all from a blank one.
Proposal skipped(const std::optional<QString>& skipReason) {
  Proposal p;
  p.index = 1;
  p.source = "/in/a.pdf";
  p.skip = true;
  p.skipReason = skipReason;
  return p;
}

TEST(Detail, HeadlineChipsOfBatch4) {
  const AppModel::ProposalBatch batch = test::batch4();
  const auto& rows = batch.payload.proposals;
  EXPECT_EQ(review::headlineChips(rows[0]),
            (QList<HeadlineChip>{{"invoice", ChipTone::accent, false},
                                 {"finance", ChipTone::outlined, false},
                                 {"91% confidence", ChipTone::outlined, true}}));
  // A proposal without category or confidence keeps its three chips, with words standing in for
  // the values. "unclassified" also turns the doctype chip from accent to ochre, the tone that a
  // missing doctype gets as well.
  EXPECT_EQ(review::headlineChips(rows[2]),
            (QList<HeadlineChip>{{"unclassified", ChipTone::ochre, false},
                                 {"no category", ChipTone::outlined, false},
                                 {"no confidence", ChipTone::outlined, true}}));
  EXPECT_EQ(review::headlineChips(rows[3]).first(), (HeadlineChip{"no doctype", ChipTone::ochre, false}));
  Proposal negative = rows[0];
  // A confidence below zero counts as none. 0.004 is a real one: it comes to 0.4 per cent, which
  // is shown in whole per cents as 0% and not as missing.
  negative.confidence = -0.2;
  EXPECT_EQ(review::headlineChips(negative).last().text, "no confidence");
  negative.confidence = 0.004;
  EXPECT_EQ(review::headlineChips(negative).last().text, "0% confidence");
}

TEST(Detail, WhatRepeatsTheSkipReason) {
  const std::optional<QString> skip = QStringLiteral("no rule or model named a doctype");
  // Both texts are reduced to a key before they are compared: letter case is ignored, white space
  // is trimmed from the ends, then full stops. The keys must be equal, so a text that merely
  // contains the reason does not repeat it. For example " . " is trimmed to "." and then to
  // nothing, and an empty key matches nothing.
  struct Case {
    QString text;
    std::optional<QString> skipReason;
    bool repeats;
  } cases[] = {
      {"NO RULE OR MODEL NAMED A DOCTYPE.", skip, true},
      {"No rule or model named a doctype.", skip, true},
      {"  no rule or model named a doctype\n", skip, true},
      {"..no rule or model named a doctype...", skip, true},
      // White space is trimmed before the full stops: the inner space stays.
      {"no rule or model named a doctype .", skip, false},
      {"tavro says no rule or model named a doctype", skip, false},
      // An empty key never repeats, not even an empty reason.
      {" . ", QStringLiteral("."), false},
      {"", std::nullopt, false},
      {"anything", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The text is added to the failure message because the loop would otherwise not tell which
    // case failed.
    EXPECT_EQ(review::repeatsSkipReason(c.text, c.skipReason), c.repeats) << c.text.toStdString();
  }
}

TEST(Detail, WhyLinesDropRepeatsOfSkippedProposalsOnly) {
  Proposal p = skipped(QStringLiteral("no rule or model named a doctype"));
  p.why.doctype = reason("NO RULE OR MODEL NAMED A DOCTYPE.", "rules");
  // The second owner's reason is empty and gives no line, whatever the skip reason is. That is why
  // three reasons count below and not four: doctype, the first owner and year.
  p.why.owners = {reason("Owner read from the letterhead."), Reason{}};
  p.why.year = reason("no rule or model named a doctype");
  // Two of three repeat: one is left, shown as number 1.
  const QList<Reason> lines = review::whyLines(p);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].detail, "Owner read from the letterhead.");

  p.why.owners.clear();
  // With the owners gone, both the doctype and the year repeat the skip reason, so the list is
  // empty rather than keeping one of them.
  EXPECT_TRUE(review::whyLines(p).isEmpty());

  // Not skipped: never filtered.
  p.skip = false;
  EXPECT_EQ(review::whyLines(p).size(), 2);
  // A blank skip reason filters nothing.
  p.skip = true;
  p.skipReason = QStringLiteral(" \n");
  // The white space is trimmed away and leaves an empty key, which matches no line. The doctype
  // and year reasons are therefore both shown, although the proposal is skipped.
  EXPECT_EQ(review::whyLines(p).size(), 2);
}

TEST(Detail, SkipNoticeKeepsTheNextStepAndDropsARepeatedCause) {
  const Guidance guidance{"/in/scan/gamma.png", "No rule or model named a doctype.",
                          "tavro ingest --set-doctype <name> /in/scan/gamma.png"};
  // The stored reason has a space before it and a line break after it, while the guidance has a
  // capital letter and a full stop. The notice must show the first one trimmed and still see the
  // second as its repeat.
  Proposal p = skipped(QStringLiteral(" no rule or model named a doctype\n"));
  std::optional<review::SkipNotice> notice = review::skipNotice(p, guidance);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->reason, "no rule or model named a doctype");
  ASSERT_TRUE(notice->guidance);
  // The cause would say the same as the reason line above it, so it is dropped. The guidance
  // itself has to stay, because the next step is still of use.
  EXPECT_EQ(notice->guidance->cause, std::nullopt);
  // This short command comes through word for word. The longer advice in the next test, with its
  // explanation in brackets, is the form that gets replaced by the app's own sentence.
  EXPECT_EQ(notice->guidance->nextStep, guidance.nextStep);

  // A cause with a space before its full stop, or that only contains the
  // reason, is shown; so is an empty next step.
  for (const QString& cause : {QStringLiteral("no rule or model named a doctype ."),
                               QStringLiteral("Because no rule or model named a doctype")}) {
    // A cause is dropped when its key equals the reason's key. Here one key keeps a space at its
    // end and the other starts with "because", so neither equals it.
    notice = review::skipNotice(p, Guidance{p.source, cause, ""});
    EXPECT_EQ(notice->guidance->cause, cause);
    EXPECT_EQ(notice->guidance->nextStep, "");
  }
  // No reason line for a blank reason; no guidance, no advice.
  p.skipReason = QStringLiteral("  ");
  notice = review::skipNotice(p, std::nullopt);
  // A skipped proposal still gets a notice, though both its parts are missing. That differs from
  // the nullopt below, which means that there is no notice at all.
  EXPECT_EQ(notice, (review::SkipNotice{std::nullopt, std::nullopt}));
  // Not skipped: no notice, guidance or not.
  p.skip = false;
  EXPECT_EQ(review::skipNotice(p, guidance), std::nullopt);
}

// What tavro advises in its own terms reaches a person as what they do in
// the app; the app's own sentences name no flags or internals either.
TEST(Detail, AdviceAndNotesSpeakOfWhatAPersonDoes) {
  const Proposal note = skipped(QStringLiteral("unclassified"));
  // The cause is empty on purpose: guidance with nothing but a next step must still reach the
  // notice, as the assertion below demands.
  const Guidance guidance{note.source, "",
                          "tavro ingest /in/note.txt --set-doctype <name> --yes   (say what it is; tavro builds the "
                          "destination from its own conventions and records the classification as human)"};
  const auto notice = review::skipNotice(note, guidance);
  ASSERT_TRUE(notice && notice->guidance);
  // The whole command goes, path and flag included, and a step in Triage takes its place. What
  // tavro would record "as human" is told to the reader "as yours".
  EXPECT_EQ(notice->guidance->nextStep,
            "Say what it is in Triage: choose its doctype there, and tavro builds the destination from its own "
            "conventions and records the classification as yours.");

  // Pairs of tavro's text and the wording the app must show. Only the parts that speak of flags or
  // of running a command change; the names, the path and the rest of the sentence have to survive
  // exactly.
  const struct {
    QString cli, app;
  } words[] = {
      {"doctype \"invoice\": you specified it with --set-doctype, so it was not inferred (the rules tier had "
       "answered \"unclassified\"); the category \"finance\" comes from the vault's doctype catalog, not from "
       "the flag",
       "doctype \"invoice\": you chose it in Triage, so it was not inferred (the rules tier had answered "
       "\"unclassified\"); the category \"finance\" comes from the vault's doctype catalog, not from your "
       "choice"},
      {"/in/a.pdf: not filed: changed since it was analysed; run ingest again",
       "/in/a.pdf: not filed: changed since it was analysed; Analyse Again reads it as it is now"},
  };
  for (const auto& w : words) EXPECT_EQ(review::inAppWords(w.cli), w.app);

  // tavro's hint that it does not learn from a doctype given, said as what a
  // person does here; anything else is not that hint.
  const auto hint = [](const QString& doctype, const QString& count) {
    // The doctype occurs twice in the hint, and the caller passes it with its quotation marks, so
    // that a case below can leave them out. The count is text for the same reason: one case spells
    // it as a word.
    return "you assigned " + doctype + " to " + count + " document(s); Tavro does not learn from that on its own. "
           "To have it recognise them next time, add a distinctive phrase from these documents to the " + doctype +
           " entry under doctypes: in vault.yaml (tavro never edits your config for you)";
  };
  // Where the doctype comes from decides the advice: a phrase into the
  // keywords of one of the vault's own; a doctype of one's own beside a
  // built-in one, which cannot be changed and which an entry of its name
  // would replace whole; both while the catalog is not known.
  const QList<DoctypeSpec> catalog{{.name = "statement", .source = "vault"}, {.name = "receipt", .source = "built-in"}};
  // The app's text is nullopt where the message is not taken for the hint: a count that is not in
  // digits, a doctype without quotation marks, or another message altogether. The counts 1 and 3
  // for the same doctype check that singular and plural agree throughout, "this document" with
  // "they carry" and "these documents" with "they share".
  const struct {
    QString cli;
    QList<DoctypeSpec> catalog;
    std::optional<QString> app;
  } teaching[] = {
      {hint("\"statement\"", "2"), catalog,
       "tavro does not learn from what you said these 2 documents are. To have it recognise documents like these "
       "as \u201Cstatement\u201D next time, add a phrase they share to the keywords of \u201Cstatement\u201D on the "
       "vault's Doctypes tab."},
      {hint("\"receipt\"", "1"), catalog,
       "tavro does not learn from what you said this document is. \u201Creceipt\u201D is one of tavro's built-in "
       "doctypes: its keywords cannot be changed, and a doctype of your own named \u201Creceipt\u201D would replace "
       "it whole. To have tavro recognise documents like this one next time, add a doctype of your own on the "
       "vault's Doctypes tab with a phrase they carry among its keywords."},
      {hint("\"receipt\"", "3"), catalog,
       "tavro does not learn from what you said these 3 documents are. \u201Creceipt\u201D is one of tavro's "
       "built-in doctypes: its keywords cannot be changed, and a doctype of your own named \u201Creceipt\u201D "
       "would replace it whole. To have tavro recognise documents like these next time, add a doctype of your own "
       "on the vault's Doctypes tab with a phrase they share among its keywords."},
      {hint("\"receipt\"", "1"), {},
       "tavro does not learn from what you said this document is. To have it recognise documents like this one as "
       "\u201Creceipt\u201D next time, add a phrase they carry to the keywords of \u201Creceipt\u201D on the vault's "
       "Doctypes tab; if it is one of tavro's built-in doctypes, which cannot be changed, add a doctype of your own "
       "there with that phrase among its keywords instead."},
      {hint("\"receipt\"", "two"), catalog, std::nullopt},
      {hint("receipt", "1"), catalog, std::nullopt},
      {"c.pdf is blank", catalog, std::nullopt},
  };
  for (const auto& t : teaching) EXPECT_EQ(review::teachingNote(t.cli, t.catalog), t.app) << t.cli.toStdString();
  // Both rewrites meet here. The hint is turned into teaching advice picked by the catalog, and
  // the other warning goes through the general rewording; each warning gives one line and their
  // order is kept. The expected first line is the built-in "receipt" case for a single document.
  AppModel::DoctypeSource source{.kind = AppModel::DoctypeSource::Kind::catalog, .catalog = catalog};
  EXPECT_EQ(triage::previewWarnings({hint("\"receipt\"", "1"), "/in/a.pdf: not filed: changed since it was analysed; "
                                                               "run ingest again"},
                                    source),
            (QStringList{*teaching[1].app, "/in/a.pdf: not filed: changed since it was analysed; Analyse Again "
                                           "reads it as it is now"}));

  // Texts that people read in the app, gathered from many places. Most are constants, but a few
  // are the results of functions, so the rewording is checked too: the last entry starts as a
  // tavro message with backticks, a "--vault" flag and "current directory", and none of these may
  // remain.
  const QString notes[] = {
      triage_texts::kOneDoctype.toString(),
      settings_texts::kLocalEnd.toString(),
      settings_texts::kGateBody.toString(),
      vault_page_texts::kVaultRootHeading,
      vault_page_texts::kVaultRootNote,
      vault_page_texts::kSplicingFooter,
      vault_cards_texts::kCommandNoteLead + vault_cards_texts::kCommandNoteFlag + vault_cards_texts::kCommandNoteTail,
      // Settings, the vault page, the quit box, Lint, the Vaults card.
      settings_texts::kWhichTavroBody.toString(),
      settings_texts::kLocalMono.toString(),
      settings_texts::kNeverLeavesTag.toString(),
      settings_texts::kNeverLeavesBody.toString(),
      settings_texts::kNeverLeavesMono.toString(),
      classify_texts::kHelpApple.toString(),
      classify_texts::kHelpMlx.toString(),
      classify_texts::kHelpOllama.toString(),
      classify_texts::kHelpRules.toString(),
      ClassifyEngine(ClassifyEngine::rules).summary(),
      scopeNotice(QStringLiteral("/home/ada/Vault/vault.yaml")),
      classify_view_texts::kExtractionNote.toString(),
      classify_view_texts::kDefaultsExtractionNote.toString(),
      classify_view_texts::kRunnerHelp.toString(),
      classify_view_texts::kDefaultsRunnerHelp.toString(),
      classify_view_texts::kMachineClosing.toString(),
      editor_texts::kSpliceNote,
      editor_texts::kSheetDetail,
      model_texts::kQuittingStopsItPartWay.toString(),
      cli_texts::kPartlyApplied.toString(),
      model_texts::kRepairedMany.toString(),
      model_texts::kFilingMany.toString(),
      model_texts::kFiledCountMany.toString(),
      vaults_texts::kEmptyPathLine.toString(),
      vaults_texts::kEmptyPathHelp.toString(),
      vault_detail_texts::kForgetCurrent,
      AppModel::vaultProblemInAppWords(QStringLiteral("no vault.yaml found at the current directory or any parent; "
                                                      "run `tavro init` to create a vault, or pass --vault <path to "
                                                      "vault.yaml>")),
  };
  for (const QString& text : notes) {
    // Words that must not reach a reader. They are matched as parts of the text without regard to
    // case, so "command" also rules out "commands", and "(s)" rules out plurals such as
    // "document(s)". A new text belongs in the array above to be held to this.
    for (const char* internal : {"--", "`", "JSON", "spawn", "invocation", "splice", "vault_root", "command", "(s)",
                                 "manifest", "$TAVRO", "working directory", "current directory", "LLM", "schema",
                                 "tavro-nativa", "MLX helper", "sandbox", "loopback", "validated", "classify.",
                                 "ocr.", "written as a string"}) {
      EXPECT_FALSE(text.contains(QLatin1StringView(internal), Qt::CaseInsensitive)) << internal << ": "
                                                                                     << text.toStdString();
    }
  }
  // An engine's hint says its name once.
  EXPECT_EQ(ClassifyEngine(ClassifyEngine::rules).summary().count(u"rules only", Qt::CaseInsensitive), 1);
}

TEST(Detail, FieldsTagsAndProvenance) {
  Proposal p;
  // The emoji is U+1F600, which UTF-16 stores as two units starting with 0xD83D. That is less than
  // 0xFF01, so sorting by units would put the emoji before U+FF01; sorting by code points puts it
  // last.
  p.fields = {{"total", "12.00"}, {"date", "2024-03-01"}, {"Vendor", "ACME"}, {"\U0001F600", "x"}, {"\uFF01", "y"}};
  QStringList keys;
  for (const auto& [key, value] : review::sortedFields(p)) keys.append(key);
  // Upper case before lower case; U+FF01 before the emoji (code points, not
  // UTF-16 units).
  EXPECT_EQ(keys, QStringList({"Vendor", "date", "total", "\uFF01", "\U0001F600"}));

  using Kind = review::TagRunItem::Kind;
  // With no tags on either side the run still has three items, so the arrow always stands between
  // two things: "none" is put in separately for the tags before and for the tags after.
  EXPECT_EQ(review::tagsRun(p), (QList<review::TagRunItem>{{"none", Kind::none}, {"\u2192", Kind::arrow},
                                                            {"none", Kind::none}}));
  p.tagsBefore = {"inbox"};
  p.tagsAfter = {"finance", "2024"};
  EXPECT_EQ(review::tagsRun(p), (QList<review::TagRunItem>{{"inbox", Kind::before},
                                                            {"\u2192", Kind::arrow},
                                                            {"finance", Kind::after},
                                                            {"2024", Kind::after}}));

  using Line = review::FactLine;
  p.classifier = "rules";
  p.ocrEngine = "pdftotext";
  // An empty identifier gets the same dash as the year and the owners, which were never set. There
  // is no hash yet either, and that row is left out instead of showing a dash, so five rows are
  // expected.
  p.identifier = QString();
  EXPECT_EQ(review::provenanceRows(p),
            (QList<Line>{{"Classifier tier", "rules"}, {"Text extraction", "pdftotext"}, {"Year", "\u2014"},
                         {"Identifier", "\u2014"}, {"Owners", "\u2014"}}));
  // Five digits, to show that the year is written as plain digits: with a thousands separator it
  // would come out as "20,240".
  p.year = 20240;
  p.identifier = "INV-7";
  p.owners = {"jonah", "nina"};
  // 64 characters, the length of a SHA-256 in hexadecimal.
  const QString sha = QString(64, u'a');
  struct Case {
    QString sha;
    std::optional<QString> shown;
  } cases[] = {{sha, QString(16, u'a') + u'\u2026'}, {"abc", QStringLiteral("abc\u2026")}, {"", std::nullopt}};
  // A hash is cut to its first 16 characters and followed by an ellipsis, so 64 characters become
  // 17. The short "abc" gets the ellipsis as well. An empty hash adds no row, which leaves five
  // rows instead of six.
  for (const Case& c : cases) {
    p.sourceSHA = c.sha;
    const QList<Line> rows = review::provenanceRows(p);
    // Skips the classifier and the text extraction, already checked above, and takes the three
    // rows that now have values. Owners are joined with a comma and a space into one row.
    EXPECT_EQ(rows.mid(2, 3), (QList<Line>{{"Year", "20240"}, {"Identifier", "INV-7"}, {"Owners", "jonah, nina"}}));
    EXPECT_EQ(rows.size(), c.shown ? 6 : 5);
    if (c.shown) {
      EXPECT_EQ(rows.last(), (Line{"SHA256", *c.shown}));
    }
  }
}

TEST(Sheets, MovingAndItsCommand) {
  // What is typed, whether the button is enabled, and the command shown. Paths are put in
  // quotation marks when they hold a space and left bare otherwise, so the second case needs them
  // for "Old Bills" while its outer spaces are trimmed first. The "--" ends the options, so that a
  // path starting with a dash is still read as a path.
  struct Case {
    QString typed;
    bool enabled;
    std::optional<QString> command;
  } cases[] = {
      {"Finance/Invoices/invoice-2024.pdf", true,
       "tavro --vault '/v/My Vault' move --yes --json -- '/in/scan/alpha invoice.pdf' Finance/Invoices/invoice-2024.pdf"},
      {"  Finance/Old Bills/x.pdf ", true,
       "tavro --vault '/v/My Vault' move --yes --json -- '/in/scan/alpha invoice.pdf' 'Finance/Old Bills/x.pdf'"},
      {"", false, std::nullopt},
      {" \t ", false, std::nullopt},
      {"\u00A0\u2003", false, std::nullopt},
      // Line breaks enable the button, yet the move trims them to nothing.
      {"\n\n", true, std::nullopt},
      {"\u2028", true, std::nullopt},
  };
  test::FakeModelCLI cli;
  // The name has a space, so the vault path has to be quoted in each command expected above.
  cli.setVault(QStringLiteral("/v/My Vault"));
  for (const Case& c : cases) {
    // The button and the command use different tests for blank text. Spaces, tabs, U+00A0 and
    // U+2003 are blank to both, but a lone line break enables the button and still gives no
    // destination.
    EXPECT_EQ(review::canAskToMove(c.typed), c.enabled) << c.typed.toStdString();
    EXPECT_EQ(review::correctionCommand(cli, "/in/scan/alpha invoice.pdf", c.typed), c.command)
        << c.typed.toStdString();
    // The command shown and the destination of the actual move must agree on whether there is one,
    // or the sheet would show a command for a move that does not happen.
    EXPECT_EQ(correctedDestination(c.typed).has_value(), c.command.has_value());
  }
}

TEST(Sheets, GatedAndResolvedAnswers) {
  ResolvePayload gated;
  gated.path = "Legal/nda 2024.pdf";
  // Two tags, of which the first is also the reason given below. In the tag list that one is
  // marked and the other is not.
  gated.tags = {"confidential", "to-action"};
  gated.reason = "confidential";
  gated.message = "the vault's policy gates this document";
  EXPECT_EQ(review::gatedTags(gated),
            (QList<review::GatedTag>{{"confidential", true}, {"to-action", false}}));
  // The single word of the answer becomes a full sentence, while an ordinary message is passed on
  // unchanged.
  EXPECT_EQ(review::gatedReason(gated), "This document is confidential.");
  EXPECT_EQ(review::gatedMessage(gated), gated.message);
  // How to confirm on the command line is no news beside the sheet's buttons.
  gated.message = "re-run with --confirm to resolve this document for external send";
  EXPECT_EQ(review::gatedMessage(gated), std::nullopt);
  // With neither reason nor message both lines are absent; no empty sentence such as "This
  // document is ." may appear.
  gated.reason = QString();
  gated.message.reset();
  EXPECT_EQ(review::gatedReason(gated), std::nullopt);
  EXPECT_EQ(review::gatedMessage(gated), std::nullopt);

  ResolvePayload resolved;
  resolved.path = "Legal/nda 2024.pdf";
  resolved.confirmed = true;
  // The payload has a path of its own, but it is not used in place of the missing resolved path.
  // Without a resolved path the audit sentence stays away too, even though the answer is
  // confirmed.
  EXPECT_EQ(review::resolvedPath(resolved), std::nullopt);
  EXPECT_FALSE(review::showsAuditSentence(resolved));
  resolved.resolvedPath = "/v/Legal/nda 2024.pdf";
  EXPECT_EQ(review::resolvedPath(resolved), "/v/Legal/nda 2024.pdf");
  EXPECT_TRUE(review::showsAuditSentence(resolved));
  // The other half of the condition: the resolved path is still there, but without confirmation
  // the audit sentence goes. It needs both.
  resolved.confirmed = false;
  EXPECT_FALSE(review::showsAuditSentence(resolved));
}

}  // namespace
}  // namespace tavro::app
