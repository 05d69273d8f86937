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

// How much text is written at a time: an entry of any size is written in
// pieces, never held as one text of its own.
constexpr size_t kPiece = 64 << 10;

// Text written to `out` a piece at a time: what is added is held until a
// piece is full. Every piece ends on a character boundary.
class pieces {
 public:
  explicit pieces(Writer& out) : out_(out) {}
  Status add(std::string_view text) {
    buf_.append(text);
    return buf_.size() >= kPiece ? flush() : Status{};
  }
  // A JSON string.
  Status quoted(std::string_view s) {
    return json::QuotePieces(s, kPiece, [this](std::string_view p) { return add(p); });
  }
  // Text as it stands, however long.
  Status text(std::string_view s) {
    while (!s.empty()) {
      const std::string_view part = str::CutUTF8(s, kPiece);
      if (auto st = add(part); !st) return st;
      s.remove_prefix(part.size());
    }
    return {};
  }
  Status flush() {
    if (buf_.empty()) return {};
    auto st = out_.Write(buf_);
    buf_.clear();
    return st;
  }

 private:
  Writer& out_;
  std::string buf_;
};

// `e` as an element of a list in the envelope, laid out as the envelope
// lays out its values: `in` is the indent of the element's own lines, its
// members' two spaces more.
Status jsonEntry(pieces& out, const audit::Entry& e, const std::string& in) {
  const std::string member = ",\n" + in + "  ";
  const std::string item = "\n" + in + "    ";
  const auto field = [&](std::string_view key, std::string_view value, bool first = false) -> Status {
    if (auto s = out.add(first ? "{\n" + in + "  " : member); !s) return s;
    if (auto s = out.add(fmt::format("\"{}\": ", key)); !s) return s;
    return out.quoted(value);
  };
  if (auto s = field("time", e.Time, true); !s) return s;
  if (auto s = field("op", e.Op); !s) return s;
  if (!e.Actor.empty()) {
    if (auto s = field("actor", e.Actor); !s) return s;
  }
  if (!e.Paths.empty()) {
    if (auto s = out.add(member + "\"paths\": ["); !s) return s;
    for (size_t i = 0; i < e.Paths.size(); ++i) {
      if (auto s = out.add(i ? "," + item : item); !s) return s;
      if (auto s = out.quoted(e.Paths[i]); !s) return s;
    }
    if (auto s = out.add("\n" + in + "  ]"); !s) return s;
  }
  if (!e.Manifest.empty()) {
    if (auto s = field("manifest", e.Manifest); !s) return s;
  }
  if (e.Confirmed) {
    if (auto s = out.add(member + "\"confirmed\": true"); !s) return s;
  }
  if (!e.Detail.empty()) {
    if (auto s = out.add(member + "\"detail\": {"); !s) return s;
    bool first = true;
    for (const auto& [k, v] : e.Detail) {
      if (auto s = out.add(first ? item : "," + item); !s) return s;
      first = false;
      if (auto s = out.quoted(k); !s) return s;
      if (auto s = out.add(": "); !s) return s;
      if (auto s = out.quoted(v); !s) return s;
    }
    if (auto s = out.add("\n" + in + "  }"); !s) return s;
  }
  return out.add("\n" + in + "}");
}

// `e` as the human text shows it.
Status humanEntry(pieces& out, const audit::Entry& e) {
  if (auto s = out.text(e.Time); !s) return s;
  if (auto s = out.add("  "); !s) return s;
  // The operation in a column of twelve; a longer one as it stands.
  if (auto s = e.Op.size() < 64 ? out.add(fmt::format("{:<12}", e.Op)) : out.text(e.Op); !s) return s;
  if (e.Confirmed) {
    if (auto s = out.add(" confirmed"); !s) return s;
  }
  for (size_t i = 0; i < e.Paths.size(); ++i) {
    if (auto s = out.add(i ? ", " : " "); !s) return s;
    if (auto s = out.text(e.Paths[i]); !s) return s;
  }
  if (auto s = out.add("\n"); !s) return s;
  if (!e.Manifest.empty()) {
    if (auto s = out.add("    manifest: "); !s) return s;
    if (auto s = out.text(e.Manifest); !s) return s;
    if (auto s = out.add("\n"); !s) return s;
  }
  // std::map holds the keys in byte order.
  for (const auto& [k, v] : e.Detail) {
    if (auto s = out.add("    "); !s) return s;
    if (auto s = out.text(k); !s) return s;
    if (auto s = out.add(": "); !s) return s;
    if (auto s = out.text(v); !s) return s;
    if (auto s = out.add("\n"); !s) return s;
  }
  return {};
}

struct LogPayload final : Payload {
  std::string Path;                  // path
  // entries: oldest first, never null; read from the log as they are
  // written, one at a time.
  std::shared_ptr<const audit::Log> Log;
  std::vector<audit::Span> Entries;
  std::vector<LogCopy> Copies;  // conflict_copies: left out when there are none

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
    w.Key("path").String(Path);
    w.EndObject();
  }
  std::string_view StreamedKey() const override { return "entries"; }
  Status StreamJSON(Writer& w) const override {
    if (Entries.empty()) return w.Write("[]");
    pieces out(w);
    if (auto s = out.add("["); !s) return s;
    bool first = true;
    if (auto s = Log->Show(Entries,
                           [&](audit::Entry&& e) -> Status {
                             if (auto s = out.add(first ? "\n    " : ",\n    "); !s) return s;
                             first = false;
                             return jsonEntry(out, e, "    ");
                           });
        !s) {
      return s;
    }
    if (auto s = out.add(first ? "]" : "\n  ]"); !s) return s;
    return out.flush();
  }
  std::string TypeName() const override { return "cli.LogPayload"; }
};

const Renderer humanLog = HumanFor<LogPayload>("log", [](Writer& w, const LogPayload& p) -> Status {
  const bool copied =
      std::any_of(p.Copies.begin(), p.Copies.end(), [](const LogCopy& c) { return !c.Entries.empty(); });
  if (p.Entries.empty() && !copied) return w.Write(fmt::format("no audit entries yet ({})\n", p.Path));
  pieces out(w);
  if (auto s = p.Log->Show(p.Entries, [&](audit::Entry&& e) { return humanEntry(out, e); }); !s) return s;
  for (const auto& c : p.Copies) {
    if (c.Entries.empty()) continue;
    if (auto s = out.add(fmt::format("\nonly in {}, a conflict copy of the log made by a sync tool:\n",
                                     str::OneLine(c.Path)));
        !s) {
      return s;
    }
    for (const auto& e : c.Entries) {
      if (auto s = humanEntry(out, e); !s) return s;
    }
  }
  return out.flush();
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
  // What a sync tool keeps is a file; anything else under such a name was
  // put there, and is not read.
  const auto notRead = [&](const Error& err) {
    if (!err.Is(audit::ErrNotAFile)) return false;
    warnings.push_back(fmt::format("{}; it is not read as a conflict copy of the log", str::OneLine(err.Message())));
    return true;
  };
  for (const auto& path : copies) {
    LogCopy c{path, {}};
    const audit::Log copy = log.Copy(path);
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
        if (notRead(s.error())) continue;
        return Fail(s.error());
      }
      c.Entries.assign(std::make_move_iterator(last.begin()), std::make_move_iterator(last.end()));
    } else {
      audit::Damaged damaged;
      auto entries = copy.Tail(0, &damaged);
      if (!entries) {
        if (notRead(entries.error())) continue;
        return Fail(entries.error());
      }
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
  auto entries = log->Last(n, &damaged);
  if (!entries) return Fail(entries.error());
  auto payload = std::make_shared<LogPayload>();
  payload->Path = log->Path();
  payload->Log = std::make_shared<const audit::Log>(*log);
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
