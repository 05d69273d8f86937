// The Triage screen over 5,000 declined documents whose reasons wrap onto
// one to four lines: laying the table out again after the window is
// resized (every row measured anew for the new reason width, then a
// repaint), its first paint, and one tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/support/fake_dialogs.hpp"
#include "app/support/fake_model_cli.hpp"
#include "core/cli/envelope.hpp"
#include "core/preferences/preferences.hpp"
#include "core/shell/app_model.hpp"
#include "ui/design/theme.hpp"
#include "ui/review/triage_table.hpp"
#include "ui/review/triage_view.hpp"

namespace {

using namespace tavro::app;

constexpr int kDeclined = 5000;

// Index n starts at 1 and drives each variation: the folder is n % 97, every third proposal has a
// null doctype, and the reason is 1 + n % 4 copies of the phrase. So n = 3 gives four copies and
// no doctype, n = 4 gives one copy; trimmed() drops the last copy's trailing space.
IngestPayload declinedBatch() {
  IngestPayload payload;
  const QString words = QStringLiteral("no rule or model named a doctype for this scan and ");
  for (int n = 1; n <= kDeclined; ++n) {
    Proposal p;
    p.index = n;
    p.source = QStringLiteral("/in/batch/folder-%1/scan-%2.pdf").arg(n % 97).arg(n);
    p.doctype = n % 3 ? QStringLiteral("unclassified") : QString();
    p.skip = true;
    p.skipReason = words.repeated(1 + n % 4).trimmed();
    payload.proposals.append(p);
  }
  return payload;
}

// Member order matters: prefs needs dir's path, and model needs prefs. The model owns the fake, so
// the raw pointer is good only while model lives. The layout hands view to page, which is
// destroyed before the revealer and model that view was given.
struct Screen {
  QTemporaryDir dir;
  Preferences prefs{dir.filePath("app.conf")};
  test::FakeModelCLI* fake = new test::FakeModelCLI();
  AppModel model{prefs, std::unique_ptr<ModelCLI>(fake)};
  test::RecordingRevealer revealer;
  QWidget page;
  TriageView* view;

  Screen() {
    // The fake can be answered only once the proposeIngest call is open, so events are pumped
    // until it is, then again until the batch has arrived and the model is idle.
    model.propose({QStringLiteral("/in/batch")});
    while (fake->open("proposeIngest") < 0) QCoreApplication::processEvents();
    fake->answer(fake->open("proposeIngest"), test::FakeModelCLI::envelope(declinedBatch()));
    while (!model.batch() || model.isBusy()) QCoreApplication::processEvents();
    view = new TriageView(model, revealer);
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    Theme::apply(&page, TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
    page.resize(1100, 740);
  }
  // Runs what is pending (the list's delayed layout waits for a timer).
  static void settle() {
    for (int n = 0; n < 3; ++n) QCoreApplication::processEvents();
  }
};

void BM_ResizeRelayout(benchmark::State& state) {
  Screen screen;
  screen.page.show();
  screen.settle();
  const int widths[] = {1100, 1300};
  int n = 0;
  // Read after the first paint, so the rows measured for it stay out of the per-resize figure.
  const qsizetype before = screen.view->table()->list()->delegate()->measured();
  for (auto _ : state) {
    // The pre-increment makes the first width 1300; starting at 1100, the page's present width,
    // would resize nothing.
    screen.page.resize(widths[++n % 2], 740);
    screen.settle();
  }
  state.counters["rows"] = screen.view->rows().rowCount();
  state.counters["measured/resize"] =
      double(screen.view->table()->list()->delegate()->measured() - before) / double(state.iterations());
}
BENCHMARK(BM_ResizeRelayout)->Unit(benchmark::kMillisecond);

void BM_FirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    // Building the model and its batch is left out of the timing; showing and painting are in it.
    state.PauseTiming();
    auto screen = std::make_unique<Screen>();
    state.ResumeTiming();
    screen->page.show();
    screen->settle();
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_Tick(benchmark::State& state) {
  Screen screen;
  screen.page.show();
  screen.settle();
  for (auto _ : state) {
    screen.view->toggle(1);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond);

}  // namespace
