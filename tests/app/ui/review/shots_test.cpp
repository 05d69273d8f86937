// Pictures of the Review screen's states, light and dark, for $TAVRO_SHOTS.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "app/ui/review/review_fixture.hpp"
#include "ui/design/field.hpp"
#include "ui/design/filter_pill.hpp"
#include "ui/review/empty_review_view.hpp"
#include "ui/review/result_summary_view.hpp"

namespace tavro::app {
namespace {

using test::ingestFixture;

// Pictures the Review screen with a batch, with nothing in it and after a filing, in light and
// then in dark. Each test builds a page with makeView, brings the model and view into a state and
// calls shoot, which checks only that an image came back, not what it shows. The model outlives
// the page, so a batch or result made once is still there when makeView builds the next page.
class ReviewShots : public test::ReviewTest {
 protected:
  void shoot(const QString& name, bool dark) {
    QCoreApplication::processEvents();
    const QImage image = test::shoot(page_.get(), dark ? name + "-dark" : name);
    EXPECT_FALSE(image.isNull());
  }
  void filed(const IngestPayload& payload) {
    // ResultStates files twice in one test, so whatever batch is left goes before the next is
    // filed.
    model().discardBatch();
    fileBatch4(payload);
  }
};

TEST_F(ReviewShots, BatchStates) {
  for (bool dark : {false, true}) {
    makeView({1000, 560}, dark);
    // True only in the light pass; the dark page shows the batch already in the model.
    if (!model().batch()) {
      ASSERT_TRUE(propose(ingestFixture("batch4.json")));
    }
    view_->ledger().setSelected(1);
    shoot("review-batch", dark);
    batchView()->pills()[3]->click();
    batchView()->searchField()->setText("alpha");
    shoot("review-nomatch", dark);
    batchView()->pills()[0]->click();
    batchView()->searchField()->clear();
  }
  for (const auto& [density, name] : {std::pair(TavroDensity::compact, "review-compact"),
                                      std::pair(TavroDensity::roomy, "review-roomy")}) {
    // Nothing is proposed here: these pages rely on the batch left by the loop above.
    for (bool dark : {false, true}) {
      makeView({1000, 560}, dark, density);
      shoot(name, dark);
    }
  }
}

TEST_F(ReviewShots, CopiesAndANameFreedByTheTicks) {
  for (bool dark : {false, true}) {
    makeView({1100, 620}, dark);
    if (!model().batch()) {
      ASSERT_TRUE(propose(payslipsWithCopies()));
      // Kept inside the guard because toggle flips a tick: a second call in the dark pass would
      // undo the first.
      model().toggle(1);
    }
    view_->ledger().setSelected(2);
    shoot("review-renamed", dark);
    view_->ledger().setSelected(3);
    shoot("review-copy", dark);
  }
}

// A declined document's copy stays among those tavro could not say; only the
// copy of what is filed is one tavro already has.
TEST_F(ReviewShots, ADeclinedCopy) {
  for (bool dark : {false, true}) {
    makeView({1100, 620}, dark);
    if (!model().batch()) {
      ASSERT_TRUE(propose(test::batch4WithCopies()));
    }
    view_->ledger().setSelected(5);
    shoot("review-declined-copy", dark);
  }
}

TEST_F(ReviewShots, ResultAfterAnotherRun) {
  makeView({900, 560});
  const IngestPayload filing = takenMeanwhile();
  // Filed once, ahead of the loop, so both themes picture the same result.
  filed(filing);
  for (bool dark : {false, true}) {
    makeView({900, 560}, dark);
    shoot("result-another-run", dark);
  }
}

TEST_F(ReviewShots, EmptyStates) {
  for (bool dark : {false, true}) {
    makeView({900, 560}, dark);
    shoot("review-empty", dark);
    view_->emptyView()->setTargeted(true);
    shoot("review-empty-targeted", dark);
  }
}

TEST_F(ReviewShots, ResultStates) {
  makeView({900, 560});
  filed(ingestFixture("filed2.json"));
  for (bool dark : {false, true}) {
    makeView({900, 560}, dark);
    shoot("result-filed", dark);
  }
  IngestPayload nothing = ingestFixture("filed2.json");
  // Turns the fixture into a run that filed nothing: not executed, no moves and no manifest.
  nothing.executed = false;
  nothing.filed.clear();
  nothing.manifest.reset();
  makeView({900, 560});
  filed(nothing);
  for (bool dark : {false, true}) {
    makeView({900, 560}, dark);
    shoot("result-nothing", dark);
  }
}

}  // namespace
}  // namespace tavro::app
