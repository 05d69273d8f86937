#include "base/pool.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace tavro::pool {

namespace {

// More workers than this only queue on the same disks and children.
constexpr size_t kMaxWorkers = 256;
// Tasks that may wait per worker before Submit blocks.
constexpr size_t kQueuedPerWorker = 4;

}  // namespace

size_t DefaultWorkers() {
  // A test seam: the tests prove that one worker and many give the same
  // bytes. Anything but a positive decimal number is ignored.
  if (const char* v = std::getenv("TAVRO_WORKERS")) {
    std::string_view s(v);
    size_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && end == s.data() + s.size() && n > 0) return std::min(n, kMaxWorkers);
  }
  // The cores this process may run on, which a container or `taskset` may
  // narrow below the machine's.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    if (int n = CPU_COUNT(&set); n > 0) return std::min(static_cast<size_t>(n), kMaxWorkers);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(static_cast<size_t>(n), kMaxWorkers);
}

Pool::Pool(size_t workers) : workers_(workers == 0 ? 1 : workers) {}

Pool::~Pool() {
  Wait();
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
}

void Pool::Submit(Task task) {
  if (workers_ == 1) {
    task(0);
    return;
  }
  std::unique_lock lock(mu_);
  room_.wait(lock, [&] { return queue_.size() < workers_ * kQueuedPerWorker; });
  queue_.push_back(std::move(task));
  // An idle thread may not have woken for an earlier task yet, so the
  // queue's length, not the idle count alone, says whether one more is due.
  if (queue_.size() > idle_ && threads_.size() < workers_) {
    const size_t worker = threads_.size();
    threads_.emplace_back([this, worker] { loop(worker); });
  }
  work_.notify_one();
}

void Pool::Wait() {
  if (workers_ == 1) return;
  std::unique_lock lock(mu_);
  room_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

void Pool::loop(size_t worker) {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to do
    Task task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    room_.notify_all();
    task(worker);
    task = nullptr;  // whatever the task holds goes before the next one starts
    lock.lock();
    --running_;
    if (running_ == 0 && queue_.empty()) room_.notify_all();
  }
}

void ForEach(size_t n, size_t workers, const std::function<void(size_t worker, size_t item)>& work) {
  const size_t threads = std::min(n, workers == 0 ? size_t{1} : workers);
  if (threads <= 1) {
    for (size_t i = 0; i < n; ++i) work(0, i);
    return;
  }
  std::atomic<size_t> next{0};
  auto loop = [&](size_t worker) {
    for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) work(worker, i);
  };
  std::vector<std::thread> started;
  started.reserve(threads - 1);
  for (size_t w = 1; w < threads; ++w) started.emplace_back(loop, w);
  loop(0);
  for (auto& t : started) t.join();
}

Budget::Hold Budget::Take(size_t units) const {
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return held_ == 0 || held_ + units <= total_; });
  held_ += units;
  return Hold(this, units);
}

Budget::Hold::~Hold() {
  if (!budget_) return;
  {
    std::lock_guard lock(budget_->mu_);
    budget_->held_ -= units_;
  }
  budget_->freed_.notify_all();
}

}  // namespace tavro::pool
