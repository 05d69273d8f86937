// A small pool of worker threads for batches of independent items: the
// analysis of inbox files, the reads of a vault scan, the checks of lint.
// Nothing here orders results: each item writes its own slot, and the caller
// puts the slots in order, so any number of workers gives the same output.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavro::pool {

// How many workers a batch uses: one per core this process may run on.
size_t DefaultWorkers();

// Worker threads fed from one bounded queue. A task is told the index
// (0..Workers()-1) of the worker that runs it, so it can use that worker's
// own scratch objects. Threads start only as queued tasks need them, so a
// small batch never pays for a full pool.
class Pool {
 public:
  using Task = std::function<void(size_t worker)>;

  // With one worker (or none) every task runs on the submitting thread at
  // once, and no thread is ever started.
  explicit Pool(size_t workers = DefaultWorkers());
  // Waits for the queued tasks, then stops the threads.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  size_t Workers() const { return workers_; }
  // Queues `task`; blocks while a few tasks per worker are already waiting,
  // so a fast producer cannot pile up the whole batch in memory.
  void Submit(Task task);
  // Returns once every submitted task has finished.
  void Wait();

 private:
  void loop(size_t worker);

  const size_t workers_;
  std::mutex mu_;
  std::condition_variable work_;   // a task was queued, or the pool stops
  std::condition_variable room_;   // the queue shrank, or a task finished
  std::deque<Task> queue_;
  size_t idle_ = 0;     // threads waiting for a task
  size_t running_ = 0;  // tasks taken and not yet finished
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Lets one caller through at a time: for a step that must not run several
// times at once although the batch around it does. A copy is a new gate.
class Serial {
 public:
  Serial() = default;
  Serial(const Serial&) {}
  Serial& operator=(const Serial&) { return *this; }
  // Waits for the gate; it opens again when the lock goes.
  std::unique_lock<std::mutex> Enter() const { return std::unique_lock(mu_); }

 private:
  mutable std::mutex mu_;
};

// Lets callers through while what they hold together stays within a total:
// for steps whose cost (memory) differs from one call to the next. A call
// asking for more than the total goes through alone. A copy is a new gate.
class Budget {
 public:
  explicit Budget(size_t total) : total_(total) {}
  Budget(const Budget& o) : total_(o.total_) {}
  Budget& operator=(const Budget&) = delete;

  // Held units; they go back when it goes.
  class Hold {
   public:
    Hold(const Budget* b, size_t units) : budget_(b), units_(units) {}
    Hold(Hold&& o) noexcept : budget_(std::exchange(o.budget_, nullptr)), units_(o.units_) {}
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    const Budget* budget_;
    size_t units_;
  };
  // Waits until `units` fit beside what others hold.
  Hold Take(size_t units) const;

 private:
  const size_t total_;
  mutable std::mutex mu_;
  mutable std::condition_variable freed_;
  mutable size_t held_ = 0;
};

// Calls `work(worker, i)` for every i in [0, n) on up to `workers` threads,
// the caller's among them; items are taken in ascending order. Returns when
// every item has run.
void ForEach(size_t n, size_t workers, const std::function<void(size_t worker, size_t item)>& work);

}  // namespace tavro::pool
