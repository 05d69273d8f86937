/*
 * Turns a command line into one call of a command's run function, over a tree of commands that
 * each hold their own flags. Execute first completes the tree with help through InitDefaults, then
 * Find walks the words down to a command, parseFlags writes flag values straight into the
 * variables bound at declaration, and the argument rule is checked before run. Flags come in two
 * sets: local ones belong to one command, persistent ones are also seen by everything below it
 * through the parent pointers. Help texts are built from the same tree and flag data, so a
 * declared flag or child shows up without further work. Failures travel back as a Status or
 * Result, and here only help, version and usage text is written to the output.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/strings.hpp"

namespace tavro::cli {

namespace {

// The match is exact against the two lists, so "yes", "on" or "tRUE" are errors and not false.
Result<bool> parseBool(std::string_view v) {
  static constexpr std::string_view yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto y : yes)
    if (v == y) return true;
  for (auto n : no)
    if (v == n) return false;
  return Failf("parsing {}: invalid syntax", str::Quote(v));
}

// Decimal only: a leading "0x" or "0o" is not a number here, so a typo never
// turns into a different value.
Result<int64_t> parseInt(std::string_view v) {
  // The sign is taken off by hand because std::from_chars accepts no '+' and, for an unsigned
  // target, no '-'. A lone "-" leaves no digits and fails as invalid syntax.
  std::string_view digits = v;
  bool neg = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // With nothing but digits left, the from_chars below can fail only by overflow, which keeps the
  // two error messages apart.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Failf("parsing {}: invalid syntax", str::Quote(v));
  uint64_t mag = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
  // The negative range is one larger: "-9223372036854775808" has the magnitude 2^63 and is
  // accepted, while the same digits without the sign are out of range.
  const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  if (ec != std::errc() || ptr != digits.data() + digits.size() || mag > limit)
    return Failf("parsing {}: value out of range", str::Quote(v));
  // Negating in unsigned arithmetic avoids signed overflow for the magnitude 2^63, which no
  // positive int64_t can hold.
  return neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

// The elements of `v` read as one line of comma-separated values: a field
// in double quotes may hold commas, and "" stands for one quote inside it.
// An empty value adds nothing.
Result<std::vector<std::string>> splitCommas(std::string_view v) {
  // Each pass of the outer loop reads one field and leaves i on the comma after it or at the end.
  // The input a,"b,c",d gives three elements: a, then b,c and then d.
  std::vector<std::string> out;
  if (v.empty()) return out;
  size_t i = 0;
  for (;;) {
    std::string field;
    if (i < v.size() && v[i] == '"') {
      ++i;
      for (;;) {
        if (i >= v.size()) return Failf("extraneous or missing \" in quoted-field");
        if (v[i] == '"') {
          if (i + 1 < v.size() && v[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += v[i++];
      }
      // A closing quote must end the field, so "a"b is refused instead of being joined into ab.
      if (i < v.size() && v[i] != ',') return Failf("extraneous or missing \" in quoted-field");
    } else {
      size_t end = v.find(',', i);
      if (end == std::string_view::npos) end = v.size();
      field.assign(v.substr(i, end - i));
      if (field.find('"') != std::string::npos) return Failf("bare \" in non-quoted-field");
      i = end;
    }
    out.push_back(std::move(field));
    if (i >= v.size()) return out;
    // After a trailing comma i equals v.size(), and the next pass still adds an empty field: "a,"
    // gives two elements, the second one empty.
    ++i;  // the comma
  }
}

// Edit distance by bytes, keeping two rows of the table: prev[j] is the distance from the first
// i-1 bytes of a to the first j bytes of b. Swapped letters count as two edits, so "lits" is 2
// away from "list".
size_t levenshtein(std::string_view a, std::string_view b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
    }
    // The row just filled becomes prev, which is why the result is read from prev, also when a is
    // empty and the loop never runs.
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// Pads by bytes and never cuts: a string already n bytes or longer comes back unchanged.
std::string rpad(std::string s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

std::string trimRightSpace(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// The help lines of `flags`, sorted by name, their texts aligned.
std::string flagUsages(std::vector<const Flag*> flags) {
  // The vector was taken by value, so sorting leaves the caller's order and the order of
  // declaration alone.
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::vector<std::pair<std::string, std::string>> lines;
  size_t width = 0;
  for (const Flag* f : flags) {
    // Both forms put the "--" in the same column: "  -x, " and the six spaces are equally long.
    std::string left = f->shorthand ? fmt::format("  -{}, --{}", f->shorthand, f->name)
                                    : fmt::format("      --{}", f->name);
    if (auto t = f->TypeName(); !t.empty()) left += " " + t;
    std::string right = f->usage;
    if (!f->defText.empty()) {
      right += f->kind == FlagKind::String ? fmt::format(" (default {})", str::Quote(f->defText))
                                           : fmt::format(" (default {})", f->defText);
    }
    // The width is known only after all flags were seen, so the lines are collected first and
    // padded in a second loop. There, further lines of a usage text are indented by width + 3,
    // under the start of the first.
    width = std::max(width, left.size());
    lines.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (auto& [left, right] : lines) {
    out += rpad(left, width) + "   " + str::ReplaceAll(right, "\n", "\n" + std::string(width + 3, ' ')) + "\n";
  }
  return out;
}

}  // namespace

// ---- flags ----

Status Flag::Set(std::string_view value) {
  // The value is parsed before the target is written, so a failing value leaves the variable as it
  // was. The alternative held by target must match kind, since std::get throws otherwise; the
  // FlagSet methods that declare flags pair them up.
  switch (kind) {
    case FlagKind::String:
      *std::get<std::string*>(target) = std::string(value);
      return {};
    case FlagKind::Bool: {
      auto b = parseBool(value);
      if (!b) return Fail(b.error());
      *std::get<bool*>(target) = *b;
      return {};
    }
    case FlagKind::Int: {
      auto n = parseInt(value);
      if (!n) return Fail(n.error());
      *std::get<int64_t*>(target) = *n;
      return {};
    }
    case FlagKind::Duration: {
      auto d = ParseDuration(value);
      if (!d) return Fail(d.error());
      *std::get<std::chrono::nanoseconds*>(target) = *d;
      return {};
    }
    case FlagKind::StringList:
      // List kinds append, so repeating the flag accumulates. Here the text goes in whole, commas
      // included, and an empty value adds an empty element; a CommaList splits it and adds nothing
      // for an empty value.
      std::get<std::vector<std::string>*>(target)->emplace_back(value);
      return {};
    case FlagKind::CommaList: {
      auto parts = splitCommas(value);
      if (!parts) return Fail(parts.error());
      auto* list = std::get<std::vector<std::string>*>(target);
      for (auto& part : *parts) list->push_back(std::move(part));
      return {};
    }
  }
  return {};
}

// The word shown after the flag name in help. A boolean has none because it can be given without a
// value.
std::string Flag::TypeName() const {
  switch (kind) {
    case FlagKind::String: return "string";
    case FlagKind::Bool: return "";
    case FlagKind::Int: return "int";
    case FlagKind::Duration: return "duration";
    case FlagKind::StringList: return "stringArray";
    case FlagKind::CommaList: return "strings";
  }
  return "";
}

// Flags are held by unique_ptr so that the returned reference and the pointers from Lookup stay
// valid when later declarations make the vector grow.
Flag& FlagSet::add(Flag f) {
  flags_.push_back(std::make_unique<Flag>(std::move(f)));
  return *flags_.back();
}

Flag& FlagSet::String(std::string* p, std::string name, std::string def, std::string usage, char shorthand) {
  *p = def;
  // The default was copied to the variable before def is moved into the help text, so the variable
  // is usable even if the flag is never given. The flag keeps only the pointer p, and the variable
  // must live as long as the flag can be set.
  return add(Flag{std::move(name), shorthand, std::move(usage), FlagKind::String, std::move(def), false, p});
}

Flag& FlagSet::Bool(bool* p, std::string name, bool def, std::string usage, char shorthand) {
  *p = def;
  // A false default is stored as empty text, which makes flagUsages leave out the "(default ...)"
  // part. Int and Duration do the same for zero.
  return add(Flag{std::move(name), shorthand, std::move(usage), FlagKind::Bool, def ? "true" : "", false, p});
}

Flag& FlagSet::Int(int64_t* p, std::string name, int64_t def, std::string usage, char shorthand) {
  *p = def;
  return add(Flag{std::move(name), shorthand, std::move(usage), FlagKind::Int,
                  def ? std::to_string(def) : "", false, p});
}

Flag& FlagSet::Duration(std::chrono::nanoseconds* p, std::string name, std::chrono::nanoseconds def,
                        std::string usage, char shorthand) {
  *p = def;
  return add(Flag{std::move(name), shorthand, std::move(usage), FlagKind::Duration,
                  def.count() ? FormatDuration(def) : "", false, p});
}

Flag& FlagSet::StringList(std::vector<std::string>* p, std::string name, std::string usage, char shorthand) {
  // Lists start empty and have no default, because Set only appends and given values would
  // otherwise be added to the default ones.
  p->clear();
  return add(Flag{std::move(name), shorthand, std::move(usage), FlagKind::StringList, "", false, p});
}

Flag& FlagSet::CommaList(std::vector<std::string>* p, std::string name, std::string usage, char shorthand) {
  p->clear();
  return add(Flag{std::move(name), shorthand, std::move(usage), FlagKind::CommaList, "", false, p});
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (auto& f : flags_)
    if (f->name == name) return f.get();
  return nullptr;
}

Flag* FlagSet::LookupShort(char c) const {
  for (auto& f : flags_)
    if (f->shorthand == c) return f.get();
  return nullptr;
}

// ---- argument rules ----

ArgRule ArgRule::None() { return ArgRule(Kind::None, 0, 0); }
// A maximum of -1 stands for no upper bound; Check does not read it for the kinds that use it.
ArgRule ArgRule::Any() { return ArgRule(Kind::Any, 0, -1); }
ArgRule ArgRule::Exactly(int n) { return ArgRule(Kind::Exactly, n, n); }
ArgRule ArgRule::AtMost(int n) { return ArgRule(Kind::AtMost, 0, n); }
ArgRule ArgRule::AtLeast(int n) { return ArgRule(Kind::AtLeast, n, -1); }
ArgRule ArgRule::Between(int lo, int hi) { return ArgRule(Kind::Between, lo, hi); }

Status ArgRule::Check(const Command& cmd, const std::vector<std::string>& args) const {
  const int n = static_cast<int>(args.size());
  switch (kind_) {
    case Kind::None:
      // A surplus word is reported as an unknown command and not as a wrong count. Find leaves
      // such a word in place below the root, so this is where a mistyped subcommand of a group
      // that has a run function ends up.
      if (n > 0) return Failf("unknown command {} for {}", str::Quote(args[0]), str::Quote(cmd.CommandPath()));
      return {};
    case Kind::Any:
      return {};
    case Kind::Exactly:
      if (n != min_) return Failf("accepts {} arg(s), received {}", min_, n);
      return {};
    case Kind::AtMost:
      if (n > max_) return Failf("accepts at most {} arg(s), received {}", max_, n);
      return {};
    case Kind::AtLeast:
      if (n < min_) return Failf("requires at least {} arg(s), only received {}", min_, n);
      return {};
    case Kind::Between:
      if (n < min_ || n > max_) return Failf("accepts between {} and {} arg(s), received {}", min_, max_, n);
      return {};
  }
  return {};
}

// ---- commands ----

Command::Command(std::string use, std::string shortHelp, std::string longHelp)
    : use(std::move(use)), shortHelp(std::move(shortHelp)), longHelp(std::move(longHelp)) {}

Command& Command::AddCommand(std::unique_ptr<Command> child) {
  // The parent link must be set for inherited flags, the command path and the shared output to
  // work. It is a plain pointer, so the parent must not move in memory while it has children.
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command* Command::Child(std::string_view name) const {
  for (auto& c : children_)
    if (c->Name() == name) return c.get();
  return nullptr;
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return *c;
}

std::string Command::Name() const {
  // The name is the first word of the use line: "help [command]" is found as "help".
  auto sp = use.find(' ');
  return sp == std::string::npos ? use : use.substr(0, sp);
}

std::string Command::CommandPath() const {
  return parent_ ? parent_->CommandPath() + " " + Name() : Name();
}

Writer& Command::Out() {
  // Only the command itself and the root are asked for an output; one set on a command in between
  // does not reach its children.
  Command& root = Root();
  if (out_) return *out_;
  if (root.out_) return *root.out_;
  // A tree without an output is a programming fault; collecting the text
  // keeps it from crashing and from reaching the process's own streams.
  return root.unset_;
}

// Local flags win over persistent ones, and of those the nearest ancestor's wins. A parent's local
// flags are not found from a child.
Flag* Command::LookupFlag(std::string_view name) {
  if (Flag* f = flags_.Lookup(name)) return f;
  for (Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_.Lookup(name)) return f;
  return nullptr;
}

Flag* Command::LookupShort(char c) {
  if (Flag* f = flags_.LookupShort(c)) return f;
  for (Command* p = this; p; p = p->parent_)
    if (Flag* f = p->persistent_.LookupShort(c)) return f;
  return nullptr;
}

bool Command::Changed(std::string_view name) {
  Flag* f = LookupFlag(name);
  return f && f->changed;
}

std::vector<Flag*> Command::AllFlags() {
  // Flags hidden by a nearer one of the same name are listed too, in the order in which LookupFlag
  // searches.
  std::vector<Flag*> out;
  for (auto& f : flags_.All()) out.push_back(f.get());
  for (Command* c = this; c; c = c->parent_)
    for (auto& f : c->persistent_.All()) out.push_back(f.get());
  return out;
}

// Each step first checks whether its part exists, so a second call adds nothing. This matters
// because Execute runs it for the whole tree and the help command runs it again on the command it
// shows.
void Command::InitDefaults() {
  if (!LookupFlag("help")) {
    // If 'h' is already taken here or by an inherited flag, the help flag gets no shorthand and
    // stays reachable as --help.
    char sh = LookupShort('h') ? 0 : 'h';
    flags_.Bool(&helpFlag_, "help", false, "help for " + Name(), sh);
  }
  if (!parent_ && !children_.empty() && !Child("help")) {
    auto help = std::make_unique<Command>(
        "help [command]", "Help about any command",
        fmt::format("Help provides help for any command in the application.\n"
                    "Simply type {} help [path to command] for full details.",
                    Name()));
    help->run = [](Command& self, const std::vector<std::string>& args) -> Status {
      Command& root = self.Root();
      auto found = root.Find(args);
      // Root as the result with words given means that nothing was matched, for instance when only
      // flags follow. A word that fails below the root is ignored: the help of the deepest command
      // found is shown.
      if (!found || (found->first == &root && !args.empty())) {
        std::string topics;
        for (auto& a : args) topics += (topics.empty() ? "`" : " `") + a + "`";
        if (auto s = Fprintf(self.Out(), "Unknown help topic [{}]\n", topics); !s) return s;
        return self.Out().Write(root.UsageText());
      }
      found->first->InitDefaults();
      return self.Out().Write(found->first->HelpText());
    };
    // The help command joins before the loop over the children, so it gets its own --help flag
    // like the others.
    AddCommand(std::move(help));
  }
  for (auto& c : children_) c->InitDefaults();
}

// Each round finds one command word, removes it and goes down one level; flags stay in rest for
// parseFlags. With "--json" a boolean flag, "--json people list x" resolves to list under people,
// if both exist, with "--json" and "x" left over.
Result<std::pair<Command*, std::vector<std::string>>> Command::Find(const std::vector<std::string>& args) {
  Command* cur = this;
  std::vector<std::string> rest = args;
  for (;;) {
    // The first word that is neither a flag nor a flag's value.
    std::optional<size_t> word;
    for (size_t i = 0; i < rest.size(); ++i) {
      const std::string& s = rest[i];
      // Words after "--" are never taken as command names.
      if (s == "--") break;
      if (s.starts_with("--")) {
        if (s.find('=') == std::string::npos) {
          Flag* f = cur->LookupFlag(std::string_view(s).substr(2));
          // The next word is this flag's value and must not be read as a command. Flags are looked
          // up on the command reached so far, so one that is declared only further down is not
          // known yet and its separate value counts as a word.
          if (f && f->TakesValue()) ++i;
        }
        continue;
      }
      // A lone "-" is no flag and is treated as a word.
      if (s.size() > 1 && s[0] == '-') {
        if (s.size() == 2) {
          Flag* f = cur->LookupShort(s[1]);
          if (f && f->TakesValue()) ++i;
        }
        continue;
      }
      word = i;
      break;
    }
    if (!word) break;
    Command* child = cur->Child(rest[*word]);
    if (!child) {
      // Only a root with children rejects an unknown word. Deeper down the word may be an
      // argument, so it stays in rest for the argument rule.
      if (cur->parent_ == nullptr && !cur->children_.empty()) {
        std::string msg = fmt::format("unknown command {} for {}", str::Quote(rest[*word]),
                                      str::Quote(cur->CommandPath()));
        std::vector<std::string> near;
        for (auto& c : cur->children_) {
          std::string name = c->Name();
          // A name is suggested within two edits, case counted, or if the typed word is its
          // beginning with case ignored: "lits" suggests "list", and so does "LI".
          if (levenshtein(rest[*word], name) <= 2 ||
              str::HasPrefix(str::AsciiLower(name), str::AsciiLower(rest[*word])))
            near.push_back(name);
        }
        std::sort(near.begin(), near.end());
        if (!near.empty()) msg += "\n\nDid you mean this?\n\t" + str::Join(near, "\n\t") + "\n";
        return Fail(Error(std::move(msg)));
      }
      break;
    }
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(*word));
    cur = child;
  }
  return std::make_pair(cur, std::move(rest));
}

// Flags and positional words may be mixed in any order. Values are stored as they are read, so
// after an error the flags before it have already been set.
Status Command::parseFlags(const std::vector<std::string>& args, std::vector<std::string>& positional) {
  auto setFlag = [](Flag& f, std::string_view value, std::string_view shown) -> Status {
    if (auto s = f.Set(value); !s)
      return Failf("invalid argument {} for {} flag: {}", str::Quote(value), str::Quote(shown), s.error().Message());
    // Set only after a successful parse; this lets Changed tell a given value from an equal
    // default.
    f.changed = true;
    return {};
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return {};
    }
    // An empty string and a lone "-" are positional. A negative number such as "-5" is not and
    // would be read as shorthand 5, so it has to follow "--".
    if (s.size() < 2 || s[0] != '-') {
      positional.push_back(s);
      continue;
    }
    if (s[1] == '-') {
      std::string_view body = std::string_view(s).substr(2);
      if (body.empty() || body[0] == '-' || body[0] == '=') return Failf("bad flag syntax: {}", s);
      auto eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      Flag* f = LookupFlag(name);
      if (!f) return Failf("unknown flag: --{}", name);
      std::string shown = f->shorthand ? fmt::format("-{}, --{}", f->shorthand, f->name) : "--" + f->name;
      std::string value;
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (!f->TakesValue()) {
        // A boolean never takes the next word: in "--json false" the word "false" becomes
        // positional, and only "--json=false" switches it off.
        value = "true";
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, so "--limit -5" passes "-5" to an int
        // flag, and even "--" would be used up as a value.
        value = args[++i];
      } else {
        return Failf("flag needs an argument: {}", s);
      }
      if (auto st = setFlag(*f, value, shown); !st) return st;
      continue;
    }
    // One or more shorthands: "-y", "-yq", "-n5", "-n=5", "-n 5".
    std::string_view rest = std::string_view(s).substr(1);
    // The whole group is kept for messages, as rest shrinks with each letter read.
    const std::string_view all = rest;
    while (!rest.empty()) {
      char c = rest[0];
      rest.remove_prefix(1);
      Flag* f = LookupShort(c);
      if (!f) return Failf("unknown shorthand flag: '{}' in -{}", c, all);
      std::string shown = fmt::format("-{}, --{}", f->shorthand, f->name);
      std::string value;
      // The "=" form is tested first so that it works for booleans too: "-y=false". It ends the
      // group.
      if (!rest.empty() && rest[0] == '=') {
        value = std::string(rest.substr(1));
        rest = {};
      } else if (!f->TakesValue()) {
        value = "true";
      } else if (!rest.empty()) {
        // For a flag that takes a value the rest of the group is the value: in "-yn5", with y
        // boolean, y becomes true and n gets "5".
        value = std::string(rest);
        rest = {};
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return Failf("flag needs an argument: '{}' in -{}", c, all);
      }
      if (auto st = setFlag(*f, value, shown); !st) return st;
    }
  }
  return {};
}

// The order matters: InitDefaults must come first so that --help and the help command exist when
// Find and parseFlags look for them.
Status Command::Execute(const std::vector<std::string>& args) {
  InitDefaults();
  auto found = Find(args);
  if (!found) return Fail(found.error());
  auto& [cmd, rest] = *found;
  std::vector<std::string> positional;
  if (auto s = cmd->parseFlags(rest, positional); !s) return s;
  // Help is answered before the argument rule, so --help works with a wrong number of arguments. A
  // bad flag still fails first.
  if (cmd->helpFlag_) return cmd->Out().Write(cmd->HelpText());
  if (!cmd->version.empty()) {
    // The kind is tested before std::get because a flag named "version" of another kind would make
    // it throw.
    if (Flag* v = cmd->LookupFlag("version"); v && v->kind == FlagKind::Bool && *std::get<bool*>(v->target))
      return cmd->Out().Write(cmd->version + "\n");
  }
  // A command without a run function only groups others and shows its help; its argument rule is
  // not applied.
  if (!cmd->run) return cmd->Out().Write(cmd->HelpText());
  if (auto s = cmd->args.Check(*cmd, positional); !s) return s;
  // Only the nearest hook runs, starting with the command's own. A command that sets one replaces
  // its ancestors' hook and must call that itself if it is needed. The hook is passed the command
  // to be run, not the one that declares it.
  for (Command* c = cmd; c; c = c->parent_) {
    if (c->persistentPreRun) {
      if (auto s = c->persistentPreRun(*cmd, positional); !s) return s;
      break;
    }
  }
  return cmd->run(*cmd, positional);
}

std::string Command::useLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
  // Inherited flags count as well, and a use line that already says "[flags]" does not get it
  // twice.
  bool hasFlags = !flags_.Empty() || !persistent_.Empty();
  for (Command* c = parent_; c && !hasFlags; c = c->parent_) hasFlags = !c->persistent_.Empty();
  if (hasFlags && !hideFlagsInUseLine && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

// The help flag and command are listed only once InitDefaults has added them.
std::string Command::UsageText() {
  std::string out = "Usage:";
  if (run) out += "\n  " + useLine();
  std::vector<const Command*> subs;
  for (auto& c : children_) subs.push_back(c.get());
  std::sort(subs.begin(), subs.end(), [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  if (!subs.empty()) {
    out += "\n  " + CommandPath() + " [command]";
    // The name column is at least 11 wide and grows with the longest name.
    size_t pad = 11;
    for (auto* c : subs) pad = std::max(pad, c->Name().size());
    out += "\n\nAvailable Commands:";
    for (auto* c : subs) out += "\n  " + rpad(c->Name(), pad) + " " + c->shortHelp;
  }
  std::vector<const Flag*> local, inherited;
  for (auto& f : flags_.All()) local.push_back(f.get());
  for (auto& f : persistent_.All()) local.push_back(f.get());
  for (Command* c = parent_; c; c = c->parent_)
    for (auto& f : c->persistent_.All()) inherited.push_back(f.get());
  // Trimming drops the newline that flagUsages ends with, so each section puts its own blank line
  // in front and the text ends in exactly one newline.
  if (!local.empty()) out += "\n\nFlags:\n" + trimRightSpace(flagUsages(local));
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + trimRightSpace(flagUsages(inherited));
  if (!subs.empty())
    out += fmt::format("\n\nUse \"{} [command] --help\" for more information about a command.", CommandPath());
  out += "\n";
  return out;
}

std::string Command::HelpText() {
  std::string desc = trimRightSpace(longHelp.empty() ? shortHelp : longHelp);
  std::string out;
  if (!desc.empty()) out = desc + "\n\n";
  return out + UsageText();
}

// ---- durations ----

Result<std::chrono::nanoseconds> ParseDuration(std::string_view orig) {
  auto invalid = [&] { return Failf("time: invalid duration {}", str::Quote(orig)); };
  std::string_view s = orig;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number allowed without a unit, also as "-0" or "+0"; "00" is not and fails for
  // lack of a unit.
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return invalid();
  using u128 = unsigned __int128;
  // Sums are kept as 128-bit magnitudes up to 2^63 and the sign is applied at the end, so overflow
  // is found by comparison and not by wrapping.
  const u128 limit = u128(1) << 63;
  u128 total = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Each pass adds one number with its unit: "1h30m" adds 3600 s and then 1800 s. Units may come
  // in any order and may repeat.
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return invalid();
    u128 whole = 0;
    size_t n = 0;
    while (n < s.size() && isDigit(s[n])) {
      whole = whole * 10 + u128(s[n] - '0');
      // Checked at each digit, so a long run of digits cannot overflow even the 128-bit value.
      if (whole > limit) return invalid();
      ++n;
    }
    bool pre = n > 0;
    s.remove_prefix(n);
    u128 frac = 0, scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t m = 0;
      while (m < s.size() && isDigit(s[m])) {
        // At most 18 fraction digits are kept, so frac * unit stays below 3.6e30 and fits in 128
        // bits.
        if (scale < u128(1000000000000000000ull)) {  // extra digits cannot matter
          frac = frac * 10 + u128(s[m] - '0');
          scale *= 10;
        }
        ++m;
      }
      post = m > 0;
      s.remove_prefix(m);
    }
    // Digits are needed on at least one side of the point: ".5s" and "5.s" pass, ".s" does not.
    if (!pre && !post) return invalid();
    // The unit runs up to the next digit or point, so a space becomes part of it: "1h 30m" fails
    // on the unknown unit "h ".
    size_t u = 0;
    while (u < s.size() && s[u] != '.' && !isDigit(s[u])) ++u;
    if (u == 0) return Failf("time: missing unit in duration {}", str::Quote(orig));
    std::string_view unitName = s.substr(0, u);
    s.remove_prefix(u);
    // Microseconds may be written with "us" or with either of two look-alike characters, the micro
    // sign and the Greek mu.
    u128 unit = 0;
    if (unitName == "ns") unit = 1;
    else if (unitName == "us" || unitName == "\u00b5s" || unitName == "\u03bcs") unit = 1000;
    else if (unitName == "ms") unit = 1000000;
    else if (unitName == "s") unit = 1000000000ull;
    else if (unitName == "m") unit = 60ull * 1000000000ull;
    else if (unitName == "h") unit = 3600ull * 1000000000ull;
    else return Failf("time: unknown unit {} in duration {}", str::Quote(unitName), str::Quote(orig));
    u128 v = whole * unit;
    if (v > limit) return invalid();
    // What is left below a nanosecond is cut off. For "1.5h" this adds 5 * 3600e9 / 10, which is
    // 1800 s; for "1.5ns" it adds 0.
    v += frac * unit / scale;
    total += v;
    if (total > limit) return invalid();
  }
  // Exactly 2^63 nanoseconds exists only as a negative value.
  if (!neg && total == limit) return invalid();
  int64_t ns = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(total)) : static_cast<int64_t>(total);
  return std::chrono::nanoseconds(ns);
}

std::string FormatDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit in the
  // signed type.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  // Whole units plus a fraction without trailing zeros.
  auto fixed = [](uint64_t v, uint64_t unit, int digits) {
    std::string s = std::to_string(v / unit);
    uint64_t rem = v % unit;
    if (rem) {
      // The remainder is padded to the full number of digits before zeros are cut: 1050 ns has the
      // remainder 50, becomes "050", then "05", and prints as 1.05 microseconds.
      std::string f = fmt::format("{:0{}}", rem, digits);
      while (!f.empty() && f.back() == '0') f.pop_back();
      s += "." + f;
    }
    return s;
  };
  std::string out;
  if (u < 1000) {
    out = std::to_string(u) + "ns";
  } else if (u < 1000000) {
    out = fixed(u, 1000, 3) + "\u00b5s";
  } else if (u < 1000000000) {
    out = fixed(u, 1000000, 6) + "ms";
  } else {
    const uint64_t sec = 1000000000ull;
    // Once hours are present the minutes are printed even when zero, and seconds are always
    // printed: 3600 s gives "1h0m0s" and 90.5 s gives "1m30.5s". ParseDuration reads these forms
    // back to the same value.
    uint64_t h = u / (3600 * sec), m = u / (60 * sec) % 60;
    std::string secs = fixed(u % (60 * sec), sec, 9) + "s";
    if (h) out = fmt::format("{}h{}m{}", h, m, secs);
    else if (m) out = fmt::format("{}m{}", m, secs);
    else out = secs;
  }
  return neg ? "-" + out : out;
}

}  // namespace tavro::cli
