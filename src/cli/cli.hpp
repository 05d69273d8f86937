// The command-line program's entry.
#pragma once

#include <string>
#include <vector>

namespace tavro::cli {

// Runs one invocation on the process's own standard streams; returns the exit code.
int MainProcess(const std::string& version, const std::vector<std::string>& args);

}  // namespace tavro::cli
