// What a command prints: one Response, rendered either as the stable JSON
// envelope or as human text.
//
// Writing a command against this API
// ----------------------------------
// 1. Declare the payload as a struct deriving from Payload. WriteJSON writes
//    the members in their documented order with the json::Writer (maps with
//    sorted keys; members "left out when empty" skipped by the struct
//    itself). TypeName names the type for "unexpected payload" messages.
//
//      struct UsePayload final : Payload {
//        std::string Vault, Settings;
//        bool Changed = false;
//        void WriteJSON(json::Writer& w) const override;
//        std::string TypeName() const override { return "cli.UsePayload"; }
//      };
//
// 2. Write the human renderer with HumanFor<T>: it receives the payload as
//    its own type, and any other payload fails with
//    "<name>: unexpected payload <TypeName>".
//
//      Renderer humanUse = HumanFor<UsePayload>("use", [](Writer& w, const UsePayload& p) {...});
//
// 3. Build a Response and hand it to Runtime::Emit (runtime.hpp); return
//    whatever Emit returns from the run function.
//
// The envelope lifts an object payload's members to the top level next to
// "command", "status", "schema_version" and "warnings" (a payload may not
// use those four keys); any other payload (a list, a string...) goes under
// "data". The top-level keys are sorted and the bytes are those our own
// JSON writer produced, re-indented by two spaces, with a final line end.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/problem.hpp"
#include "cli/io.hpp"

namespace tavro::cli {

// A command's payload record.
struct Payload {
  virtual ~Payload() = default;
  // The payload's JSON value (usually one object).
  virtual void WriteJSON(json::Writer& w) const = 0;
  // The type's name as "unexpected payload" messages show it.
  virtual std::string TypeName() const = 0;
  // A member too large to hold in memory: WriteJSON leaves it out, and the
  // envelope writes its value with StreamJSON, straight to the output, when
  // its key comes. Empty: nothing is streamed.
  virtual std::string_view StreamedKey() const { return {}; }
  // The streamed member's value, laid out as the envelope lays out a
  // top-level member's value (its nested lines begin with two spaces per
  // level, counting the envelope's own). Only output failures end it.
  virtual Status StreamJSON(Writer& out) const;
};

// The human rendering of a payload.
using Renderer = std::function<Status(Writer& w, const Payload* payload)>;

// The type name of `p`, "<nil>" for none.
std::string TypeNameOf(const Payload* p);
// "<name>: unexpected payload <type>" ("unexpected payload <type>" when the
// name is empty).
Error UnexpectedPayload(std::string_view name, const Payload* p);

// A renderer for payloads of type T; any other payload fails with
// UnexpectedPayload(name, payload).
template <class T>
Renderer HumanFor(std::string name, std::function<Status(Writer&, const T&)> render) {
  return [name = std::move(name), render = std::move(render)](Writer& w, const Payload* p) -> Status {
    const T* t = dynamic_cast<const T*>(p);
    if (!t) return Fail(UnexpectedPayload(name, p));
    return render(w, *t);
  };
}

// The outcome of one command. Members named like their types name the type
// through `cli::`.
struct Response {
  std::string Command;  // as the envelope shows it: "ingest", "model pull", "tavro"
  std::string Status;   // "ok", "proposed", "confirmation_required", "findings" or "error"
  std::shared_ptr<const cli::Payload> Payload;  // none: the envelope keys alone
  std::vector<std::string> Warnings;            // in the order the command produced them
  Renderer Human;       // none: nothing printed in human mode (see Runtime::Emit)
  int Exit = 0;         // the process exit code the response asks for
  // A command that failed part-way after changing something reports what it
  // did: the envelope (status "error") carries the payload and this error's
  // text as "message"; human mode prints the payload, then "tavro: <message>".
  std::optional<tavro::Error> Failure;
};

// A Problem as JSON: "code", then "key", "line", "value", "reason"
// and "file", each left out when empty (docs/json.md).
void WriteProblem(json::Writer& w, const Problem& p);

// The payload of a failure.
struct errorPayload final : Payload {
  std::string Message;
  std::string Hint;  // left out when empty
  // What is wrong with the file tavro read (vault.yaml), when that is why
  // the command failed; left out otherwise.
  std::optional<tavro::Problem> Problem;
  // Why, as a code, when a program needs one to tell the failure apart.
  std::optional<tavro::Reason> Why;
  void WriteJSON(json::Writer& w) const override;
  std::string TypeName() const override { return "cli.errorPayload"; }
};

// "tavro: <message>\n" and, with a hint, "  hint: <hint>\n".
extern const Renderer humanError;

// The response of a failure: status "error", an errorPayload holding the
// message (no hint), the renderer humanError, and `exit`.
Response ErrorResponse(std::string_view command, std::string_view message, int exit);
// The same for `err`, with the problem it carries when that names the file
// it is in.
Response ErrorResponse(std::string_view command, const Error& err, int exit);

// "manifest: <manifest> (reverse with `tavro rollback <arg>`)", the argument
// quoted for a shell.
std::string RollbackHint(std::string_view manifest, std::string_view arg);

// The envelope's bytes, or "encode <cmd> payload: ..." / "<cmd> payload
// uses reserved envelope key ...".
Result<std::string> Envelope(const Response& r);
// Envelope, written to `out` as it is made: a streamed member never stands
// whole in memory. Every check is made before the first byte is written.
Status WriteEnvelope(const Response& r, Writer& out);

// The stable bytes of an object given as key -> already encoded value:
// keys sorted bytewise, two-space indentation, a final line end.
std::string marshalStable(const std::map<std::string, std::string>& members);

// The members of a JSON object text as key (decoded) -> value (its bytes).
// A later duplicate key replaces an earlier one.
Result<std::map<std::string, std::string>> SplitObject(std::string_view encoded);

}  // namespace tavro::cli
