// The sections with the tavro built in this tree, on a fresh vault: a person
// and a company added by key events, and a doctype written in its sheet;
// each saved and judged by tavro doctor.
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "section_support.hpp"
#include "ui/design/wrap_text.hpp"
#include "ui/editor/doctype_records_section.hpp"
#include "ui/editor/doctype_sheet.hpp"
#include "ui/editor/line_numbered_editor.hpp"
#include "ui/editor/people_section.hpp"
#include "ui/editor/vocabulary_section.hpp"

namespace tavro::app::test {
namespace {

using Kind = ConfigEditorState::Status::Kind;

// A fresh vault made by `tavro init`, in the demo fixture's private home.
class SectionsE2E : public DemoVaultTest {
 protected:
  void SetUp() override {
    // The order matters: `tavro init` must finish before the client is pointed at the vault and
    // the editor loads it. A fatal failure at any step here makes gtest skip the test body.
    cli_ = realCli();
    const auto init = cli_->initVault(root(), u"Home"_s, std::nullopt, false);
    ASSERT_TRUE(waitForFinished(init.run(), 120s));
    ASSERT_TRUE(init.result().has_value()) << init.result().error().description().toStdString();
    cli_->setVault(root());
    editor_.setCheckDelay(20ms);
    editor_.load(*cli_);
    ASSERT_TRUE(waitUntil([&] { return editor_.draft() || editor_.loadError(); }, 120s));
    ASSERT_TRUE(editor_.draft()) << editor_.loadError()->toStdString();
    Theme::apply(&page_, lightPalette());
    // Installed empty on purpose: each test adds its own sections through `page_.layout()`, which
    // hands their ownership to `page_`.
    new QVBoxLayout(&page_);
  }

  void show() {
    page_.resize(640, 600);
    page_.show();
    QApplication::setActiveWindow(&page_);
  }

  // Saves, and waits for the outcome.
  void save() {
    editor_.save();
    // Both conditions are needed, as the status may still be `checking` once the work itself is
    // done. A failed assert only leaves save(), so the calling test carries on to its next line.
    ASSERT_TRUE(waitUntil([&] { return !editor_.isWorking() && editor_.status().kind != Kind::checking; },
                          120s));
    ASSERT_EQ(editor_.status(), ConfigEditorState::Status::saved(u"Saved and checked by tavro doctor"_s))
        << editor_.status().text.toStdString();
  }

  // A file that can't be opened reads as an empty string, which fails the text checks of both
  // tests.
  QString fileText() const {
    QFile file(vaultFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  void TearDown() override {
    // No check folder left behind.
    EXPECT_TRUE(waitUntil([&] { return QDir(temp_.path()).isEmpty(); }, 10s));
  }

  // Declared before `tmpdir_`, whose initialiser reads its path. `page_` comes last and so is
  // destroyed first, taking the sections with it while the `editor_` they were built on still
  // exists.
  QTemporaryDir temp_;
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().toUtf8()};
  ConfigEditorState editor_;
  QWidget page_;
};

TEST_F(SectionsE2E, APersonAndACompanyTypedInAreSavedAndPassTheDoctor) {
  auto* people = new VaultPeopleSection(editor_);
  auto* tags = new VaultVocabularySection(editor_);
  // Both sections edit the one `editor_`, so a single save() writes the person and the company
  // together.
  page_.layout()->addWidget(people);
  page_.layout()->addWidget(tags);
  show();

  QTest::mouseClick(people->addRow(), Qt::LeftButton);
  ASSERT_EQ(people->rowCount(), 1);
  typeKeys(people->row(0)->nameCell(), u"Ana"_s);
  TagField* companies = tags->items(0)->tagField();
  ASSERT_TRUE(companies->isVisible());
  QTest::mouseClick(companies->addChip(), Qt::LeftButton);
  typeKeys(companies->addField(), u"Acme"_s);
  QTest::keyClick(companies->addField(), Qt::Key_Return);
  save();

  // The newlines on both sides pin whole lines, indentation included: "Ana" two spaces deep as a
  // record, "Acme" four deep as a plain list entry.
  const QString written = fileText();
  EXPECT_TRUE(written.contains(u"\n  - name: Ana\n"_s)) << written.toStdString();
  EXPECT_TRUE(written.contains(u"\n    - Acme\n"_s)) << written.toStdString();
  const auto report = cli_->doctor(vaultFile());
  ASSERT_TRUE(waitForFinished(report.run(), 120s));
  ASSERT_TRUE(report.result().has_value()) << report.result().error().description().toStdString();
  EXPECT_TRUE(report.result()->payload.ok);
}

TEST_F(SectionsE2E, ADoctypeWrittenInItsSheetIsSavedAndListed) {
  auto* doctypes = new VaultDoctypeRecordsSection(editor_);
  page_.layout()->addWidget(doctypes);
  // The vault page's part: the sheet while recordEdit is set.
  QPointer<DoctypeSheet> sheet;
  QObject::connect(&editor_, &ConfigEditorState::recordEditChanged, &page_, [&] {
    // Emptying recordEdit also lands here, as does a change while a sheet is up; neither may open
    // another sheet.
    if (!editor_.recordEdit() || sheet) return;
    const ConfigEditorState::RecordEdit edit = *editor_.recordEdit();
    // `edit` is captured by copy because the sheet calls back long after this handler's local has
    // gone.
    sheet = new DoctypeSheet(edit, [&, edit](const QString& text) { editor_.commitRecord(edit, text); },
                             &page_);
    QObject::connect(sheet, &QDialog::finished, &page_, [&] { editor_.setRecordEdit(std::nullopt); });
    // open() returns at once, unlike exec(), so the test can go on to type into the sheet.
    sheet->open();
  });
  show();

  QTest::mouseClick(doctypes->addButton(), Qt::LeftButton);
  ASSERT_TRUE(sheet);
  // As a window manager does with a window just shown.
  QApplication::setActiveWindow(sheet);
  LineNumberedEditor* yaml = sheet->editor();
  yaml->setFocus();
  // With everything selected, the first typed character replaces whatever text the sheet opened
  // with.
  yaml->selectAll();
  typeKeys(yaml, u"  - name: warranty-card"_s);
  QTest::keyClick(yaml, Qt::Key_Return);
  // The four spaces are typed out, and the file is later compared with exactly four, so Return
  // must not indent the new line itself.
  typeKeys(yaml, u"    category: personal"_s);
  QTest::keyClick(yaml, Qt::Key_Return, Qt::ControlModifier);
  // Closed may mean deleted, which nulls the QPointer, or merely hidden; either will do.
  EXPECT_TRUE(!sheet || !sheet->isVisible());
  EXPECT_FALSE(editor_.recordEdit());
  ASSERT_EQ(doctypes->rowCount(), 1);
  EXPECT_EQ(doctypes->row(0)->labelView()->text(), u"warranty-card"_s);
  save();
  EXPECT_TRUE(fileText().endsWith(u"\ndoctypes:\n  - name: warranty-card\n    category: personal\n"_s))
      << fileText().toStdString();

  const auto catalog = cli_->doctypeCatalog();
  ASSERT_TRUE(waitForFinished(catalog.run(), 120s));
  ASSERT_TRUE(catalog.result().has_value()) << catalog.result().error().description().toStdString();
  const QList<DoctypeSpec>& listed = catalog.result()->payload.doctypes;
  const auto found = std::find_if(listed.begin(), listed.end(),
                                  [](const DoctypeSpec& d) { return d.name == u"warranty-card"; });
  // Being listed isn't enough: the source must also be the vault.
  ASSERT_NE(found, listed.end());
  EXPECT_EQ(found->source, u"vault"_s);
}

}  // namespace
}  // namespace tavro::app::test
