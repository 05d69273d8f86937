#include <string>
#include <vector>

#include "cli/cli.hpp"

int main(int argc, char** argv) {
  std::string version = TAVRO_VERSION;
  if (version.empty()) version = "dev";
  // A bare execve may start a program with no argv[0] at all.
  std::vector<std::string> args;
  if (argc > 1) args.assign(argv + 1, argv + argc);
  return tavro::cli::MainProcess(version, args);
}
