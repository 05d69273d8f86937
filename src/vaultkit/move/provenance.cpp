// Which manifests are tavro's to reverse at all.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/audit/audit.hpp"
#include "vaultkit/conventions/conventions.hpp"
#include "vaultkit/move/move.hpp"

namespace tavro::move {

namespace {

// The paths a rollback restored, as its line lists them: how a rollback's
// line from before it named its own manifest is matched to that manifest.
std::string restoredKey(const std::vector<std::string>& paths) {
  std::string key;
  for (const auto& p : paths) key += p + '\0';
  return key;
}
std::string restoredKey(const Manifest& m) {
  std::vector<std::string> paths;
  for (const auto& r : m.Rows) paths.push_back(r.CurrentPath);
  return restoredKey(paths);
}

// The name of the manifest a change wrote: a sync tool's conflict copy of
// it (two computers wrote one name) is the change's all the same.
std::string writtenName(const Manifest& m) {
  std::string name = path::Base(m.Path);
  if (auto copy = conventions::ConflictOf(name)) return std::move(copy->Original);
  return name;
}

}  // namespace

Provenance Provenance::Read(const Engine& e, const audit::Log& log, const std::vector<Manifest>& manifests) {
  Provenance p;
  p.engine_ = e;
  std::set<std::string> names, keys;
  for (const auto& m : manifests) {
    names.insert(writtenName(m));
    if (BatchOp(m.Op) == "rollback" && !m.Rows.empty()) keys.insert(restoredKey(m));
  }
  Status read;
  if (!names.empty()) {
    // Only the lines of changes that write manifests are decoded.
    const auto worth = [](std::string_view line) {
      return audit::Mentions(line, R"("ingest")") || audit::Mentions(line, R"("move")") ||
             audit::Mentions(line, R"("rollback")");
    };
    const auto each = [&](audit::Entry&& entry) {
      // A rollback's line names the manifest it reversed; its own it
      // names as its batch. Lines written before they did name the paths
      // it restored.
      std::string own = entry.Manifest;
      if (entry.Op == "rollback") {
        auto batch = entry.Detail.find("batch");
        own = batch == entry.Detail.end() ? "" : batch->second;
        if (own.empty() && keys.count(restoredKey(entry.Paths))) p.restored_.insert(restoredKey(entry.Paths));
      }
      if ((entry.Op == "ingest" || entry.Op == "move" || entry.Op == "rollback") && names.count(path::Base(own))) {
        p.lines_.insert({entry.Op, path::Base(own)});
      }
      return true;
    };
    // A sync tool keeps the lines of the other computer in the log's
    // conflict copy: they record changes all the same.
    read = log.Scan(worth, each);
    for (const auto& copy : conventions::ConflictCopiesOf(log.Path())) {
      if (!read) break;
      read = log.Copy(copy).Scan(worth, each);
      // No file, no lines: a link or a FIFO under a copy's name is passed over.
      if (!read && read.error().Is(audit::ErrNotAFile)) read = {};
    }
  }
  if (!read) {
    p.fault_ =
        fmt::format("the audit log {} cannot be read ({})", log.Path(), str::OneLine(read.error().Message()));
  }
  const auto noted = Pending(e);
  if (!noted.Busy) {
    for (const auto& b : noted.Batches) p.noted_.insert(path::Base(b.Manifest));
  }
  return p;
}

std::string Provenance::Unrecorded(const Manifest& m) const {
  const std::string op(BatchOp(m.Op));
  const std::string name = path::Base(m.Path);
  if (op == "lint-fix" || noted_.count(name) || lines_.count({op, writtenName(m)}) || engine_.Recorded(m)) return {};
  if (op == "rollback" && !m.Rows.empty() && restored_.count(restoredKey(m))) return {};
  if (!fault_.empty()) return fault_;
  return std::string(kNoLine);
}

}  // namespace tavro::move
