// A small command tree: commands with persistent and local flags, argument
// count rules, help text and the lookup that the completion scripts share.
//
// Parsing follows the conventions every shell user expects:
//   - flags may stand anywhere among the arguments; the persistent flags of a
//     command's ancestors also before the command's name ("--vault X doctor");
//   - a lone "--" ends the flags: every further argument is positional;
//   - "--name=value" and "--name value"; a flag that takes a value takes the
//     next argument even when it begins with "-";
//   - bool flags as "--x", "--x=true" or "--x=false"; shorthands "-y", and
//     "-n 5", "-n5", "-n=5"; bool shorthands combine ("-yq");
//   - integers are decimal only (optional sign); durations are written like
//     "90s", "2m", "1h30m", "500ms";
//   - a string-list flag collects one element per occurrence, and a comma-list
//     flag also splits each value at commas.
//
// Failures are returned, never printed; their messages begin with the words
// the caller classifies as usage errors: "unknown flag", "unknown shorthand",
// "unknown command", "flag needs an argument", "invalid argument", and the
// argument-count texts of ArgRule.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "cli/io.hpp"

namespace tavro::cli {

enum class FlagKind {
  String,
  Bool,
  Int,
  Duration,
  StringList,   // one element per occurrence
  CommaList,    // one or more elements per occurrence, split at commas
};

// One flag bound to a variable that lives as long as the command tree.
struct Flag {
  std::string name;       // long name, without "--"
  char shorthand = 0;     // one-letter name, 0 when none
  std::string usage;      // help text
  FlagKind kind = FlagKind::String;
  std::string defText;    // the default as help shows it ("" for a zero default)
  bool changed = false;   // given on this command line
  std::variant<std::string*, bool*, int64_t*, std::chrono::nanoseconds*, std::vector<std::string>*> target;

  bool TakesValue() const { return kind != FlagKind::Bool; }
  // Parses `value` into the bound variable; the failure text is the cause
  // only ("parsing \"x\": invalid syntax").
  Status Set(std::string_view value);
  // The value's type name in help ("string", "int", ...; "" for a bool).
  std::string TypeName() const;
};

// The flags of one command (its local or its persistent set), in the order
// they were declared.
class FlagSet {
 public:
  // Each binds `*p`, sets it to `def` and returns the flag.
  Flag& String(std::string* p, std::string name, std::string def, std::string usage, char shorthand = 0);
  Flag& Bool(bool* p, std::string name, bool def, std::string usage, char shorthand = 0);
  Flag& Int(int64_t* p, std::string name, int64_t def, std::string usage, char shorthand = 0);
  Flag& Duration(std::chrono::nanoseconds* p, std::string name, std::chrono::nanoseconds def,
                 std::string usage, char shorthand = 0);
  // Repeatable; one element per occurrence, never split.
  Flag& StringList(std::vector<std::string>* p, std::string name, std::string usage, char shorthand = 0);
  // Repeatable; each occurrence is also split at commas.
  Flag& CommaList(std::vector<std::string>* p, std::string name, std::string usage, char shorthand = 0);

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShort(char c) const;
  const std::vector<std::unique_ptr<Flag>>& All() const { return flags_; }
  bool Empty() const { return flags_.empty(); }

 private:
  Flag& add(Flag f);
  std::vector<std::unique_ptr<Flag>> flags_;
};

class Command;

// How many positional arguments a command accepts.
class ArgRule {
 public:
  static ArgRule None();               // any argument: "unknown command %q for %q"
  static ArgRule Any();
  static ArgRule Exactly(int n);       // "accepts %d arg(s), received %d"
  static ArgRule AtMost(int n);        // "accepts at most %d arg(s), received %d"
  static ArgRule AtLeast(int n);       // "requires at least %d arg(s), only received %d"
  static ArgRule Between(int lo, int hi);  // "accepts between %d and %d arg(s), received %d"

  Status Check(const Command& cmd, const std::vector<std::string>& args) const;
  // The bounds (max -1: unbounded); completion uses them.
  int Min() const { return min_; }
  int Max() const { return max_; }

 private:
  enum class Kind { None, Any, Exactly, AtMost, AtLeast, Between };
  ArgRule(Kind k, int lo, int hi) : kind_(k), min_(lo), max_(hi) {}
  Kind kind_;
  int min_;
  int max_;
};

// The run function of a command: the command itself and its positional
// arguments. Commands capture their runtime and flag variables.
using RunFunc = std::function<Status(Command& cmd, const std::vector<std::string>& args)>;

class Command {
 public:
  Command(std::string use, std::string shortHelp, std::string longHelp = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string use;         // "find [query]": the name, then the argument synopsis
  std::string shortHelp;   // one line, in the parent's command list
  std::string longHelp;    // the help text's opening paragraph(s)
  ArgRule args = ArgRule::Any();
  std::vector<std::string> validArgs;  // offered by shell completion
  bool hideFlagsInUseLine = false;
  // Set on the root only: `--version` on the root prints this and a line end.
  std::string version;
  // Run when the command is chosen. A command without one prints its help.
  RunFunc run;
  // Run before `run` of this command and of every descendant (the nearest
  // ancestor's hook wins).
  RunFunc persistentPreRun;

  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistent_; }
  const FlagSet& Flags() const { return flags_; }
  const FlagSet& PersistentFlags() const { return persistent_; }

  Command& AddCommand(std::unique_ptr<Command> child);
  // Registration order; help and completion sort by name themselves.
  const std::vector<std::unique_ptr<Command>>& Commands() const { return children_; }
  Command* Parent() const { return parent_; }
  Command* Child(std::string_view name) const;
  Command& Root();

  // The first word of `use`.
  std::string Name() const;
  // "tavro model pull".
  std::string CommandPath() const;

  // Where help and version text go (set on the root; children ask the root).
  void SetOutput(Writer* out) { out_ = out; }
  Writer& Out();

  // The flag `name` as this command sees it: its own, its own persistent
  // ones, its ancestors' persistent ones, then "help".
  Flag* LookupFlag(std::string_view name);
  Flag* LookupShort(char c);
  // Whether the flag was given on this command line.
  bool Changed(std::string_view name);
  // Every flag valid on this command: local, own persistent, inherited.
  std::vector<Flag*> AllFlags();

  // The command the arguments name (flags skipped), and the arguments left
  // for it. The root given an argument that names no command fails with
  // "unknown command %q for %q".
  Result<std::pair<Command*, std::vector<std::string>>> Find(const std::vector<std::string>& args);

  // Finds the command, parses its flags, then: help when asked for; the
  // version for the root's `--version`; the argument-count check; the
  // persistent pre-run hook; the run function. Returns the first failure.
  Status Execute(const std::vector<std::string>& args);

  // The full help text (long description, usage, commands, flags).
  std::string HelpText();
  std::string UsageText();
  // Adds the parser's own `help` command and `-h/--help` flags through the
  // tree; idempotent. Execute and the completion scripts call it.
  void InitDefaults();

 private:
  Status parseFlags(const std::vector<std::string>& args, std::vector<std::string>& positional);
  std::string useLine() const;

  FlagSet flags_;
  FlagSet persistent_;
  bool helpFlag_ = false;
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
  Writer* out_ = nullptr;
  StringWriter unset_;
};

// Parses a duration in the form "1h30m", "90s", "1.5s", "500ms", "0".
Result<std::chrono::nanoseconds> ParseDuration(std::string_view s);
// The shortest form of a duration: "2s", "1m30s", "500ms", "0s".
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace tavro::cli
