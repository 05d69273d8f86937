// The command-line program's entry.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "cli/command.hpp"
#include "cli/io.hpp"
#include "cli/runtime.hpp"

namespace tavro::cli {

// Runs one invocation on the process's own standard streams; returns the
// exit code. SIGPIPE is ignored; SIGINT and SIGTERM cancel the invocation's
// context (a second one ends the process at once).
int MainProcess(const std::string& version, const std::vector<std::string>& args);

// Runs one invocation: builds a runtime and the command tree, runs exactly
// one command, reports a failure once, and returns the exit code (0 success,
// 1 error, 2 usage error, 3 confirmation required, 4 lint error findings).
// Shares nothing between calls: the MCP server calls it again in process.
int Main(const std::string& version, const std::vector<std::string>& args, Writer& out, Writer& err,
         Reader& in);
// The same under `ctx`, which the commands check for cancellation. `via`
// names who runs the invocation when it is not a person (Runtime::Via).
int Main(const Context& ctx, const std::string& version, const std::vector<std::string>& args, Writer& out,
         Writer& err, Reader& in, std::string_view via = {});

// Runs one invocation on a runtime the caller built (Main builds a fresh
// one; tests set its seams first) and returns the exit code.
int Run(Runtime& rt, const std::vector<std::string>& args);

// The root command "tavro" with its persistent flags and nineteen commands.
std::unique_ptr<Command> NewRootCommand(Runtime& rt);

// Whether `err` is a parser failure (exit code 2).
bool isUsageError(const Error& err);
// Whether "--json" or "--json=true" occurs before the first "--".
bool requestedJSON(const std::vector<std::string>& args);
// Writes `err` once to rt.Err: an error envelope in JSON mode, else
// "tavro: <message>". Nothing for an empty error.
void reportError(Runtime& rt, Command& root, const std::vector<std::string>& args, const Error& err, int code);

}  // namespace tavro::cli
