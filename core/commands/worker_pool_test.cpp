/*
 * Exercises the worker pool with real threads: growth while jobs block, the thread limit, the exit
 * of idle threads, survival of a throwing job, and the draining of the queue on destruction. Jobs
 * report through a shared counter on which the test waits, so the checks follow events rather than
 * guessed delays.
 */
#include "core/commands/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmora::commands {
namespace {

using namespace std::chrono_literals;
constexpr auto kDeadline = 20s;

// A counter that jobs and the test wait on, with a deadline so that a fault fails instead of hanging.
class Counter {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++value_;
    changed_.notify_all();
  }
  // The predicate is tested before sleeping, so a count reached earlier returns true at once.
  // False means that the deadline passed first.
  bool wait_for_at_least(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return value_ >= n; });
  }
  int value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

template <class Predicate>
bool eventually(Predicate predicate) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(WorkerPoolTest, GrowsBeyondTheCoresWhenBodiesBlock) {
  // At least 20, or twice the cores: 8 cores give 20 and 16 give 32. hardware_concurrency may
  // return 0, which also gives 20.
  const int bodies = std::max(20, 2 * static_cast<int>(std::thread::hardware_concurrency()));
  WorkerPool pool;
  Counter arrived;
  Counter met;  // bodies that saw all the others arrive while they were still blocked
  for (int i = 0; i < bodies; ++i)
    pool.submit([&] {
      arrived.add();
      if (arrived.wait_for_at_least(bodies)) met.add();
    });
  ASSERT_TRUE(met.wait_for_at_least(bodies)) << met.value() << " of " << bodies << " ran at once";
  EXPECT_GE(pool.thread_count(), static_cast<std::size_t>(bodies));
}

TEST(WorkerPoolTest, KeepsToItsThreadLimit) {
  WorkerPool pool(2);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  Counter done;
  for (int i = 0; i < 8; ++i)
    pool.submit([&] {
      int now = ++running;
      int seen = most.load();
      // Raises the maximum without a lock. A failed exchange loads the current value into seen, so
      // the loop ends once another job has stored a number at least as high.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(10ms);
      --running;
      done.add();
    });
  ASSERT_TRUE(done.wait_for_at_least(8));
  EXPECT_LE(most.load(), 2);
  EXPECT_LE(pool.thread_count(), 2u);
}

TEST(WorkerPoolTest, IdleThreadsExitAndNewWorkStartsThreadsAgain) {
  WorkerPool pool(512, 50ms);
  Counter arrived;
  for (int i = 0; i < 5; ++i)
    pool.submit([&] {
      arrived.add();
      arrived.wait_for_at_least(5);
    });
  ASSERT_TRUE(arrived.wait_for_at_least(5));
  EXPECT_GE(pool.thread_count(), 5u);
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; })) << pool.thread_count() << " threads left";

  Counter ran;
  pool.submit([&] { ran.add(); });
  EXPECT_TRUE(ran.wait_for_at_least(1));
}

// With a limit of one thread, the second job depends on the worker that ran the throwing one.
TEST(WorkerPoolTest, AThrowingJobLeavesThePoolWorking) {
  WorkerPool pool(1);
  Counter ran;
  pool.submit([] { throw std::runtime_error("escaped"); });
  pool.submit([&] { ran.add(); });
  EXPECT_TRUE(ran.wait_for_at_least(1));
}

TEST(WorkerPoolTest, DestructorRunsQueuedJobsAndJoins) {
  std::atomic<bool> first_finished{false};
  std::atomic<int> queued_ran{0};
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool open = false;
  {
    WorkerPool pool(1);
    pool.submit([&] {
      std::unique_lock lock(gate_mutex);
      gate.wait_for(lock, kDeadline, [&] { return open; });
      lock.unlock();
      // Holds the only worker a little longer, so that the destructor normally starts while the
      // five jobs are still queued.
      std::this_thread::sleep_for(20ms);
      first_finished = true;
    });
    // With one thread held by the first job, these wait in the queue.
    for (int i = 0; i < 5; ++i) pool.submit([&] { ++queued_ran; });
    {
      std::lock_guard lock(gate_mutex);
      open = true;
    }
    // The pool's scope ends next; its destructor joins the worker, so the checks below read final
    // values.
    gate.notify_all();
  }
  EXPECT_TRUE(first_finished);
  EXPECT_EQ(queued_ran, 5);
}

}  // namespace
}  // namespace velmora::commands
