/*
 * Maps documents to their iCloud placeholder names and back, and brings an evicted document onto
 * the disk. Materialize returns at once for a file already here; otherwise it runs `brctl
 * download` and then polls through waitMaterialized until Materialized holds or time runs out. The
 * file system is the only state: each check looks at the disk afresh, and nothing is cached
 * between calls.
 */
#include <errno.h>
#include <sys/stat.h>

#include <thread>

#include "base/path.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"
#include "vaultkit/search/search.hpp"

namespace tavro::search {

namespace {

constexpr std::string_view kPlaceholderPrefix = ".";
constexpr std::string_view kPlaceholderSuffix = ".icloud";

// Waits are sliced this finely so a cancel is noticed at once.
constexpr std::chrono::milliseconds kWaitSlice{10};

std::string Look(const LookPathFunc& f, std::string_view name) {
  return f ? f(name) : proc::LookPath(name);
}

}  // namespace

// ---- placeholder names ----

bool isPlaceholder(std::string_view name) {
  return str::HasPrefix(name, kPlaceholderPrefix) && str::HasSuffix(name, kPlaceholderSuffix);
}

std::string placeholderName(std::string_view name) {
  std::string out(kPlaceholderPrefix);
  out += name;
  out += kPlaceholderSuffix;
  return out;
}

std::string PlaceholderPath(std::string_view p) {
  return path::Join(path::Dir(p), placeholderName(path::Base(p)));
}

// Undoes placeholderName: "/v/.a.pdf.icloud" gives "/v/a.pdf". Each affix is removed only if
// present, so a plain name passes through unchanged.
std::string documentForPlaceholder(std::string_view p) {
  // Holds the characters that `base` views, so it has to outlive it.
  std::string name = path::Base(p);
  std::string_view base = name;
  if (str::HasPrefix(base, kPlaceholderPrefix)) base.remove_prefix(kPlaceholderPrefix.size());
  if (str::HasSuffix(base, kPlaceholderSuffix)) base.remove_suffix(kPlaceholderSuffix.size());
  return path::Join(path::Dir(p), base);
}

bool IsEvicted(std::string_view p) {
  struct stat st{};
  // A failed stat of whatever kind, not just a missing placeholder, reads as not evicted.
  return ::stat(PlaceholderPath(p).c_str(), &st) == 0;
}

// ---- materializing ----

bool Materialized(std::string_view p) {
  // A placeholder outweighs a file of the real name beside it: while it stands, the document
  // counts as not here.
  if (IsEvicted(p)) return false;
  struct stat st{};
  if (::lstat(std::string(p).c_str(), &st) != 0) return false;
  // lstat does not follow links, so a symlink never qualifies. Nor does a zero-byte file: a
  // document that is truly empty ends in the "file is empty" error.
  return S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string firstLine(std::string_view text) {
  std::string_view t = str::TrimSpace(text);
  if (auto i = t.find('\n'); i != std::string_view::npos) t = t.substr(0, i);
  return std::string(t);
}

std::string compactDuration(std::chrono::milliseconds d) {
  int64_t ms = d.count();
  if (ms == 0) return "0s";
  std::string sign;
  if (ms < 0) {
    sign = "-";
    ms = -ms;
  }
  if (ms < 1000) return sign + std::to_string(ms) + "ms";
  int64_t h = ms / 3600000;
  int64_t m = ms / 60000 % 60;
  int64_t s = ms / 1000 % 60;
  int64_t frac = ms % 1000;
  std::string secs = std::to_string(s);
  if (frac != 0) {
    // Padded to three digits before trailing zeros go: 1050 ms has frac 50, then "050", then "05",
    // giving "1.05s". Unpadded it would read "1.5s".
    std::string f = fmt::format("{:03d}", frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    secs += "." + f;
  }
  secs += "s";
  // Once a larger unit is shown, the smaller ones stay even at zero: 3600000 ms is "1h0m0s", and
  // 90500 ms is "1m30.5s".
  if (h > 0) return sign + fmt::format("{}h{}m{}", h, m, secs);
  if (m > 0) return sign + fmt::format("{}m{}", m, secs);
  return sign + secs;
}

Error notMaterialized(const std::string& p, std::chrono::milliseconds timeout) {
  std::string after = compactDuration(timeout);
  std::string_view why;
  struct stat st{};
  // Looks at the disk again, in the same order as Materialized, so the reason describes the state
  // at the time of the error.
  if (IsEvicted(p)) {
    why = "still an iCloud placeholder";
  } else if (::lstat(p.c_str(), &st) != 0) {
    why = "file does not exist";
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else {
    why = "file is empty";
  }
  return Error::Wrap(fmt::format("{}: {}: {} after {}", p, errNotMaterialized.text, why, after),
                     errNotMaterialized);
}

Status waitMaterialized(const Context& ctx, const std::string& p, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds interval) {
  using Clock = std::chrono::steady_clock;
  // With a zero interval the tick would never move ahead, and the loop would spin without sleeping
  // or looking at the context.
  if (interval <= std::chrono::milliseconds::zero()) interval = std::chrono::milliseconds(250);
  const auto limit = Clock::now() + timeout;
  auto nextTick = Clock::now() + interval;
  for (;;) {
    if (Materialized(p)) return {};
    // Comes after the check above, so even a zero timeout gets one look at the file.
    if (Clock::now() >= limit) return Fail(notMaterialized(p, timeout));
    // Wait for the next tick or the end of the context.
    while (Clock::now() < nextTick) {
      if (auto s = ctx.Err(); !s) {
        // A last look, so a file that arrived just as the context ended counts as success.
        if (Materialized(p)) return {};
        return Fail(Error::Wrap(
            fmt::format("{}: {}: {}", p, errNotMaterialized.text, s.error().Message()),
            errNotMaterialized));
      }
      auto left = nextTick - Clock::now();
      std::this_thread::sleep_for(std::min<Clock::duration>(left, kWaitSlice));
    }
    // Steps from the previous tick, not from the current time, so the time spent checking does not
    // stretch the schedule.
    nextTick += interval;
  }
}

Status Materialize(const Context& ctx, std::string_view p) {
  return Materialize(ctx, p, MaterializeOptions{});
}

Status Materialize(const Context& ctx, std::string_view given, const MaterializeOptions& o) {
  auto abs = path::Abs(given);
  if (!abs) return Fail(abs.error());
  if (Materialized(*abs)) return {};

  struct stat st{};
  if (::lstat(abs->c_str(), &st) != 0) {
    // Captured before IsEvicted, whose own stat may overwrite errno. A missing file is an error
    // only when no placeholder stands for it.
    Error statErr = Error::FromErrno(errno, "lstat", *abs);
    if (!IsEvicted(*abs)) return Fail(Wrapf(statErr, "materialize {}", given));
  }

  // Looked up only now, so a document already on disk does not need brctl at all.
  std::string brctl = Look(o.LookPath, "brctl");
  if (brctl.empty()) return Fail(Wrapf(Error(ErrBrctlNotFound), "materialize {}", given));

  // One deadline for the command and the wait together: if the download command takes 4 s, polling
  // gets the limit less those 4 s.
  Context limited = ctx.WithTimeout(o.Limit);
  proc::Options po;
  po.argv = {brctl, "download", *abs};
  auto run = proc::Run(limited, po);
  std::optional<Error> runErr;
  if (!run) {
    runErr = run.error();
  } else if (!run->Success()) {
    // A run cut short by the deadline or a cancel reports the context's error instead of how the
    // process ended.
    if (auto s = limited.Err(); !s && (run->timedOut || run->canceled)) {
      runErr = s.error();
    } else {
      runErr = Error(run->Describe());
    }
  }
  if (runErr) {
    // `run` is empty when the command could not be run, and then there is no error output to
    // quote.
    std::string line = run ? str::Excerpt(firstLine(run->err)) : std::string();
    if (!line.empty()) {
      return Fail(Error::Wrap(
          fmt::format("materialize {}: brctl download: {}: {}", given, runErr->Message(), line),
          *runErr));
    }
    return Fail(Wrapf(*runErr, "materialize {}: brctl download", given));
  }
  // A clean exit from brctl is not taken as proof of arrival; the file itself has to show up.
  return waitMaterialized(limited, *abs, o.Limit, o.Interval);
}

}  // namespace tavro::search
