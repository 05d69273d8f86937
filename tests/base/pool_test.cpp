#include "base/pool.hpp"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::pool {
namespace {

// Every item runs exactly once, on a worker whose index is in range, for
// batches smaller and larger than the pool.
TEST(ForEach, EveryItemOnceOnAtMostTheWorkers) {
  for (size_t workers : {0, 1, 2, 8}) {
    for (size_t n : {0, 1, 3, 500}) {
      std::vector<std::atomic<int>> runs(n);
      std::mutex mu;
      std::set<std::thread::id> threads;
      std::atomic<bool> badWorker = false;
      ForEach(n, workers, [&](size_t worker, size_t i) {
        if (worker >= std::max<size_t>(workers, 1)) badWorker = true;
        ++runs[i];
        std::lock_guard lock(mu);
        threads.insert(std::this_thread::get_id());
      });
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << workers << " workers, item " << i;
      EXPECT_FALSE(badWorker);
      EXPECT_LE(threads.size(), std::max<size_t>(workers, 1));
      // One worker is the caller's own thread: no thread is started.
      if (workers <= 1 && n > 0) {
        EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
      }
    }
  }
}

TEST(Pool, RunsEverythingSubmittedBeforeWaitReturns) {
  for (size_t workers : {1, 3, 8}) {
    Pool p(workers);
    std::atomic<int> done = 0;
    std::atomic<size_t> inFlight = 0, most = 0;
    std::vector<std::atomic<int>> perWorker(workers);
    // Far more tasks than the queue holds: Submit waits instead of piling up.
    for (int i = 0; i < 200; ++i) {
      p.Submit([&](size_t worker) {
        const size_t now = ++inFlight;
        for (size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        ++perWorker[worker];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --inFlight;
        ++done;
      });
    }
    p.Wait();
    EXPECT_EQ(done.load(), 200);
    EXPECT_LE(most.load(), workers);
    // A second batch on the same pool.
    for (int i = 0; i < 10; ++i) p.Submit([&](size_t) { ++done; });
    p.Wait();
    EXPECT_EQ(done.load(), 210);
  }
}

TEST(Pool, OneWorkerRunsOnTheCallersThread) {
  Pool p(1);
  std::thread::id ran;
  p.Submit([&](size_t worker) {
    EXPECT_EQ(worker, 0u);
    ran = std::this_thread::get_id();
  });
  // Already done: nothing is queued with one worker.
  EXPECT_EQ(ran, std::this_thread::get_id());
}

// The pool waits for its tasks when it goes, so they may use what the
// caller declared before it.
TEST(Pool, DestructionWaitsForTasks) {
  std::atomic<int> done = 0;
  {
    Pool p(4);
    for (int i = 0; i < 20; ++i) {
      p.Submit([&](size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 20);
}

TEST(DefaultWorkers, TheTestSeamOrTheCores) {
  ::unsetenv("TAVRO_WORKERS");
  const size_t cores = DefaultWorkers();
  EXPECT_GE(cores, 1u);
  const struct {
    const char* value;
    size_t want;
  } cases[] = {{"3", 3}, {"1", 1}, {"0", cores}, {"-2", cores}, {"", cores},
               {"4x", cores}, {"0x10", cores}, {"100000", 256}};
  for (const auto& c : cases) {
    ::setenv("TAVRO_WORKERS", c.value, 1);
    EXPECT_EQ(DefaultWorkers(), c.want) << '"' << c.value << '"';
  }
  ::unsetenv("TAVRO_WORKERS");
}

TEST(Serial, OneCallerAtATime) {
  Serial gate;
  std::atomic<int> inside = 0, most = 0;
  ForEach(64, 8, [&](size_t, size_t) {
    auto turn = gate.Enter();
    const int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    --inside;
  });
  EXPECT_EQ(most.load(), 1);
}

TEST(Budget, CallersTogetherStayWithinTheTotal) {
  Budget budget(10);
  std::atomic<int> held = 0, most = 0, alone = 0;
  // Costs of 1 to 4 units; a cost of 12, more than the total, goes alone.
  ForEach(64, 8, [&](size_t, size_t i) {
    const int units = i % 16 == 5 ? 12 : static_cast<int>(i % 4) + 1;
    auto hold = budget.Take(static_cast<size_t>(units));
    const int now = held += units;
    if (units == 12 && now == 12) ++alone;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    held -= units;
  });
  EXPECT_EQ(held.load(), 0);
  EXPECT_EQ(alone.load(), 4);
  EXPECT_LE(most.load(), 12);
  EXPECT_GT(most.load(), 4);  // several at once, not one after another
}

}  // namespace
}  // namespace tavro::pool
