// The sections as a person sees them, written to $TAVRO_SHOTS for a look.
#include <QTextBlock>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/editor/doctype_records_section.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/editor/line_numbered_editor.hpp"
#include "ui/editor/people_section.hpp"
#include "ui/editor/vocabulary_section.hpp"

namespace tavro::app::test {
namespace {

// replace() leaves the text as it was when the searched block isn't found, so this relies on
// kInitVault holding exactly that line. Ben Okafor gets no tag, which leaves one empty tag cell to
// show.
const QString kPeopleVault = QString(kInitVault).replace(
    u"people: []\n"_s,
    u"people:\n  - name: Ana Lee\n    tag: ana\n  - name: Ben Okafor\n"_s);

// The whole tags block is swapped: fiscal_years goes, lifecycle comes in, and areas has an entry
// with a folder.
const QString kVocabularyVault = QString(kInitVault).replace(
    u"tags:\n  companies: []\n  areas: []\n  fiscal_years: []\n"_s,
    u"tags:\n"
    u"  companies:\n    - Acme\n    - Bolt Industries\n    - Northwind Traders\n"
    u"    - Contoso\n    - Globex\n    - Initech\n"
    u"  areas:\n    - name: tax\n      folder: Tax\n"
    u"  lifecycle:\n    - active\n    - superseded\n"_s);

TEST_F(SectionTest, PeopleScreens) {
  const struct {
    const char* name;
    bool dark;
    TavroDensity density;
    bool focusAndHover;
  } screens[] = {
      {"editor-people-light", false, TavroDensity::standard, true},
      {"editor-people-dark", true, TavroDensity::standard, true},
      {"editor-people-compact", false, TavroDensity::compact, false},
      {"editor-people-roomy", false, TavroDensity::roomy, false},
  };
  for (const auto& s : screens) {
    // Loaded anew on each pass, because the typing below edits the draft and would otherwise carry
    // over into the next picture.
    load(kPeopleVault);
    auto* section = place(new VaultPeopleSection(editor_), 560, s.dark, s.density);
    if (s.focusAndHover) {
      // Row 1 is the person without a tag, so "ben" is typed into an empty cell while row 0 shows
      // its hover look.
      section->focused().setValue(PersonField{1, true});
      typeKeys(section->row(1)->tagCell(), u"ben"_s);
      hover(section->row(0)->nameCell(), true);
      hover(section->row(0)->removeMark(), true);
    }
    shootPage(QString::fromLatin1(s.name));
  }

  // The extra key "born" makes the list one the section can't read, so this picture shows the note
  // in place of the table. The copy keeps kPeopleVault unchanged, as replace() works in place.
  load(QString(kPeopleVault).replace(u"tag: ana\n"_s, u"tag: ana\n    born: 1990\n"_s));
  place(new VaultPeopleSection(editor_), 560);
  shootPage(u"editor-people-unreadable"_s);
}

TEST_F(SectionTest, VocabularyScreens) {
  load(kVocabularyVault);
  for (bool dark : {false, true}) {
    auto* section = place(new VaultVocabularySection(editor_), 600, dark);
    TagField* companies = section->items(0)->tagField();
    QTest::mouseClick(companies->addChip(), Qt::LeftButton);
    // Globex is already among the companies, so the picture catches a duplicate being typed.
    typeKeys(companies->addField(), u"Globex"_s);
    hover(companies->chips()[1], true);
    shootPage(dark ? u"editor-vocabulary-dark"_s : u"editor-vocabulary-light"_s);
  }
}

// The records differ on purpose in shape: one short, one with a nested match block, and one whose
// name is too long for a single line.
const QString kThreeDoctypes = kInitVault +
    u"\n"
    u"doctypes:\n"
    u"  - name: invoice\n"
    u"    category: finance\n"
    u"\n"
    u"  - name: warranty-card\n"
    u"    category: personal\n"
    u"    match:\n"
    u"      keywords:\n"
    u"        - warranty card\n"
    u"\n"
    u"  - name: lease-agreement-with-a-rather-long-name-for-one-line\n"
    u"    category: housing\n"_s;

TEST_F(SectionTest, DoctypeScreens) {
  for (bool dark : {false, true}) {
    load(kThreeDoctypes);
    auto* section = place(new VaultDoctypeRecordsSection(editor_), 640, dark);
    // Rows count from 0, so this clicks warranty-card, the middle record.
    section->clickRow(1);
    shootPage(dark ? u"editor-doctypes-dark"_s : u"editor-doctypes-light"_s);
  }
  load(kInitVault);
  place(new VaultDoctypeRecordsSection(editor_), 640);
  shootPage(u"editor-doctypes-empty"_s);
}

TEST_F(SectionTest, SheetScreens) {
  QStringList lines{u"  - name: warranty-card"_s, u"    category: personal"_s,
                    u"    description: \"A shop's promise to repair or replace.\""_s,
                    u"    match:"_s, u"      keywords:"_s};
  // The loop stops on the number of lines, not on i: five lines stand already, so it adds keywords
  // 1 to 35 for 40 in all.
  for (int i = 1; lines.size() < 40; ++i) lines.append(u"        - warranty keyword %1"_s.arg(i));
  const ConfigEditorState::RecordEdit edit{QUuid::createUuid(), 1, u"warranty-card"_s, lines.join(u'\n')};
  for (bool dark : {false, true}) {
    // The sheet takes no theme argument of its own; dark reaches it only by way of the page, which
    // is therefore placed before the sheet is made with root_ as parent.
    place(new QWidget, 700, dark);
    auto* sheet = new DoctypeSheet(edit, [](const QString&) {}, root_.get());
    sheet->resize(600, 520);
    sheet->open();
    QApplication::setActiveWindow(sheet);
    LineNumberedEditor* yaml = sheet->editor();
    yaml->setFocus();
    // Blocks count from 0, so the caret goes to the end of the second line, "    category:
    // personal". The cursor is a separate object and moves the editor's caret only once
    // setTextCursor() hands it back.
    QTextCursor at(yaml->document()->findBlockByNumber(1));
    at.movePosition(QTextCursor::EndOfBlock);
    yaml->setTextCursor(at);
    shoot(sheet, dark ? u"editor-sheet-dark"_s : u"editor-sheet-light"_s);
    // Closes this sheet before the next pass places a new page.
    sheet->reject();
  }
}

}  // namespace
}  // namespace tavro::app::test
