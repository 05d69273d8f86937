#include <algorithm>
#include <climits>
#include <deque>
#include <functional>
#include <unordered_set>

#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "vaultkit/conventions/conventions.hpp"

namespace tavro::cli {

namespace {

struct logOptions {
  int64_t lines = 20;
};

// A sync tool's conflict copy of the log: the lines another computer wrote
// while this one wrote its own, which the log itself lacks.
struct LogCopy {
  std::string Path;                   // path
  std::vector<audit::Entry> Entries;  // entries: only those the log lacks, oldest first, never null
};

struct LogPayload final : Payload {
  std::string Path;                  // path
  std::vector<audit::Entry> Entries;  // entries: oldest first, never null
  std::vector<LogCopy> Copies;       // conflict_copies: left out when there are none

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    if (!Copies.empty()) {
      w.Key("conflict_copies").BeginArray();
      for (const auto& c : Copies) {
        w.BeginObject();
        w.Key("entries").BeginArray();
        for (const auto& e : c.Entries) audit::WriteJSON(w, e);
        w.EndArray();
        w.Key("path").String(c.Path);
        w.EndObject();
      }
      w.EndArray();
    }
    w.Key("entries").BeginArray();
    for (const auto& e : Entries) audit::WriteJSON(w, e);
    w.EndArray();
    w.Key("path").String(Path);
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.LogPayload"; }
};

std::vector<std::string> sortedKeys(const std::map<std::string, std::string>& m) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string entryLines(const std::vector<audit::Entry>& entries) {
  std::string text;
  for (const auto& e : entries) {
    text += fmt::format("{}  {:<12}", e.Time, e.Op);
    if (e.Confirmed) text += " confirmed";
    if (!e.Paths.empty()) {
      text += ' ';
      text += str::Join(e.Paths, ", ");
    }
    text += "\n";
    if (!e.Manifest.empty()) text += fmt::format("    manifest: {}\n", e.Manifest);
    for (const auto& k : sortedKeys(e.Detail)) text += fmt::format("    {}: {}\n", k, e.Detail.at(k));
  }
  return text;
}

const Renderer humanLog = HumanFor<LogPayload>("log", [](Writer& w, const LogPayload& p) -> Status {
  const bool copied =
      std::any_of(p.Copies.begin(), p.Copies.end(), [](const LogCopy& c) { return !c.Entries.empty(); });
  if (p.Entries.empty() && !copied) return w.Write(fmt::format("no audit entries yet ({})\n", p.Path));
  std::string text = entryLines(p.Entries);
  for (const auto& c : p.Copies) {
    if (c.Entries.empty()) continue;
    text += fmt::format("\nonly in {}, a conflict copy of the log made by a sync tool:\n",
                        str::OneLine(c.Path));
    text += entryLines(c.Entries);
  }
  return w.Write(text);
});

// The first damaged lines of the log at `path` named by number, and how
// many more there are.
std::vector<std::string> damagedWarnings(const std::string& path, const audit::Damaged& d) {
  std::vector<std::string> out;
  for (size_t line : d.First) {
    out.push_back(
        fmt::format("{}: line {} cannot be read as an audit entry; it is not shown", str::OneLine(path), line));
  }
  if (d.Count > d.First.size()) {
    out.push_back(fmt::format("{}: {} more line(s) after line {} cannot be read as audit entries; they are not shown",
                              str::OneLine(path), d.Count - d.First.size(), d.First.back()));
  }
  return out;
}

// The lines of the conflict copies of `log` that the log itself lacks, the
// last `n` of each (all when n is 0); a line two files share is shown once,
// in the log. `warnings` gets the damaged lines of a copy read whole.
Result<std::vector<LogCopy>> copiesOf(const audit::Log& log, int n, std::vector<std::string>& warnings) {
  std::vector<LogCopy> out;
  const auto copies = conventions::ConflictCopiesOf(log.Path());
  if (copies.empty()) return out;
  // Each line as written again, by its digest: the log is read once, and
  // only the digests are held.
  std::unordered_set<size_t> inLog;
  const auto key = [](const audit::Entry& e) { return std::hash<std::string>{}(audit::Encode(e)); };
  if (auto s = log.Scan({}, [&](audit::Entry&& e) {
        inLog.insert(key(e));
        return true;
      });
      !s) {
    return Fail(s.error());
  }
  for (const auto& path : copies) {
    LogCopy c{path, {}};
    const audit::Log copy(path);
    if (n > 0) {
      // Only the last n it alone holds are kept while it is read.
      std::deque<audit::Entry> last;
      if (auto s = copy.Scan({}, [&](audit::Entry&& e) {
            if (inLog.count(key(e))) return true;
            last.push_back(std::move(e));
            if (last.size() > static_cast<size_t>(n)) last.pop_front();
            return true;
          });
          !s) {
        return Fail(s.error());
      }
      c.Entries.assign(std::make_move_iterator(last.begin()), std::make_move_iterator(last.end()));
    } else {
      audit::Damaged damaged;
      auto entries = copy.Tail(0, &damaged);
      if (!entries) return Fail(entries.error());
      for (auto& e : *entries) {
        if (!inLog.count(key(e))) c.Entries.push_back(std::move(e));
      }
      auto named = damagedWarnings(path, damaged);
      warnings.insert(warnings.end(), named.begin(), named.end());
    }
    out.push_back(std::move(c));
  }
  return out;
}

Status runLog(Runtime& rt, const logOptions& o) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  auto log = rt.Audit();
  if (!log) return Fail(log.error());
  // Zero or less asks for every entry; a count beyond int's range does too.
  const int n = o.lines > INT_MAX ? 0 : static_cast<int>(std::max<int64_t>(o.lines, 0));
  audit::Damaged damaged;
  auto entries = log->Tail(n, &damaged);
  if (!entries) return Fail(entries.error());
  auto payload = std::make_shared<LogPayload>();
  payload->Path = log->Path();
  payload->Entries = std::move(*entries);
  std::vector<std::string> warnings = damagedWarnings(log->Path(), damaged);
  auto copies = copiesOf(*log, n, warnings);
  if (!copies) return Fail(copies.error());
  payload->Copies = std::move(*copies);
  return rt.Emit(Response{"log", "ok", std::move(payload), std::move(warnings), humanLog, 0});
}

}  // namespace

std::unique_ptr<Command> newLogCommand(Runtime& rt) {
  auto o = std::make_shared<logOptions>();
  auto cmd = std::make_unique<Command>(
      "log", "Print the tail of the audit log",
      "The audit log is the append-only JSONL file every mutation and every\n"
      "confidential resolution writes to: a plain file that line-oriented text tools\n"
      "and JSON tools can read.");
  cmd->args = ArgRule::None();
  cmd->Flags().Int(&o->lines, "lines", 20, "how many entries to show", 'n');
  cmd->run = [&rt, o](Command&, const std::vector<std::string>&) { return runLog(rt, *o); };
  return cmd;
}

}  // namespace tavro::cli
