// The Triage screen's decisions: reasons, the rows on show and their ticks,
// the column widths, the preview's command line, labels and when they work,
// the picker's caveats, and the classification preview's texts.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/support/review_fixtures.hpp"
#include "core/preferences/preferences.hpp"
#include "core/review/proposal_detail.hpp"
#include "core/review/review_screen.hpp"
#include "core/review/triage.hpp"

namespace tavro::app {
namespace {

using test::batch4;

// The reason is optional because an absent one and an empty one are answered differently below.
Proposal declined(const QString& doctype, std::optional<QString> reason) {
  Proposal p;
  p.index = 1;
  p.source = QStringLiteral("/in/x.pdf");
  p.doctype = doctype;
  p.skip = true;
  p.skipReason = std::move(reason);
  return p;
}

TEST(Triage, ReasonAndChipOfARow) {
  // An empty or absent reason on an unclassified row gets the sentence about reading it, while
  // other doctypes get "tavro gave no reason." The match is exact, so "Unclassified" counts as
  // another doctype. stillSkipped keeps an empty reason empty and fills in just an absent one, so
  // the two functions cannot replace each other.
  const struct {
    QString doctype;
    std::optional<QString> reason;
    QString shown, stillSkipped, chip;
  } cases[] = {
      {"unclassified", "no rule matched", "no rule matched", "no rule matched", "unclassified"},
      {"unclassified", "", "tavro read it but could not say what it is.", "", "unclassified"},
      {"unclassified", std::nullopt, "tavro read it but could not say what it is.", "tavro gave no reason.",
       "unclassified"},
      {"", "", "tavro gave no reason.", "", "\u2014"},
      {"Unclassified", std::nullopt, "tavro gave no reason.", "tavro gave no reason.", "Unclassified"},
      // Advice for the command line is said with the app's own controls.
      {"unclassified",
       "the document type could not be determined, so no destination is proposed; filing it under a guessed "
       "category would be inventing one. Say what it is with `tavro ingest --set-doctype <name>`, file it by hand "
       "with `tavro move`, or add a doctype to vault.yaml.",
       "the document type could not be determined, so no destination is proposed; filing it under a guessed "
       "category would be inventing one. Say what it is by choosing its doctype in Triage, or add a doctype to "
       "the vault.",
       "the document type could not be determined, so no destination is proposed; filing it under a guessed "
       "category would be inventing one. Say what it is by choosing its doctype in Triage, or add a doctype to "
       "the vault.",
       "unclassified"},
      {"invoice", "changed since it was analysed; run ingest again",
       "changed since it was analysed; Analyse Again reads it as it is now",
       "changed since it was analysed; Analyse Again reads it as it is now", "invoice"},
  };
  for (const auto& c : cases) {
    const Proposal p = declined(c.doctype, c.reason);
    EXPECT_EQ(triage::reasonText(p), c.shown) << c.doctype.toStdString();
    EXPECT_EQ(triage::stillSkippedReason(p), c.stillSkipped) << c.doctype.toStdString();
    EXPECT_EQ(triage::asReadText(p), c.chip);
  }
  // A file directly under the root keeps "/" as its folder and does not end up with an empty
  // string; a bare name has no folder to show.
  EXPECT_EQ(triage::folderOf("/in/scan/gamma.png"), "/in/scan");
  EXPECT_EQ(triage::folderOf("/gamma.png"), "/");
  EXPECT_EQ(triage::folderOf("gamma.png"), "");
}

TEST(Triage, RowsTicksAndCounts) {
  const std::optional<AppModel::ProposalBatch> batch = batch4();
  // The set has no order, so the rows follow the batch: 4 and 1 come back as 1, 4. Index 9 matches
  // no proposal and is dropped without complaint, which lets remembered indices outlast the batch
  // they came from.
  EXPECT_EQ(triage::indicesOf(triage::leftAloneRows(batch, {4, 1, 9})), (QList<qint64>{1, 4}));
  EXPECT_TRUE(triage::leftAloneRows(std::nullopt, {1}).isEmpty());

  // A tick survives if its row is still on show: 3 goes because only 2 and 4 remain. Otherwise a
  // hidden row could be acted on unseen.
  EXPECT_EQ(triage::pruneTicks({2, 3, 4}, {2, 4}), (QSet<qint64>{2, 4}));
  EXPECT_EQ(triage::pruneTicks({2, 3}, {}), QSet<qint64>());

  // Paths also follow the batch and not the ticks, so the same selection gives the same command
  // line every time.
  EXPECT_EQ(triage::selectedPaths(batch, {4, 3}), (QStringList{"/in/scan/gamma.png", "/in/scan/delta.docx"}));
  EXPECT_TRUE(triage::selectedPaths(std::nullopt, {3}).isEmpty());

  const struct {
    qsizetype n;
    QString subtitle, title;
  } counts[] = {
      {0, "0 files tavro did not file. Saying what one is and leaving it alone are both answers.",
       "Select one or more files"},
      {1, "1 file tavro did not file. Saying what one is and leaving it alone are both answers.", "1 file selected"},
      {3, "3 files tavro did not file. Saying what one is and leaving it alone are both answers.", "3 files selected"},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(triage::subtitle(c.n), c.subtitle);
    EXPECT_EQ(triage::selectionTitle(c.n), c.title);
  }
  EXPECT_EQ(triage::pendingOption(3), "Pending 3");
  EXPECT_EQ(triage::leftAloneOption(0), "Left alone 0");
  EXPECT_EQ(triage::putBackLabel(2), "Put 2 back in triage");
  EXPECT_EQ(triage::leaveLabel(0), "Leave 0 alone");
}

TEST(Triage, ColumnWidthsAndDensity) {
  const struct {
    // The other columns and margins take 172, and file and reason share the rest three to five. At
    // 572 that is 400, giving 150 and 250; at 1000 it is 828, giving 310.5 and 517.5. The share
    // does not go below 220, reached at 392, so 300 and 100 give the same widths. Eighths are
    // exact in binary, which is why plain equality works here.
    qreal width, file, reason;
  } cases[] = {{300, 82.5, 137.5}, {392, 82.5, 137.5}, {100, 82.5, 137.5}, {572, 150, 250}, {1000, 310.5, 517.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(TriageColumns::of(c.width), (TriageColumns{c.file, c.reason})) << c.width;
  }
  EXPECT_EQ(TriageColumns::headerHeight(TavroDensity::compact), 24);
  EXPECT_EQ(TriageColumns::headerHeight(TavroDensity::roomy), 30);
  EXPECT_EQ(TriageColumns::rowInset(TavroDensity::standard), 9);
  EXPECT_EQ(TriageColumns::rowInset(TavroDensity::roomy), 14);
}

TEST(Triage, CommandLineOfAPreview) {
  const QStringList two{"/in/scan/gamma.png", "/in/scan/delta.docx"};
  const struct {
    // A blank doctype shows the <name> placeholder, while the other fields, when blank, lose their
    // option altogether. Values are trimmed before quoting, so " 12-3 " needs no quotes. A year of
    // "abc" passes through, since nothing here checks it. Two paths are written out and five are
    // collapsed to a count.
    QStringList paths;
    QString doctype, owner, identifier, year, shown;
  } cases[] = {
      {{}, "", "", "", "", "tavro ingest --set-doctype <name> --propose-only"},
      {{"/a b"}, " ", "", "", "", "tavro ingest --set-doctype <name> --propose-only '/a b'"},
      {two, "  invoice  ", "   ", "", " 2023 ",
       "tavro ingest --set-doctype invoice --set-year 2023 --propose-only /in/scan/gamma.png /in/scan/delta.docx"},
      {{"/a b/c.pdf"}, "bill", "Nina Vesk", " 12-3 ", "abc",
       "tavro ingest --set-doctype bill --set-owner 'Nina Vesk' --set-identifier 12-3 --set-year abc "
       "--propose-only '/a b/c.pdf'"},
      {{"/1", "/2", "/3", "/4", "/5"}, "bill", "", "", "", "tavro ingest --set-doctype bill --propose-only ‹5 paths›"},
      {{"/p"}, "bill", "--yes", "", "", "tavro ingest --set-doctype bill --set-owner --yes --propose-only /p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(triage::triageCommand(c.paths, c.doctype, c.owner, c.identifier, c.year), c.shown);
  }
  // What runs: the trimmed doctype; a typed "--yes" stays the owner's value.
  const HumanClassification h = triage::classification("  invoice ", "--yes", "  ", " 2023");
  // These are separate arguments and not a shell line, so nothing is quoted. "--yes" stands
  // directly after --set-owner, in the place of its value.
  EXPECT_EQ(h.arguments(), (QStringList{"--set-doctype", "invoice", "--set-owner", "--yes", "--set-year", "2023"}));
  // What runs gets an empty doctype where the shown command has <name>; the placeholder must not
  // be passed to tavro as a doctype.
  EXPECT_EQ(triage::classification("   ", "", "", "").doctype, "");
}

TEST(Triage, PreviewAndLeaveButtons) {
  const struct {
    // The label follows the trimmed doctype alone, so it names the type even while the button is
    // off. The button needs all three: a ticked row, a doctype that is not blank, and no work
    // under way.
    qsizetype ticked;
    QString doctype;
    bool busy;
    QString label;
    bool enabled;
  } cases[] = {
      {0, "", false, "Preview as \u2026", false},     {2, "   ", false, "Preview as \u2026", false},
      {0, "invoice", false, "Preview as invoice", false}, {2, "  invoice  ", false, "Preview as invoice", true},
      {2, "invoice", true, "Preview as invoice", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(triage::previewLabel(c.doctype), c.label);
    EXPECT_EQ(triage::previewEnabled(c.ticked, c.doctype, c.busy), c.enabled) << c.ticked << c.busy;
  }
  EXPECT_EQ(triage::fileLabel(0), "File 0 documents");
  EXPECT_EQ(triage::fileLabel(1), "File 1 document");
  EXPECT_EQ(triage::fileLabel(2), "File 2 documents");
  EXPECT_FALSE(triage::fileEnabled(0, false));
  // A document to file is not enough while something else is running; the same count works once
  // that ends.
  EXPECT_FALSE(triage::fileEnabled(1, true));
  EXPECT_TRUE(triage::fileEnabled(1, false));
  EXPECT_EQ(triage::previewHeadline("invoice"), "You said these are \u201Cinvoice\u201D");
}

TEST(Triage, PickerCaveatsAndSuggestions) {
  using Kind = AppModel::DoctypeSource::Kind;
  // Each kind fills its own field: catalog entries come with a category, names in use are bare
  // strings.
  const AppModel::DoctypeSource catalog{.kind = Kind::catalog,
                                        .catalog = {{.name = "invoice", .category = "Finance"},
                                                    {.name = "payslip", .category = "Payroll"}}};
  const AppModel::DoctypeSource inUse{.kind = Kind::inUse, .inUse = {"bill", "receipt"}};
  EXPECT_EQ(triage::caveat(catalog), "This vault's doctype catalog, from tavro.");
  EXPECT_TRUE(triage::caveat(inUse).startsWith("tavro has no command that lists the doctype catalog"));
  // The reason "boom" does not reach the caveat, which tells the user what can still be done: type
  // a name.
  EXPECT_EQ(triage::caveat({.kind = Kind::unavailable, .reason = "boom"}),
            "Type a name \u2014 tavro validates it against the catalog and rejects an unknown one.");
  EXPECT_EQ(triage::caveat({.kind = Kind::loading}), "");
  // A default source, before anything has been asked for, is as silent as one that is loading, so
  // no caveat flashes up early.
  EXPECT_EQ(triage::caveat({}), "");

  EXPECT_EQ(triage::suggestions(catalog), catalog.catalog);
  // Names in use are wrapped as specs so that the picker handles one type. Their category stays
  // absent and is not made up.
  const QList<DoctypeSpec> names = triage::suggestions(inUse);
  ASSERT_EQ(names.size(), 2);
  EXPECT_EQ(names[1].name, "receipt");
  EXPECT_EQ(names[1].category, std::nullopt);
  EXPECT_TRUE(triage::suggestions({.kind = Kind::unavailable}).isEmpty());

  const DoctypeSpec invoice{.name = "invoice"};
  // Picking is an exact match, unlike the search in the list: another case or a trailing space
  // means the typed text is not yet this doctype.
  EXPECT_TRUE(triage::isPicked("invoice", invoice));
  EXPECT_FALSE(triage::isPicked("Invoice", invoice));
  EXPECT_FALSE(triage::isPicked("invoice ", invoice));
}

// What was typed narrows the rows the arrows walk; the list stays whole.
TEST(Triage, TheArrowsWalkTheNamesHoldingWhatWasTyped) {
  QList<DoctypeSpec> specs;
  for (const char* name : {"annual-report", "bank-statement", "invoice", "statement", "Statement-Old"}) {
    specs.append({.name = name});
  }
  const struct {
    const char* typed;
    // The rows are positions in the full list, not in a shortened one: "stat" gives 1, 3 and 4, so
    // the highlight can be placed without translating anything.
    QList<qsizetype> rows;
  } cases[] = {
      {"stat", {1, 3, 4}},        // inside a name too, in list order, any case
      {"  STATEMENT ", {1, 3, 4}},
      {"invoice", {2}},
      {"", {0, 1, 2, 3, 4}},      // nothing typed: every row
      {"lease", {0, 1, 2, 3, 4}}, // nothing holds it: every row, so the keys still reach one
  };
  for (const auto& c : cases) EXPECT_EQ(triage::walkable(c.typed, specs), c.rows) << c.typed;
  // Falling back to every row still yields nothing when the list is empty, so a caller must be
  // ready for no row to walk to.
  EXPECT_TRUE(triage::walkable("stat", {}).isEmpty());
}

TEST(Triage, RowsModelResetsOnNewRowsAndRepaintsOneTick) {
  const AppModel::ProposalBatch batch = batch4();
  QList<ProposalRef> rows;
  // Starting at 1 leaves out the first proposal, so indices 2, 3 and 4 sit at model rows 0, 1 and
  // 2. The checks below depend on that offset.
  for (qsizetype i = 1; i < batch.payload.proposals.size(); ++i) rows.append({batch.payload.proposals, i});
  TriageRowsModel model;
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  EXPECT_TRUE(model.setRows(rows, batch.analysedAt));
  // The same rows with the same time of analysis are no change: the call returns false and emits
  // no reset, so a view keeps its scroll position and current row.
  EXPECT_FALSE(model.setRows(rows, batch.analysedAt));
  EXPECT_EQ(resets.size(), 1);
  model.setTicked({3});
  ASSERT_EQ(changes.size(), 1);
  // The signal's first argument is the top left cell. Index 3 is at row 1, so just that row is
  // repainted.
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(model.data(model.index(1), Qt::CheckStateRole), Qt::Checked);
  model.setTicked({3, 4});
  // Going from {3} to {3, 4} adds one signal, for the row whose tick differs. Row 3 was ticked
  // already and is not announced again.
  EXPECT_EQ(changes.size(), 2);
  EXPECT_EQ(resets.size(), 1);
  EXPECT_TRUE(model.setRows(rows.mid(1), batch.analysedAt));
  // The rows are the same as in the call before, but the analysis is a millisecond newer, and that
  // alone forces a reset: a fresh analysis may say something else under the same indices.
  EXPECT_TRUE(model.setRows(rows.mid(1), batch.analysedAt.addMSecs(1)));
  // The list now holds 3 and 4, so 4 has moved from row 2 to row 1.
  EXPECT_EQ(model.positionOf(4), 1);
  EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(),
            "3 gamma.png \u2014 no rule or model named a doctype");
}

// A document tavro declined and its copy in the batch wait in Triage as one
// row, the original's; in Review the copy stays among what tavro could not
// say, never among what it already has.
TEST(Triage, ADeclinedDocumentAndItsCopyAreOneRow) {
  // The preferences live in a temporary directory, so the test neither reads nor changes the
  // user's own. Locals are destroyed in reverse order, which takes the model down before the
  // preferences and the directory.
  QTemporaryDir dir;
  Preferences prefs(dir.filePath("app.conf"));
  auto cli = std::make_unique<test::FakeModelCLI>();
  // The reference is taken before the pointer is moved into the model. Moving a unique_ptr leaves
  // the object where it is, so the test can go on steering the fake for as long as the model
  // lives.
  test::FakeModelCLI& fake = *cli;
  AppModel model(prefs, std::move(cli));
  const IngestPayload payload = test::batch4WithCopies();
  const Proposal& copy = payload.proposals[4];
  ASSERT_TRUE(test::proposeInto(model, fake, {"/in/scan"}, payload));

  // Index 5 is missing because it copies a declined document that is already listed; deciding on
  // the original is enough.
  EXPECT_EQ(triage::indicesOf(model.triageRows()), (QList<qint64>{2, 3, 4}));
  // The two predicates part here: a copy of a declined document is not a copy in the sense of
  // "already has these", since nothing of it has been or will be filed. The caption is
  // nevertheless the same as for an ordinary twin.
  EXPECT_TRUE(review::isDeclinedCopy(copy));
  EXPECT_FALSE(review::isCopy(copy));
  EXPECT_EQ(review::skipCaption(copy), "a copy of another file in this batch");
  QList<qint64> unclassified, copies;
  // Rows are gathered by the band's label, so a change to either heading leaves a list empty and
  // fails the comparison. Index 5 stays with the unclassified, and 6 is the copy tavro does have.
  for (const Band& band : review::bands(payload, review::filtered(payload, RowFilter::all, {}))) {
    for (const ProposalRef& row : band.rows) {
      if (band.label == "tavro could not say what these are") unclassified.append(row->index);
      if (band.label == "tavro already has these") copies.append(row->index);
    }
  }
  EXPECT_EQ(unclassified, (QList<qint64>{2, 3, 5}));
  EXPECT_EQ(copies, (QList<qint64>{6}));
  model.cancelAll();
}

}  // namespace
}  // namespace tavro::app
