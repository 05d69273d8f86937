// The Review screen's decisions: rows kept, bands, counts and notes, the
// subtitle and the approval command, the ledger's widths, cells and hit
// tests, and the result summary's sentences.
#include <gtest/gtest.h>

#include "app/support/review_fixtures.hpp"
#include "core/review/copies.hpp"
#include "core/review/ledger.hpp"
#include "core/review/result_summary.hpp"
#include "core/review/review_screen.hpp"

namespace tavro::app {
namespace {

using test::batch4;
using test::ingestFixture;

// The indices come out in the order the rows are given, so comparing the result with a list checks
// a band's order as well as its members.
QList<qint64> indicesOf(const QList<ProposalRef>& rows) {
  QList<qint64> out;
  for (const ProposalRef& p : rows) out.append(p->index);
  return out;
}

// Proposals are numbered from 1 while the list counts from 0, so index 4 reads position 3. This
// holds as long as the payload keeps its proposals in index order without gaps; 0 or a number past
// the end is outside the list. The reference points into the batch, which must outlive it.
const Proposal& proposal(const AppModel::ProposalBatch& batch, qint64 index) {
  return batch.payload.proposals.at(index - 1);
}

TEST(Review, Batch4ReadsAsDesigned) {
  const AppModel::ProposalBatch batch = batch4();
  EXPECT_EQ(review::summarySentence(batch), "4 proposals from 1 path \u00B7 nothing has moved");
  // While the app changes the vault (filing these, say), that is no longer so.
  EXPECT_EQ(review::summarySentence(batch, true), "4 proposals from 1 path \u00B7 the vault is being changed now");
  // The four counts overlap, so they need not add up to the batch: 4, 2, 2 and 2 make 10 for four
  // rows. Row 2 is both fileable and unclassified, and row 3 is both unclassified and skipped.
  QList<qsizetype> pills;
  for (RowFilter f : kAllRowFilters) pills.append(review::count(f, batch.payload));
  EXPECT_EQ(pills, (QList<qsizetype>{4, 2, 2, 2}));

  // Bands are built from the rows that survived the filter, but they also take the whole payload,
  // because notes such as "2 of 4 in the full batch" are measured against everything proposed.
  const QList<Band> bands =
      review::bands(batch.payload, review::filtered(batch.payload, RowFilter::all, ""));
  ASSERT_EQ(bands.size(), 3);
  EXPECT_EQ(bands[0].label, "tavro will file these");
  EXPECT_EQ(indicesOf(bands[0].rows), (QList<qint64>{1, 2}));
  EXPECT_EQ(bands[0].note, "2 of 4 in the full batch");
  EXPECT_EQ(bands[0].tint, BandTint::green);
  EXPECT_EQ(bands[1].label, "tavro could not say what these are");
  // Row 2 stands here and in the first band as well: it has a destination, yet tavro could not
  // name its type. Bands are therefore not a partition, and code that adds up their rows would
  // count this one twice.
  EXPECT_EQ(indicesOf(bands[1].rows), (QList<qint64>{2, 3}));
  EXPECT_EQ(bands[1].note, "2 unclassified \u2014 50% of the batch");
  EXPECT_EQ(bands[1].tint, BandTint::ochre);
  EXPECT_EQ(bands[2].label, "tavro could not read these");
  EXPECT_EQ(indicesOf(bands[2].rows), (QList<qint64>{4}));
  EXPECT_EQ(bands[2].note, "shown, never filtered out");
  EXPECT_EQ(bands[2].tint, BandTint::ink3);

  // The path with a space is quoted and the plain one is left bare, so that the line can be pasted
  // into a shell as it stands.
  EXPECT_EQ(review::approveCommand(batch),
            "tavro ingest --select 1,2 '/in/scan/alpha invoice.pdf' /in/scan/beta.pdf");
  EXPECT_TRUE(review::approveCommandSelectable(batch));
  EXPECT_EQ(review::selectionCount(batch), "2 of 2 fileable selected");
  EXPECT_EQ(review::approveLabel(batch), "Approve 2 and file");

  // With no ticks there is no command at all, not one with an empty selection. The count still
  // gives the number that could be filed, so it reads 0 of 2 and not 0 of 0.
  AppModel::ProposalBatch none = batch;
  none.selection.clear();
  EXPECT_EQ(review::approveCommand(none), std::nullopt);
  EXPECT_EQ(review::selectionCount(none), "0 of 2 fileable selected");
}

TEST(Review, SearchAndFilterKeepRowsAndSayWhyNoneShow) {
  const AppModel::ProposalBatch batch = batch4();
  struct Case {
    RowFilter filter;
    QString search;
    QList<qint64> rows;
    QString note;  // the empty note, when no row is kept
  };
  // The search is trimmed and ignores case, so "  INVOICE " finds row 1, and one made up of blanks
  // counts as no search. Trimming reaches the no-break and ideographic spaces too. "scan" occurs
  // in the source folder, which is not searched, and so finds nothing.
  const Case cases[] = {
      {RowFilter::all, "  INVOICE ", {1}, {}},
      // Only the file name, destination, doctype and category are searched.
      {RowFilter::all, "scan", {}, "Nothing in this batch matches \u201Cscan\u201D."},
      {RowFilter::all, "   ", {1, 2, 3, 4}, {}},
      {RowFilter::all, "inbox", {2}, {}},
      {RowFilter::all, "finance", {1}, {}},
      {RowFilter::all, "\u00A0\tdocx\u3000", {4}, {}},
      {RowFilter::fileable, "", {1, 2}, {}},
      {RowFilter::unclassified, "", {2, 3}, {}},
      {RowFilter::skipped, "", {3, 4}, {}},
      {RowFilter::skipped, "alpha", {}, "Nothing in this batch matches \u201C" "alpha" "\u201D."},
      {RowFilter::skipped, " alpha ", {}, "Nothing in this batch matches \u201C alpha \u201D."},
      // A line break is not trimmed, so the search applies and misses.
      {RowFilter::all, "invoice\n", {}, "Nothing in this batch matches \u201Cinvoice\n\u201D."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search.toStdString());
    // The filter and the search both have to accept a row: "alpha" would find row 1, but under the
    // skipped filter, which keeps 3 and 4, nothing remains.
    const QList<ProposalRef> rows = review::filtered(batch.payload, c.filter, c.search);
    EXPECT_EQ(indicesOf(rows), c.rows);
    if (rows.isEmpty()) {
      // The note quotes the search as typed, with its outer spaces, although matching uses the
      // trimmed text. That is why " alpha " and "alpha" expect different sentences.
      EXPECT_EQ(review::emptyFilterNote(c.filter, c.search), c.note);
    }
    // Counts never follow the filter or the search.
    EXPECT_EQ(review::count(RowFilter::skipped, batch.payload), 2);
  }

  const std::pair<RowFilter, QString> notes[] = {
      {RowFilter::all, "tavro returned no proposals for this batch."},
      {RowFilter::fileable, "tavro proposed a destination for none of these."},
      {RowFilter::unclassified, "tavro named every document in this batch."},
      {RowFilter::skipped, "tavro skipped none of these."}};
  // A search of a space and a tab is blank once trimmed, so the note explains the filter and does
  // not quote an empty search. The filter's number picks its name from the list, which ties the
  // enum's order to All, Fileable, Unclassified, Skipped: inserting a value in the middle would
  // break this line.
  for (const auto& [filter, note] : notes) {
    EXPECT_EQ(review::emptyFilterNote(filter, " \t"), note);
    EXPECT_EQ(rawValue(filter), QStringList({"All", "Fileable", "Unclassified", "Skipped"})[int(filter)]);
  }
}

TEST(Review, EmptyBatchAndTheOneWordForms) {
  // A batch may have paths and no proposals, for instance when a run returns nothing. The summary
  // still counts both, no heading appears without rows beneath it, and there is no command to
  // approve.
  AppModel::ProposalBatch batch = test::batchOf({}, {"/in/a.pdf"});
  EXPECT_EQ(review::summarySentence(batch), "0 proposals from 1 path \u00B7 nothing has moved");
  EXPECT_TRUE(review::bands(batch.payload, review::filtered(batch.payload, RowFilter::all, "")).isEmpty());
  EXPECT_EQ(review::approveCommand(batch), std::nullopt);
  // One proposal and two paths, the reverse of the usual shape, show that each noun takes its
  // plural from its own number.
  batch.payload.proposals = {batch4().payload.proposals.first()};
  batch.paths = {"/in/a.pdf", "/in/b"};
  EXPECT_EQ(review::summarySentence(batch), "1 proposal from 2 paths \u00B7 nothing has moved");
}

TEST(Review, ApproveCommandNamesTheTickedSourcesAndCollapsesFour) {
  IngestPayload payload;
  // Five sources without spaces or quotes, so that what the commands below show comes from the
  // ticks and not from quoting.
  for (int n = 1; n <= 5; ++n) {
    Proposal p;
    p.index = n;
    p.source = QStringLiteral("/in/%1.pdf").arg(n);
    p.doctype = "invoice";
    payload.proposals.append(p);
  }
  AppModel::ProposalBatch batch = test::batchOf(payload, {"/in"});
  // The numbers after --select are places among the paths on the command line, not indices in this
  // batch. Ticking 2, 4 and 5 names three files, which a run given just those files would number
  // 1, 2 and 3; passing on 2,4,5 would select the wrong documents.
  batch.selection = {2, 4, 5};
  EXPECT_EQ(review::approveCommand(batch), "tavro ingest --select 1,2,3 /in/2.pdf /in/4.pdf /in/5.pdf");
  EXPECT_TRUE(review::approveCommandSelectable(batch));
  // Three sources are written out and four become a count in angle marks. That form is for
  // reading, since a shell could not find the files from it, and so the text is not offered for
  // selection.
  batch.selection = {1, 2, 4, 5};
  EXPECT_EQ(review::approveCommand(batch), "tavro ingest --select 1,2,3,4 \u20394 paths\u203A");
  EXPECT_FALSE(review::approveCommandSelectable(batch));
  // A quote in a path is quoted the shell's way.
  batch.payload.proposals[0].source = "/in/O'Hara.pdf";
  batch.selection = {1};
  // Nothing can be escaped inside single quotes in a shell, so the quoting closes, adds an escaped
  // quote and opens again. The doubled backslash here is C++ spelling; the command holds one.
  EXPECT_EQ(review::approveCommand(batch), "tavro ingest --select 1 '/in/O'\\''Hara.pdf'");
}

TEST(Review, PercentNoteRoundsHalvesUpInIntegers) {
  // 29 of 200 is the case that needs integers: it is exactly 14.5%, but in doubles 0.145 * 100
  // falls just short of that and would round down to 14. 1 of 8 is 12.5% and gives 13, and 1 of
  // 200 is 0.5% and gives 1. An empty batch has no share to state, so the percentage is left out
  // and nothing is divided by zero.
  const std::tuple<qsizetype, qsizetype, QString> cases[] = {
      {1, 8, "1 unclassified \u2014 13% of the batch"},
      {1, 3, "1 unclassified \u2014 33% of the batch"},
      {2, 3, "2 unclassified \u2014 67% of the batch"},
      {29, 200, "29 unclassified \u2014 15% of the batch"},
      {1, 200, "1 unclassified \u2014 1% of the batch"},
      {0, 5, "0 unclassified \u2014 0% of the batch"},
      {0, 0, "0 unclassified"},
  };
  for (const auto& [u, n, note] : cases) EXPECT_EQ(review::percentNote(u, n), note) << u << "/" << n;
}

// A proposal to file at `dest`; with `modifier`, named so because
// `conventional` held another document (`holder`).
Proposal named(qint64 index, const QString& dest, const QString& modifier = {}, const QString& conventional = {},
               const QString& holder = {}) {
  Proposal p;
  p.index = index;
  p.source = QStringLiteral("/in/%1.pdf").arg(index);
  p.dest = dest;
  // Without a modifier the destination carries no reason, which is how a row that simply got its
  // conventional name looks to the renaming tests.
  if (!modifier.isEmpty()) {
    // The wording matters here: destinationsByTicks works from this reason, so the conventional
    // name in quotes, the holder in brackets and the modifier must keep their places. If the
    // sentence changes, rows stop being renamed and keep their proposed names.
    p.why.destination = Reason{modifier, "vault",
                               "\"" + conventional + "\" is the conventional name, but it holds a different "
                                                     "document (" + holder + "), so this one is named with the "
                                                     "modifier " + modifier + ", the first free one"};
  }
  return p;
}

TEST(Review, CopiesHaveABandOfTheirOwnAndNoTick) {
  IngestPayload payload = ingestFixture("batch4.json");
  // Two kinds of copy are added to the fixture's four rows: one whose content the vault already
  // holds, and one that repeats another file of the same batch. Both have a destination and are
  // skipped, so a destination alone does not make a row fileable.
  Proposal filed = named(5, "/v/Pay/a.pdf");
  filed.skip = true;
  filed.skipReason = "already filed: the same content is at /v/Pay/a.pdf";
  Proposal twin = named(6, "/v/Pay/b.pdf");
  twin.skip = true;
  // Marked unclassified on purpose: the row must still land among the copies, and the unclassified
  // count must stay at the fixture's two.
  twin.doctype = "unclassified";
  twin.skipReason = "the same content as 1.pdf, which this batch files at /v/Pay/b.pdf";
  payload.proposals.append({filed, twin});
  AppModel::ProposalBatch batch = test::batchOf(payload, {"/in/scan"});

  const QList<Band> bands = review::bands(payload, review::filtered(payload, RowFilter::all, {}));
  ASSERT_EQ(bands.size(), 4);
  EXPECT_EQ(bands.last().label, "tavro already has these");
  // Both copies share the last band, in batch order, whichever kind they are.
  QList<qint64> copies;
  for (const ProposalRef& row : bands.last().rows) copies.append(row->index);
  EXPECT_EQ(copies, (QList<qint64>{5, 6}));
  // The loop stops one band early because the last is the one where copies belong. In the bands
  // before it a copy would be shown twice, or be taken for a document that still needs a decision.
  for (qsizetype b = 0; b + 1 < bands.size(); ++b) {
    for (const ProposalRef& row : bands[b].rows) EXPECT_FALSE(review::isCopy(*row)) << bands[b].label.toStdString();
  }
  // Not pending, not fileable, not counted as unclassified.
  EXPECT_FALSE(review::isPending(filed));
  // The twin is the stricter case, since its doctype says unclassified, which on an ordinary row
  // would ask for someone to name it.
  EXPECT_FALSE(review::isPending(twin));
  EXPECT_FALSE(batch.selection.contains(5));
  EXPECT_EQ(review::count(RowFilter::unclassified, payload), 2);
  // A copy's tick cell has no tooltip, unlike that of an ordinary skipped row such as 4, which
  // explains why it cannot be filed.
  EXPECT_EQ(ledger::tooltip(filed, LedgerCell::tick), QString());
  // The pane names what it is, not a missing destination.
  EXPECT_EQ(review::skipCaption(filed), "already filed");
  EXPECT_EQ(review::skipCaption(twin), "a copy of another file in this batch");
  // Row 4 is skipped for want of a destination and not as a copy, so it keeps the general caption.
  EXPECT_EQ(review::skipCaption(proposal(batch, 4)), "tavro proposed no destination");
}

TEST(Review, ANameHeldOnlyByARowLeftOutIsFreeAtOnce) {
  const QString feb = "/v/Pay/slip_2026.pdf";
  const QString feb2 = "/v/Pay/slip_2026_2.pdf";
  const QString feb3 = "/v/Pay/slip_2026_3.pdf";
  const QString inBatch = "1.pdf, also in this batch";
  IngestPayload payload;
  // Rows 1, 2 and 3 want the same name, slip_2026.pdf, and took it in turn, the later two with
  // modifiers 2 and 3. Row 4 has no modifier, so no set of ticks renames it.
  payload.proposals = {named(1, feb), named(2, feb2, "2", "slip_2026.pdf", inBatch),
                       named(3, feb3, "3", "slip_2026.pdf", inBatch), named(4, "/v/Other/x.pdf")};
  AppModel::ProposalBatch batch = test::batchOf(payload, {"/in"});
  using Renamed = QHash<qint64, QString>;
  // The result lists just the rows whose name differs from the proposal. With 2, 3 and 4 ticked,
  // row 1 no longer holds slip_2026.pdf, so row 2 takes it, and row 3 then moves into the _2 name
  // that row 2 gave up. With 1 and 3 ticked the plain name is still held, so row 3 gets _2. With 1
  // and 2 nothing moves.
  const std::pair<QSet<qint64>, Renamed> cases[] = {
      {{1, 2, 3, 4}, {}},
      {{2, 3, 4}, {{2, feb}, {3, feb2}}},
      {{3}, {{3, feb}}},
      {{1, 3}, {{3, feb2}}},
      {{1, 2}, {}},
      {{}, {}},
  };
  for (const auto& [ticks, renamed] : cases) {
    batch.selection = ticks;
    EXPECT_EQ(review::destinationsByTicks(batch), renamed) << ticks.size();
  }

  // The conventional name held by a document already in the vault stays
  // taken; a reason not in the expected form is left as proposed.
  payload.proposals = {named(1, feb2, "2", "slip_2026.pdf", "a document already in the vault"),
                       named(2, feb3, "3", "slip_2026.pdf", "a document already in the vault"),
                       named(3, "/v/Pay/q_2.pdf", "2", "q\\x1b.pdf", inBatch)};
  batch = test::batchOf(payload, {"/in"});
  // Row 1 is not ticked, which frees its _2 name, and row 2 drops from _3 to _2 but no further,
  // because the vault keeps the plain name. Row 3 keeps q_2.pdf even though its reason says the
  // holder is in this batch: the conventional name quoted there contains a literal backslash.
  batch.selection = {2, 3};
  EXPECT_EQ(review::destinationsByTicks(batch), (Renamed{{2, feb2}}));
}

TEST(Ledger, MetricsShareTheFlexibleWidthFiveToSeven) {
  // The fixed columns take 26 + 26 + 96 + 80 + 48 = 276 and the two side margins 28. At 1000 that
  // leaves 696, split into twelfths of 58: five make 290 and seven make 406. At 524 exactly 220 is
  // left, which is also the least the two share, so 300 gives the same widths.
  const std::tuple<qreal, qreal, qreal> cases[] = {
      {1000, 290, 406}, {524, 220.0 * 5 / 12, 220.0 * 7 / 12}, {300, 220.0 * 5 / 12, 220.0 * 7 / 12}};
  for (const auto& [width, source, destination] : cases) {
    const LedgerMetrics m = LedgerMetrics::of(width);
    EXPECT_DOUBLE_EQ(m.source, source) << width;
    EXPECT_DOUBLE_EQ(m.destination, destination) << width;
    EXPECT_EQ(std::tuple(m.tick, m.number, m.doctype, m.confidence, m.tier), std::tuple(26, 26, 96, 80, 48));
  }
  EXPECT_DOUBLE_EQ(LedgerMetrics::of(1000).lineWidth(), 1000);
  // A wider number column takes its room from the flexible ones.
  const LedgerMetrics wide = LedgerMetrics::of(1000, 30);
  // The number column is the text's width plus 8, but no less than 26: 30 gives 38, while 10 would
  // give 18 and so stays at 26. The 12 extra come out of the flexible 696, so the line still
  // measures 1000.
  EXPECT_DOUBLE_EQ(wide.number, 38);
  EXPECT_DOUBLE_EQ(wide.lineWidth(), 1000);
  EXPECT_DOUBLE_EQ(LedgerMetrics::of(1000, 10).number, 26);
  // Below the minimum the line does not shrink with the view: 276 + 28 + 220 = 524, wider than the
  // 300 available.
  EXPECT_DOUBLE_EQ(LedgerMetrics::of(300).lineWidth(), 524);
  // Header and row grow at different rates. They are equal at compact, and at roomy the row is 8
  // taller, so neither can be worked out from the other by a fixed step.
  const std::tuple<TavroDensity, qreal, qreal> heights[] = {
      {TavroDensity::compact, 24, 24}, {TavroDensity::standard, 26, 30}, {TavroDensity::roomy, 30, 38}};
  for (const auto& [density, header, row] : heights) {
    EXPECT_EQ(LedgerMetrics::headerHeight(density), header);
    EXPECT_EQ(LedgerMetrics::rowHeight(density), row);
  }
}

TEST(Ledger, CellsAndTheirTooltips) {
  const AppModel::ProposalBatch batch = batch4();
  const Proposal& one = proposal(batch, 1);
  const Proposal& two = proposal(batch, 2);
  const Proposal& three = proposal(batch, 3);
  const Proposal& four = proposal(batch, 4);
  EXPECT_EQ(ledger::tooltip(one, LedgerCell::tier), "classifier: rules  \u2022  text: pdftotext");
  EXPECT_EQ(ledger::tooltip(one, LedgerCell::tick), "File this document");
  // The tick's tooltip explains a refusal where the row cannot be filed, so the same cell has two
  // texts, chosen by the proposal.
  EXPECT_EQ(ledger::tooltip(four, LedgerCell::tick), "tavro skipped this one; it cannot be filed as proposed");
  EXPECT_EQ(ledger::tooltip(one, LedgerCell::source), "/in/scan/alpha invoice.pdf");
  EXPECT_EQ(ledger::tooltip(one, LedgerCell::destination), "Finance/Invoices/invoice-2024.pdf");
  EXPECT_EQ(ledger::tooltip(three, LedgerCell::destination), "");
  EXPECT_EQ(ledger::tooltip(one, LedgerCell::confidence), "");
  EXPECT_EQ(ledger::confidenceLabel(one), "91%");
  EXPECT_EQ(ledger::confidenceLabel(two), "\u2014");
  // A confidence that rounds to nothing still reads 0%. The dash on row 2 means something else, so
  // a test for zero after rounding must not stand in for a test for no value.
  Proposal tiny = one;
  tiny.confidence = 0.004;
  EXPECT_EQ(ledger::confidenceLabel(tiny), "0%");
  EXPECT_EQ(ledger::destinationText(three), "no destination proposed");
  // An empty destination counts as none, the same as on row 3: the cell says so, and the tooltip
  // stays empty so as not to show a blank box.
  Proposal emptyDest = one;
  emptyDest.dest = "";
  EXPECT_EQ(ledger::destinationText(emptyDest), "no destination proposed");
  EXPECT_EQ(ledger::tooltip(emptyDest, LedgerCell::destination), "");
  EXPECT_EQ(ledger::doctypeText(four), "\u2014");
  EXPECT_EQ(ledger::shownCount(1), "1 shown");
  EXPECT_EQ(ledger::shownCount(12), "12 shown");
}

TEST(Ledger, HitTestsFindTheTickBoxAndTheCells) {
  const LedgerMetrics m = LedgerMetrics::of(1000);
  const QRectF row(0, 100, 1000, 30);
  // The box is 14 square, starts at the 14 margin and is centred in the row: 100 + (30 - 14) / 2 =
  // 108.
  EXPECT_EQ(ledger::tickBox(row, m), QRectF(14, 108, 14, 14));
  EXPECT_TRUE(ledger::hitsTick(row, m, {20, 115}));
  // The target is larger than the drawn box. This point is 2 to the left of it and 2 above and
  // still counts, while 35, which is 7 past the right edge at 28, does not.
  EXPECT_TRUE(ledger::hitsTick(row, m, {12, 106}));
  EXPECT_FALSE(ledger::hitsTick(row, m, {35, 115}));
  EXPECT_FALSE(ledger::hitsTick(row, m, {60, 115}));
  // The margins belong to no cell. Columns begin at 14, so x = 5 is outside on the left, and they
  // end at 1000 - 14 = 986, so 985 is still the tier and 990 is nothing.
  EXPECT_EQ(ledger::cellAt(row, m, {5, 115}), std::nullopt);
  EXPECT_EQ(ledger::cellAt(row, m, {50, 115}), LedgerCell::number);
  // The source starts at 14 + 26 + 26 = 66 and a cell owns its left edge, so exactly 66 is the
  // source and 66 + 290 = 356 is already the destination.
  EXPECT_EQ(ledger::cellAt(row, m, {66, 115}), LedgerCell::source);
  EXPECT_EQ(ledger::cellAt(row, m, {66 + 290, 115}), LedgerCell::destination);
  EXPECT_EQ(ledger::cellAt(row, m, {985, 115}), LedgerCell::tier);
  EXPECT_EQ(ledger::cellAt(row, m, {990, 115}), std::nullopt);
}

TEST(Result, LeftBehindSaysWhatBecameOfEach) {
  using NM = review::NotMoved;
  // A count of zero drops its clause, and those that remain keep one order: filed elsewhere, gone,
  // left. Each picks its verb from its own number. The waiting count is an afterthought behind the
  // dash, so when it is the only number there is no sentence at all.
  const std::pair<NM, std::optional<QString>> cases[] = {
      {NM{.waiting = 3}, std::nullopt},
      {NM{.left = 1}, "1 was left where it is."},
      {NM{.left = 1, .waiting = 1}, "1 was left where it is \u2014 1 waiting in Triage."},
      {NM{.left = 4, .waiting = 2}, "4 were left where they are \u2014 2 waiting in Triage."},
      {NM{.filedElsewhere = 2, .gone = 1}, "2 were filed by another run; 1 was moved or deleted."},
      {NM{.filedElsewhere = 1, .gone = 2, .left = 3, .waiting = 3},
       "1 was filed by another run; 2 were moved or deleted; 3 were left where they are \u2014 3 waiting "
       "in Triage."},
  };
  for (const auto& [notMoved, sentence] : cases) EXPECT_EQ(review::leftBehind(notMoved), sentence);
}

// Two ticked documents another run filed meanwhile, one moved away, and one
// still where it was whose bytes the vault holds: each is told under a
// heading true of it, and none of the gone ones as left where it was.
TEST(Result, EachDocumentNotMovedSaysWhatBecameOfIt) {
  IngestPayload result;
  result.executed = true;
  // These rows differ in index, source and reason alone, the things the fates below are told apart
  // by.
  const auto skipped = [](qint64 index, const QString& reason) {
    Proposal p;
    p.index = index;
    p.source = QStringLiteral("/in/%1.pdf").arg(index);
    p.skip = true;
    p.skipReason = reason;
    return p;
  };
  const QList<Proposal> notFiled{skipped(1, "already filed: the same content is at /v/a.pdf"),
                                 skipped(2, "already filed: the same content is at /v/b.pdf"),
                                 skipped(3, kNoLongerThere.toString()),
                                 skipped(4, "already filed: the same content is at /v/d.pdf")};
  // Whether the source is gone matters as much as the reason. Rows 1, 2 and 4 all say "already
  // filed", but 4 is still in its folder, so it was left and not filed by another run. Row 3 is
  // gone with a reason that names no vault copy, so it was moved or deleted.
  const QSet<QString> gone{"/in/1.pdf", "/in/2.pdf", "/in/3.pdf"};
  result.proposals = notFiled;
  EXPECT_EQ(review::leftBehind(result, notFiled, gone, 0),
            "2 were filed by another run; 1 was moved or deleted; 1 was left where it is.");
  using Row = review::FateGroup::Row;
  const QList<review::FateGroup> groups = review::fateGroups(notFiled, gone);
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].fate, review::Fate::filedElsewhere);
  EXPECT_EQ(groups[0].heading, "Filed by another run");
  // The vault path is taken out of the skip reason, so this text depends on the reason ending in
  // "is at" and the path.
  EXPECT_EQ(groups[0].rows, (QList<Row>{{"1.pdf", "The vault holds its bytes at /v/a.pdf"},
                                        {"2.pdf", "The vault holds its bytes at /v/b.pdf"}}));
  EXPECT_EQ(groups[1].heading, "Moved or deleted");
  EXPECT_EQ(groups[1].rows, (QList<Row>{{"3.pdf", "It was at /in/3.pdf"}}));
  EXPECT_EQ(groups[2].heading, "Not filed");
  // A file still in place shows its reason unaltered, as there is nothing else to say of it.
  EXPECT_EQ(groups[2].rows, (QList<Row>{{"4.pdf", "already filed: the same content is at /v/d.pdf"}}));
  // A group only with rows.
  EXPECT_EQ(review::fateGroups(notFiled.first(1), gone).size(), 1);
  EXPECT_TRUE(review::fateGroups({}, gone).isEmpty());

  // Each is said once, on the page, and not again among the warnings; nor
  // is "nothing was filed", which the heading says.
  const QStringList warnings{"3.pdf: not filed: " + kNoLongerThere.toString(), "c.pdf: sidecar not written: full",
                             "nothing was filed: every selected proposal was skipped, each for the reason it gives"};
  // The sidecar warning stays because no row in notFiled tells it. Dropping warnings by their "not
  // filed" wording alone would risk losing ones about documents that the page does not list.
  EXPECT_EQ(review::unsaidWarnings(warnings, notFiled), QStringList{"c.pdf: sidecar not written: full"});
}

TEST(Result, Filed2AndItsVariants) {
  IngestPayload payload = ingestFixture("filed2.json");
  EXPECT_EQ(review::resultHeading(payload), "Filed");
  EXPECT_TRUE(review::resultFiled(payload));
  EXPECT_EQ(review::resultHeadline(payload), "2 documents moved into the vault");
  // No list of unfiled rows is passed here, so the number left comes from the payload itself, and
  // the 2 waiting are passed in by the caller.
  EXPECT_EQ(review::leftBehind(payload, {}, {}, 2), "2 were left where they are \u2014 2 waiting in Triage.");
  EXPECT_EQ(review::rollbackCommand(payload), "tavro rollback '/v/My Vault/manifests/m.csv'");

  IngestPayload one = payload;
  one.filed.removeLast();
  EXPECT_EQ(review::resultHeadline(one), "1 document moved into the vault");
  IngestPayload none = payload;
  none.filed.clear();
  EXPECT_EQ(review::resultHeadline(none), "0 documents moved into the vault");
  // More moves than proposals: nothing left behind.
  IngestPayload more = payload;
  // The filed list still has two entries, so a plain subtraction would give 1 - 2 = -1; that must
  // produce no sentence and not a negative count.
  more.proposals.resize(1);
  EXPECT_EQ(review::leftBehind(more, {}, {}, 0), std::nullopt);
  IngestPayload plain = payload;
  plain.manifest = "/v/vault/manifests/m.csv";
  EXPECT_EQ(review::rollbackCommand(plain), "tavro rollback /v/vault/manifests/m.csv");
  // The batch's earlier filings, interrupted, are undone too.
  const QStringList earlier{"/v/vault/manifests/e 2.csv", "/v/vault/manifests/e1.csv"};
  // There is one command to a line: this run's manifest first, then the earlier ones in the order
  // given. Each path is quoted by itself, so the space in "e 2.csv" does not affect its
  // neighbours.
  EXPECT_EQ(review::rollbackCommand(plain, earlier),
            "tavro rollback /v/vault/manifests/m.csv\ntavro rollback '/v/vault/manifests/e 2.csv'\n"
            "tavro rollback /v/vault/manifests/e1.csv");
  plain.manifest.reset();
  EXPECT_EQ(review::rollbackCommand(plain), std::nullopt);
  // Without a manifest of its own the run adds no line, but the earlier filings still need theirs,
  // so a missing manifest must not end the function early.
  EXPECT_EQ(review::rollbackCommand(plain, earlier.mid(1)), "tavro rollback /v/vault/manifests/e1.csv");

  IngestPayload notRun = payload;
  // The filed list still holds its two entries here, so it is the executed flag that decides: a
  // run that did not execute reports no moves, whatever it lists.
  notRun.executed = false;
  EXPECT_EQ(review::resultHeading(notRun), "Nothing was filed");
  EXPECT_FALSE(review::resultFiled(notRun));
  EXPECT_EQ(review::resultHeadline(notRun), "tavro reported no moves for this batch.");
}

// What Review says above the documents a part-way filing did not reach:
// while tavro notes it unfinished, how to finish it; once complete, that
// what it moved is filed and the rest were not.
TEST(Review, AFilingStoppedPartWayNamesWhatIsLeft) {
  using Ending = AppModel::InterruptedFiling::Ending;
  const QString manifest = "/v/manifests/1_ingest.csv";
  const QList<MoveRecord> two{{"/in/a.txt", "/v/a.txt"}, {"/in/b.txt", "/v/b.txt"}};
  LintPayload unfinished;
  // Lint names the same manifest as the filing below, and that entry is what turns the note from
  // "filed in full" into "until the filing is finished".
  unfinished.interrupted = {LintInterrupted{"unfinished", "pending-batch", "ingest", manifest, 5, {}}};
  // The number not reached is total less moved: 5 - 2 = 3 in the first case. With 2 of 2 it is
  // zero and that sentence disappears. In the third case approving the rest also finishes the
  // filing, so the rollback is offered as the alternative, with "instead".
  const struct {
    const char* name;
    AppModel::InterruptedFiling filing;
    std::optional<LintPayload> lint;
    QString text;
  } cases[] = {
      {"stopped by tavro itself", {5, two, manifest, Ending::toldToStop}, LintPayload{},
       "It had moved 2 of the 5 documents into the vault before it stopped; they have left this list. What it moved "
       "is filed in full, with sidecars, tags and audit lines. It did not reach the other 3: they were not filed, and "
       "approving them here files them. To take its moves back: tavro rollback /v/manifests/1_ingest.csv"},
      {"all moved", {2, two, manifest, Ending::failed}, LintPayload{},
       "It had moved 2 of the 2 documents into the vault before it stopped; they have left this list. What it moved "
       "is filed in full, with sidecars, tags and audit lines. To take its moves back: tavro rollback "
       "/v/manifests/1_ingest.csv"},
      {"killed, unfinished", {5, two, manifest, Ending::died}, unfinished,
       "It had moved 2 of the 5 documents into the vault before it stopped; they have left this list. What it moved "
       "lacks its sidecar, tags or audit line until the filing is finished: \u201CFinish the interrupted filing\u201D "
       "on the Lint screen finishes it, and so does approving what is left here. To take its moves back instead: "
       "tavro rollback /v/manifests/1_ingest.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The batch has four proposals while the note speaks of 5 documents, so the total must come
    // from the interrupted filing and not from the rows still listed.
    AppModel::ProposalBatch batch = batch4();
    batch.interrupted = c.filing;
    const std::optional<review::InterruptedNote> note = review::interruptedNote(batch, c.lint);
    // The note is dereferenced on the next line, so an absent one has to end the test here.
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, c.text);
  }
}

}  // namespace
}  // namespace tavro::app
