// The agent surface: four propose-only tools, each one command line of this
// program run with --json through Main in process, served by `tavro mcp`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.hpp"
#include "cli/runtime.hpp"
#include "mcp/mcp.hpp"

namespace tavro::cli {

// What running one command line gave: the result text and the exit code.
struct mcpOutput {
  std::string Text;
  int Exit = 0;
};

// Runs a tool's command line.
using mcpInvoker = std::function<mcpOutput(const Context& ctx, const std::vector<std::string>& args)>;

// Runs `args` through Main in this process with its own output buffers and
// an empty standard input, after "--vault" and rt.Vault when the mcp command
// was given --vault. The text is mcpAnswer's.
mcpOutput mcpInvoke(Runtime& rt, const Context& ctx, const std::vector<std::string>& args);

// The answer of one run: the trimmed standard output, else the trimmed
// standard error, else an error envelope saying there was no output. A run
// that failed after it began its envelope (a find whose results broke off)
// answers with its error envelope from standard error instead of the cut
// text.
mcpOutput mcpAnswer(std::string_view out, std::string_view err, int code);

// The tools in order: find, ingest_propose, tag, resolve_for_send. Each
// decodes its arguments, builds its command line and runs it with mcpInvoke.
std::vector<mcp::Tool> mcpToolSet(Runtime& rt);
// The same with another way to run the command lines (tests).
std::vector<mcp::Tool> mcpToolSet(Runtime& rt, mcpInvoker invoke);

// The text up to and including the first "." followed by a space; the whole
// text when there is none (or it is the first character).
std::string firstSentence(std::string_view text);

}  // namespace tavro::cli
