#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/storage.hpp"
#include "base/strings.hpp"
#include "cli/commands.hpp"
#include "cli/ingest.hpp"
#include "cli/watch_record.hpp"
#include "userconfig/userconfig.hpp"
#include "vaultkit/ocr/ocr.hpp"
#include "vaultkit/sidecar/sidecar.hpp"

namespace tavro::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The longest the loop sleeps before it looks at the context again: a signal
// that lands just before a wait, or on another thread, still ends the loop
// promptly.
constexpr std::chrono::milliseconds kTick{200};

// How many debounce intervals a file that its writer closed while it was
// cut short (ocr::cutShort) waits for more before it is proposed as it is: a
// writer may close a file between its chunks.
constexpr int kCutShortIntervals = 15;

// The most files one batch proposes: what a batch costs (its proposals, its
// answer) is bounded however many arrive at once, and each is said as soon
// as it is ready.
constexpr size_t kBatchFiles = 100;

struct watchOptions {
  std::chrono::nanoseconds debounce{0};
  bool once = false;
};

struct WatchPayload final : Payload {
  std::vector<std::string> Watching;        // watching: omitted when empty
  // polled: the watched tops on a file system whose changes made elsewhere
  // inotify cannot hear (a network share), looked at again every
  // storage::kPollSeconds instead; omitted when empty (first envelope only)
  std::vector<std::string> Polled;
  std::vector<std::string> Trigger;         // trigger: omitted when empty
  std::vector<ingest::Proposal> Proposals;  // proposals: [] when none

  void WriteJSON(json::Writer& w) const override {
    w.BeginObject();
    if (!Watching.empty()) w.Key("watching").Strings(Watching);
    if (!Polled.empty()) {
      w.Key("polled").Strings(Polled);
      w.Key("poll_seconds").Int(storage::kPollSeconds);
    }
    if (!Trigger.empty()) w.Key("trigger").Strings(Trigger);
    w.Key("proposals").BeginArray();
    w.Elements(Proposals.size(), [this](json::Writer& e, size_t i) { Proposals[i].WriteJSON(e); });
    w.EndArray();
    w.EndObject();
  }
  std::string TypeName() const override { return "cli.WatchPayload"; }
};

const Renderer humanWatching = HumanFor<WatchPayload>("watch", [](Writer& w, const WatchPayload& p) -> Status {
  std::string out =
      fmt::format("watching {} director(ies); proposals only, nothing will be moved\n", p.Watching.size());
  for (const auto& top : p.Polled) {
    out += fmt::format("{} is on a file system that does not tell of changes made on other computers: it is looked "
                       "at again every {} seconds\n",
                       top, storage::kPollSeconds);
  }
  return w.Write(out);
});

const Renderer humanWatch = HumanFor<WatchPayload>("watch", [](Writer& w, const WatchPayload& p) -> Status {
  std::string out = fmt::format("\n{} change(s) settled; proposing (nothing is moved):\n", p.Trigger.size());
  for (const auto& prop : p.Proposals) out += fmt::format("  {}\n", summarizeProposal(prop));
  out += "  run `tavro ingest <path>` to review and file these\n";
  return w.Write(out);
});

// Whether a change to `file` may trigger a proposal: not a hidden file, a
// sidecar, one of the vault's own files, or anything tavro keeps in its
// manifest and staging folders.
bool watchable(const config::Config& cfg, const std::string& file) {
  const std::string name = path::Base(file);
  if (name.starts_with(".") || sidecar::IsSidecar(file)) return false;
  if (name == "vault.yaml" || name == "INDEX.md" || name == "AGENTS.md") return false;
  if (name == path::Base(cfg.AuditLogPath())) return false;
  return !path::Within(cfg.ManifestDir(), file) && !path::Within(cfg.StagingDir(), file);
}

// A folder below a watched top that is never watched.
bool skippedFolder(const config::Config& cfg, const std::string& dir) {
  return path::Base(dir).starts_with(".") || path::Clean(dir) == path::Clean(cfg.ManifestDir()) ||
         path::Clean(dir) == path::Clean(cfg.StagingDir());
}

// The files of `files` from `from` on, kBatchFiles at most.
std::vector<std::string> batchOf(const std::vector<std::string>& files, size_t from) {
  const auto begin = files.begin() + static_cast<ptrdiff_t>(from);
  return {begin, begin + static_cast<ptrdiff_t>(std::min(kBatchFiles, files.size() - from))};
}

// The file a member of the sets the loop keeps names.
const std::string& fileOf(const std::string& f) { return f; }
template <class T>
const std::string& fileOf(const std::pair<const std::string, T>& f) {
  return f.first;
}

struct fsEvent {
  std::string path;
  uint32_t mask = 0;
};

// The file-system notifier: one inotify watch per folder.
class watcher {
 public:
  static tavro::Result<watcher> Open() {
    fs::Fd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid()) return Fail(Error::FromErrno(errno, "inotify_init1"));
    return watcher(std::move(fd));
  }

  // Watches `dir` (never through a link unless `follow`); true when it is
  // newly watched, or watched already under another path: a folder renamed
  // inside the tree keeps its watch, and its events now name the new path.
  bool add(const std::string& dir, bool follow) {
    uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR;
    if (!follow) mask |= IN_DONT_FOLLOW;
    int wd = ::inotify_add_watch(fd_.get(), dir.c_str(), mask);
    if (wd < 0) return false;
    auto [at, added] = dirs_.try_emplace(wd, dir);
    if (added || at->second == dir) return added;
    at->second = dir;
    return true;
  }

  // Whether `dir` is watched under that path.
  bool watching(const std::string& dir) const {
    return std::any_of(dirs_.begin(), dirs_.end(), [&](const auto& d) { return d.second == dir; });
  }

  // Waits at most `timeout` and returns what arrived meanwhile (perhaps
  // nothing). A queue overflow is reported in `overflowed`.
  tavro::Result<std::vector<fsEvent>> wait(std::chrono::milliseconds timeout, bool& overflowed) {
    overflowed = false;
    std::vector<fsEvent> out;
    pollfd p{fd_.get(), POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (n < 0) {
      if (errno == EINTR) return out;
      return Fail(Error::FromErrno(errno, "poll"));
    }
    if (n == 0) return out;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      ssize_t got = ::read(fd_.get(), buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return Fail(Error::FromErrno(errno, "read", "inotify"));
      }
      for (ssize_t at = 0; at < got;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) overflowed = true;
        if (ev->mask & IN_IGNORED) {
          dirs_.erase(ev->wd);
          continue;
        }
        auto dir = dirs_.find(ev->wd);
        if (dir == dirs_.end() || ev->len == 0) continue;
        out.push_back(fsEvent{path::Join(dir->second, std::string_view(ev->name)), ev->mask});
      }
    }
    return out;
  }

 private:
  explicit watcher(fs::Fd fd) : fd_(std::move(fd)) {}
  fs::Fd fd_;
  std::map<int, std::string> dirs_;
};

// The sub-folders of `dir` in byte order; an unreadable folder has none.
std::vector<std::string> subfolders(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path::Join(dir, name);
    bool isDir = e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && fs::LstatKind(child) == fs::Kind::directory);
    if (isDir) out.push_back(std::move(child));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Watches `top` and every folder below it but the skipped ones, appending the
// newly watched ones to `watched` in walk order.
void addTree(watcher& w, const config::Config& cfg, const std::string& top, bool follow,
             std::vector<std::string>& watched) {
  std::vector<std::string> stack = {top};
  while (!stack.empty()) {
    std::string dir = std::move(stack.back());
    stack.pop_back();
    if (!w.add(dir, follow && dir == top)) continue;
    watched.push_back(dir);
    auto children = subfolders(dir);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!skippedFolder(cfg, *it)) stack.push_back(std::move(*it));
    }
  }
}

// What a look at a tree saw of each file: when it was last written, and
// its size.
using Seen = std::map<std::string, std::pair<std::pair<int64_t, int64_t>, int64_t>>;

// The files of the tree under `top` that a change to may trigger a proposal,
// as they stand now: the folders inotify would watch, walked once.
Seen lookAt(const config::Config& cfg, const std::string& top) {
  Seen out;
  std::vector<std::string> stack = {top};
  while (!stack.empty()) {
    const std::string dir = std::move(stack.back());
    stack.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path::Join(dir, name);
      struct stat st{};
      if (::lstat(child.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (!skippedFolder(cfg, child)) stack.push_back(child);
      } else if (S_ISREG(st.st_mode) && watchable(cfg, child)) {
        out[child] = {{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, st.st_size};
      }
    }
    ::closedir(d);
  }
  return out;
}

// Analyses `files` and emits their proposals as one batch, with the
// pipeline's notices not said before (`said` counts those). Whether a batch
// was emitted comes back; an analysis that fails is said on standard error
// and emits nothing.
tavro::Result<bool> proposeBatch(Runtime& rt, const ingest::Pipeline& pipeline, std::vector<std::string> files,
                                 size_t& said) {
  auto proposals = pipeline.Analyze(rt.Ctx, files);
  if (!proposals) {
    if (!rt.Ctx.Done()) (void)Fprintf(rt.Err, "watch: {}\n", proposals.error().Message());
    return false;
  }
  auto batch = std::make_shared<WatchPayload>();
  batch->Trigger = std::move(files);
  batch->Proposals = std::move(*proposals);
  // A notice of all files is said with the batch that first met it.
  std::vector<std::string> notices = pipeline.Notices();
  notices.erase(notices.begin(), notices.begin() + static_cast<ptrdiff_t>(std::min(said, notices.size())));
  said += notices.size();
  if (auto s = rt.Emit(Response{"watch", "proposed", batch, std::move(notices), humanWatch, 0}); !s) {
    return Fail(s.error());
  }
  return true;
}

// The records of the watched folders, and what arrived in them while no
// watch ran. Without a record a folder is only watched from now on; why is
// said on standard error.
std::vector<WatchRecord> openRecords(Runtime& rt, const config::Config& cfg, const std::vector<std::string>& tops,
                                     std::vector<std::string>& arrived) {
  std::vector<WatchRecord> records;
  auto state = userconfig::StateDir();
  const WatchRecord::Rules rules{[&cfg](const std::string& f) { return watchable(cfg, f); },
                                 [&cfg](const std::string& d) { return skippedFolder(cfg, d); }};
  for (const auto& top : tops) {
    auto record =
        state ? WatchRecord::Open(*state, cfg.VaultRoot, top) : tavro::Result<WatchRecord>(Fail(state.error()));
    auto since = record ? record->Since(rules) : tavro::Result<std::vector<std::string>>(Fail(record.error()));
    if (!since) {
      (void)Fprintf(rt.Err, "watch: {}: what arrives there while no watch runs will not be proposed: {}\n", top,
                    since.error().Message());
      continue;
    }
    if (!record->Unread().empty()) {
      (void)Fprintf(rt.Err,
                    "watch: {}: {}; what arrived there while no watch ran is not proposed, and the record is "
                    "written anew\n",
                    top, record->Unread());
    }
    arrived.insert(arrived.end(), since->begin(), since->end());
    records.push_back(std::move(*record));
  }
  return records;
}

// Makes the folders as listed at start the records, once what arrived is
// proposed: a watch stopped before that proposes it again.
void keepRecords(Runtime& rt, std::vector<WatchRecord>& records) {
  for (auto& r : records) {
    if (auto s = r.Keep(); !s) (void)Fprintf(rt.Err, "watch: {}: {}\n", r.Top(), s.error().Message());
  }
}

// Notes a proposed batch in the records of the folders it lies in.
void noteProposed(Runtime& rt, const std::vector<WatchRecord>& records, const std::vector<std::string>& files) {
  for (const auto& r : records) {
    if (auto s = r.Note(files); !s) (void)Fprintf(rt.Err, "watch: {}: {}\n", r.Top(), s.error().Message());
  }
}

Status runWatch(Runtime& rt, const watchOptions& o, const std::vector<std::string>& args) {
  auto cfg = rt.Config();
  if (!cfg) return Fail(cfg.error());
  const config::Config& c = **cfg;
  auto pipeline = ingest::New(*cfg);
  if (!pipeline) return Fail(pipeline.error());

  auto w = watcher::Open();
  if (!w) return Fail(w.error());

  std::vector<std::string> roots = args;
  // The drop folders a service names, written as a shell writes words: a
  // folder of any name can be quoted.
  if (const char* list = std::getenv("TAVRO_WATCH_FOLDERS"); roots.empty() && list) {
    auto words = str::ShellWords(list);
    if (!words) {
      return Failf("TAVRO_WATCH_FOLDERS {} leaves a quote open: name the folders as a shell names them, each one "
                   "with blanks or quotes in its name in single quotes ('/home/me/Acme inbox' /home/me/Scans)",
                   str::Quote(list));
    }
    roots = std::move(*words);
  }
  if (roots.empty()) roots.push_back(c.VaultRoot);
  std::vector<std::string> watched;
  std::vector<std::string> tops;
  for (const auto& r : roots) {
    auto abs = path::Abs(config::ExpandHome(r));
    if (!abs) return Fail(abs.error());
    // A folder named on the command line is watched even through a link.
    if (fs::StatKind(*abs) == fs::Kind::directory) {
      addTree(*w, c, *abs, true, watched);
      tops.push_back(*abs);
    }
  }
  if (watched.empty()) return Failf("nothing to watch under {}", str::Join(roots, ", "));

  // Tops whose changes made elsewhere inotify cannot hear are looked at
  // again on a clock; a file new or changed since the last look counts as
  // one its writer closed.
  std::map<std::string, Seen> polled;
  for (const auto& top : tops) {
    if (!storage::Glance(top).Notification) polled[top] = lookAt(c, top);
  }
  auto hello = std::make_shared<WatchPayload>();
  hello->Watching = watched;
  for (const auto& [top, seen] : polled) hello->Polled.push_back(top);
  if (auto s = rt.Emit(Response{"watch", "ok", hello, {}, humanWatching, 0}); !s) return s;

  // How many of the pipeline's notices were said already.
  size_t said = 0;
  // What arrived while no watch ran is proposed once, before anything new.
  std::vector<std::string> arrived;
  std::vector<WatchRecord> records = openRecords(rt, c, tops, arrived);
  std::sort(arrived.begin(), arrived.end());
  for (size_t from = 0; from < arrived.size(); from += kBatchFiles) {
    const std::vector<std::string> batch = batchOf(arrived, from);
    if (rt.Ctx.Done()) return {};
    auto emitted = proposeBatch(rt, *pipeline, batch, said);
    if (!emitted) return Fail(emitted.error());
    // A batch stopped while it was read is proposed at the next start, as
    // is what a watch stopped before its last batch leaves.
    if (!*emitted && rt.Ctx.Done()) return {};
    noteProposed(rt, records, batch);
    if (*emitted && o.once) return {};
  }
  keepRecords(rt, records);
  if (rt.Ctx.Done()) return {};

  // A file is proposed once its writer is done with it: files some writer
  // has open (made or written since they were last closed), files closed or
  // moved in since the last batch (with when), and files held back as cut
  // short (with when their writer closed them).
  std::set<std::string> writing;
  std::map<std::string, Clock::time_point> pending, held;
  // When the pending batch is due; the far future while nothing is pending.
  constexpr Clock::time_point kNever = Clock::time_point::max();
  Clock::time_point due = kNever;
  const auto debounce = std::chrono::duration_cast<Clock::duration>(o.debounce);
  const auto hold = debounce * kCutShortIntervals;
  Clock::time_point nextLook = Clock::now() + std::chrono::seconds(storage::kPollSeconds);
  for (;;) {
    if (rt.Ctx.Done()) return {};
    Clock::time_point next = due;
    for (const auto& [file, closed] : held) next = std::min(next, closed + hold);
    auto wait = kTick;
    if (next != kNever) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
      wait = std::clamp(left, std::chrono::milliseconds(0), kTick);
    }
    bool overflowed = false;
    auto events = w->wait(wait, overflowed);
    if (!events) return Fail(events.error());
    if (!polled.empty() && Clock::now() >= nextLook) {
      nextLook = Clock::now() + std::chrono::seconds(storage::kPollSeconds);
      for (auto& [top, seen] : polled) {
        Seen now = lookAt(c, top);
        for (const auto& [file, stamp] : now) {
          auto was = seen.find(file);
          if (was != seen.end() && was->second == stamp) continue;
          // Heard of too: counted once.
          if (writing.count(file) || pending.count(file) || held.count(file)) continue;
          pending[file] = Clock::now();
          due = Clock::now() + debounce;
        }
        seen = std::move(now);
      }
    }
    // A watched folder that was deleted takes its watch with it, and nothing
    // watches its parent: once a folder is there again under its name, it
    // is watched again (files already in it are not proposed; later ones are).
    for (const auto& top : tops) {
      if (!w->watching(top) && fs::StatKind(top) == fs::Kind::directory) addTree(*w, c, top, true, watched);
    }
    if (overflowed) {
      (void)rt.Err.Write("watch: inotify event queue overflowed; changes were missed\n");
      // Among them removals: files gone are let go.
      const auto gone = [](auto& files) {
        std::erase_if(files, [](const auto& f) { return fs::LstatKind(fileOf(f)) == fs::Kind::missing; });
      };
      gone(writing);
      gone(pending);
      gone(held);
    }
    for (const auto& ev : *events) {
      // A file removed, or moved away (a folder with everything in it), is
      // no longer written or waited for.
      if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) {
        // The sets are sorted: what lies beneath the path follows it.
        const auto beneath = [&](auto& files) {
          files.erase(ev.path);
          files.erase(files.lower_bound(ev.path + "/"), files.lower_bound(ev.path + "0"));
        };
        beneath(writing);
        beneath(pending);
        beneath(held);
        continue;
      }
      const fs::Kind kind = fs::LstatKind(ev.path);
      if (kind == fs::Kind::directory) {
        // Files already inside a new folder are not proposed; later ones are.
        if (!skippedFolder(c, ev.path)) addTree(*w, c, ev.path, false, watched);
        continue;
      }
      // Gone already (removed or moved away, and perhaps still open and
      // written): there is nothing to wait for, and an event of the name it
      // has now, if any, says where it went.
      if (kind == fs::Kind::missing) {
        writing.erase(ev.path);
        pending.erase(ev.path);
        held.erase(ev.path);
        continue;
      }
      // A link to a folder is neither followed nor proposed.
      if (kind == fs::Kind::symlink && fs::StatKind(ev.path) == fs::Kind::directory) continue;
      if (!watchable(c, ev.path)) continue;
      pending.erase(ev.path);
      held.erase(ev.path);
      // A link, or another name for a file already there, has no writer.
      struct stat st {};
      const bool made = (ev.mask & IN_CREATE) && ::lstat(ev.path.c_str(), &st) == 0 &&
                        !S_ISLNK(st.st_mode) && st.st_nlink < 2;
      if ((ev.mask & IN_MODIFY) || made) {
        writing.insert(ev.path);
        continue;
      }
      writing.erase(ev.path);
      pending[ev.path] = Clock::now();
      due = Clock::now() + debounce;
    }
    // Held long enough: proposed as it is, cut short.
    for (auto it = held.begin(); it != held.end();) {
      if (Clock::now() < it->second + hold) {
        ++it;
        continue;
      }
      pending.insert(*it);
      it = held.erase(it);
      if (due == kNever) due = Clock::now();
    }
    if (due == kNever || Clock::now() < due) continue;

    std::vector<std::string> files;
    for (const auto& [file, closed] : pending) {
      if (!fs::Exists(file)) continue;
      if (Clock::now() < closed + hold && ocr::cutShort(file)) {
        held.emplace(file, closed);
        continue;
      }
      files.push_back(file);
    }
    pending.clear();
    due = kNever;
    for (size_t from = 0; from < files.size(); from += kBatchFiles) {
      const std::vector<std::string> batch = batchOf(files, from);
      auto emitted = proposeBatch(rt, *pipeline, batch, said);
      if (!emitted) return Fail(emitted.error());
      if (!*emitted && rt.Ctx.Done()) return {};
      // Proposed or not, the batch is not retried until its files change.
      noteProposed(rt, records, batch);
      for (auto& [top, seen] : polled) {
        for (const auto& file : batch) {
          struct stat st{};
          if (path::Within(top, file) && ::lstat(file.c_str(), &st) == 0) {
            seen[file] = {{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, st.st_size};
          }
        }
      }
      if (rt.Ctx.Done() || (*emitted && o.once)) return {};
    }
  }
}

}  // namespace

std::unique_ptr<Command> newWatchCommand(Runtime& rt) {
  auto o = std::make_shared<watchOptions>();
  auto cmd = std::make_unique<Command>(
      "watch [directory]...", "Watch for new files and propose a home for them",
      "watch reacts to new and changed files (debounced file-system notifications) by\n"
      "running the ingest pipeline's propose stage. It never executes a move: it\n"
      "prints proposals for you to act on with `tavro ingest`, and is meant to run as\n"
      "a background service. With no directory it watches the folders named in\n"
      "TAVRO_WATCH_FOLDERS (separated by blanks; a name with blanks or quotes in it\n"
      "quoted as a shell quotes it: '/home/me/Acme inbox' /home/me/Scans), or else\n"
      "the vault root.");
  cmd->args = ArgRule::Any();
  cmd->Flags().Duration(&o->debounce, "debounce", std::chrono::seconds(2),
                        "how long to wait for a burst of changes to settle");
  cmd->Flags().Bool(&o->once, "once", false, "propose for the first settled batch, then exit");
  cmd->run = [&rt, o](Command&, const std::vector<std::string>& args) { return runWatch(rt, *o, args); };
  return cmd;
}

}  // namespace tavro::cli
