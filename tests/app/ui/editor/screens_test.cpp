// The sections as a person sees them, written to $TAVRO_SHOTS for a look.
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/editor/people_section.hpp"
#include "ui/editor/vocabulary_section.hpp"

namespace tavro::app::test {
namespace {

const QString kPeopleVault = QString(kInitVault).replace(
    u"people: []\n"_s,
    u"people:\n  - name: Ana Lee\n    tag: ana\n  - name: Ben Okafor\n"_s);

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
    load(kPeopleVault);
    auto* section = place(new VaultPeopleSection(editor_), 560, s.dark, s.density);
    if (s.focusAndHover) {
      section->focused().setValue(PersonField{1, true});
      typeKeys(section->row(1)->tagCell(), u"ben"_s);
      hover(section->row(0)->nameCell(), true);
      hover(section->row(0)->removeMark(), true);
    }
    shootPage(QString::fromLatin1(s.name));
  }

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
    typeKeys(companies->addField(), u"Globex"_s);
    hover(companies->chips()[1], true);
    shootPage(dark ? u"editor-vocabulary-dark"_s : u"editor-vocabulary-light"_s);
  }
}

}  // namespace
}  // namespace tavro::app::test
