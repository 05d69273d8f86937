#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.hpp"

int main(int argc, char** argv) {
  std::string version = TAVRO_VERSION;
  if (version.empty()) version = "dev";
  std::vector<std::string> args(argv + 1, argv + argc);
  return tavro::cli::MainProcess(version, args);
}
