/*
 * Lets tests give lambdas to a libvarro queue, whose functions take a plain function and a context
 * pointer. The work is moved to the heap and passed as that context, and the function that
 * receives it runs it once and frees it.
 */
#pragma once

#include <TevraPlatform/varro.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace test {

/// A libvarro queue that takes lambdas.
class Queue {
 public:
  using Work = std::function<void()>;

  explicit Queue(varro_queue_attr_t attr = varro_queue_attr_serial) : queue_(varro_queue_create("test", attr)) {}

  varro_queue_t get() const { return queue_.get(); }

  void async(Work work) const { varro_async_f(get(), new Work(std::move(work)), run); }
  /// False when the queue refused to run it.
  bool sync(Work work) const {
    // run() frees the work, so ownership is dropped once the call has succeeded. If the queue
    // refuses, run() was not called and the work is freed here.
    auto owned = std::make_unique<Work>(std::move(work));
    if (!varro_sync_f(get(), owned.get(), run)) return false;
    owned.release();
    return true;
  }
  void at(varro_time_t when, Work work) const { varro_after_f(when, get(), new Work(std::move(work)), run); }
  void after(std::chrono::nanoseconds delay, Work work) const { at(varro_time(delay.count()), std::move(work)); }

 private:
  struct Release {
    void operator()(varro_queue_t queue) const { varro_release(queue); }
  };

  static void run(void* context) {
    const std::unique_ptr<Work> work(static_cast<Work*>(context));
    (*work)();
  }

  std::unique_ptr<varro_queue, Release> queue_;
};

}  // namespace test
