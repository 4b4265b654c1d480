#pragma once
// A pool of blocking worker threads that grows with the number of jobs running at once (a sign-in
// may hold a worker for minutes while a batch of sends runs beside it) and lets idle threads go.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace velmora::commands {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads = 512,
                      std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~WorkerPool();  // runs the queued jobs to their end, then joins every thread

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job; starts a new thread when no thread is idle and the limit allows.
  void submit(std::function<void()> job);

  std::size_t thread_count() const;

  // The process-wide pool of the commands, created on first use and never destroyed (a quit does
  // not wait for a running body).
  static WorkerPool& shared();

 private:
  struct Worker {
    std::thread thread;
    bool finished = false;
  };
  void run(std::list<Worker>::iterator self);
  void reap_finished_locked(std::list<std::thread>& to_join);

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::list<Worker> workers_;
  std::size_t idle_ = 0;
  std::size_t live_ = 0;
  bool stopping_ = false;
};

}  // namespace velmora::commands
