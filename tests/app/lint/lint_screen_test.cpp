// The Lint screen's decisions, by tables: subtitle, badges, repair texts,
// ranks and the order of the groups, the last-run line and which answer is
// shown.
#include <QLocale>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "core/lint/lint_screen.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// The id joins rule and path with the unit separator, so two findings made here with the same rule
// and path share one id. Several tables below rely on such twins being counted separately, so any
// code under test that dropped repeated ids would fail them.
LintFinding finding(const QString& rule, const QString& severity = u"warning"_s, bool fixable = false,
                    std::optional<LintRepair> repair = {}, const QString& path = u"A/x.pdf"_s) {
  LintFinding f{.rule = rule, .severity = severity, .path = path, .message = rule + u" message"_s,
                .fixable = fixable, .repair = std::move(repair)};
  f.id = rule + QChar(0x1F) + path;
  return f;
}

// The provable count is passed in on its own and never derived from the findings' own flags. That
// lets a row hold a count that disagrees with its findings, such as two provable with no findings
// at all.
LintPayload payload(QList<LintFinding> findings, qint64 fixable = 0) {
  LintPayload p;
  p.findings = std::move(findings);
  p.fixable = fixable;
  return p;
}

// Reduces groups to their rule names in the order given, so an expected order can be compared as
// one list.
QStringList rules(const QList<RuleGroup>& groups) {
  QStringList out;
  for (const RuleGroup& g : groups) out.append(g.rule);
  return out;
}

// In the second row the seven findings are three of a, two of b and two of c, hence 3 rules. None
// of them carries the fixable flag, yet the line says 2 can be proved: that number comes from the
// payload's count. Singular and plural are chosen separately for findings and rules.
TEST(LintSubtitle, CountsFindingsRulesAndProvable) {
  const struct {
    std::optional<LintPayload> shown;
    std::optional<QString> subtitle;
  } cases[] = {
      {payload({finding(u"a"_s)}, 0), u"1 finding across 1 rule \u00B7 0 tavro can prove"_s},
      {payload({finding(u"a"_s), finding(u"b"_s), finding(u"c"_s), finding(u"a"_s), finding(u"b"_s),
                finding(u"a"_s), finding(u"c"_s)},
               2),
       u"7 findings across 3 rules \u00B7 2 tavro can prove"_s},
      {payload({finding(u"a"_s), finding(u"a"_s)}, 1), u"2 findings across 1 rule \u00B7 1 tavro can prove"_s},
      // Whatever else an empty answer holds.
      {payload({}, 3), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // No subtitle comes back both for an answer without findings and for no answer at all.
  for (const auto& c : cases) EXPECT_EQ(lintSubtitle(c.shown), c.subtitle);
}

TEST(FixBadge, AllSomeOrNoneFixable) {
  const auto group = [](int fixable, int all) {
    RuleGroup g{u"r"_s, {}};
    // The first `fixable` findings get the flag and the rest do not, so group(2, 5) holds flags
    // true, true, false, false, false.
    for (int i = 0; i < all; ++i) g.findings.append(finding(u"r"_s, u"warning"_s, i < fixable));
    return g;
  };
  const struct {
    int fixable, all;
    FixBadge badge;
  } cases[] = {
      {3, 3, {u"auto-fixable"_s, true}},
      {1, 1, {u"auto-fixable"_s, true}},
      {2, 5, {u"2 of 5 fixable"_s, true}},
      {0, 5, {u"report only"_s, false}},
  };
  for (const auto& c : cases) {
    // The mixed wording appears only when some but not all are fixable: 2 of 5 names both numbers,
    // while 3 of 3 and 1 of 1 read as auto-fixable. The boolean in the badge is false only in the
    // row where nothing is fixable.
    EXPECT_EQ(fixBadge(group(c.fixable, c.all)), c.badge) << c.fixable << " of " << c.all;
    EXPECT_EQ(group(c.fixable, c.all).fixableCount(), c.fixable);
  }
}

// A repair has two optional halves, a new path and a tag, and each may be missing either as
// nullopt or as an empty string. Both forms must read alike, so a repair with two empty halves
// gets the same text as no repair. With both halves present, the move is the first line and the
// tag the second.
TEST(RepairText, MoveThenTagElseNoGuess) {
  const QString noGuess = u"tavro will not guess at this one"_s;
  const struct {
    bool fixable;
    std::optional<LintRepair> repair;
    QString text;
  } cases[] = {
      {true, LintRepair{u"Financial/x.pdf"_s, u"fy2024"_s}, u"\u2192 Financial/x.pdf\n+ tag fy2024"_s},
      {true, LintRepair{u""_s, u"fy2024"_s}, u"+ tag fy2024"_s},
      {true, LintRepair{std::nullopt, u"fy2024"_s}, u"+ tag fy2024"_s},
      {true, LintRepair{u"Medical/y.pdf"_s, u""_s}, u"\u2192 Medical/y.pdf"_s},
      // The flag plays no part.
      {false, LintRepair{u"Medical/y.pdf"_s, std::nullopt}, u"\u2192 Medical/y.pdf"_s},
      {true, std::nullopt, noGuess},
      {false, std::nullopt, noGuess},
      {true, LintRepair{u""_s, u""_s}, noGuess},
  };
  for (const auto& c : cases) {
    const LintFinding f = finding(u"r"_s, u"warning"_s, c.fixable, c.repair);
    EXPECT_EQ(repairText(f), c.text);
    // The proof label follows the flag alone, just as the repair text follows the repair alone.
    // The unfixable row with a target path therefore shows the move and still says it is yours to
    // fix.
    EXPECT_EQ(proofLabel(f), c.fixable ? u"tavro can prove this"_s : u"yours to fix"_s);
  }
}

// Error ranks 0, warning 1 and any other text 2, and the lower rank is listed first. The match is
// exact, so "Error" with a capital falls to rank 2, though its severity text is still shown as it
// came. A warning followed by an error stays at rank 1.
TEST(RuleGroupRank, FromTheFirstFindingOnly) {
  const struct {
    QStringList severities;
    int rank;
    SeverityTone tone;
    QString severity;
  } cases[] = {
      {{u"warning"_s, u"error"_s}, 1, SeverityTone::ochre, u"warning"_s},
      {{u"error"_s, u"warning"_s}, 0, SeverityTone::red, u"error"_s},
      {{u"info"_s}, 2, SeverityTone::ink3, u"info"_s},
      {{u"notice"_s, u"error"_s}, 2, SeverityTone::ink3, u"notice"_s},
      {{u"Error"_s}, 2, SeverityTone::ink3, u"Error"_s},
      {{}, 2, SeverityTone::ink3, u"info"_s},
  };
  for (const auto& c : cases) {
    // The group is filled by hand, which allows the row with no findings: such a group must answer
    // as info at rank 2 instead of reading a first finding that is not there.
    RuleGroup g{u"r"_s, {}};
    for (const QString& s : c.severities) g.findings.append(finding(u"r"_s, s));
    EXPECT_EQ(g.rank(), c.rank) << c.severities.join(u',').toStdString();
    EXPECT_EQ(g.tone(), c.tone);
    EXPECT_EQ(g.severity(), c.severity);
  }
}

TEST(LintGroups, RankThenMoreFindingsThenName) {
  // Rank-1 groups of 4 and 2 and a rank-0 group of 1, listed in the opposite order.
  QList<LintFinding> findings;
  // Each finding gets a path numbered within its rule (b0, b1, then z0 to z3), which is what lets
  // the order inside a group be read back further down.
  for (int i = 0; i < 2; ++i) findings.append(finding(u"b-two"_s, u"warning"_s, false, {}, u"b%1"_s.arg(i)));
  for (int i = 0; i < 4; ++i) findings.append(finding(u"z-four"_s, u"warning"_s, false, {}, u"z%1"_s.arg(i)));
  findings.append(finding(u"y-error"_s, u"error"_s));
  // Rank is compared before size: y-error has a single finding but rank 0, so it precedes the four
  // of z-four. Size then puts z-four, with 4, before b-two, with 2.
  EXPECT_EQ(rules(lintGroups(payload(findings))), (QStringList{u"y-error"_s, u"z-four"_s, u"b-two"_s}));

  // Equal rank and count: by name, whatever the payload order; info last.
  const QList<RuleGroup> tied = lintGroups(payload({finding(u"info-rule"_s, u"info"_s), finding(u"m"_s),
                                                    finding(u"c"_s), finding(u"k"_s, u"error"_s),
                                                    finding(u"a"_s, u"error"_s)}));
  // Every group here has one finding, so size decides nothing. Rank 0 gives a and k, rank 1 gives
  // c and m, and rank 2 leaves info-rule at the end.
  EXPECT_EQ(rules(tied), (QStringList{u"a"_s, u"k"_s, u"c"_s, u"m"_s, u"info-rule"_s}));

  // Inside a group the findings keep their payload order, and a later error
  // does not raise a group that began with a warning.
  findings.insert(1, finding(u"b-two"_s, u"error"_s, false, {}, u"b-late"_s));
  const QList<RuleGroup> groups = lintGroups(payload(findings));
  EXPECT_EQ(rules(groups), (QStringList{u"y-error"_s, u"z-four"_s, u"b-two"_s}));
  EXPECT_EQ(groups[2].rank(), 1);
  QStringList paths;
  for (const LintFinding& f : groups[2].findings) paths.append(f.path);
  EXPECT_EQ(paths, (QStringList{u"b0"_s, u"b-late"_s, u"b1"_s}));
  EXPECT_TRUE(lintGroups(payload({})).isEmpty());
}

TEST(LastRunLine, ShortLocalTimeInWords) {
  EXPECT_EQ(lastRunLine(std::nullopt), u"not run yet"_s);
  // Without a time zone argument this is local time, so the expected texts hold whatever zone the
  // test machine uses. The 33 seconds must not appear in the line.
  const QDateTime at(QDate(2026, 3, 14), QTime(14, 5, 33));
  // A default-constructed QLocale is a copy of the current default. The default is shared by the
  // whole process, so it has to be put back for the tests that run afterwards.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(lastRunLine(at), u"last run 14:05"_s);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString us = lastRunLine(at);
  QLocale::setDefault(before);
  // The start and the end are checked separately because locale data differ in the kind of space
  // they place between the time and PM.
  EXPECT_TRUE(us.startsWith(u"last run 2:05"_s)) << us.toStdString();
  EXPECT_TRUE(us.endsWith(u"PM"_s)) << us.toStdString();
  // A time kept in UTC is shown in local time.
  EXPECT_EQ(lastRunLine(at.toUTC()), lastRunLine(at));
}

// An answer is passed on only when the vault it was made for equals the current one, and two empty
// names count as equal. The state and the button are then worked out from what was passed on, so
// an answer for /v/a looked at from /v/b reads as not run and offers no fix, although it holds a
// provable finding.
TEST(ShownLint, OnlyForTheVaultItWasMadeFor) {
  const LintPayload some = payload({finding(u"a"_s, u"warning"_s, true)}, 1);
  const struct {
    std::optional<LintPayload> detail;
    QString madeFor, current;
    LintState state;
    bool fix;
  } cases[] = {
      {some, u"/v/a"_s, u"/v/a"_s, LintState::findings, true},
      {some, u"/v/a"_s, u"/v/b"_s, LintState::notRun, false},
      {some, u""_s, u""_s, LintState::findings, true},
      {some, u""_s, u"/v/a"_s, LintState::notRun, false},
      {payload({}), u"/v/a"_s, u"/v/a"_s, LintState::clean, false},
      // The button follows the count alone.
      {payload({}, 2), u"/v/a"_s, u"/v/a"_s, LintState::clean, true},
      {payload({finding(u"a"_s)}, 0), u"/v/a"_s, u"/v/a"_s, LintState::findings, false},
      {std::nullopt, u""_s, u""_s, LintState::notRun, false},
  };
  for (const auto& c : cases) {
    const std::optional<LintPayload> shown = shownLint(c.detail, c.madeFor, c.current);
    EXPECT_EQ(lintState(shown), c.state) << c.madeFor.toStdString() << " / " << c.current.toStdString();
    EXPECT_EQ(offersFix(shown), c.fix);
  }
  EXPECT_EQ(fixButtonLabel(3), u"Fix the 3 tavro can prove"_s);
  EXPECT_EQ(fixButtonLabel(1), u"Fix the 1 tavro can prove"_s);
}

// What kind of change was interrupted is read from lint's records, never
// from tavro's sentences: a sentence naming a filing with no record to say
// so tells of a change, and the tooltip names each change in words.
TEST(InterruptedChange, TheScreenSaysWhatHappenedWhatItMeansAndWhatFixDoes) {
  const QString said = u"an interrupted ingest (/v/manifests/20260314T140533_ingest.csv) is not finished"_s;
  const LintInterrupted filing{.code = u"unfinished"_s,
                               .check = u"pending-batch"_s,
                               .op = u"ingest"_s,
                               .manifest = u"/v/manifests/20260314T140533_ingest.csv"_s,
                               .planned = 80};
  // This record has no planned count, so its line says "A move of documents" without a number. Its
  // code adds the sentence about the failed attempt to finish.
  const LintInterrupted move{.code = u"finish_failed"_s,
                             .check = u"pending-batch"_s,
                             .op = u"move"_s,
                             .manifest = u"/v/manifests/20260314T140533_move.csv"_s};
  // A record with neither operation nor manifest. It still counts as a change, which makes the row
  // that pairs it with the filing speak of 2 changes.
  const LintInterrupted note{.code = u"stray_note"_s, .check = u"lock-note"_s};
  // Adds one pending sentence for each record, then stores the records. The loop has to come
  // first, since the size is read from the list that the next statement moves away. An empty list
  // adds no sentence either, so that payload tells of no interrupted change.
  const auto with = [&](LintPayload p, QList<LintInterrupted> records) {
    for (qsizetype i = 0; i < records.size(); ++i) p.pending.append(said);
    p.interrupted = std::move(records);
    return p;
  };
  // The 80 is the record's planned count, and the manifest is shown by its file name without the
  // folder.
  const QString filingLine = u"A filing of 80 documents, stopped part-way. Its list of moves: "
                             u"20260314T140533_ingest.csv."_s;
  const struct {
    std::optional<LintPayload> shown;
    std::optional<QString> heading;
    QString fixSentence;  // how the note ends
    std::optional<QString> subtitle;
    bool fix;
    QString label;
    QString details;
  } cases[] = {
      // Findings tavro can prove: Fix finishes the filing first.
      {with(payload({finding(u"a"_s), finding(u"b"_s, u"warning"_s, true), finding(u"c"_s)}, 1), {filing}),
       u"A filing was interrupted"_s, u"Fix finishes it first, then makes the repairs tavro can prove."_s,
       u"3 findings across 3 rules \u00B7 1 tavro can prove \u00B7 a filing was interrupted"_s, true,
       u"Fix the 1 tavro can prove"_s, filingLine},
      // Nothing provable: the button still shows, and finishes the filing alone.
      {with(payload({finding(u"a"_s)}, 0), {filing}), u"A filing was interrupted"_s,
       u"Finishing it completes what was started and changes nothing else."_s,
       u"1 finding across 1 rule \u00B7 0 tavro can prove \u00B7 a filing was interrupted"_s, true,
       u"Finish the interrupted filing"_s, filingLine},
      // No findings at all: the vault is not called clean.
      {with(payload({}), {filing}), u"A filing was interrupted"_s,
       u"Finishing it completes what was started and changes nothing else."_s,
       u"no findings \u00B7 a filing was interrupted"_s, true, u"Finish the interrupted filing"_s, filingLine},
      {with(payload({}), {move}), u"A change to the vault was interrupted"_s,
       u"Finishing it completes what was started and changes nothing else."_s,
       u"no findings \u00B7 a change was interrupted"_s, true, u"Finish the interrupted change"_s,
       u"A move of documents, stopped part-way. Finishing it was tried, and a write after its moves failed. Its "
       u"list of moves: 20260314T140533_move.csv."_s},
      {with(payload({}), {filing, note}), u"2 changes to the vault were interrupted"_s,
       u"Finishing it completes what was started and changes nothing else."_s,
       u"no findings \u00B7 2 changes were interrupted"_s, true, u"Finish the interrupted change"_s,
       filingLine + u"\nA note an interrupted change left, naming no change tavro can find; finishing clears "
                    u"it."_s},
      // Words alone, with no record: a change of a kind not known.
      {with(payload({}), {}), std::nullopt, {}, std::nullopt, false, u"Fix the 0 tavro can prove"_s, {}},
      {[&] {
         // Built by hand because `with` cannot give a sentence without a record. One sentence
         // alone counts as one change: the button is offered and the wording stays general, even
         // though the sentence itself speaks of an ingest.
         LintPayload p = payload({});
         p.pending = {said};
         return p;
       }(),
       u"A change to the vault was interrupted"_s,
       u"Finishing it completes what was started and changes nothing else."_s,
       u"no findings \u00B7 a change was interrupted"_s, true, u"Finish the interrupted change"_s,
       u"A change to the vault, stopped part-way."_s},
      {payload({}), std::nullopt, {}, std::nullopt, false, u"Fix the 0 tavro can prove"_s, {}},
  };
  for (const auto& c : cases) {
    const std::optional<InterruptedNote> note = interruptedNote(c.shown);
    // A fatal check, because the lines after it read the expected heading of any row that has a
    // note. Going on with a note but no expected heading would dereference an empty optional.
    ASSERT_EQ(note.has_value(), c.heading.has_value());
    EXPECT_EQ(lintSubtitle(c.shown), c.subtitle);
    EXPECT_EQ(offersFix(c.shown), c.fix);
    // Every row holds a payload, which this dereference needs. The label is worked out even where
    // no button is offered, hence "Fix the 0 tavro can prove" in the rows without a change.
    EXPECT_EQ(fixButtonLabel(*c.shown), c.label);
    if (!note) continue;
    EXPECT_EQ(note->heading, *c.heading);
    EXPECT_TRUE(note->text.endsWith(c.fixSentence)) << note->text.toStdString();
    EXPECT_TRUE(note->text.contains(u"may still lack"_s)) << note->text.toStdString();
    // Each change in a line of its own, in words: never tavro's sentence.
    EXPECT_EQ(note->details, c.details);
    // The pending sentence contains "interrupted ingest", so finding those words in the details
    // would mean it had been copied in.
    EXPECT_FALSE(note->details.contains(u"tavro says"_s));
    EXPECT_FALSE(note->details.contains(u"interrupted ingest"_s));
  }
  // The same empty list of findings gets two headings: the word Clean is held back as long as a
  // change is unfinished.
  EXPECT_EQ(cleanHeading(with(payload({}), {filing})), u"No findings"_s);
  EXPECT_EQ(cleanHeading(payload({})), u"Clean \u2014 no findings"_s);
  EXPECT_TRUE(cleanDetail(with(payload({}), {filing})).contains(u"not finished"_s));
}

// A batch another computer's lock notes is that computer's to finish: the
// screen names the computer, offers nothing here that would finish it, and
// does not count it among this computer's unfinished changes.
TEST(InterruptedChange, AnotherComputersBatchIsNamedAndFinishedThere) {
  const LintInterrupted away{.code = u"elsewhere"_s,
                             .check = u"pending-batch"_s,
                             .op = u"ingest"_s,
                             .manifest = u"/v/manifests/20260314-140533-1a2b3c4d_ingest.csv"_s,
                             .host = u"laptop-b"_s,
                             .computer = u"1a2b3c4d"_s};
  // No manifest is set, so the expected line for this record ends after "stopped part-way" and
  // names no list of moves.
  const LintInterrupted own{.code = u"unfinished"_s, .check = u"pending-batch"_s, .op = u"ingest"_s, .planned = 2};
  const auto with = [](LintPayload p, QList<LintInterrupted> records) {
    for (qsizetype i = 0; i < records.size(); ++i) p.pending.append(u"a sentence tavro wrote"_s);
    p.interrupted = std::move(records);
    return p;
  };
  const QString awayLine = u"A filing on laptop-b (computer 1a2b3c4d), running or interrupted there and finished "
                           u"there. Its list of moves: 20260314-140533-1a2b3c4d_ingest.csv."_s;

  // Alone, without findings.
  const LintPayload alone = with(payload({}), {away});
  // The record is in the payload but not among the unfinished changes, and nothing is provable, so
  // there is no work for the button and it is not offered. The subtitle and the note still mention
  // the filing.
  EXPECT_TRUE(unfinishedChanges(alone).isEmpty());
  EXPECT_FALSE(offersFix(alone));
  EXPECT_EQ(lintSubtitle(alone), u"no findings \u00B7 a filing on laptop-b is not finished"_s);
  EXPECT_EQ(cleanHeading(alone), u"No findings"_s);
  EXPECT_TRUE(cleanDetail(alone).contains(u"another computer"_s)) << cleanDetail(alone).toStdString();
  std::optional<InterruptedNote> note = interruptedNote(alone);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->heading, u"A filing is running or was interrupted on laptop-b"_s);
  // With nothing to finish here, the whole text is the meaning: no closing sentence about Fix is
  // added.
  EXPECT_EQ(note->text, note->meaning);
  EXPECT_TRUE(note->text.contains(u"until it is finished there"_s)) << note->text.toStdString();
  EXPECT_EQ(note->details, awayLine);
  for (const QString& said : {note->heading, note->text}) {
    // The search is case-sensitive, so it catches a sentence that starts by offering Fix or Finish
    // and still allows "finished there", which the text must contain.
    for (const char* offer : {"Fix", "Finish"}) EXPECT_FALSE(said.contains(QLatin1StringView(offer))) << offer;
  }

  // Beside findings tavro can prove, the button repairs them alone.
  const LintPayload provable = with(payload({finding(u"a"_s, u"warning"_s, true)}, 1), {away});
  EXPECT_EQ(fixButtonLabel(provable), u"Fix the 1 tavro can prove"_s);
  EXPECT_FALSE(interruptedNote(provable)->text.contains(u"Fix finishes it first"_s));

  // Beside this computer's own: Fix finishes that one, and the other is said
  // to be finished on its computer.
  const LintPayload both = with(payload({}), {own, away});
  // Only this computer's record is returned. That is why the label below says filing, in the
  // singular, and does not count two changes.
  EXPECT_EQ(unfinishedChanges(both), QList<LintInterrupted>{own});
  EXPECT_EQ(fixButtonLabel(both), u"Finish the interrupted filing"_s);
  EXPECT_EQ(lintSubtitle(both),
            u"no findings \u00B7 a filing was interrupted \u00B7 a filing on laptop-b is not finished"_s);
  note = interruptedNote(both);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->heading, u"A filing was interrupted"_s);
  EXPECT_TRUE(note->text.contains(u"Finishing it completes what was started"_s)) << note->text.toStdString();
  EXPECT_EQ(note->elsewhere, u"The change running or interrupted on laptop-b is finished there, not here."_s);
  EXPECT_TRUE(note->text.endsWith(note->elsewhere)) << note->text.toStdString();
  // One line for each record, with this computer's own first, as in the payload.
  EXPECT_EQ(note->details, u"A filing of 2 documents, stopped part-way.\n"_s + awayLine);

  // A record without the host (an older tavro) still says it is elsewhere.
  LintInterrupted unnamed = away;
  // Without a host the heading falls back to "another computer". The operation is changed as well,
  // and a move is called a change to the vault where an ingest is called a filing.
  unnamed.host.reset();
  unnamed.computer.reset();
  unnamed.op = u"move"_s;
  note = interruptedNote(with(payload({}), {unnamed}));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->heading, u"A change to the vault is running or was interrupted on another computer"_s);
}

}  // namespace
}  // namespace tavro::app
