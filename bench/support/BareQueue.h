#pragma once

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace bench {

/// The baseline for handing work to another thread: a mutex, a deque, a condition variable and nothing else.
class BareQueue {
 public:
  using Function = void (*)(void* context);

  /// Runs what is left first.
  ~BareQueue() {
    post(nullptr, nullptr);
    worker_.join();
  }

  void post(void* context, Function function) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back({context, function});
    }
    posted_.notify_one();
  }

 private:
  struct Job {
    void* context;
    Function function;
  };

  Job take() {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [this] { return !jobs_.empty(); });
    const Job job = jobs_.front();
    jobs_.pop_front();
    return job;
  }

  void work() {
    for (Job job = take(); job.function; job = take()) job.function(job.context);
  }

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Job> jobs_;
  std::thread worker_{&BareQueue::work, this};
};

inline void postToBareQueue(benchmark::State& state) {
  BareQueue queue;
  for (auto _ : state) queue.post(nullptr, [](void*) {});
}

}  // namespace bench
