#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/lint/lint.hpp"

namespace tavro::lint {

namespace {

// The move findings of one file, all sharing its first target.
struct moveGroup {
  std::string target;  // absolute
  std::string moveTo;  // as the first finding gave it
  std::vector<size_t> findings;
};

}  // namespace

Result<move::Engine*> Linter::engine() {
  if (!cfg_) return Failf("lint: no move engine configured");
  if (!Engine) Engine = move::New(*cfg_);
  return &*Engine;
}

FixOutcome Linter::Fix(const std::vector<Finding>& findings, const Context& ctx) {
  FixOutcome out;
  auto eng = engine();
  if (!eng) {
    out.Err = eng.error();
    return out;
  }
  FixResult& res = out.Result;

  // std::map: files come out in ascending byte order of their absolute path.
  std::map<std::string, moveGroup> moves;
  std::map<std::string, std::vector<size_t>> tagGroups;
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    if (!f.Repair) {
      res.Skipped.push_back(f);
    } else if (!f.Repair->MoveTo.empty()) {
      const std::string target = path::Join(root_, f.Repair->MoveTo);
      auto it = moves.find(f.AbsPath);
      if (it != moves.end() && it->second.target != target) {
        res.Skipped.push_back(f);  // the first target of a file wins
        continue;
      }
      if (it == moves.end()) it = moves.emplace(f.AbsPath, moveGroup{target, f.Repair->MoveTo, {}}).first;
      it->second.findings.push_back(i);
    } else if (!f.Repair->AddTag.empty()) {
      tagGroups[f.AbsPath].push_back(i);
    } else {
      res.Skipped.push_back(f);
    }
  }

  // A target that is taken, or claimed by an earlier file of this run, would
  // make the engine refuse the whole batch: only that file is left alone.
  std::vector<move::Op> ops;
  std::vector<const std::string*> planned;  // the sources of `ops`, same order
  std::set<std::string> claimed;
  for (const auto& [abs, g] : moves) {
    std::string why;
    const fs::Kind kind = fs::LstatKind(abs);
    // A folder link inside the vault must not carry a repair out of it.
    if (!fs::ResolvesInside(root_, g.target)) {
      why = "the target is outside the vault";
    } else if (kind == fs::Kind::missing) {
      why = "the file is no longer there";
    } else if (kind != fs::Kind::regular) {
      why = "not a regular file";
    } else if (claimed.count(g.target)) {
      why = "another repair of this run moves a file there";
    } else if (path::Clean(g.target) != path::Clean(abs) && fs::LstatKind(g.target) != fs::Kind::missing) {
      why = "destination already exists";
    }
    if (!why.empty()) {
      res.Warnings.push_back(fmt::format("{}: cannot move to {}: {}", findings[g.findings.front()].Path,
                                         g.moveTo, why));
      for (size_t i : g.findings) res.Skipped.push_back(findings[i]);
      continue;
    }
    claimed.insert(g.target);
    ops.push_back({abs, g.target});
    planned.push_back(&abs);
  }

  std::map<std::string, std::string> moved;  // cleaned old path -> new path
  if (!ops.empty()) {
    move::Outcome o = (*eng)->Execute("lint-fix", ops, ctx);
    if (o.Result) {
      res.Manifest = o.Result->Manifest;
      res.Warnings.insert(res.Warnings.end(), o.Result->Warnings.begin(), o.Result->Warnings.end());
      for (const auto& m : o.Result->Moved) moved[path::Clean(m.Src)] = m.Dst;
    }
    // Even after a failure part-way, what was moved is reported as fixed:
    // those files are at their new place, and the manifest can undo them.
    for (const std::string* abs : planned) {
      const bool done = moved.count(path::Clean(*abs)) > 0;
      for (size_t i : moves.at(*abs).findings) (done ? res.Fixed : res.Skipped).push_back(findings[i]);
    }
    if (o.Err) {
      sortFindings(res.Fixed);
      sortFindings(res.Skipped);
      std::sort(res.Warnings.begin(), res.Warnings.end());
      out.Err = Wrapf(*o.Err, "lint --fix");
      return out;
    }
  }

  // One write of each file's tags, whatever number of them its findings
  // restore: a sidecar may record any number.
  for (auto g = tagGroups.begin(); g != tagGroups.end(); ++g) {
    const auto& [abs, idx] = *g;
    if (ctx.Done()) {
      // Stopped between files: what is left was not tried.
      for (auto rest = g; rest != tagGroups.end(); ++rest) {
        for (size_t i : rest->second) res.Skipped.push_back(findings[i]);
      }
      sortFindings(res.Fixed);
      sortFindings(res.Skipped);
      std::sort(res.Warnings.begin(), res.Warnings.end());
      out.Err = Wrapf(ctx.Err().error(), "lint --fix");
      return out;
    }
    auto it = moved.find(path::Clean(abs));
    const std::string current = it != moved.end() ? it->second : abs;
    std::vector<std::string> add, remove;
    for (size_t i : idx) {
      add.push_back(findings[i].Repair->AddTag);
      if (!findings[i].Repair->RemoveTag.empty()) remove.push_back(findings[i].Repair->RemoveTag);
    }
    add = tags::Normalize(add);
    std::optional<Error> unrecorded;
    auto s = Tags.Beneath(root_).ApplyDocument(current, add, remove, unrecorded);
    const std::string& shown = findings[idx.front()].Path;
    if (s) {
      if (unrecorded) res.Warnings.push_back(fmt::format("{}: {}", shown, tags::NotRecorded(*unrecorded)));
      for (size_t i : idx) res.Fixed.push_back(findings[i]);
      continue;
    }
    // One warning for the file, however many tags it could not take.
    constexpr size_t kNamed = 5;
    std::vector<std::string> named;
    for (size_t i = 0; i < std::min(add.size(), kNamed); ++i) named.push_back(str::Quote(add[i]));
    std::string which = str::Join(named, ", ");
    if (add.size() > kNamed) which += fmt::format(" and {} more", add.size() - kNamed);
    const std::string why = s.error().Is(tags::ErrXattrUnsupported)
                                ? std::string("this filesystem does not support extended attributes")
                                : s.error().Message();
    res.Warnings.push_back(fmt::format("{}: cannot add tag{} {}: {}", shown, add.size() == 1 ? "" : "s", which, why));
    for (size_t i : idx) res.Skipped.push_back(findings[i]);
  }

  sortFindings(res.Fixed);
  sortFindings(res.Skipped);
  std::sort(res.Warnings.begin(), res.Warnings.end());
  return out;
}

}  // namespace tavro::lint
