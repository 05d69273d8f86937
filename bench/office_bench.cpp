// Reading a 1 MB .docx, .xlsx and .xls through their tiers, file on disk to
// text, with markup as an office suite writes it (run properties, cell
// references, styles) around varied words, so the archive compresses as a
// real one does; and beside them the floor of any reader of the same files
// (inflating and tokenizing their parts, nothing else).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vaultkit/ocr/office_fixture.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace {

using namespace tavro::ocr::testing;

constexpr size_t kFileSize = 1 << 20;

// Pseudo-words from a fixed seed: the same bytes on every run.
class words {
 public:
  words() : rng_(20240315) {
    for (int i = 0; i < 3000; ++i) {
      std::string w;
      const int n = 2 + static_cast<int>(rng_() % 9);
      for (int k = 0; k < n; ++k) w += static_cast<char>('a' + rng_() % 26);
      vocab_.push_back(w);
    }
  }
  std::string sentence(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + vocab_[rng_() % vocab_.size()];
    return s;
  }
  uint64_t number() { return rng_() % 1000000; }

 private:
  std::mt19937_64 rng_;
  std::vector<std::string> vocab_;
};

// Grows a document until its file reaches kFileSize.
template <class Build>
std::string grow(Build build) {
  size_t units = 1000;
  std::string file = build(units);
  while (file.size() < kFileSize) {
    units = units * kFileSize / file.size() + 1;
    file = build(units);
  }
  return file;
}

std::string docx() {
  return grow([](size_t paras) {
    words w;
    std::string body;
    for (size_t i = 0; i < paras; ++i) {
      body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr><w:rFonts "
              "w:ascii=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">" +
              w.sentence(12) + "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" + w.sentence(3) + "</w:t></w:r></w:p>";
    }
    return Docx(DocumentXML(body));
  });
}

std::string xlsx() {
  return grow([](size_t rows) {
    words w;
    std::vector<std::string> strings;
    for (int i = 0; i < 2000; ++i) strings.push_back(w.sentence(3));
    std::string data;
    for (size_t r = 1; r <= rows; ++r) {
      const std::string n = std::to_string(r);
      data += "<row r=\"" + n + "\" spans=\"1:4\"><c r=\"A" + n + "\" s=\"1\" t=\"s\"><v>" +
              std::to_string(w.number() % strings.size()) + "</v></c><c r=\"B" + n + "\" s=\"2\"><v>" +
              std::to_string(w.number()) + "." + std::to_string(w.number() % 100) + "</v></c><c r=\"C" + n +
              "\" t=\"inlineStr\"><is><t>" + w.sentence(2) + "</t></is></c><c r=\"D" + n + "\"><f>B" + n +
              "*2</f><v>" + std::to_string(w.number()) + "</v></c></row>";
    }
    return MakeZip({{"xl/sharedStrings.xml", SharedStringsXML(strings)}, {"xl/worksheets/sheet1.xml", SheetXML(data)}});
  });
}

std::string xls() {
  return grow([](size_t rows) {
    words w;
    std::string strings;
    for (int i = 0; i < 500; ++i) strings += SSTString(w.sentence(3));
    std::string records = BoundSheet("Sheet1") + SST(500, {strings});
    for (size_t r = 0; r < rows; ++r) {
      const auto row = static_cast<uint16_t>(r % 65536);
      records += LabelSST(row, 0, static_cast<uint32_t>(w.number() % 500)) +
                 Number(row, 1, static_cast<double>(w.number()) / 100) + Label(row, 2, w.sentence(2));
    }
    return Xls(records);
  });
}

void read(benchmark::State& st, const std::string& ext, std::string (*make)()) {
  const std::string bytes = make();
  char dir[] = "/tmp/tavro-office-bench-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  const std::string path = std::string(dir) + "/doc" + ext;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  tavro::Context ctx;
  tavro::ocr::Extractor x;
  size_t text = 0;
  for (auto _ : st) {
    auto r = x.Extract(ctx, path);
    if (!r) {
      st.SkipWithError(r.error().Message().c_str());
      break;
    }
    text = r->Text.size();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes.size()));
  st.counters["file_bytes"] = static_cast<double>(bytes.size());
  st.counters["text_bytes"] = static_cast<double>(text);
  ::unlink(path.c_str());
  ::rmdir(dir);
}

// The floor under any reader of the same file: inflating its parts with zlib
// and tokenizing them with expat, no handlers and no text kept.
void floor(benchmark::State& st, std::string (*make)()) {
  const std::string bytes = make();
  // The entries of a MakeZip archive: local headers, each followed by its data.
  std::vector<std::pair<std::string, size_t>> parts;  // deflated data, inflated size
  for (size_t off = 0; off + 30 <= bytes.size() && bytes.compare(off, 4, "PK\x03\x04") == 0;) {
    auto u32 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                   static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                   static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
    };
    const uint32_t csize = u32(off + 18), usize = u32(off + 22);
    const size_t name = u32(off + 26) & 0xFFFF, data = off + 30 + name;
    parts.emplace_back(bytes.substr(data, csize), usize);
    off = data + csize;
  }
  size_t xmlBytes = 0;
  for (auto _ : st) {
    xmlBytes = 0;
    for (const auto& [deflated, size] : parts) {
      std::string xml(size, '\0');
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
      z.avail_in = static_cast<uInt>(deflated.size());
      z.next_out = reinterpret_cast<Bytef*>(xml.data());
      z.avail_out = static_cast<uInt>(xml.size());
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
      XML_Parser p = XML_ParserCreate("UTF-8");
      XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1);
      XML_ParserFree(p);
      xmlBytes += xml.size();
    }
  }
  st.counters["xml_bytes"] = static_cast<double>(xmlBytes);
}

// A small workbook built to cost what it claims rather than what it holds:
// one long shared string quoted by thousands of cells, and half a million
// empty items. Reading it must stay under 1 s and 64 MB.
std::string hostileXlsx() {
  std::string cells;
  for (int i = 0; i < 20000; ++i) cells += R"(<c t="s"><v>0</v></c>)";
  std::string items;
  for (int i = 0; i < 500000; ++i) items += "<si><t>x</t></si>";
  const std::string sst =
      std::string("<sst xmlns=\"") + kSheetNS + "\"><si><t>" + std::string(4 << 20, 'x') + "</t></si>" + items + "</sst>";
  return MakeZip({{"xl/sharedStrings.xml", sst}, {"xl/worksheets/sheet1.xml", SheetXML("<row>" + cells + "</row>")}});
}

// A 62 KB workbook whose one shared string is 60 MB long, quoted by 4,000
// cells: the text limit is reached on the first row, so reading it must stay
// under 1 s and 128 MB.
std::string hugeStringXlsx() {
  std::string cells;
  for (int i = 0; i < 4000; ++i) cells += R"(<c t="s"><v>0</v></c>)";
  const std::string sst =
      std::string("<sst xmlns=\"") + kSheetNS + "\"><si><t>" + std::string(60 << 20, 'x') + "</t></si></sst>";
  return MakeZip({{"xl/sharedStrings.xml", sst}, {"xl/worksheets/sheet1.xml", SheetXML("<row>" + cells + "</row>")}});
}

// A 1.7 MB .doc whose piece table asks for its text 2,000 times over: 1.6 MB
// of marks that show nothing, then a few words.
std::string hostileDoc() {
  const std::string text = std::string(1600000, '\x01') + "the end\r";
  const std::vector<WordPiece> again(2000, WordPiece{static_cast<uint32_t>(text.size()), 0});
  return WordDoc(text, again);
}

// The peak memory of one read alone, in MB: a child made after the fixture
// was written and freed reads the file, so the fixture's making is not counted.
double childPeakMB(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    tavro::Context ctx;
    const bool ok = static_cast<bool>(tavro::ocr::Extractor{}.Extract(ctx, path));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  struct rusage ru {};
  if (::wait4(pid, &status, 0, &ru) != pid) std::abort();
  return static_cast<double>(ru.ru_maxrss) / 1024;
}

// Reads a file built to cost more than it holds (`make` builds it, `name`
// names it): fails past 1 s per read or `peakLimitMB` of peak memory, or when
// it is not read (a refusal counts as read when `mayRefuse`: what the reader
// owes such a file is an end, fast).
void readCostly(benchmark::State& st, const char* name, std::string (*make)(), double peakLimitMB, bool mayRefuse) {
  char dir[] = "/tmp/tavro-office-bench-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  const std::string path = std::string(dir) + "/" + name;
  size_t fileBytes = 0;
  {
    const std::string bytes = make();
    fileBytes = bytes.size();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  tavro::Context ctx;
  tavro::ocr::Extractor x;
  double slowest = 0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    auto r = x.Extract(ctx, path);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!r && !mayRefuse) {
      st.SkipWithError(r.error().Message().c_str());
      break;
    }
  }
  const double peakMB = childPeakMB(path);
  ::unlink(path.c_str());
  ::rmdir(dir);
  st.counters["file_bytes"] = static_cast<double>(fileBytes);
  st.counters["peak_rss_mb"] = peakMB;
  st.counters["slowest_s"] = slowest;
  if (slowest >= 1.0) st.SkipWithError("one read took 1 s or more");
  if (peakMB >= peakLimitMB) st.SkipWithError("peak memory reached its limit");
}

void BM_ReadHostileXlsx(benchmark::State& st) { readCostly(st, "hostile.xlsx", hostileXlsx, 64, false); }
void BM_ReadHugeStringXlsx(benchmark::State& st) { readCostly(st, "huge.xlsx", hugeStringXlsx, 128, false); }
void BM_ReadHostileDoc(benchmark::State& st) { readCostly(st, "hostile.doc", hostileDoc, 64, true); }

void BM_ReadDocx(benchmark::State& st) { read(st, ".docx", docx); }
void BM_ReadXlsx(benchmark::State& st) { read(st, ".xlsx", xlsx); }
void BM_ReadXls(benchmark::State& st) { read(st, ".xls", xls); }
BENCHMARK(BM_ReadDocx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHostileXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadHugeStringXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadHostileDoc)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorDocx(benchmark::State& st) { floor(st, docx); }
void BM_FloorXlsx(benchmark::State& st) { floor(st, xlsx); }
BENCHMARK(BM_FloorDocx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorXlsx)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
