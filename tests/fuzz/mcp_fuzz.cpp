// Feeds a byte stream to the MCP server as an agent's input: the line reader,
// request decoding, and a tool that decodes its arguments strictly. Every
// answer must be one line of JSON that an independent parser accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/io.hpp"
#include "mcp/internal.hpp"
#include "mcp/mcp.hpp"

namespace mcp = tavro::mcp;

namespace {

// The shapes of the argument records the real tools decode.
struct Args {
  std::string query;
  bool force = false;
  int64_t limit = 0;
  std::vector<std::string> paths;

  std::vector<mcp::Field> Fields() {
    return {{"query", &query}, {"force", &force}, {"limit", &limit}, {"paths", &paths}};
  }
};

enum class Json { valid, invalid, beyondDouble };

// What an independent parser makes of `s`. A number too large for a double
// is valid JSON that nlohmann cannot hold, so it gets a verdict of its own.
Json Check(std::string_view s) {
  try {
    const auto parsed = nlohmann::json::parse(s);
    return parsed.is_discarded() ? Json::invalid : Json::valid;
  } catch (const nlohmann::json::out_of_range&) {
    return Json::beyondDouble;
  } catch (const nlohmann::json::exception&) {
    return Json::invalid;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  tavro::io::StringReader reader(in);
  tavro::io::StringWriter out, log;
  mcp::Server s;
  s.Name = "tavro";
  s.Version = "0.0.0";
  s.Tools.push_back({"find", "Finds.", R"({"type":"object"})",
                     [](const tavro::Context&, std::string_view raw) -> tavro::Result<mcp::Result> {
                       Args a;
                       if (auto st = mcp::DecodeArguments(raw, &a); !st) return tavro::Fail(st.error());
                       return mcp::Result{a.query, a.force};
                     }});
  s.In = &reader;
  s.Out = &out;
  s.Log = &log;
  (void)s.Serve(tavro::Context());

  const std::string& answers = out.str();
  size_t at = 0;
  while (at < answers.size()) {
    const size_t nl = answers.find('\n', at);
    if (nl == std::string::npos) std::abort();  // an answer without its line end
    if (Check(std::string_view(answers).substr(at, nl - at)) == Json::invalid) std::abort();
    at = nl + 1;
  }

  // A value the scanner takes whole, compacted, is the same JSON value.
  const std::string_view line = std::string_view(in).substr(0, in.find('\n'));
  auto end = mcp::scanValue(line, 0);
  if (end && Check(line.substr(0, *end)) == Json::valid) {
    const std::string compacted = mcp::compact(line.substr(0, *end));
    if (Check(compacted) != Json::valid) std::abort();
    if (nlohmann::json::parse(compacted) != nlohmann::json::parse(line.substr(0, *end))) std::abort();
  }
  return 0;
}
