// Opening a rule group of 5,000 findings on the Lint screen's list, at the
// screen's size: the rows come in and the view paints once (the target is
// under 200 ms). The group is closed again outside the timing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>

#include "core/lint/lint_rows.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"
#include "ui/vaults/lint_list.hpp"

namespace {

using namespace tavro::app;

LintPayload payload(int count) {
  LintPayload p;
  for (int i = 0; i < count; ++i) {
    const QString n = QString::number(i).rightJustified(5, u'0');
    LintFinding f{.rule = QStringLiteral("unknown-tag"),
                  .severity = QStringLiteral("warning"),
                  .path = QStringLiteral("Financial/Jonah-Vesk/Invoice_Jonah-Vesk_ACME_INV-%1_2025.pdf").arg(n),
                  .message = QStringLiteral("tag \"acme-%1\" is not in the vault's tag vocabulary; add it to "
                                            "vault.yaml or remove it from the file")
                                 .arg(n),
                  .fixable = i % 3 == 0};
    if (f.fixable) f.repair = LintRepair{{}, QStringLiteral("acme")};
    f.id = f.rule + QChar(0x1F) + f.path;
    p.fixable += f.fixable;
    p.findings.append(std::move(f));
  }
  p.counts[QStringLiteral("warning")] = count;
  return p;
}

void openGroup(benchmark::State& state) {
  QWidget window;
  Theme::apply(&window, TavroPalette::light(TavroAccent::indigo, TavroDensity::standard));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  LintRows rows;
  auto* list = new LintList(rows);
  layout->addWidget(list);
  // The screen's 1000 × 700 less its header.
  window.resize(1000, 640);
  window.show();
  rows.setPayload(payload(int(state.range(0))));
  QCoreApplication::processEvents();
  const QString rule = QStringLiteral("unknown-tag");
  for (auto _ : state) {
    rows.toggle(rule);
    list->viewport()->repaint();
    state.PauseTiming();
    rows.toggle(rule);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["findings"] = double(state.range(0));
}
BENCHMARK(openGroup)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
