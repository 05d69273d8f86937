#include "cli/commands.hpp"

namespace tavro::cli {

namespace {

struct mcpOptions {
  bool describe = false;
};

// Each tool call selects its own vault, so the server needs none to start.
Status runMCP(Runtime&, const mcpOptions&) { return notAvailable("mcp"); }

}  // namespace

std::unique_ptr<Command> newMCPCommand(Runtime& rt) {
  auto o = std::make_shared<mcpOptions>();
  auto cmd = std::make_unique<Command>(
      "mcp", "Start the stdio MCP server",
      "mcp serves newline-delimited JSON-RPC 2.0 on standard input and output, one\n"
      "message per line, answering initialize, tools/list and tools/call until standard\n"
      "input closes.\n"
      "\n"
      "The surface is propose-only: an agent queries, proposes and asks for a\n"
      "resolution; a person executes. There is no execute tool. Each tool is the\n"
      "matching --json command run through the same entry point the program uses, so\n"
      "agent and person see the same bytes. --describe prints the surface instead of\n"
      "serving it.");
  cmd->args = ArgRule::None();
  cmd->Flags().Bool(&o->describe, "describe", false, "print the tool surface and exit instead of serving");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>&) { return runMCP(rt, *o); };
  return cmd;
}

}  // namespace tavro::cli
