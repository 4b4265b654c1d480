#include "core/commands/worker_pool.h"

#include <exception>

namespace velmora::commands {

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  // Nothing submits any more, so the list no longer changes; its nodes outlive their threads.
  for (auto& worker : workers_)
    if (worker.thread.joinable()) worker.thread.join();
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool* pool = new WorkerPool();
  return *pool;
}

void WorkerPool::reap_finished_locked(std::list<std::thread>& to_join) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished) {
      to_join.push_back(std::move(it->thread));
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerPool::submit(std::function<void()> job) {
  std::list<std::thread> to_join;
  std::exception_ptr not_started;
  std::function<void()> unstarted;  // released outside the lock
  bool wake_one = false;
  {
    std::lock_guard lock(mutex_);
    reap_finished_locked(to_join);
    jobs_.push_back(std::move(job));
    if (idle_ >= jobs_.size() || live_ >= max_threads_) {
      wake_one = true;
    } else {
      ++live_;
      workers_.emplace_back();
      auto self = std::prev(workers_.end());
      try {
        self->thread = std::thread([this, self] { run(self); });
      } catch (...) {
        // No thread could be started: forget the worker; a busy thread takes the job later, and
        // when there is none the job is handed back to the caller as the exception.
        --live_;
        workers_.erase(self);
        if (live_ == 0) {
          unstarted = std::move(jobs_.back());
          jobs_.pop_back();
          not_started = std::current_exception();
        } else {
          wake_one = true;
        }
      }
    }
  }
  // Woken after the lock is released, so that the worker does not wake only to wait for it.
  if (wake_one) wake_.notify_one();
  for (auto& t : to_join) t.join();
  if (not_started) std::rethrow_exception(not_started);
}

void WorkerPool::run(std::list<Worker>::iterator self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!woke) break;  // idle too long
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; one that escapes must not take the thread down.
    }
    job = nullptr;  // release what the job captured before taking the lock again
    lock.lock();
  }
  --live_;
  self->finished = true;
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return live_;
}

}  // namespace velmora::commands
