/*
 * Runs argument lists through a small command tree and looks at what they leave behind. Tree binds
 * flags to its own members; Execute finds the command, parses the flags into those members, checks
 * the arguments and calls the run function, which notes its path and arguments in ran and gotArgs.
 * An empty ran therefore shows that no recording command was reached, as after an error or a
 * request for help. Those members keep what a run wrote, so the table loops build a new Tree for
 * each case. Durations are tested on their own at the end.
 */
#include "cli/command.hpp"

#include <gtest/gtest.h>

namespace tavro::cli {
namespace {

using std::chrono::nanoseconds;

// A small tree like the program's: persistent flags on the root, a command
// with every kind of flag, a nested command.
struct Tree {
  StringWriter out;
  std::string vault;
  bool json = false;
  std::string person;
  bool yes = false;
  bool active = false;
  int64_t limit = 0;
  int64_t lines = 0;
  nanoseconds debounce{0};
  std::vector<std::string> tags, owners;
  std::string ran;
  std::vector<std::string> gotArgs;
  // Flags and run functions hold pointers into this object, so a Tree must stay where it was
  // built. Being declared last, root is destroyed first, while the variables its flags point to
  // still exist.
  std::unique_ptr<Command> root;

  Tree() {
    root = std::make_unique<Command>("tavro", "test root");
    // With no arguments allowed, a stray word after the root is reported as an unknown command.
    root->args = ArgRule::None();
    root->run = [](Command&, const std::vector<std::string>&) -> Status { return {}; };
    root->SetOutput(&out);
    // Persistent flags belong to the commands below as well, so --vault is accepted both before
    // find and after model pull.
    root->PersistentFlags().String(&vault, "vault", "", "vault");
    root->PersistentFlags().Bool(&json, "json", false, "json");
    auto find = std::make_unique<Command>("find [query]", "find things");
    find->Flags().String(&person, "person", "", "person");
    find->Flags().Bool(&yes, "yes", false, "yes", 'y');
    find->Flags().Bool(&active, "active", false, "active", 'a');
    find->Flags().Int(&limit, "limit", 0, "limit");
    find->Flags().Int(&lines, "lines", 20, "lines", 'n');
    find->Flags().Duration(&debounce, "debounce", std::chrono::seconds(2), "debounce");
    // A comma list splits each value at its commas; a string list keeps each value whole, so "Ann,
    // Bo" is one owner. Both gather the values of a repeated flag.
    find->Flags().CommaList(&tags, "tag", "tag");
    find->Flags().StringList(&owners, "set-owner", "owner");
    find->run = [this](Command& c, const std::vector<std::string>& args) -> Status {
      ran = c.CommandPath();
      gotArgs = args;
      return {};
    };
    root->AddCommand(std::move(find));
    // This command only groups others: it is given no run function, so calling it alone shows
    // help.
    auto model = std::make_unique<Command>("model", "models");
    model->args = ArgRule::None();
    auto pull = std::make_unique<Command>("pull [model]", "pull");
    pull->args = ArgRule::AtMost(1);
    pull->run = [this](Command& c, const std::vector<std::string>& args) -> Status {
      ran = c.CommandPath();
      gotArgs = args;
      return {};
    };
    model->AddCommand(std::move(pull));
    root->AddCommand(std::move(model));
  }
  Status Run(std::vector<std::string> args) { return root->Execute(args); }
};

TEST(Command, FlagsAnywhereAndAfterDoubleDash) {
  Tree t;
  // Flags may stand before the command and between its arguments. After "--" nothing is a flag any
  // more, so --person and -y arrive as arguments and their variables stay unset.
  ASSERT_TRUE(t.Run({"--vault", "/v", "find", "a", "--json", "b", "--", "--person", "-y"}));
  EXPECT_EQ(t.ran, "tavro find");
  EXPECT_EQ(t.vault, "/v");
  EXPECT_TRUE(t.json);
  EXPECT_EQ(t.person, "");
  EXPECT_FALSE(t.yes);
  EXPECT_EQ(t.gotArgs, (std::vector<std::string>{"a", "b", "--person", "-y"}));
}

TEST(Command, ValueForms) {
  Tree t;
  // -ya sets two boolean flags at once, and -n5 carries its value in the same word. 1m30s is 60 +
  // 30 = 90 seconds.
  ASSERT_TRUE(t.Run({"find", "--person", "-x", "--limit=7", "-ya", "-n5", "--debounce", "1m30s", "--tag", "a,b",
                     "--tag=c", "--set-owner", "Ann, Bo", "--set-owner", "Cy", "--json=false"}));
  EXPECT_EQ(t.person, "-x");  // a string flag takes the next argument even when it begins with "-"
  EXPECT_EQ(t.limit, 7);
  EXPECT_TRUE(t.yes);
  EXPECT_TRUE(t.active);
  EXPECT_EQ(t.lines, 5);
  EXPECT_EQ(t.debounce, std::chrono::seconds(90));
  EXPECT_EQ(t.tags, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(t.owners, (std::vector<std::string>{"Ann, Bo", "Cy"}));
  EXPECT_FALSE(t.json);
  EXPECT_TRUE(t.gotArgs.empty());

  Tree u;
  // The last value given wins. The "=" after a short flag is not part of the value, and a plus
  // sign is allowed, so the result is 4 and not -3.
  ASSERT_TRUE(u.Run({"find", "-n", "-3", "-n=+4"}));
  EXPECT_EQ(u.lines, 4);
  EXPECT_EQ(u.debounce, std::chrono::seconds(2));  // the default
}

TEST(Command, CommaListsReadAsOneLineOfCSV) {
  // Quotes protect a comma, a doubled quote inside them stands for one, and a comma at the end
  // leaves an empty last field. A quote in the middle of a bare field, or one never closed, is an
  // error.
  struct Case {
    std::string value;
    std::vector<std::string> want;
    std::string error;  // empty: accepted
  } cases[] = {
      {"a,b", {"a", "b"}, ""},
      {"\"a,b\",c", {"a,b", "c"}, ""},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}, ""},
      {"a,", {"a", ""}, ""},
      {"a\"b", {}, "invalid argument \"a\\\"b\" for \"--tag\" flag: bare \" in non-quoted-field"},
      {"\"ab", {}, "invalid argument \"\\\"ab\" for \"--tag\" flag: extraneous or missing \" in quoted-field"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto s = t.Run({"find", "--tag", c.value});
    if (c.error.empty()) {
      ASSERT_TRUE(s) << c.value << ": " << s.error().Message();
      EXPECT_EQ(t.tags, c.want) << c.value;
    } else {
      ASSERT_FALSE(s) << c.value;
      EXPECT_EQ(s.error().Message(), c.error);
    }
  }
}

TEST(Command, Failures) {
  // Messages name a flag in full, with its short form if it has one: "-n, --lines" but "--limit".
  // In a group such as -yx both the faulty letter and the whole word are shown. After "--", find
  // is no longer looked up as a command but is an argument to the root, which takes none.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"frobnicate"}, "unknown command \"frobnicate\" for \"tavro\""},
      {{"--bogus", "find"}, "unknown flag: --bogus"},
      {{"find", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"find", "-yx"}, "unknown shorthand flag: 'x' in -yx"},
      {{"find", "--person"}, "flag needs an argument: --person"},
      {{"find", "-n"}, "flag needs an argument: 'n' in -n"},
      {{"find", "--limit", "0x10"}, "invalid argument \"0x10\" for \"--limit\" flag: parsing \"0x10\": invalid syntax"},
      {{"find", "--limit", "99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"--limit\" flag: parsing \"99999999999999999999\": value "
       "out of range"},
      {{"find", "-n", "x"}, "invalid argument \"x\" for \"-n, --lines\" flag: parsing \"x\": invalid syntax"},
      {{"find", "--yes=maybe"}, "invalid argument \"maybe\" for \"-y, --yes\" flag: parsing \"maybe\": invalid syntax"},
      {{"find", "--debounce", "5"},
       "invalid argument \"5\" for \"--debounce\" flag: time: missing unit in duration \"5\""},
      {{"model", "pull", "a", "b"}, "accepts at most 1 arg(s), received 2"},
      {{"--", "find"}, "unknown command \"find\" for \"tavro\""},
  };
  for (const auto& c : cases) {
    Tree t;
    auto s = t.Run(c.args);
    ASSERT_FALSE(s) << c.message;
    EXPECT_EQ(s.error().Message(), c.message);
    // All of these errors must come before the run function is called, so a command never starts
    // on half-read arguments.
    EXPECT_EQ(t.ran, "");
  }
}

TEST(Command, UnknownCommandSuggests) {
  Tree t;
  // "fnd" is one letter short of find, so a suggestion follows; "frobnicate" in the failure table
  // resembles no command and gets none.
  auto s = t.Run({"fnd"});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "unknown command \"fnd\" for \"tavro\"\n\nDid you mean this?\n\tfind\n");
}

TEST(Command, ArgRules) {
  Command c("x", "x");
  struct Case {
    ArgRule rule;
    size_t n;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {ArgRule::Exactly(2), 1, "accepts 2 arg(s), received 1"},
      {ArgRule::Exactly(2), 2, ""},
      {ArgRule::AtMost(1), 2, "accepts at most 1 arg(s), received 2"},
      {ArgRule::AtLeast(1), 0, "requires at least 1 arg(s), only received 0"},
      {ArgRule::Between(1, 2), 3, "accepts between 1 and 2 arg(s), received 3"},
      {ArgRule::Between(1, 2), 0, "accepts between 1 and 2 arg(s), received 0"},
      {ArgRule::None(), 1, "unknown command \"a\" for \"x\""},
      {ArgRule::Any(), 5, ""},
  };
  for (const auto& k : cases) {
    // The arguments are n copies of "a", since the rules in the table depend on the count. The
    // command lends its name to the message of the None rule.
    auto s = k.rule.Check(c, std::vector<std::string>(k.n, "a"));
    EXPECT_EQ(s ? "" : s.error().Message(), k.message);
  }
}

TEST(Command, HelpAndNestedCommands) {
  Tree t;
  ASSERT_TRUE(t.Run({"model", "pull", "m", "--vault", "/v"}));
  EXPECT_EQ(t.ran, "tavro model pull");
  EXPECT_EQ(t.gotArgs, std::vector<std::string>{"m"});

  Tree h;
  // Asking for help counts as success but does not call run. The text arrives in out, which was
  // set on the root alone, so commands below write to the output of the root.
  ASSERT_TRUE(h.Run({"find", "--help"}));
  EXPECT_EQ(h.ran, "");
  EXPECT_NE(h.out.str().find("Usage:\n  tavro find [query] [flags]"), std::string::npos) << h.out.str();
  EXPECT_NE(h.out.str().find("\n  -n, --lines int    "), std::string::npos) << h.out.str();
  EXPECT_NE(h.out.str().find("   lines (default 20)\n"), std::string::npos) << h.out.str();
  // Flags are listed by name, not in the order they were added: --json comes first though --vault
  // was bound before it.
  EXPECT_NE(h.out.str().find("Global Flags:\n      --json"), std::string::npos);

  Tree r;
  ASSERT_TRUE(r.Run({"help"}));
  const std::string& text = r.out.str();
  // The line break and two spaces tie each match to the start of an entry in the command list, so
  // the same word in a description does not count. The help entry is there although Tree never
  // adds it, and the entries are in order of name.
  auto find = text.find("\n  find "), help = text.find("\n  help "), model = text.find("\n  model ");
  ASSERT_NE(find, std::string::npos);
  EXPECT_LT(find, help);
  EXPECT_LT(help, model);

  Tree m;  // a command without a run function prints its help
  ASSERT_TRUE(m.Run({"model"}));
  EXPECT_NE(m.out.str().find("Available Commands:\n  pull "), std::string::npos) << m.out.str();
}

TEST(Duration, ParseAndFormat) {
  using namespace std::chrono;
  struct Case {
    std::string in;
    nanoseconds want;
  };
  // Parts with units add up, so 1h30m is 60 + 30 = 90 minutes, and a fraction may lack its leading
  // digit: .5m is 30 seconds. Zero is accepted without a unit.
  const Case ok[] = {{"0", 0s},         {"90s", 90s},        {"2m", 2min},           {"1h30m", 90min},
                     {"1.5s", 1500ms},  {"500ms", 500ms},    {"-2s", -2s},           {"3us", 3us},
                     {"3\u00b5s", 3us}, {"10ns", 10ns},      {".5m", 30s}};
  for (const auto& c : ok) {
    auto d = ParseDuration(c.in);
    ASSERT_TRUE(d) << c.in << ": " << d.error().Message();
    EXPECT_EQ(*d, c.want) << c.in;
  }
  // Any number but zero needs a unit, and a point needs a digit beside it. The last value
  // overflows, since 64 bits of nanoseconds hold only about 292 years.
  for (std::string bad : {"", "s", "1", "1x", "--1s", ".s", "9999999999h"}) EXPECT_FALSE(ParseDuration(bad)) << bad;
  EXPECT_EQ(ParseDuration("1x").error().Message(), "time: unknown unit \"x\" in duration \"1x\"");
  EXPECT_EQ(FormatDuration(2s), "2s");
  EXPECT_EQ(FormatDuration(90s), "1m30s");
  // From a minute upwards the smaller units are written even when zero; below a second the unit
  // itself changes, as in 500ms.
  EXPECT_EQ(FormatDuration(1h), "1h0m0s");
  EXPECT_EQ(FormatDuration(1500ms), "1.5s");
  EXPECT_EQ(FormatDuration(500ms), "500ms");
  EXPECT_EQ(FormatDuration(0s), "0s");
}

}  // namespace
}  // namespace tavro::cli
