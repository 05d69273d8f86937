// Pictures of the Triage screen, its doctype picker and the classification
// preview, light and dark, for $TAVRO_SHOTS.
#include <gtest/gtest.h>

#include "app/ui/review/triage_fixture.hpp"

namespace tavro::app {
namespace {

using test::ingestFixture;
using Kind = AppModel::DoctypeSource::Kind;

// Pictures the Triage screen, its doctype pane and the preview sheet, in light and then in dark.
// The tests build a page with makeTriage, give the model a batch and a doctype source, tick rows
// and then shoot the page, the pane or the sheet. Batches stay in the model between pages, so a
// test that needs an empty start discards its batch at the end of a pass.
class TriageShots : public test::TriageTest {
 protected:
  void shoot(QWidget* w, const QString& name, bool dark) {
    settle();
    EXPECT_FALSE(test::shoot(w, dark ? name + "-dark" : name).isNull());
  }
  void batch() {
    // Lets a later pass reuse the batch; after a discard it is proposed again.
    if (!model().batch()) {
      ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    }
    settle();
  }
  static AppModel::DoctypeSource catalog() {
    return {.kind = Kind::catalog,
            .catalog = {{.name = "invoice", .category = "Finance"},
                        {.name = "payslip", .category = "Payroll"},
                        {.name = "receipt", .category = "Finance"}}};
  }
};

TEST_F(TriageShots, Screens) {
  for (bool dark : {false, true}) {
    makeTriage({1000, 600}, dark);
    shoot(page_.get(), "triage-empty", dark);
    batch();
    model().setDoctypeSource(catalog());
    triage_->toggle(3);
    triage_->toggle(4);
    triage_->picker()->field()->setText("invoice");
    triage_->yearField()->setText("2023");
    shoot(page_.get(), "triage-pending", dark);
    // Leaves rows 3 and 4 alone, so the list has to switch to those left alone before row 3 can be
    // ticked there.
    triage_->leaveButton()->click();
    triage_->setShowLeftAlone(true);
    triage_->toggle(3);
    shoot(page_.get(), "triage-leftalone", dark);
    // Without this the dark pass would find the batch still there and its "triage-empty" picture
    // would show rows.
    model().discardBatch();
  }
  for (bool dark : {false, true}) {
    makeTriage({1000, 600}, dark, TavroDensity::roomy);
    batch();
    model().setDoctypeSource(catalog());
    triage_->toggle(2);
    shoot(page_.get(), "triage-roomy", dark);
  }
}

// A declined document's copy in the batch adds no row.
TEST_F(TriageShots, ADeclinedCopy) {
  for (bool dark : {false, true}) {
    makeTriage({1000, 600}, dark);
    ASSERT_TRUE(propose(test::batch4WithCopies()));
    model().setDoctypeSource(catalog());
    triage_->toggle(3);
    EXPECT_EQ(triage_->rows().rowCount(), 3);
    shoot(page_.get(), "triage-copies", dark);
    // The next pass proposes without checking for a batch, so this one is cleared first.
    model().discardBatch();
  }
}

TEST_F(TriageShots, Picker) {
  for (bool dark : {false, true}) {
    makeTriage({1000, 640}, dark);
    batch();
    triage_->toggle(3);
    // One page goes through three sources in turn: loading, catalog, unavailable. "invoice" is
    // typed at the second and not cleared by the test before the third.
    model().setDoctypeSource({.kind = Kind::loading});
    shoot(triage_->pane(), "picker-loading", dark);
    model().setDoctypeSource(catalog());
    triage_->picker()->field()->setText("invoice");
    shoot(triage_->pane(), "picker-catalog", dark);
    model().setDoctypeSource({.kind = Kind::unavailable,
                              .reason = "tavro could not read the vault: vault.yaml: no such file or directory"});
    shoot(triage_->pane(), "picker-unavailable", dark);
  }
}

TEST_F(TriageShots, PreviewSheet) {
  for (bool dark : {false, true}) {
    makeTriage({1000, 640}, dark);
    previewBatch4(ingestFixture("preview2.json"));
    shoot(triage_->sheet(), "preview-sheet", dark);
    triage_->sheet()->cancel();
  }
  for (bool dark : {false, true}) {
    makeTriage({1000, 640}, dark);
    // With no year typed, the answer gives each document its own: 2020 for gamma from its text,
    // 2021 for delta from its file date.
    previewBatch4(yearsPreview(), QString());
    shoot(triage_->sheet(), "preview-sheet-years", dark);
    triage_->sheet()->cancel();
  }
}

}  // namespace
}  // namespace tavro::app
