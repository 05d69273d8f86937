// tavro-nativa: the native helper tavro runs for OCR (contract version 1).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/process.hpp"
#include "nativa/nativa.hpp"

int main(int argc, char** argv) {
  // Tesseract's OpenMP threads spin while they wait; beside the pages this
  // program reads in parallel they only burn the cores. The limit is read
  // when the OpenMP runtime loads, so it is set by starting again, for a
  // reading only: the other commands never start the engine, and tavro
  // asks them often.
  if (argc > 1 && std::string_view(argv[1]) == "ocr" && !std::getenv("OMP_THREAD_LIMIT")) {
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
  }
  // Tesseract's large blocks are freed page by page: from their own
  // mappings they go back to the system at once, rather than staying in
  // each engine thread's heap, so engines side by side hold only what they
  // use (about 40 instead of 70 MB each).
  ::mallopt(M_MMAP_THRESHOLD, 64 << 10);
  ::mallopt(M_TRIM_THRESHOLD, 0);
  tavro::proc::IgnoreSigpipe();
  std::vector<std::string> args(argv + 1, argv + argc);
  return tavro::nativa::Main(args, [](std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
  });
}
