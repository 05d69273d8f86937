// The sections with the tavro built in this tree: a person and a company
// added by key events on a fresh vault, saved, and judged by tavro doctor.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "section_support.hpp"
#include "ui/editor/people_section.hpp"
#include "ui/editor/vocabulary_section.hpp"

namespace tavro::app::test {
namespace {

using Kind = ConfigEditorState::Status::Kind;

std::unique_ptr<TavroCLI> realCli() {
  QProcessEnvironment env;
  env.insert("TAVRO_BIN", TAVRO_BINARY);
  return std::make_unique<TavroCLI>(BinaryResolver{env, defaultIsExecutable, std::nullopt});
}

TEST(SectionsE2E, APersonAndACompanyTypedInAreSavedAndPassTheDoctor) {
  PrivateHome home;
  ScopedEnv noVault("TAVRO_VAULT", std::nullopt);
  QTemporaryDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.path().toUtf8());
  const QString root = home.path() + u"/T"_s;
  auto cli = realCli();
  const auto init = cli->initVault(root, u"Home"_s, std::nullopt, false);
  ASSERT_TRUE(waitForFinished(init.run(), 120s));
  ASSERT_TRUE(init.result().has_value()) << init.result().error().description().toStdString();
  cli->setVault(root);

  ConfigEditorState editor;
  editor.setCheckDelay(20ms);
  editor.load(*cli);
  ASSERT_TRUE(waitUntil([&] { return editor.draft() || editor.loadError(); }, 120s));
  ASSERT_TRUE(editor.draft()) << editor.loadError()->toStdString();

  QWidget page;
  Theme::apply(&page, lightPalette());
  auto* layout = new QVBoxLayout(&page);
  auto* people = new VaultPeopleSection(editor);
  auto* tags = new VaultVocabularySection(editor);
  layout->addWidget(people);
  layout->addWidget(tags);
  page.resize(640, 600);
  page.show();
  QApplication::setActiveWindow(&page);

  QTest::mouseClick(people->addRow(), Qt::LeftButton);
  ASSERT_EQ(people->rowCount(), 1);
  typeKeys(people->row(0)->nameCell(), u"Ana"_s);
  TagField* companies = tags->items(0)->tagField();
  ASSERT_TRUE(companies->isVisible());
  QTest::mouseClick(companies->addChip(), Qt::LeftButton);
  typeKeys(companies->addField(), u"Acme"_s);
  QTest::keyClick(companies->addField(), Qt::Key_Return);

  editor.save();
  ASSERT_TRUE(waitUntil([&] { return !editor.isWorking() && editor.status().kind != Kind::checking; },
                        120s));
  ASSERT_EQ(editor.status(), ConfigEditorState::Status::saved(u"Saved and checked by tavro doctor"_s))
      << editor.status().text.toStdString();

  QFile file(root + u"/vault.yaml"_s);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(written.contains(u"\n  - name: Ana\n"_s)) << written.toStdString();
  EXPECT_TRUE(written.contains(u"\n    - Acme\n"_s)) << written.toStdString();
  const auto report = cli->doctor(root + u"/vault.yaml"_s);
  ASSERT_TRUE(waitForFinished(report.run(), 120s));
  ASSERT_TRUE(report.result().has_value()) << report.result().error().description().toStdString();
  EXPECT_TRUE(report.result()->payload.ok);
  // No check folder left behind.
  EXPECT_TRUE(waitUntil([&] { return QDir(temp.path()).isEmpty(); }, 10s));
}

}  // namespace
}  // namespace tavro::app::test
