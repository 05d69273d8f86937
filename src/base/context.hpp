// Cancellation and deadlines, checked between files, on walk steps and by
// child-process waits. A child context is done when its parent is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.hpp"

namespace tavro {

inline const Sentinel ErrCanceled{"context canceled"};
inline const Sentinel ErrDeadlineExceeded{"context deadline exceeded"};

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never done (until Cancel is called on it).
  Context();
  // A child with its own cancel flag and an optional earlier deadline.
  Context WithTimeout(std::chrono::milliseconds d) const;
  Context WithDeadline(Clock::time_point t) const;
  Context WithCancel() const;

  // Cancels this context and every child made from it. Safe from a signal
  // handler (it only stores to an atomic).
  void Cancel() const;
  bool Done() const;
  // ErrCanceled, ErrDeadlineExceeded, or an empty status.
  Status Err() const;
  // The nearest deadline of this context and its parents.
  std::optional<Clock::time_point> Deadline() const;

 private:
  struct State {
    // When Cancel was first called, in steady-clock nanoseconds (0: never).
    // Kept as a time so Err can tell which came first, cancel or deadline.
    std::atomic<int64_t> canceledAt{0};
    std::optional<Clock::time_point> deadline;
    std::shared_ptr<State> parent;
  };
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tavro
