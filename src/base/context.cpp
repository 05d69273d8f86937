#include "base/context.hpp"

#include <time.h>

namespace tavro {

namespace {

static_assert(std::atomic<int64_t>::is_always_lock_free, "Cancel runs in signal handlers");

// Read straight from the clock so Cancel stays async-signal-safe.
int64_t SteadyNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t ToNanos(Context::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

Context::Context() : state_(std::make_shared<State>()) {}

Context Context::WithTimeout(std::chrono::milliseconds d) const {
  return WithDeadline(Clock::now() + d);
}

Context Context::WithDeadline(Clock::time_point t) const {
  auto s = std::make_shared<State>();
  s->deadline = t;
  s->parent = state_;
  return Context(std::move(s));
}

Context Context::WithCancel() const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  return Context(std::move(s));
}

void Context::Cancel() const {
  // Lock-free compare-exchange only: this runs inside signal handlers. The
  // first cancel wins so Err keeps reporting the earliest reason.
  int64_t now = SteadyNanos();
  if (now == 0) now = 1;
  int64_t expected = 0;
  state_->canceledAt.compare_exchange_strong(expected, now);
}

bool Context::Done() const { return !Err().has_value(); }

Status Context::Err() const {
  // The earliest event along the chain decides, as a deadline that passed
  // before a later cancel still reads as "deadline exceeded".
  const int64_t now = ToNanos(Clock::now());
  std::optional<int64_t> cancelAt;
  std::optional<int64_t> deadlineAt;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    int64_t c = s->canceledAt.load();
    if (c != 0 && (!cancelAt || c < *cancelAt)) cancelAt = c;
    if (s->deadline) {
      int64_t d = ToNanos(*s->deadline);
      if (d <= now && (!deadlineAt || d < *deadlineAt)) deadlineAt = d;
    }
  }
  if (cancelAt && (!deadlineAt || *cancelAt < *deadlineAt)) return Fail(ErrCanceled);
  if (deadlineAt) return Fail(ErrDeadlineExceeded);
  return {};
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> nearest;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->deadline && (!nearest || *s->deadline < *nearest)) nearest = s->deadline;
  }
  return nearest;
}

}  // namespace tavro
