/*
 * Serves a set of propose-only tools over stdio, or prints them with --describe. A call goes from
 * the server to a handler made by handlerFor, which decodes the raw JSON into a fresh argument
 * struct, has a line builder turn it into command-line words and gives those to the invoker.
 * mcpInvoke runs them through Main with buffers for output, and mcpAnswer picks the text that goes
 * back. Bad arguments end as a JSON-RPC error, while a command that ran and failed is an ordinary
 * result marked as an error. The default invoker holds a reference to the Runtime, which must
 * outlive the tools.
 */
#include "cli/mcp.hpp"

#include <nlohmann/json.hpp>

#include "base/strings.hpp"
#include "cli/cli.hpp"
#include "cli/commands.hpp"

namespace tavro::cli {

namespace {

// Feeds the --describe payload only: runMCP does not hand it to mcp::Server, so changing it here
// does not change what the server speaks.
constexpr std::string_view kProtocol = "2025-06-18";
constexpr std::string_view kTransport = "stdio JSON-RPC 2.0 (newline-delimited)";
constexpr std::string_view kDescribeMessage = "run `tavro mcp` to serve this surface on stdin/stdout";

// Agents get this text whole, while --describe shows what firstSentence cuts from it. Keep the
// opening sentence able to stand alone, and free of an inner ". ": an "e.g. " there would end the
// summary at "e.g.".
constexpr std::string_view kFindDescription =
    "Search the Tavro vault. Read-only. Filters combine with AND; `query` is free text matched against the "
    "file name, path, sidecar text and extracted fields. Returns the envelope of `tavro find --json`: "
    "vault_root, query, count, truncated, and results with path, rel_path, name, category, doctype, owners, "
    "identifier, year, modifier, tags, parsed, has_sidecar, evicted, size, mod_time, gated and gate_reason. "
    "evicted true marks an iCloud placeholder whose bytes are not on this machine; resolve_for_send brings "
    "one down. gated true marks a document resolve_for_send hands out only with the person's confirmation, "
    "and gate_reason says why.";

constexpr std::string_view kIngestDescription =
    "Analyse loose files (OCR, classification, field extraction) and return where Tavro would file each "
    "one. Proposes only: nothing is moved, copied or written. Returns the envelope of "
    "`tavro ingest --propose-only --json`: proposals with source, dest, doctype, category, owners, "
    "identifier, year, confidence, skip, skip_reason, warnings and more; executed false; guidance for "
    "skipped files. No tool executes a proposal: a person runs `tavro ingest <path> --yes` after reading it.";

constexpr std::string_view kTagDescription =
    "Show the Finder-tag change that adding and/or removing the given tags would make to each document, "
    "validated against the vault's controlled vocabulary. Proposes only: no tag is written. Returns the "
    "envelope of `tavro tag --propose-only --json`: changes with path, before, after, added and removed; "
    "forced; unvalidated. A person applies it with `tavro tag <path> --add <tag> --yes`.";

constexpr std::string_view kResolveDescription =
    "Resolve one document to an absolute path on this machine for handoff OUTSIDE the vault (attaching it "
    "to an email, uploading it). Requires confirmation and is always audited: without confirm true a gated "
    "document gives status \"confirmation_required\" and no path, and the audit line is written either way "
    "before any path is handed over. confirm true is the person's consent: never give it on your own "
    "initiative; ask the person, then call again. Name the document by `reference` (a path) or by the "
    "filters find takes; a reference that matches more than one document is an error, never a guess. "
    "Returns the envelope of `tavro resolve --for-send --json`: path, resolved_path, doctype, tags, "
    "for_send, gated, confirmed, materialized, reason, message. resolved_path is present only when the "
    "bytes are really on this machine; an iCloud placeholder that cannot be downloaded is a failure, "
    "never a path.";

// The input schemas as agents read them; tools/list sends them compacted.
// The filters find and resolve_for_send share end both of their schemas.
constexpr std::string_view kFilterProperties = R"(
    "person": {
      "type": "string",
      "description": "person display name or tag, e.g. \"Jonah Vesk\" or \"jonah-vesk\""
    },
    "company": {
      "type": "string",
      "description": "company tag from the vault vocabulary"
    },
    "area": {
      "type": "string",
      "description": "area tag from the vault vocabulary"
    },
    "doctype": {
      "type": "string",
      "description": "doctype name from the vault catalog, e.g. \"invoice\""
    },
    "tags": {
      "type": "array",
      "items": {"type": "string"},
      "description": "Finder tags that must all be present"
    },
    "active": {
      "type": "boolean",
      "description": "only documents tagged active"
    },
    "period": {
      "type": "string",
      "description": "calendar or fiscal period: 2026, FY2026 or FY2026Q3"
    }
  },
  "additionalProperties": false
})";

// Not valid JSON by itself: it stops after a comma inside the open "properties" object, and
// withFilters appends the shared filters and both closing braces.
constexpr std::string_view kFindProperties = R"({
  "type": "object",
  "properties": {
    "query": {
      "type": "string",
      "description": "free-text query matched against filename, path, sidecar text and extracted fields"
    },
    "limit": {
      "type": "integer",
      "minimum": 0,
      "description": "stop after this many results; 0 means no limit"
    },)";

constexpr std::string_view kIngestSchema = R"({
  "type": "object",
  "properties": {
    "paths": {
      "type": "array",
      "items": {"type": "string"},
      "minItems": 1,
      "description": "files or directories to analyse; they are read, never moved or modified"
    }
  },
  "required": ["paths"],
  "additionalProperties": false
})";

// The property names here must match those in mcpTagArgs::Fields, since the schema and the
// decoder's field list are kept by hand in two places.
constexpr std::string_view kTagSchema = R"({
  "type": "object",
  "properties": {
    "paths": {
      "type": "array",
      "items": {"type": "string"},
      "minItems": 1,
      "description": "documents to describe the tag change for; absolute, or relative to the vault root"
    },
    "add": {
      "type": "array",
      "items": {"type": "string"},
      "description": "tags that would be added"
    },
    "remove": {
      "type": "array",
      "items": {"type": "string"},
      "description": "tags that would be removed"
    },
    "force": {
      "type": "boolean",
      "description": "allow tags outside the controlled vocabulary; each one becomes a tavro lint finding"
    }
  },
  "required": ["paths"],
  "additionalProperties": false
})";

// An unfinished head like kFindProperties, so it must keep its trailing comma to join with
// kFilterProperties.
constexpr std::string_view kResolveProperties = R"({
  "type": "object",
  "properties": {
    "reference": {
      "type": "string",
      "description": "path of the document to resolve; omit to select it with the filters below"
    },
    "confirm": {
      "type": "boolean",
      "default": false,
      "description": "explicit, human-authorised consent to resolve a gated document for external send. Without it a gated document returns status \"confirmation_required\" and no path. Every call is audited, confirmed or refused."
    },)";

// The result parses only if the head ends in a comma within "properties"; nothing here checks the
// joined text.
std::string withFilters(std::string_view head) { return std::string(head) + std::string(kFilterProperties); }

using Args = std::vector<std::string>;

bool blank(std::string_view s) { return str::TrimSpace(s).empty(); }

// "--flag value" when the value is not blank; the value goes as given.
void addText(Args& list, std::string_view flag, const std::string& value) {
  // A filter of spaces counts as not given, so neither the flag nor the value is added. Adding the
  // flag alone would make the next word its value.
  if (blank(value)) return;
  list.emplace_back(flag);
  list.push_back(value);
}

// "--flag value" for each value that is not blank.
void addEach(Args& list, std::string_view flag, const std::vector<std::string>& values) {
  // The flag is repeated for each value: tags "a", " ", "b" with --tag give --tag a --tag b.
  for (const auto& v : values) addText(list, flag, v);
}

// "--" and then the free text: a value that begins with "-" is never read as
// a flag. Empty values are dropped, and so is "--" when nothing follows it.
void addFree(Args& list, const std::vector<std::string>& values) {
  bool any = false;
  for (const auto& v : values) {
    // Only a truly empty value is dropped here, unlike in addText: a value made of spaces is
    // passed on.
    if (v.empty()) continue;
    // The separator is added once, before the first value kept: {"", "-x", "y"} gives -- -x y.
    // Since it ends the flags, callers must add their flags before calling addFree.
    if (!any) list.emplace_back("--");
    any = true;
    list.push_back(v);
  }
}

// The filters that find and resolve_for_send share, embedded in both argument structs. The
// defaults stand for arguments the caller left out, and apply adds no words for them.
struct mcpQueryArgs {
  std::string person, company, area, doctype;
  std::vector<std::string> tags;
  bool active = false;
  std::string period;

  void addFields(std::vector<mcp::Field>& f) {
    // Each JSON name is paired with the address of a member, so the field list is valid only while
    // this object lives and stays where it is. The names have to agree with kFilterProperties.
    f.insert(f.end(), {{"person", &person},
                       {"company", &company},
                       {"area", &area},
                       {"doctype", &doctype},
                       {"tags", &tags},
                       {"active", &active},
                       {"period", &period}});
  }
  // The filter flags, in their fixed order.
  Args& apply(Args& list) const {
    addText(list, "--person", person);
    addText(list, "--company", company);
    addText(list, "--area", area);
    addText(list, "--doctype", doctype);
    addEach(list, "--tag", tags);
    // A false value adds nothing, so "active": false means the same as leaving it out: no
    // restriction, not a search for inactive documents.
    if (active) list.emplace_back("--active");
    addText(list, "--period", period);
    return list;
  }
};

// Decoding target for find. Fields merges the shared filters with its own members into one flat
// list, so the nested struct does not show in the JSON an agent sends.
struct mcpFindArgs {
  mcpQueryArgs filters;
  std::string query;
  int64_t limit = 0;

  std::vector<mcp::Field> Fields() {
    std::vector<mcp::Field> f;
    filters.addFields(f);
    f.insert(f.end(), {{"query", &query}, {"limit", &limit}});
    return f;
  }
};

struct mcpIngestArgs {
  std::vector<std::string> paths;

  std::vector<mcp::Field> Fields() { return {{"paths", &paths}}; }
};

// Default values matter here: a call that gives only paths leaves add and remove empty and force
// false, and tagLine then adds no flag for them.
struct mcpTagArgs {
  std::vector<std::string> paths, add, remove;
  bool force = false;

  std::vector<mcp::Field> Fields() { return {{"paths", &paths}, {"add", &add}, {"remove", &remove}, {"force", &force}}; }
};

// confirm starts false, so consent has to be given in each call and is not carried over from an
// earlier one.
struct mcpResolveArgs {
  mcpQueryArgs filters;
  std::string reference;
  bool confirm = false;

  std::vector<mcp::Field> Fields() {
    std::vector<mcp::Field> f;
    filters.addFields(f);
    f.insert(f.end(), {{"reference", &reference}, {"confirm", &confirm}});
    return f;
  }
};

// A tool's command line from its decoded arguments, or the -32602 answer.
template <class A>
using Builder = std::function<tavro::Result<Args>(const A&)>;

// The handler: decode strictly, build the command line, run it. Handlers
// fail only with a JSON-RPC error; a failing command is a result whose
// IsError is set.
template <class A>
mcp::Handler handlerFor(mcpInvoker invoke, Builder<A> build) {
  // Both callables are moved into the closure, so the handler owns them and can be called long
  // after handlerFor has returned.
  return [invoke = std::move(invoke), build = std::move(build)](const Context& ctx,
                                                                std::string_view raw) -> tavro::Result<mcp::Result> {
    // A new struct for every call, so that a field left out of this request has its default and
    // not the value of the last one.
    A a;
    if (auto st = mcp::DecodeArguments(raw, &a); !st) {
      // The decoder's own message is kept, which tells the agent which argument to correct; no
      // command has run at this point.
      return Fail(mcp::NewError(mcp::kInvalidParams, st.error().Message()));
    }
    // A builder can refuse arguments that decoded well, such as an empty paths list. Its error is
    // passed on as it is and the invoker is not reached.
    auto list = build(a);
    if (!list) return Fail(list.error());
    mcpOutput out = invoke(ctx, *list);
    // Any non-zero exit sets IsError, but the text still goes back, so the agent can read the
    // command's own error envelope.
    return mcp::Result{std::move(out.Text), out.Exit != 0};
  };
}

// For person "Jonah Vesk", limit 5 and query "-draft" the words are: find, --json, --person, Jonah
// Vesk, --limit, 5, --, -draft. The name stays one word, as no shell splits the line.
tavro::Result<Args> findLine(const mcpFindArgs& a) {
  Args list = {"find", "--json"};
  a.filters.apply(list);
  // Zero means no limit and is expressed by leaving the flag out; a negative number is treated in
  // the same way.
  if (a.limit > 0) {
    list.emplace_back("--limit");
    list.push_back(std::to_string(a.limit));
  }
  addFree(list, {a.query});
  return list;
}

tavro::Result<Args> ingestLine(const mcpIngestArgs& a) {
  // The list is empty both for a missing "paths" and for []. It is refused here as a parameter
  // error instead of running ingest with nothing to analyse.
  if (a.paths.empty()) return Fail(mcp::NewError(mcp::kInvalidParams, "paths must name at least one file or directory"));
  // --propose-only is fixed here and no argument can remove it. That keeps the promise the tool's
  // description makes, so it must stay in any change to this line.
  Args list = {"ingest", "--json", "--propose-only"};
  addFree(list, a.paths);
  return list;
}

tavro::Result<Args> tagLine(const mcpTagArgs& a) {
  if (a.paths.empty()) return Fail(mcp::NewError(mcp::kInvalidParams, "paths must name at least one document"));
  // As in ingestLine, --propose-only does not depend on the arguments. Adding "x" to document
  // "a.pdf" gives: tag, --json, --propose-only, --add, x, --, a.pdf.
  Args list = {"tag", "--json", "--propose-only"};
  addEach(list, "--add", a.add);
  addEach(list, "--remove", a.remove);
  if (a.force) list.emplace_back("--force");
  addFree(list, a.paths);
  return list;
}

tavro::Result<Args> resolveLine(const mcpResolveArgs& a) {
  Args list = {"resolve", "--json", "--for-send"};
  a.filters.apply(list);
  // Consent is only passed on. Whether the document is gated is not decided here, so an
  // unconfirmed call still runs the command and gets its answer.
  if (a.confirm) list.emplace_back("--confirm");
  // Without a reference this adds nothing, not even "--", and the filters alone select the
  // document.
  addFree(list, {a.reference});
  return list;
}

struct MCPTool {
  std::string Name;         // name
  bool Mutates = false;     // mutates
  std::string Description;  // description: the first sentence
};

// What --describe emits. The member defaults are already the fixed answer, so runMCP fills in only
// Tools. WriteJSON writes every key, even when the tool list is empty.
struct MCPPayload final : Payload {
  std::string Status = "ready";                  // server_status
  std::string Transport = std::string(kTransport);  // transport
  std::string Protocol = std::string(kProtocol);    // protocol_version
  std::vector<MCPTool> Tools;                    // tools
  std::string Message = std::string(kDescribeMessage);  // message

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    w.Key("server_status").String(Status);
    w.Key("transport").String(Transport);
    w.Key("protocol_version").String(Protocol);
    w.Key("tools").BeginArray();
    for (const auto& t : Tools) {
      w.BeginObject().Key("name").String(t.Name).Key("mutates").Bool(t.Mutates);
      w.Key("description").String(t.Description).EndObject();
    }
    w.EndArray();
    w.Key("message").String(Message);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.MCPPayload"; }
};

const Renderer humanMCP = HumanFor<MCPPayload>("mcp", [](Writer& w, const MCPPayload& p) -> Status {
  // The heading calls all the tools propose-only without looking at Mutates, so a tool that
  // changes something would need this text changed too.
  std::string out = fmt::format("{}\n\nTransport: {}, protocol {}\nTools ({}), all propose-only:\n", p.Message,
                                p.Transport, p.Protocol, p.Tools.size());
  // Names are padded to 18 columns: "resolve_for_send" has 16 characters, so two spaces of padding
  // and the separator follow it. A name over 18 would push its description out of line.
  for (const auto& t : p.Tools) out += fmt::format("  {:<18} {}\n", t.Name, t.Description);
  return w.Write(out);
});

std::vector<MCPTool> mcpToolSummary(Runtime& rt) {
  std::vector<MCPTool> out;
  // Built from the same set the server offers, so the summary cannot list different tools. The
  // handlers are created but not called. Mutates is a constant false here, not something read from
  // the tool.
  for (const auto& t : mcpToolSet(rt)) out.push_back(MCPTool{t.Name, false, firstSentence(t.Description)});
  return out;
}

struct mcpOptions {
  bool describe = false;
};

// Each tool call selects its own vault, so the server needs none to start.
Status runMCP(Runtime& rt, const mcpOptions& o) {
  // This branch returns before a server exists, so --describe reads nothing from standard input
  // and answers through the normal Emit path.
  if (o.describe) {
    auto payload = std::make_shared<MCPPayload>();
    payload->Tools = mcpToolSummary(rt);
    return rt.Emit(Response{"mcp", "ok", std::move(payload), {}, humanMCP, 0});
  }
  mcp::Server server;
  server.Name = "tavro";
  server.Version = rt.Version;
  server.Tools = mcpToolSet(rt);
  // The server borrows the runtime's streams by pointer. Serve is called in this same function, so
  // they stay valid for as long as it uses them.
  server.In = &rt.In;
  // The protocol speaks JSON, which escapes by its own rules.
  server.Out = &rt.RawOut;
  // Log lines go to standard error because standard output carries the protocol, where a stray
  // line would break the message stream.
  server.Log = &rt.Err;
  return server.Serve(rt.Ctx);
}

}  // namespace

mcpOutput mcpInvoke(Runtime& rt, const Context& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> line;
  // --vault has to come first, ahead of the subcommand. With rt.Vault "/v" a search becomes
  // --vault /v find --json; without one, the run finds its vault by itself.
  if (!rt.Vault.empty()) line = {"--vault", rt.Vault};
  line.insert(line.end(), args.begin(), args.end());
  // Output is collected in buffers because the process's real standard output belongs to the
  // protocol. They are local, so one call's text cannot end up in another's answer.
  StringWriter out, err;
  StringReader in;
  // The context is the one given for this call, not rt.Ctx.
  const int code = Main(ctx, rt.Version, line, out, err, in, "mcp");
  return mcpAnswer(out.str(), err.str(), code);
}

mcpOutput mcpAnswer(std::string_view out, std::string_view err, int code) {
  std::string text(str::TrimSpace(out));
  // Only a failure can leave an envelope unfinished, and it then reports
  // itself on standard error.
  const std::string_view report = str::TrimSpace(err);
  // All four conditions are needed. With exit 1, output {"results":[ and an error envelope on
  // standard error, the cut text is dropped for that envelope. With exit 0, or with nothing on
  // standard error, the text is kept even if it is not JSON.
  if (!text.empty() && code != 0 && !report.empty() && !nlohmann::json::accept(text)) text.clear();
  if (text.empty()) text = std::string(report);
  // Reached when both streams were blank, so that the agent never gets an empty answer. The
  // doubled braces are fmt's escape for single ones, and exit code 3 ends the text with "exit":3}.
  if (text.empty()) {
    text = fmt::format(
        "{{\"command\":\"tavro\",\"status\":\"error\",\"schema_version\":{},\"message\":\"the command produced no "
        "output\",\"exit\":{}}}",
        1, code);
  }
  return mcpOutput{std::move(text), code};
}

std::vector<mcp::Tool> mcpToolSet(Runtime& rt) {
  // The lambda refers to rt and does not copy it, so the returned tools must not be used after the
  // Runtime is gone.
  return mcpToolSet(rt, [&rt](const Context& ctx, const std::vector<std::string>& args) {
    return mcpInvoke(rt, ctx, args);
  });
}

std::vector<mcp::Tool> mcpToolSet(Runtime&, mcpInvoker invoke) {
  std::vector<mcp::Tool> tools;
  // invoke is copied into each handler and not moved, because the registrations below need it as
  // well.
  tools.push_back({"find", std::string(kFindDescription), withFilters(kFindProperties),
                   handlerFor<mcpFindArgs>(invoke, findLine)});
  tools.push_back({"ingest_propose", std::string(kIngestDescription), std::string(kIngestSchema),
                   handlerFor<mcpIngestArgs>(invoke, ingestLine)});
  tools.push_back({"tag", std::string(kTagDescription), std::string(kTagSchema), handlerFor<mcpTagArgs>(invoke, tagLine)});
  tools.push_back({"resolve_for_send", std::string(kResolveDescription), withFilters(kResolveProperties),
                   handlerFor<mcpResolveArgs>(invoke, resolveLine)});
  return tools;
}

std::string firstSentence(std::string_view text) {
  size_t at = text.find(". ");
  // A text that starts with ". " would give just "." as its summary, so it is returned whole.
  if (at == std::string_view::npos || at == 0) return std::string(text);
  // The + 1 keeps the full stop: in "Search the Tavro vault. Read-only." the match is at 22, and
  // the first 23 characters are returned.
  return std::string(text.substr(0, at + 1));
}

std::unique_ptr<Command> newMCPCommand(Runtime& rt) {
  // Shared ownership, because the flag writes through a pointer into the options and run reads
  // them after this function has returned; the closure's copy keeps them alive.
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
