// Inputs a stranger can hand over or plant, each at two sizes, to show that
// what they cost grows with their size and no faster: a legacy workbook of
// many sheets, a weak text layer holding one page-long "word" under OCR's
// reading, planted sidecars read for their digest, a compound file of many
// storages, and an OpenDocument text whose rows nest thousands deep.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "vaultkit/ingest/internal.hpp"
#include "vaultkit/ocr/internal.hpp"
#include "vaultkit/ocr/ocr.hpp"
#include "vaultkit/ocr/office_fixture.hpp"

namespace {

namespace ocr = tavro::ocr;
using namespace ocr::testing;

// A workbook stream listing `sheets` sheets, none where its substream is,
// then each sheet's substream (a BOF, one cell, an EOF).
std::string manySheets(size_t sheets) {
  std::string bof;
  PutU16(bof, 0x0600);
  PutU16(bof, 0x0010);
  bof.resize(16, '\0');
  std::string s;
  for (size_t i = 0; i < sheets; ++i) s += BoundSheet("S");
  for (size_t i = 0; i < sheets; ++i) s += Record(0x0809, bof) + Label(0, 0, "x") + Record(0x000A, "");
  return s;
}

void BM_XlsSheets(benchmark::State& st) {
  const std::string stream = manySheets(static_cast<size_t>(st.range(0)));
  for (auto _ : st) {
    ocr::textSink sink(ocr::detail::kTextLimit);
    auto r = ocr::detail::readWorkbook(stream, sink);
    if (!r) st.SkipWithError(r.error().Message().c_str());
    benchmark::DoNotOptimize(sink.String().size());
  }
  st.counters["stream_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_XlsSheets)->Arg(20000)->Arg(160000)->Unit(benchmark::kMillisecond);

// A layer of a few words and one token of `n` letters, under an OCR reading
// of more than twice as many letters in words of eight, so that OCR's lines
// are each checked against the layer's words and their misreadings.
void BM_WeakLayerLongToken(benchmark::State& st) {
  const auto n = static_cast<size_t>(st.range(0));
  std::mt19937 rng(7);
  auto letters = [&rng](size_t k) {
    std::string w;
    for (size_t i = 0; i < k; ++i) w += static_cast<char>('a' + rng() % 26);
    return w;
  };
  const std::string layer = "Invoice total due " + letters(n) + "\n";
  std::string read;
  for (size_t have = 0; have < 3 * n; have += 48) {
    for (int k = 0; k < 6; ++k) read += letters(8) + (k < 5 ? " " : "\n");
  }
  for (auto _ : st) {
    auto kept = ocr::layerOverOCR(layer, read);
    benchmark::DoNotOptimize(kept);
  }
  st.counters["ocr_bytes"] = static_cast<double>(read.size());
}
BENCHMARK(BM_WeakLayerLongToken)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

// A planted sidecar of `mib` MiB: short valid keys with no digest line
// (range 1 = 0), read once to its end, or one line of letters with no colon
// (1), read once to its end too (a key is judged when it ends).
void BM_SidecarDigestPlanted(benchmark::State& st) {
  const size_t bytes = static_cast<size_t>(st.range(0)) << 20;
  std::string planted;
  if (st.range(1) == 0) {
    planted = "fields:\n";
    while (planted.size() < bytes) planted += "  k: v\n";
  } else {
    planted.assign(bytes, 'k');
  }
  char dir[] = "/tmp/tavro-hostile-bench-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  const std::string file = std::string(dir) + "/.x.pdf.meta.yaml";
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(planted.data(), 1, planted.size(), f);
  std::fclose(f);
  tavro::ingest::DigestReadCost cost;
  for (auto _ : st) {
    cost = {};
    benchmark::DoNotOptimize(tavro::ingest::recordedSHA(file, &cost));
  }
  st.counters["read_bytes"] = static_cast<double>(cost.Read);
  ::unlink(file.c_str());
  ::rmdir(dir);
}
BENCHMARK(BM_SidecarDigestPlanted)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMicrosecond);

// A compound file whose directory holds `n` storages side by side under the
// root, each with no stream.
std::string manyStorages(uint32_t n) {
  constexpr uint32_t kSector = 512, kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFAT = 0xFFFFFFFD;
  const uint32_t dirSectors = (n * 128 + kSector - 1) / kSector;
  uint32_t fatSectors = 1;  // enough to chain themselves and the directory
  while (fatSectors * (kSector / 4) < fatSectors + dirSectors) ++fatSectors;
  std::string head(512, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) head[static_cast<size_t>(i)] = static_cast<char>(sig[i]);
  SetU16(head, 24, 0x003E);
  SetU16(head, 26, 3);
  SetU16(head, 28, 0xFFFE);
  SetU16(head, 30, 9);
  SetU16(head, 32, 6);
  SetU32(head, 44, fatSectors);
  SetU32(head, 48, fatSectors);  // the directory follows the FAT
  SetU32(head, 56, 4096);
  SetU32(head, 60, kEnd);
  SetU32(head, 68, kEnd);
  for (uint32_t i = 0; i < 109; ++i) SetU32(head, 76 + 4 * i, i < fatSectors ? i : kFree);
  std::string fat;
  for (uint32_t i = 0; i < fatSectors; ++i) PutU32(fat, kFAT);
  for (uint32_t i = 0; i < dirSectors; ++i) PutU32(fat, i + 1 < dirSectors ? fatSectors + i + 1 : kEnd);
  fat.resize(size_t{fatSectors} * kSector, '\xff');
  std::string dir;
  for (uint32_t i = 0; i < n; ++i) {
    std::string e(128, '\0');
    const std::u16string name = i == 0 ? u"Root Entry" : u"S" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    for (size_t k = 0; k < name.size(); ++k) SetU16(e, 2 * k, name[k]);
    SetU16(e, 64, static_cast<uint32_t>(2 * name.size() + 2));
    e[66] = static_cast<char>(i == 0 ? 5 : 1);
    SetU32(e, 68, kFree);
    SetU32(e, 72, i == 0 || i + 1 >= n ? kFree : i + 1);  // a chain of right siblings
    SetU32(e, 76, i == 0 ? 1 : kFree);
    SetU32(e, 116, kEnd);
    dir += e;
  }
  dir.resize(size_t{dirSectors} * kSector, '\0');
  return head + fat + dir;
}

void BM_CFBStorages(benchmark::State& st) {
  const std::string file = manyStorages(static_cast<uint32_t>(st.range(0)));
  for (auto _ : st) {
    auto f = ocr::detail::openCFB(file);
    if (!f) st.SkipWithError(f.error().Message().c_str());
    benchmark::DoNotOptimize(f);
  }
  st.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_CFBStorages)->Arg(8192)->Arg(32768)->Unit(benchmark::kMillisecond);

// An OpenDocument text whose table rows nest 4,000 deep around `n` paragraphs.
void BM_OpenDocumentNestedRows(benchmark::State& st) {
  const auto n = static_cast<size_t>(st.range(0));
  std::string xml =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\">";
  for (int i = 0; i < 4000; ++i) xml += "<table:table-row>";
  for (size_t i = 0; i < n; ++i) xml += "<text:p/>";
  for (int i = 0; i < 4000; ++i) xml += "</table:table-row>";
  xml += "</office:document-content>";
  for (auto _ : st) {
    ocr::textSink sink(ocr::detail::kTextLimit);
    auto s = ocr::detail::extractOpenDocumentPart("bench", "content.xml", xml, sink);
    if (!s) st.SkipWithError(s.error().Message().c_str());
  }
  st.counters["xml_bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_OpenDocumentNestedRows)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
