// The detail pane on batch4, the correction sheet over it, and the two
// resolve-for-send sheets as the presenter shows them, with pictures for
// $TAVRO_SHOTS in light and dark.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/review/review_fixture.hpp"
#include "ui/design/button.hpp"
#include "ui/design/chips.hpp"
#include "ui/design/labels.hpp"
#include "ui/design/notices.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/review/confidential_confirmation_view.hpp"
#include "ui/review/correct_destination_view.hpp"
#include "ui/review/proposal_detail_view.hpp"
#include "ui/shell/presenters.hpp"

namespace tavro::app {
namespace {

using test::FakeModelCLI;
using test::ingestFixture;
using test::waitUntil;

// One constant serves as both the guidance given to the payload and the text expected in the pane,
// so the check fails if the angle brackets are lost or altered on the way.
const QString kNextStep = "tavro ingest --set-doctype <name> /in/scan/gamma.png";

// batch4 with guidance for rows 3 and 1.
IngestPayload batch4WithGuidance() {
  IngestPayload payload = ingestFixture("batch4.json");
  // Guidance finds its row by source path, not by position: gamma.png is row 3 and alpha
  // invoice.pdf is row 1. Row 1 is not skipped, so its entry is there to show that such guidance
  // stays off the screen.
  payload.guidance = {{"/in/scan/gamma.png", "No rule or model named a doctype.", kNextStep},
                      {"/in/scan/alpha invoice.pdf", "Something to say.", "tavro move x y"}};
  return payload;
}

// Puts a stored answer through the real decode together with exit code 3, so the tests get the
// envelope a gated run yields. The non-zero code must still decode to a value, not to an error.
Envelope<ResolvePayload> gatedAnswer() {
  QFile file(QStringLiteral(TAVRO_SOURCE_DIR "/tests/app/support/review/resolve-gated.json"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  CommandOutput output;
  output.standardOutput = file.readAll();
  output.exitCode = 3;
  CLIResult<Envelope<ResolvePayload>> answer = decode<ResolvePayload>(output);
  EXPECT_TRUE(answer.has_value());
  return *answer;
}

// Without a path, resolvedPath stays unset while confirmed stays true. The sheet for a missing
// path is therefore tested on an answer that otherwise reports success.
ResolvePayload resolvedPayload(bool withPath) {
  ResolvePayload payload;
  payload.path = "Legal/nda 2024.pdf";
  if (withPath) payload.resolvedPath = "/v/My Vault/Legal/nda 2024.pdf";
  payload.confirmed = true;
  return payload;
}

// Every text the widget shows, micro labels upper-cased.
QStringList textsIn(QWidget* widget) {
  QStringList out;
  for (WrapText* text : widget->findChildren<WrapText*>()) {
    // isVisibleTo asks whether the text would show if the widget itself were shown. Texts under a
    // hidden part are left out, and the widget need not be on screen.
    if (text->isVisibleTo(widget)) out.append(text->text());
  }
  return out;
}

QStringList chipTexts(const QList<Chip*>& chips) {
  QStringList out;
  for (Chip* chip : chips) out.append(chip->look().text);
  return out;
}

// Drives the pane through the ledger's selection, as a click on a row would. The accessors look up
// the pane and its parts on each call, so a test may select another row or make a new view and
// still read the current widgets.
class DetailTest : public test::ReviewTest {
 protected:
  ProposalDetailView* pane() const { return batchView()->detailView(); }
  const ProposalDetailView::Parts& parts() const { return pane()->parts(); }
  // Rows count from 1 while payload.proposals counts from 0: select(1) shows proposals[0]. Events
  // are processed so that the pane has caught up before the caller reads its parts.
  void select(qint64 index) {
    view_->ledger().setSelected(index);
    QCoreApplication::processEvents();
  }
  // Opens the correction sheet of row `index` from the pane.
  CorrectDestinationView* correct(qint64 index) {
    // The row is selected first because the button acts on the proposal the pane shows. The result
    // is null if the click opened no sheet.
    select(index);
    parts().correct->click();
    QCoreApplication::processEvents();
    return view_->correctionSheet();
  }
  void shoot(QWidget* widget, const QString& name) {
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::shoot(widget, name).isNull());
  }
};

// The skipped row comes first and the fileable one second in the same pane, so anything left over
// from the skipped row, such as its notice, would be caught.
TEST_F(DetailTest, ASkippedRowWithGuidanceAndAFileableOne) {
  makeView({1000, 700});
  ASSERT_TRUE(propose(batch4WithGuidance()));
  select(3);
  ASSERT_TRUE(pane()->isVisible());
  EXPECT_FALSE(batchView()->detailPlaceholder()->isVisible());
  EXPECT_EQ(parts().name->text(), "gamma.png");
  // A missing value still gets its chip, worded as missing, so both rows show three chips in the
  // same order.
  EXPECT_EQ(chipTexts(parts().chips), QStringList({"unclassified", "no category", "no confidence"}));
  EXPECT_EQ(parts().chips[0]->look().filled->fill, Tint(&TavroPalette::ochreTint));
  ASSERT_NE(parts().skipNotice, nullptr);
  const QStringList shown = textsIn(pane());
  EXPECT_TRUE(shown.contains("TAVRO PROPOSED NO DESTINATION"));
  EXPECT_EQ(parts().skipReason->text(), "no rule or model named a doctype");
  // The cause says what the reason says: left out; the next step stays.
  EXPECT_EQ(parts().cause, nullptr);
  EXPECT_EQ(parts().nextStep->textView()->text(), kNextStep);
  EXPECT_EQ(parts().destination->textView()->text(), "None proposed.");
  EXPECT_EQ(parts().destination->textView()->shownColour(), Theme::of(pane()).ink3);
  EXPECT_NE(parts().noRationale, nullptr);
  // A row without a destination can still be corrected and its source shown in its folder; only
  // the proposal is missing.
  EXPECT_TRUE(parts().correct->isEnabled() && parts().reveal->isEnabled());
  EXPECT_EQ(pane()->sectionSpacing(), 22);
  shoot(page_.get(), "detail-skipped");

  parts().reveal->click();
  // The path handed over is the source file's, since nothing has been filed yet.
  EXPECT_EQ(revealer_.revealed, QStringList({"/in/scan/gamma.png"}));

  select(1);
  EXPECT_EQ(chipTexts(parts().chips), QStringList({"invoice", "finance", "91% confidence"}));
  EXPECT_EQ(parts().chips[0]->look().filled->fill, Tint(&TavroPalette::accentTint));
  // Guidance for a row that is not skipped shows no notice.
  EXPECT_EQ(parts().skipNotice, nullptr);
  EXPECT_FALSE(textsIn(pane()).contains("TAVRO PROPOSED NO DESTINATION"));
  EXPECT_EQ(parts().destination->textView()->text(), "Finance/Invoices/invoice-2024.pdf");
  QStringList provenance;
  for (FactRow* row : parts().provenance) provenance.append(row->keyView()->text() + "=" + row->valueView()->text());
  EXPECT_EQ(provenance, QStringList({"Classifier tier=rules", "Text extraction=pdftotext", "Year=\u2014",
                                     "Identifier=\u2014", "Owners=\u2014"}));
  EXPECT_EQ(parts().tags.size(), 2);  // "none" → "none"
  shoot(page_.get(), "detail-fileable");

  // A tick leaves the pane as it is; nothing is built again.
  WrapText* name = parts().name;
  // The widget's address is kept, not its text: a rebuilt pane would show the same words in a new
  // widget, and only the pointer comparison below would notice.
  model().toggle(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(parts().name, name);
}

TEST_F(DetailTest, FullProposalInDarkAndCompact) {
  IngestPayload payload = batch4WithGuidance();
  // The first proposal is row 1, the one selected below. It gets a value for nearly every optional
  // section, so that the pane is drawn at its fullest.
  Proposal& p = payload.proposals[0];
  p.fields = {{"total", "1,180.00"}, {"date", "2026-03-14"}, {"Vendor", "ACME Supplies Ltd"}};
  p.droppedFields = {{"iban", "DE00 1234", "not found in the document's text"}};
  p.tagsBefore = {"inbox"};
  p.tagsAfter = {"finance", "fy-2026"};
  p.droppedTags = {{"urgent", "not in the vault's tag vocabulary"}};
  p.warnings = {"the date was read from the file name"};
  p.why.doctype = {"invoice", "rules", "The words \u201Ctax invoice\u201D matched the invoice rule."};
  p.why.year = {"2026", "text", "The invoice date is in 2026."};
  p.owners = {"jonah"};
  p.year = 2026;
  p.sourceSHA = QString(64, u'f');
  for (bool dark : {false, true}) {
    makeView({1000, 980}, dark, TavroDensity::compact);
    // The model keeps its batch when makeView replaces the view, so only the first turn proposes.
    // The dark view has to draw from the batch already there.
    if (!model().batch()) {
      ASSERT_TRUE(propose(payload));
    }
    select(1);
    // Compact density narrows the gap between sections to 14, from the 22 seen in the first test.
    EXPECT_EQ(pane()->sectionSpacing(), 14);
    QStringList keys;
    for (FactRow* row : parts().fields) keys.append(row->keyView()->text());
    // Given as total, date, Vendor; shown sorted by character code, where capitals come before
    // small letters. An order that ignored case would be date, total, Vendor.
    EXPECT_EQ(keys, QStringList({"Vendor", "date", "total"}));
    EXPECT_EQ(parts().whyNumbers.size(), 2);
    // Reasons are numbered from 1, so the second one, at index 1, reads 2.
    EXPECT_EQ(parts().whyNumbers[1]->text(), "2");
    // The hash row comes last and shows the first 16 of the 64 characters, then an ellipsis. In
    // the first test the proposal's provenance ends at Owners, with no such row.
    EXPECT_EQ(parts().provenance.last()->valueView()->text(), "ffffffffffffffff\u2026");
    EXPECT_EQ(parts().droppedFields.size(), 1);
    EXPECT_EQ(parts().droppedTags.size(), 1);
    // One tag before (inbox) plus two after (finance, fy-2026) makes three chips. The dropped tag,
    // urgent, is counted in its own list above.
    EXPECT_EQ(parts().tags.size(), 3);
    shoot(page_.get(), dark ? "detail-full-dark" : "detail-full");
  }
}

TEST_F(DetailTest, CorrectingADestination) {
  fake().setVault(QStringLiteral("/v/My Vault"));
  makeView({1000, 700});
  ASSERT_TRUE(propose(batch4WithGuidance()));
  CorrectDestinationView* sheet = correct(1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->width(), 570);
  EXPECT_EQ(sheet->editor()->rawText(), "Finance/Invoices/invoice-2024.pdf");
  EXPECT_TRUE(sheet->moveButton()->isEnabled());
  // Quotes appear only where a path holds a space: the vault and the source have them, the
  // destination does not. The bare -- ends the options, so a path that begins with a dash is still
  // read as a path.
  EXPECT_EQ(sheet->willRunBlock()->commandView()->text(),
            "tavro --vault '/v/My Vault' move --yes --json -- '/in/scan/alpha invoice.pdf' "
            "Finance/Invoices/invoice-2024.pdf");
  shoot(sheet, "correct-sheet");

  // The outer spaces are trimmed and the inner one is kept, so the destination now needs quotes in
  // the command below.
  sheet->editor()->setText("  Finance/Old Bills/x.pdf ");
  EXPECT_TRUE(sheet->willRunBlock()->isVisible());
  EXPECT_EQ(sheet->willRunBlock()->commandView()->text(),
            "tavro --vault '/v/My Vault' move --yes --json -- '/in/scan/alpha invoice.pdf' "
            "'Finance/Old Bills/x.pdf'");
  // Blank text, whether empty or only spaces and tabs, counts as no destination: the button is off
  // and the command is hidden, not shown with an empty argument.
  for (const QString& typed : {QString(), QStringLiteral(" \t ")}) {
    sheet->editor()->setText(typed);
    EXPECT_FALSE(sheet->moveButton()->isEnabled());
    EXPECT_FALSE(sheet->willRunBlock()->isVisible());
  }
  // Return, wherever it lands, never moves.
  sheet->editor()->setText("Finance/Old Bills/x.pdf");
  for (QWidget* target : {static_cast<QWidget*>(sheet->moveButton()), static_cast<QWidget*>(sheet->cancelButton()),
                          static_cast<QWidget*>(sheet->editor()), static_cast<QWidget*>(sheet)}) {
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);
  }
  // Events run before the checks, so a move that a key press had merely queued would be counted
  // too.
  QCoreApplication::processEvents();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(fake().count("move"), 0);
  // Escape runs nothing.
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return view_->correctionSheet() == nullptr; }));
  EXPECT_EQ(fake().count("move"), 0);
  EXPECT_FALSE(model().isBusy());

  // Typed by keys over the proposed path, then moved: source and
  // destination are two entries.
  sheet = correct(1);
  // The sheet opens with the whole path selected, so the first key replaces it. No setText is used
  // here, because that would hide a field that opens unselected.
  QTest::keyClicks(sheet->editor(), " Finance/Old Bills/x.pdf ");
  sheet->moveButton()->click();
  const qsizetype move = next("move");
  ASSERT_GE(move, 0);
  // The recorded arguments carry no quotes although both paths hold spaces: quoting belongs to the
  // displayed command alone. The spaces typed around the destination are gone here as well.
  EXPECT_EQ(fake().call(move).arguments,
            QStringList({"move", "--yes", "--", "/in/scan/alpha invoice.pdf", "Finance/Old Bills/x.pdf"}));
  EXPECT_EQ(view_->correctionSheet(), nullptr);
  // Nothing answers this move, so it is cancelled before the next sheet is opened.
  model().cancel();

  // A proposal without a destination opens empty and disabled.
  sheet = correct(4);
  EXPECT_EQ(sheet->editor()->rawText(), "");
  EXPECT_FALSE(sheet->moveButton()->isEnabled());
  EXPECT_FALSE(sheet->willRunBlock()->isVisible());
  sheet->reject();
}

TEST_F(DetailTest, CorrectionSheetInDark) {
  fake().setVault(QStringLiteral("/v/My Vault"));
  makeView({1000, 700}, true);
  ASSERT_TRUE(propose(batch4WithGuidance()));
  CorrectDestinationView* sheet = correct(1);
  ASSERT_NE(sheet, nullptr);
  shoot(sheet, "correct-sheet-dark");
  sheet->reject();
}

TEST_F(DetailTest, TheFieldHoldsThePathInTheVaultSelectedAndAFileIsNoFolder) {
  QTemporaryDir root;
  // Real folders and a real file are needed, because the refusal below depends on what the vault
  // holds on disk.
  ASSERT_TRUE(QDir(root.path()).mkpath("Financial/Jonah-Vesk/FY 2025"));
  QFile invoice(root.filePath("Financial/Invoice_2025.txt"));
  ASSERT_TRUE(invoice.open(QIODevice::WriteOnly));
  invoice.close();
  IngestPayload payload = batch4WithGuidance();
  // The proposal's destination is absolute. The field must show it without the vault's root, which
  // is why the root has to be known before the sheet opens.
  payload.proposals[0].dest = root.filePath("Financial/Jonah-Vesk/FY 2025/Invoice_2025.pdf");
  for (bool dark : {false, true}) {
    makeView({1366, 768}, dark);
    // The vault root and the batch outlive the first view, so they are set up once and the dark
    // turn reuses them.
    if (!model().vaultRoot()) {
      model().refreshVaultIdentity();
      fake().answer(next("vaultIdentity"), VaultIdentity{root.filePath("vault.yaml"), "Household", root.path()});
      ASSERT_TRUE(waitUntil([&] { return model().vaultRoot().has_value(); }));
      ASSERT_TRUE(propose(payload));
    }
    CorrectDestinationView* sheet = correct(1);
    ASSERT_NE(sheet, nullptr);
    DestinationEditor* field = sheet->editor();
    // Relative to the vault, wholly selected, the caret at its start so its
    // first characters show, on one line.
    EXPECT_EQ(field->rawText(), "Financial/Jonah-Vesk/FY 2025/Invoice_2025.pdf");
    EXPECT_EQ(field->selectedText(), field->rawText());
    EXPECT_EQ(field->cursorPosition(), 0);
    // Less than two line spacings high means the field has room for one line of text only.
    EXPECT_LT(field->height(), 2 * field->fontMetrics().lineSpacing());
    shoot(sheet, dark ? "correct-sheet-1366-dark" : "correct-sheet-1366");

    // Typing replaces the proposed path; it is never added to it.
    QTest::keyClicks(field, "Financial/Other");
    EXPECT_EQ(field->rawText(), "Financial/Other");
    // The leading space in the comparison matters: it proves that the typed path is the whole last
    // argument and not the tail of a longer one.
    EXPECT_TRUE(sheet->willRunBlock()->commandView()->text().endsWith(" Financial/Other"));

    // A file of the vault as a folder: refused before anything runs.
    field->setText("Financial/Invoice_2025.txt/Financial/Jonah-Vesk/FY 2025/x.pdf");
    ASSERT_TRUE(sheet->refusalView()->isVisible());
    EXPECT_EQ(sheet->refusalView()->text(),
              "\u201CInvoice_2025.txt\u201D is a file, not a folder: nothing can go inside it. Give a folder of the vault.");
    EXPECT_FALSE(sheet->moveButton()->isEnabled());
    EXPECT_FALSE(sheet->willRunBlock()->isVisible());
    shoot(sheet, dark ? "correct-sheet-refused-dark" : "correct-sheet-refused");
    // A disabled button ignores click(), so no run starts even when the click comes from code.
    sheet->moveButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake().count("move"), 0);
    // A name that only begins like the file is a new folder, and fine.
    field->setText("Financial/Invoice_2025.txtFinancial/x.pdf");
    EXPECT_FALSE(sheet->refusalView()->isVisible());
    EXPECT_TRUE(sheet->moveButton()->isEnabled());
    sheet->reject();
    // The sheet goes away through the event loop. Waiting here keeps the next turn from picking up
    // the old one.
    ASSERT_TRUE(waitUntil([&] { return view_->correctionSheet() == nullptr; }));
  }
}

// --- Resolve for send -------------------------------------------------------------------

class ResolveSheets : public test::ShellTest {
 protected:
  ResolveSheets() : page_(new QWidget, {900, 600}) {
    presenter_ = new SheetPresenter(model(), &page_);
    // Set in the constructor's body because revealer_ is declared after presenter_; by now every
    // member has been constructed.
    presenter_->setRevealer(revealer_);
  }
  // Makes a new request and answers it with the gated envelope. It returns once the sheet is up
  // and the model is idle again, so the caller's next click starts from rest. Callers must check
  // for null, since a failed wait does not stop the test.
  QDialog* gate(const QString& reference) {
    model().requestResolveForSend(reference);
    fake().answer(next("resolveForSend"), gatedAnswer());
    EXPECT_TRUE(waitUntil([&] { return presenter_->confirmation() != nullptr && !model().isBusy(); }));
    return presenter_->confirmation();
  }

  test::ReviewPage page_;
  SheetPresenter* presenter_;
  test::RecordingRevealer revealer_;
};

TEST_F(ResolveSheets, TheGateAsksAndOnlyAClickConfirms) {
  const QString reference = "/v/My Vault/Legal/nda 2024.pdf";
  auto* sheet = qobject_cast<ConfidentialConfirmationView*>(gate(reference));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->width(), 470);
  // A micro label: drawn in capitals.
  ASSERT_NE(sheet->findChild<StateHeading*>(), nullptr);
  EXPECT_EQ(sheet->findChild<StateHeading*>()->look().text, "Confirmation required");
  // This path is the answer's own, relative to the vault, while the command further down repeats
  // the absolute reference of the request.
  EXPECT_EQ(sheet->pathView()->text(), "Legal/nda 2024.pdf");
  EXPECT_EQ(sheet->reasonView()->text(), "This document is confidential.");
  ASSERT_EQ(sheet->tagChips().size(), 2);
  EXPECT_EQ(sheet->tagChips()[0]->look().text, "confidential");
  EXPECT_TRUE(sheet->tagChips()[0]->look().washed);
  EXPECT_EQ(sheet->tagChips()[0]->look().tint, Tint(&TavroPalette::ochre));
  EXPECT_EQ(sheet->tagChips()[1]->look().text, "to-action");
  EXPECT_FALSE(sheet->tagChips()[1]->look().washed);
  // The sheet's own buttons are how to confirm: no status name, no flag to re-run with.
  EXPECT_EQ(sheet->footnoteView()->text(),
            "The path is given only once you confirm here. Nothing confirms it for you: there is no timer and no "
            "remembered choice.");
  EXPECT_EQ(sheet->messageView(), nullptr);
  // The line confirming runs: the reference the request used.
  EXPECT_EQ(sheet->commandView()->text(),
            "tavro resolve --for-send --confirm --json -- '/v/My Vault/Legal/nda 2024.pdf'");

  // Return does nothing, wherever it lands.
  for (QWidget* target : {static_cast<QWidget*>(sheet->confirmButton()),
                          static_cast<QWidget*>(sheet->declineButton()), static_cast<QWidget*>(sheet)}) {
    QTest::keyClick(target, Qt::Key_Return);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(model().pendingConfirmation());
  EXPECT_EQ(fake().count("resolveForSendConfirmed"), 0);

  // Escape declines and runs nothing.
  QTest::keyClick(sheet, Qt::Key_Escape);
  // The question is withdrawn at once, before any events run. They are processed only afterwards,
  // to catch a confirmed run that Escape might have queued.
  EXPECT_EQ(model().pendingConfirmation(), std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(fake().count("resolveForSendConfirmed"), 0);
  EXPECT_EQ(presenter_->confirmation(), nullptr);

  // "Resolve for send" runs --confirm with the reference as one entry.
  sheet = qobject_cast<ConfidentialConfirmationView*>(gate(reference));
  ASSERT_NE(sheet, nullptr);
  sheet->confirmButton()->click();
  const qsizetype run = next("resolveForSendConfirmed");
  ASSERT_GE(run, 0);
  // The confirmed run is counted under its own name, apart from the request that met the gate, so
  // the zero counts above concern confirming alone.
  EXPECT_EQ(fake().call(run).arguments, QStringList({"resolve", "--for-send", "--confirm", "--", reference}));
  fake().answer(run, FakeModelCLI::envelope(resolvedPayload(true)));
  ASSERT_TRUE(waitUntil([&] { return presenter_->result() != nullptr; }));
  auto* result = qobject_cast<ResolvedForSendView*>(presenter_->result());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->pathView()->textView()->text(), "/v/My Vault/Legal/nda 2024.pdf");
  EXPECT_EQ(result->auditView()->text(), "This resolution was recorded in the vault's audit log.");

  // Other text goes in first, so that the comparison below proves the button replaced it and did
  // not find the path already there.
  QGuiApplication::clipboard()->setText("something else\n");
  result->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "/v/My Vault/Legal/nda 2024.pdf");
  result->revealButton()->click();
  EXPECT_EQ(revealer_.revealed, QStringList({"/v/My Vault/Legal/nda 2024.pdf"}));
  EXPECT_TRUE(result->isVisible());
  // Return on the copy button passes it by and closes the sheet.
  QTest::keyClick(result->copyButton(), Qt::Key_Return);
  // The model drops the result at once; the sheet itself follows through the event loop, hence the
  // wait.
  EXPECT_EQ(model().resolvedForSend(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return presenter_->result() == nullptr; }));
}

TEST_F(ResolveSheets, WithoutAPathReturnDoesNotClose) {
  model().requestResolveForSend("/v/x.pdf");
  // Confirmed but without a path: the sheet offers nothing to copy and no audit sentence, although
  // confirmed is true.
  ResolvePayload payload = resolvedPayload(false);
  fake().answer(next("resolveForSend"), FakeModelCLI::envelope(payload));
  ASSERT_TRUE(waitUntil([&] { return presenter_->result() != nullptr; }));
  auto* result = qobject_cast<ResolvedForSendView*>(presenter_->result());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->noPathView()->text(), "tavro reported success but returned no path.");
  EXPECT_EQ(result->copyButton(), nullptr);
  EXPECT_EQ(result->auditView(), nullptr);
  QTest::keyClick(result, Qt::Key_Return);
  QTest::keyClick(result->doneButton(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(result->isVisible());
  EXPECT_TRUE(model().resolvedForSend());
  // A click on Done does close it, so only the key is ignored, not the button.
  result->doneButton()->click();
  EXPECT_EQ(model().resolvedForSend(), std::nullopt);

  // A path without confirmation: no audit sentence.
  payload = resolvedPayload(true);
  payload.confirmed = false;
  // Built directly, without the model or presenter, since only the payload decides what the sheet
  // shows. Together with the case above, this shows that the audit sentence needs both a path and
  // a confirmation.
  ResolvedForSendView unconfirmed(payload, revealer_, &page_);
  EXPECT_EQ(unconfirmed.auditView(), nullptr);
  EXPECT_NE(unconfirmed.copyButton(), nullptr);
}

TEST(ResolveShots, BothSheetsLightAndDark) {
  const ResolvePayload gated = gatedAnswer().payload;
  test::RecordingRevealer revealer;
  for (bool dark : {false, true}) {
    const QString suffix = dark ? "-dark" : "";
    test::ReviewPage page(new QWidget, {900, 600}, dark);
    auto* confirm = new ConfidentialConfirmationView(
        gated, "tavro --vault '/v/My Vault' resolve --for-send --confirm --json -- '/v/My Vault/Legal/nda 2024.pdf'",
        &page);
    auto* resolved = new ResolvedForSendView(resolvedPayload(true), revealer, &page);
    auto* noPath = new ResolvedForSendView(resolvedPayload(false), revealer, &page);
    // The pair type is spelled out because the sheets are of two classes, and a braced list in a
    // loop needs elements of one type.
    for (const auto& [sheet, name] : {std::pair<QDialog*, QString>(confirm, "confirm-sheet"),
                                      std::pair<QDialog*, QString>(resolved, "resolved-sheet"),
                                      std::pair<QDialog*, QString>(noPath, "resolved-nopath")}) {
      sheet->show();
      QCoreApplication::processEvents();
      EXPECT_FALSE(test::shoot(sheet, name + suffix).isNull());
      // Each sheet is closed before the next is shown, so only one is open per picture.
      sheet->close();
    }
  }
}

}  // namespace
}  // namespace tavro::app
