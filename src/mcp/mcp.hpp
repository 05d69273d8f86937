// A small Model Context Protocol server: JSON-RPC 2.0 as newline-delimited
// messages over a pair of byte streams. It knows nothing of vaults or
// commands: it is handed a name, a version, an ordered list of tools and
// three streams, and answers one message at a time until its input ends.
//
// `Result` in this namespace is a tool's answer; a value-or-error is
// `tavro::Result<T>`, and `Error` is the JSON-RPC error object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "base/io.hpp"

namespace tavro::mcp {

// A line longer than this, counting its line end, stops the server.
inline constexpr size_t kMaxLine = 8 * 1024 * 1024;

// The protocol versions this server speaks, newest (the default) first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

inline constexpr int64_t kParseError = -32700;
inline constexpr int64_t kInvalidRequest = -32600;
inline constexpr int64_t kMethodNotFound = -32601;
inline constexpr int64_t kInvalidParams = -32602;
inline constexpr int64_t kInternalError = -32603;

// The JSON-RPC error object. It travels as the detail of a tavro::Error whose
// text is its message; a handler that fails with one (see NewError) has it
// answered unchanged.
struct Error final : ErrorDetail {
  int64_t Code = 0;
  std::string Message;
  std::string Data;  // raw JSON; left out when empty
};

// A tavro::Error carrying the JSON-RPC error `code` and `message`.
tavro::Error NewError(int64_t code, std::string message);

// What a tool answers: one text, and whether it reports a failure.
struct Result {
  std::string Text;
  bool IsError = false;
};

// Runs a tool with the call's raw JSON `arguments` (empty when the call had
// none).
using Handler = std::function<tavro::Result<mcp::Result>(const Context& ctx, std::string_view arguments)>;

struct Tool {
  std::string Name;
  std::string Description;
  std::string InputSchema;  // a JSON object, sent compacted
  mcp::Handler Handler;
};

class Server {
 public:
  std::string Name;          // serverInfo.name
  std::string Version;       // serverInfo.version
  std::vector<Tool> Tools;   // the order of tools/list and of the lookup by name
  io::Reader* In = nullptr;  // the messages
  io::Writer* Out = nullptr; // the answers, one line each
  io::Writer* Log = nullptr; // diagnostics, one line each; none: nothing is logged

  // Checks the tools, then reads and answers messages until the input ends
  // (success). Stops with an error on a bad tool list (before reading), a
  // done context, a read or write failure, or a line over kMaxLine (which
  // is answered first).
  Status Serve(const Context& ctx);

 private:
  // Held while one answer is written to Out.
  std::mutex mu_;
};

// One member of a tool's argument record and the variable it fills.
struct Field {
  std::string_view Key;
  std::variant<std::string*, bool*, int64_t*, std::vector<std::string>*> Target;
};

// Decodes raw JSON arguments into `fields` strictly: a member that names no
// field, or a value of the wrong type, is an error ("arguments: ..."). Empty
// or white-space-only arguments and the literal null leave every field as it
// is. Only the first JSON value is read. A member name matches a key exactly
// or, failing that, without regard to letter case; a later member wins.
Status DecodeArguments(std::string_view raw, std::span<const Field> fields);

// The same for an argument record that lists its members with `Fields()`.
template <class T>
Status DecodeArguments(std::string_view raw, T* target) {
  const std::vector<Field> fields = target->Fields();
  return DecodeArguments(raw, std::span<const Field>(fields));
}

}  // namespace tavro::mcp
