// Edge coverage for AFL++ from g++'s -fsanitize-coverage=trace-pc. Every
// instrumented block calls this with its own address; hashed, it is the
// block's number in AFL++'s classic prev ^ cur edge map, which the AFL++
// runtime (afl-compiler-rt.o) keeps. The Debian GCC plugin of AFL++ is tied
// to the exact compiler build it was made with, so this stands in for it.
#include <cstdint>

extern "C" void __afl_trace(uint32_t block);

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
  // Addresses stay put for the whole run: the fork server and the
  // persistent loop never re-exec the target.
  uint64_t pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  pc ^= pc >> 33;
  pc *= 0xff51afd7ed558ccdULL;
  pc ^= pc >> 33;
  __afl_trace(static_cast<uint32_t>(pc) & 0xffff);
}

// g++'s trace-cmp also reports floating-point comparisons, which AFL++'s
// comparison logging has no use for.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
