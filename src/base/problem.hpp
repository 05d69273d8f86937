// What is wrong with a file tavro read, as fields a program reads beside the
// sentence a person reads.
#pragma once

#include <string>
#include <utility>

#include "base/error.hpp"

namespace tavro {

// What is wrong with a document, in fields a program reads; the error's
// message says the same for people. The YAML reader's errors carry
// one (Error::As<Problem>()), and so do the configuration's.
struct Problem final : ErrorDetail {
  // What kind of mistake: the YAML reader's "syntax", "empty",
  // "duplicate_key", "unknown_key", "wrong_type"; the configuration's own
  // (docs/json.md lists them all).
  std::string Code;
  // The key path it is about ("classify.engine", "doctypes[2].category",
  // list items counted from 0); empty when it is about no one key.
  std::string Key;
  // The line it stands on, from 1; 0 when not known.
  int Line = 0;
  // The value written there, when the mistake is in the value.
  std::string Value;
  // A finer code for some mistakes (why an expression does not compile).
  std::string Reason;
  // The file it is in, when the reader knows it.
  std::string File;
};

// An error whose text is `message`, carrying `problem`; `cause`, when
// given, is kept beneath it (its sentinel and errno still found).
Error WithProblem(std::string message, Problem problem, const Error* cause = nullptr);

// Why a command failed, as a code a program reads beside the message: the
// error envelope's `reason`, `refused` and `path` (docs/json.md lists the
// codes). Found through any number of wraps (Error::As<Reason>()).
struct Reason final : ErrorDetail {
  // Whether the command stopped before it changed anything.
  enum class Refused { no, yes };

  explicit Reason(std::string code, Refused refused = Refused::no, std::string path = {})
      : Code(std::move(code)), Refusal(refused), Path(std::move(path)) {}

  std::string Code;
  Refused Refusal;
  // The file or folder it is about, when it names one.
  std::string Path;
};

// An error whose text is `message`, carrying `reason`; `cause` as above.
Error WithReason(std::string message, Reason reason, const Error* cause = nullptr);

}  // namespace tavro
