// Edits of a 2,000-line vault.yaml in the app's text model: each one splits
// the whole text and joins it again, so this is the cost of one keystroke.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "core/configfile/config_document.hpp"

namespace {

using tavro::app::ConfigDocument;
using namespace Qt::StringLiterals;

// version, a comment, vault_root, 300 people, 250 doctypes of five lines, a
// tags block and a few scalars: 2,000 lines in all.
ConfigDocument vaultFile() {
  QStringList lines{u"version: 1"_s, u"# where documents live"_s, u"vault_root: ."_s, u""_s,
                    u"people:"_s};
  for (int i = 0; i < 300; ++i) {
    lines << u"  - name: Person %1"_s.arg(i) << u"    tag: p%1"_s.arg(i);
  }
  lines << u""_s << u"doctypes:"_s;
  for (int i = 0; i < 250; ++i) {
    lines << u"  - name: custom %1"_s.arg(i) << u"    category: personal"_s
          << u"    keywords:"_s << u"      - \"word %1\""_s.arg(i) << u""_s;
  }
  lines << u"tags:"_s << u"  companies:"_s;
  while (lines.size() < 1996) {
    lines << u"    - Company %1"_s.arg(lines.size());
  }
  lines << u""_s << u"classify:"_s << u"  engine: rules # offline"_s << u"lint: {}"_s;
  return ConfigDocument(lines.join(u'\n') + u'\n', u"vault.yaml"_s);
}

void settingScalarInserted(benchmark::State& state) {
  const ConfigDocument doc = vaultFile();
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.settingScalar(u"name", u"Home", u"vault_root"));
  }
  state.SetLabel(std::to_string(doc.lines().size()) + " lines");
}
BENCHMARK(settingScalarInserted)->Unit(benchmark::kMicrosecond);

void settingScalarReplaced(benchmark::State& state) {
  const ConfigDocument doc = *vaultFile().settingScalar(u"name", u"Home", u"vault_root");
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.settingScalar(u"name", u"Work: yes", u"vault_root"));
  }
}
BENCHMARK(settingScalarReplaced)->Unit(benchmark::kMicrosecond);

void replacingBlock(benchmark::State& state) {
  const ConfigDocument doc = vaultFile();
  QStringList body;
  for (int i = 0; i < 300; ++i) {
    body << u"  - name: Someone %1"_s.arg(i) << u"    tag: s%1"_s.arg(i);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.replacingBlock(u"people", body));
  }
}
BENCHMARK(replacingBlock)->Unit(benchmark::kMicrosecond);

// version, 200 people, 100 doctypes of five lines and a blank line, a tags
// block: 2,000 lines in all.
ConfigDocument peopleFile() {
  QStringList lines{u"version: 1"_s, u""_s, u"people:"_s, u"  # the household"_s};
  for (int i = 0; i < 200; ++i) {
    lines << u"  - name: Person %1"_s.arg(i) << u"    tag: p%1"_s.arg(i);
  }
  lines << u""_s << u"doctypes:"_s;
  for (int i = 0; i < 100; ++i) {
    lines << u"  - name: custom-%1"_s.arg(i) << u"    category: personal"_s << u"    match:"_s
          << u"      keywords:"_s << u"        - \"word %1\""_s.arg(i) << u""_s;
  }
  lines << u"tags:"_s << u"  companies:"_s;
  while (lines.size() < 2000) {
    lines << u"    - Company %1"_s.arg(lines.size());
  }
  return ConfigDocument(lines.join(u'\n') + u'\n', u"vault.yaml"_s);
}

// One keystroke in the people table: the whole list written back with one
// name changed.
void replacingPeople(benchmark::State& state) {
  const ConfigDocument doc = peopleFile();
  auto people = *doc.people();
  people[100].name = u"Person 100 edited"_s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.replacingPeople(people));
  }
  state.SetLabel(std::to_string(doc.lines().size()) + " lines, " +
                 std::to_string(people.size()) + " people, " +
                 std::to_string(doc.records(u"doctypes")->size()) + " doctypes");
}
BENCHMARK(replacingPeople)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void scalarRead(benchmark::State& state) {
  const ConfigDocument doc = vaultFile();
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.scalar(u"classify"));
  }
}
BENCHMARK(scalarRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
