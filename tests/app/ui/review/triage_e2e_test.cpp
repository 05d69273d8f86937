// Triage with the tree's tavro on a demo vault: a note the rules decline
// shows with its reason, is previewed as an invoice and filed, and the tab
// empties.
#include <QDir>
#include <gtest/gtest.h>

#include "app/support/demo_vault.hpp"
#include "app/ui/review/triage_fixture.hpp"

namespace tavro::app {
namespace {

using namespace std::chrono_literals;
using TriageOnDemoVault = test::DemoModelTest;

TEST_F(TriageOnDemoVault, ADeclinedNoteIsNamedPreviewedAndFiled) {
  const QString inbox = home_.path() + "/inbox";
  ASSERT_TRUE(QDir().mkpath(inbox));
  const QString note = inbox + "/note.txt";
  ASSERT_TRUE(write(note, "Quarterly thing\nAmount due 120.00\nReference 7781\n"));
  AppModel& model = this->model();
  test::RecordingRevealer revealer;
  auto* view = new TriageView(model, revealer);
  test::ReviewPage page(view);
  ASSERT_TRUE(idle());
  EXPECT_EQ(model.doctypeSource().kind, AppModel::DoctypeSource::Kind::catalog);

  model.propose({note});
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_EQ(view->rows().rowCount(), 1);
  const Proposal& declined = view->rows().proposal(0);
  ASSERT_TRUE(declined.skipReason && !declined.skipReason->isEmpty());
  EXPECT_EQ(triage::reasonText(declined), *declined.skipReason);

  view->toggle(declined.index);
  view->picker()->field()->setText("invoice");
  EXPECT_EQ(view->previewButton()->text(), "Preview as invoice");
  view->previewButton()->click();
  ASSERT_TRUE(idle());
  ASSERT_FALSE(model.alert()) << model.alert()->message.toStdString();
  ASSERT_TRUE(view->sheet() && view->sheet()->isVisible());
  EXPECT_EQ(view->sheet()->fileButton()->text(), "File 1 document");
  ASSERT_EQ(view->sheet()->proposedRows().size(), 1);
  EXPECT_TRUE(view->sheet()->proposedRows()[0]->chipTexts().contains("classifier: human"));

  view->sheet()->fileButton()->click();
  EXPECT_FALSE(view->sheet() && view->sheet()->isVisible());
  ASSERT_TRUE(idle());
  // tavro's warning that it learns nothing from the person's word.
  if (model.alert()) {
    EXPECT_TRUE(model.alert()->message.contains("invoice")) << model.alert()->message.toStdString();
  }
  EXPECT_FALSE(model.batch());
  EXPECT_EQ(view->currentPage(), view->emptyView());
  ASSERT_TRUE(model.lastIngestResult());
  EXPECT_EQ(model.lastIngestResult()->filed.size(), 1);
  EXPECT_FALSE(QFile::exists(note));
}

}  // namespace
}  // namespace tavro::app
