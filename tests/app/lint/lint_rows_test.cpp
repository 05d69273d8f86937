// The findings list's rows: headers, the finding rows of open groups, and
// the row signals of opening and closing a group.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/configfile/qstring_print.hpp"
#include "core/lint/lint_rows.hpp"
#include "core/lint/rule_group.hpp"

namespace tavro::app {
namespace {

using namespace Qt::StringLiterals;

// The message is made from the path, so a test can tell from the text alone which finding a row
// shows.
LintFinding finding(const QString& rule, const QString& severity, const QString& path, bool fixable = false) {
  LintFinding f{.rule = rule, .severity = severity, .path = path, .message = u"msg "_s + path,
                .fixable = fixable, .repair = std::nullopt};
  // The control character between the parts keeps ids apart that would be equal if simply joined,
  // such as "a" with "bc" and "ab" with "c".
  f.id = rule + QChar(0x1F) + path;
  return f;
}

// wrong-folder (warning, 3 findings), name-grammar (error, 1).
LintPayload sample() {
  LintPayload p;
  // The warning comes first on purpose of the order check: the headers still put name-grammar, the
  // error, at row 0 and wrong-folder at row 1.
  p.findings = {finding(u"wrong-folder"_s, u"warning"_s, u"a.pdf"_s, true),
                finding(u"name-grammar"_s, u"error"_s, u"n.txt"_s),
                finding(u"wrong-folder"_s, u"warning"_s, u"b.pdf"_s),
                finding(u"wrong-folder"_s, u"warning"_s, u"c.pdf"_s, true)};
  // Set by hand, so it has to match the findings marked fixable above: a.pdf and c.pdf.
  p.fixable = 2;
  return p;
}

// Copies the rows out so that a whole layout can be compared at once.
QList<LintRows::Row> rowsOf(const LintRows& m) {
  QList<LintRows::Row> out;
  for (int i = 0; i < m.rowCount(); ++i) out.append(m.row(i));
  return out;
}

using Row = LintRows::Row;

TEST(LintRows, OpeningAGroupInsertsItsFindingsUnderItsHeader) {
  LintRows m;
  EXPECT_EQ(m.rowCount(), 0);
  m.setPayload(sample());
  // A row is a pair of group and finding, where -1 stands for the group's header. With nothing
  // open there are just the two headers.
  EXPECT_EQ(rowsOf(m), (QList<Row>{{0, -1}, {1, -1}}));
  // A closed header is also the last row of its group.
  EXPECT_TRUE(m.endsGroup(0));
  // The header reads rule, severity, the first finding's message, the number of findings and how
  // many of them can be fixed.
  EXPECT_EQ(m.data(m.index(1)).toString(), u"wrong-folder, WARNING, msg a.pdf, 3, 2 of 3 fixable"_s);

  // The spies are made after setPayload(), so they hear only what toggle() sends.
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
  m.toggle(u"wrong-folder"_s);
  EXPECT_TRUE(m.isExpanded(u"wrong-folder"_s));
  EXPECT_EQ(rowsOf(m), (QList<Row>{{0, -1}, {1, -1}, {1, 0}, {1, 1}, {1, 2}}));
  ASSERT_EQ(inserted.size(), 1);
  // Arguments 1 and 2 of the signal are the first and last new row. The header is at row 1, so its
  // three findings take rows 2 to 4.
  EXPECT_EQ(inserted[0][1].toInt(), 2);
  EXPECT_EQ(inserted[0][2].toInt(), 4);
  // The header repaints open; nothing else is reset.
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(reset.size(), 0);
  EXPECT_FALSE(m.endsGroup(1));
  EXPECT_FALSE(m.endsGroup(3));
  EXPECT_TRUE(m.endsGroup(4));
  // Row 3 is the pair {1, 1}, the second finding of wrong-folder in payload order; the
  // name-grammar finding between them in the payload is not counted.
  EXPECT_EQ(m.finding(m.row(3)).path, u"b.pdf"_s);
  EXPECT_EQ(m.data(m.index(2)).toString(), u"a.pdf, msg a.pdf, tavro can prove this, tavro will not guess at this one"_s);

  // A new answer keeps the open rule; closing removes the rows again.
  m.setPayload(sample());
  // Two headers and three findings: the open rule is remembered by its name across payloads.
  EXPECT_EQ(m.rowCount(), 5);
  m.toggle(u"wrong-folder"_s);
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 2);
  EXPECT_EQ(removed[0][2].toInt(), 4);
  EXPECT_EQ(rowsOf(m), (QList<Row>{{0, -1}, {1, -1}}));
  EXPECT_TRUE(m.expanded().isEmpty());
}

TEST(LintRows, CollapseAllAndRulesNotOnShow) {
  LintRows m;
  m.setPayload(sample());
  m.toggle(u"name-grammar"_s);
  m.toggle(u"wrong-folder"_s);
  // Two headers, one name-grammar finding and three of wrong-folder. The open group above pushes
  // the wrong-folder header from row 1 to row 2.
  EXPECT_EQ(m.rowCount(), 6);
  EXPECT_EQ(m.headerRow(u"wrong-folder"_s), 2);
  m.collapseAll();
  EXPECT_EQ(m.rowCount(), 2);
  EXPECT_TRUE(m.expanded().isEmpty());

  // A rule without a group on show only changes the record.
  m.toggle(u"orphan-sidecar"_s);
  EXPECT_TRUE(m.isExpanded(u"orphan-sidecar"_s));
  EXPECT_EQ(m.rowCount(), 2);
  // No payload means no rows at all, and a header that is not there is reported as -1.
  m.setPayload(std::nullopt);
  EXPECT_EQ(m.rowCount(), 0);
  EXPECT_EQ(m.headerRow(u"wrong-folder"_s), -1);
}

// A finding whose tavro sentence speaks of its command line or of another
// system's file manager is said from its fields in the app's words; any
// other keeps tavro's sentence, and so does one without those fields.
TEST(LintRows, FindingsAreSaidInTheAppsWordsFromTheirFields) {
  // The message is the same for each case, so a result equal to it shows that tavro's own sentence
  // was kept.
  const auto f = [](const QString& rule, bool fixable, std::optional<LintRepair> repair = std::nullopt,
                    std::optional<QString> tag = std::nullopt) {
    return LintFinding{.rule = rule, .severity = u"warning"_s, .path = u"a.pdf"_s, .message = u"tavro's sentence"_s,
                       .fixable = fixable, .repair = std::move(repair), .tag = std::move(tag)};
  };
  // Each wording draws on particular fields. lost-tag needs `tag`, so a repair with addTag alone
  // is not enough, and `fixable` picks its ending. missing-lifecycle-tag reads the repair's
  // addTag, and name-grammar shows only the file name of moveTo: Financial/Invoice_2024.pdf is
  // said as Invoice_2024.pdf.
  const struct {
    LintFinding finding;
    QString said;
  } cases[] = {
      {f(u"lost-tag"_s, true, LintRepair{.addTag = u"acme-corp"_s}, u"acme-corp"_s),
       u"The tag \u201Cacme-corp\u201D is recorded in its sidecar but is no longer on the file: a copy or a sync that "
       u"drops tags lost it. Fix puts it back."_s},
      {f(u"lost-tag"_s, false, std::nullopt, u"acme-corp"_s),
       u"The tag \u201Cacme-corp\u201D is recorded in its sidecar but is no longer on the file: a copy or a sync that "
       u"drops tags lost it. The sidecar was made from other bytes than this file\u2019s, so Fix leaves it alone: tag "
       u"the file again yourself."_s},
      {f(u"unrecorded-tag"_s, false, std::nullopt, u"tax"_s),
       u"The tag \u201Ctax\u201D is on the file, but its sidecar does not record it: it was taken off on another "
       u"computer, or a program other than tavro put it there. tavro goes by the sidecar, so the file counts as "
       u"without it."_s},
      {f(u"unknown-tag"_s, false, std::nullopt, u"misc"_s),
       u"The tag \u201Cmisc\u201D is not among the tags this vault lists: add it to the vocabulary in vault.yaml, or "
       u"take it off the file."_s},
      {f(u"missing-lifecycle-tag"_s, true, LintRepair{.addTag = u"active"_s}),
       u"It has no lifecycle tag, which this vault asks for. Its sidecar records \u201Cactive\u201D, so Fix adds that "
       u"tag."_s},
      {f(u"name-grammar"_s, true, LintRepair{.moveTo = u"Financial/Invoice_2024.pdf"_s}),
       u"Its name does not follow this vault\u2019s naming pattern. Its sidecar holds every part a name needs, so Fix "
       u"renames it to Invoice_2024.pdf."_s},
      {f(u"dropped-letters"_s, true, LintRepair{.addTag = u"pawel-nowak"_s, .removeTag = u"pawe-nowak"_s}),
       u"The tag \u201Cpawe-nowak\u201D is a person\u2019s tag as an earlier tavro wrote it, with the letters outside "
       u"ASCII dropped. Fix puts \u201Cpawel-nowak\u201D in its place."_s},
      // Without the field its words need, or of another rule: tavro's own.
      {f(u"lost-tag"_s, true, LintRepair{.addTag = u"acme-corp"_s}), u"tavro's sentence"_s},
      {f(u"wrong-folder"_s, true, LintRepair{.moveTo = u"Financial/a.pdf"_s}), u"tavro's sentence"_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findingText(c.finding), c.said) << c.finding.rule.toStdString();
    // Checked for each case, so a new wording that names the file manager or the command-line
    // option fails here even if its expected text was written to match.
    EXPECT_FALSE(findingText(c.finding).contains(u"Finder"_s));
    EXPECT_FALSE(findingText(c.finding).contains(u"--fix"_s));
  }
}

}  // namespace
}  // namespace tavro::app
