// The Review screen over a batch of 10,000 proposals (a generated
// batch10k.json answer): its first paint, one keystroke in "filter rows"
// (filtering, banding, the list's layout and a repaint), and one tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/support/fake_dialogs.hpp"
#include "app/support/fake_model_cli.hpp"
#include "app/support/generated_batch.hpp"
#include "core/cli/envelope.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/field.hpp"
#include "ui/design/theme.hpp"
#include "ui/review/ledger_view.hpp"
#include "ui/review/proposal_review_view.hpp"

namespace {

using namespace tavro::app;

constexpr int kProposals = 10000;

// An app model holding the 10,000-proposal batch.
struct Batch {
  QTemporaryDir dir;
  Preferences prefs{dir.filePath("app.conf")};
  test::FakeModelCLI* fake = new test::FakeModelCLI();
  AppModel model{prefs, std::unique_ptr<ModelCLI>(fake)};
  test::FakeDialogs dialogs;
  test::RecordingRevealer revealer;

  Batch() {
    CommandOutput output;
    output.standardOutput = test::generatedBatchJson(kProposals);
    const IngestPayload payload = decode<IngestPayload>(output)->payload;
    model.propose({QStringLiteral("/in/batch")});
    while (fake->open("proposeIngest") < 0) QCoreApplication::processEvents();
    fake->answer(fake->open("proposeIngest"), test::FakeModelCLI::envelope(payload));
    while (!model.batch() || model.isBusy()) QCoreApplication::processEvents();
  }
};

// The screen in a light window as large as the main window's screen area.
struct Screen {
  QWidget page;
  ProposalReviewView* view;
  explicit Screen(Batch& batch) : view(new ProposalReviewView(batch.model, batch.dialogs, batch.revealer)) {
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    Theme::apply(&page, TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
    page.resize(1100, 740);
  }
  // Lays out and paints what changed (the offscreen window paints on the
  // update requests processEvents delivers).
  void paint() { QCoreApplication::processEvents(); }
  // Runs what is still pending (the list's delayed layout waits for a timer).
  void settle() {
    for (int n = 0; n < 3; ++n) QCoreApplication::processEvents();
  }
};

void BM_FirstPaint(benchmark::State& state) {
  Batch batch;
  for (auto _ : state) {
    Screen screen(batch);
    screen.page.show();
    screen.settle();
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state) {
  Batch batch;
  Screen screen(batch);
  screen.page.show();
  screen.settle();
  TavroField* field = screen.view->batchView()->searchField();
  // Alternates between a search that keeps most rows and one that keeps
  // few, as typing and erasing one character does.
  const QString texts[] = {QStringLiteral("invoice-1"), QStringLiteral("invoice-12")};
  int n = 0;
  for (auto _ : state) {
    field->setText(texts[n++ % 2]);
    screen.settle();
  }
  state.counters["lines"] = screen.view->ledger().rowCount();
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_Tick(benchmark::State& state) {
  Batch batch;
  Screen screen(batch);
  screen.page.show();
  screen.settle();
  for (auto _ : state) {
    batch.model.toggle(1);
    screen.paint();
  }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond);

}  // namespace
