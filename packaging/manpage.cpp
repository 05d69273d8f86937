// Writes a program's manual page from the help text the built program itself
// prints, so `man` and `--help` never say different things. The help is read
// in the one layout the three programs print: paragraphs, then sections whose
// title ends in a colon ("Usage:", "Flags:", "Available Commands:") with
// indented lines, a term and its meaning parted by two blanks or more. Each
// command an "Available Commands:" list names is asked for its own help in
// turn, which becomes a subsection of the page. Run at build time; installs nothing itself.
//
// Usage: tavro_manpage PROGRAM NAME VERSION SUMMARY SEE_ALSO OUT
//   SEE_ALSO is a comma-separated list of other pages (may be empty).

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"

namespace {

struct Section {
  std::string title;                // without its colon
  std::vector<std::string> lines;   // as printed, blank lines kept
};

struct Help {
  std::vector<std::string> intro;   // before the first section
  std::vector<Section> sections;
  std::vector<std::string> outro;   // plain lines after the sections
};

bool indented(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

bool sectionTitle(std::string_view line) {
  return !line.empty() && !indented(line) && line.back() == ':' && line.find(' ', 0) != 0 &&
         line.size() < 40 && line.find(". ") == std::string_view::npos;
}

Help parse(std::string_view text) {
  Help help;
  std::vector<std::string> lines = tavro::str::Split(std::string(text), "\n");
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  bool inSection = false;  // the lines go on the last section
  for (const std::string& line : lines) {
    if (sectionTitle(line)) {
      help.sections.push_back({line.substr(0, line.size() - 1), {}});
      inSection = true;
    } else if (inSection && !line.empty() && !indented(line)) {
      inSection = false;
      help.outro.push_back(line);
    } else if (inSection) {
      help.sections.back().lines.push_back(line);
    } else if (help.sections.empty()) {
      help.intro.push_back(line);
    } else {
      help.outro.push_back(line);
    }
  }
  return help;
}

// Text as roff prints it: a backslash and a minus written out, and a line
// that would begin with a control character kept as text.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Paragraphs of plain lines; indented lines (examples) are kept as printed.
void paragraphs(std::string& out, const std::vector<std::string>& lines) {
  bool open = false, literal = false;
  const auto close = [&] {
    if (literal) out += ".fi\n.RE\n";
    literal = false;
  };
  for (const std::string& line : lines) {
    if (tavro::str::TrimSpace(line).empty()) {
      close();
      open = false;
      continue;
    }
    if (indented(line)) {
      if (!literal) out += open ? ".RS\n.nf\n" : ".PP\n.RS\n.nf\n";
      literal = open = true;
      out += escape(tavro::str::TrimSpace(line)) + "\n";
      continue;
    }
    close();
    if (!open) out += ".PP\n";
    open = true;
    out += escape(line) + "\n";
  }
  close();
}

// A section of terms and their meanings ("  -h, --help   help for tavro");
// a line without a term goes on the meaning before it.
void terms(std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& raw : lines) {
    const std::string_view line = tavro::str::TrimSpace(raw);
    if (line.empty()) continue;
    const size_t gap = line.find("  ");
    if (gap == std::string_view::npos || (indented(raw) && raw.find_first_not_of(" \t") > 8)) {
      out += escape(line) + "\n";
      continue;
    }
    out += ".TP\n\\fB" + escape(line.substr(0, gap)) + "\\fR\n" +
           escape(tavro::str::TrimSpace(line.substr(gap))) + "\n";
  }
}

void literalLines(std::string& out, const std::vector<std::string>& lines, bool boldProgram) {
  out += ".nf\n";
  for (const std::string& raw : lines) {
    const std::string_view line = tavro::str::TrimSpace(raw);
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    if (boldProgram) {
      out += "\\fB" + escape(line.substr(0, space)) + "\\fR";
      if (space != std::string_view::npos) out += escape(line.substr(space));
      out += "\n";
    } else {
      out += escape(line) + "\n";
    }
  }
  out += ".fi\n";
}

bool listsCommands(const Section& s) { return s.title == "Available Commands" || s.title == "Commands"; }
// A list whose commands each answer --help of their own (tavro's parser
// prints it so); a plain "Commands:" list is described by the help itself.
bool asksCommands(const Section& s) { return s.title == "Available Commands"; }
bool isUsage(const Section& s) { return s.title == "Usage"; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The command names a section lists, but the parser's own `help`.
std::vector<std::string> commandsOf(const Section& s) {
  std::vector<std::string> out;
  for (const std::string& line : s.lines) {
    const std::vector<std::string> words = tavro::str::Fields(line);
    if (!words.empty() && words[0] != "help") out.push_back(words[0]);
  }
  return out;
}

std::string helpOf(const std::string& program, const std::vector<std::string>& path) {
  tavro::proc::Options o;
  o.argv = {program};
  o.argv.insert(o.argv.end(), path.begin(), path.end());
  o.argv.push_back("--help");
  o.timeout = std::chrono::seconds(60);
  auto run = tavro::proc::Run(tavro::Context(), o);
  if (!run || !run->Success() || run->out.empty()) {
    std::fprintf(stderr, "manpage: %s --help failed: %s\n", tavro::str::Join(o.argv, " ").c_str(),
                 run ? (run->Describe() + ": " + run->err).c_str() : run.error().Message().c_str());
    std::exit(1);
  }
  return run->out;
}

// The subsection of one command: what it does, its usage, its own flags and
// the commands under it, each of those in turn.
void command(std::string& out, const std::string& program, const std::string& name, std::vector<std::string> path) {
  const Help help = parse(helpOf(program, path));
  out += ".SS \"" + escape(name + " " + tavro::str::Join(path, " ")) + "\"\n";
  paragraphs(out, help.intro);
  for (const Section& s : help.sections) {
    if (s.title == "Global Flags") continue;  // the page's OPTIONS hold them
    out += ".PP\n" + escape(s.title) + ":\n";
    if (isUsage(s)) {
      out += ".RS\n";
      literalLines(out, s.lines, false);
      out += ".RE\n";
    } else {
      out += ".RS\n";
      terms(out, s.lines);
      out += ".RE\n";
    }
  }
  for (const Section& s : help.sections) {
    if (!asksCommands(s)) continue;
    for (const std::string& sub : commandsOf(s)) {
      std::vector<std::string> deeper = path;
      deeper.push_back(sub);
      command(out, program, name, deeper);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s PROGRAM NAME VERSION SUMMARY SEE_ALSO OUT\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1], name = argv[2], version = argv[3], summary = argv[4];
  const std::string seeAlso = argv[5], file = argv[6];
  const Help help = parse(helpOf(program, {}));

  std::string out;
  out += ".TH \"" + escape(upper(name)) + "\" \"1\" \"\" \"" + escape(name + " " + version) + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + escape(name) + " \\- " + escape(summary) + "\n";
  for (const Section& s : help.sections) {
    if (!isUsage(s)) continue;
    out += ".SH SYNOPSIS\n";
    literalLines(out, s.lines, true);
  }
  out += ".SH DESCRIPTION\n";
  paragraphs(out, help.intro);
  for (const Section& s : help.sections) {
    if (isUsage(s)) continue;
    out += ".SH " + escape(s.title == "Flags" ? "OPTIONS" : listsCommands(s) ? "COMMANDS" : upper(s.title)) + "\n";
    terms(out, s.lines);
    if (!asksCommands(s)) continue;
    for (const std::string& sub : commandsOf(s)) command(out, program, name, {sub});
  }
  if (!help.outro.empty()) {
    out += ".SH NOTES\n";
    paragraphs(out, help.outro);
  }
  if (!seeAlso.empty()) {
    out += ".SH \"SEE ALSO\"\n";
    std::vector<std::string> refs;
    for (const std::string& page : tavro::str::Split(seeAlso, ",")) refs.push_back("\\fB" + escape(page) + "\\fR(1)");
    out += tavro::str::Join(refs, ",\n") + "\n";
  }

  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << out;
  f.close();
  if (!f) {
    std::fprintf(stderr, "manpage: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
