/*
 * Prints the version for a leading --version and otherwise fails with a notice on standard error.
 */
#include <cstdio>

#include "cli/cli.hpp"

namespace tavro::cli {

int MainProcess(const std::string& version, const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "--version") {
    std::printf("%s\n", version.c_str());
    return 0;
  }
  std::fprintf(stderr, "tavro: not available yet\n");
  return 1;
}

}  // namespace tavro::cli
