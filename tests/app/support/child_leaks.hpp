// The tavro the app tests start runs thousands of times, and a leak check at
// each of its exits is half of what a short run costs. tavro's own tests
// check its leaks; here they are left unchecked in the children alone: this
// process read its sanitizer options as it started, so its own stay checked.
#pragma once

#include <cstdlib>
#include <string>

namespace tavro::app::test {

inline void leaveChildrensLeaksUnchecked() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string children = options ? options : "";
  if (!children.empty()) children += ':';
  ::setenv("ASAN_OPTIONS", (children + "detect_leaks=0").c_str(), 1);
}

}  // namespace tavro::app::test
