// The computer the runs of a test world are: tavro keeps a computer's
// identity in the user's state folder, so each world's home is a computer
// of its own. For tests that link the move package.
#pragma once

#include <stdlib.h>

#include <string>

#include "support/support.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::test {

// The computer of the runs of `opts` (their world's state folder), as it
// changes the vault at `vault`; its identity is made there when it is not
// yet, as the first run would.
inline move::Computer ComputerOf(const RunOptions& opts, const std::string& vault) {
  const char* was = ::getenv("XDG_STATE_HOME");
  const std::string keep = was ? was : "";
  ::setenv("XDG_STATE_HOME", (opts.root + "/home/.local/state").c_str(), 1);
  move::Computer c = move::ThisComputer(vault);
  ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
  return c;
}

}  // namespace tavro::test
