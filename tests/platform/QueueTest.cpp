#include "tests/support/Queue.h"

#include <gmock/gmock.h>

#include <atomic>
#include <latch>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ManualClock.h"

namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::Queue;
using testing::Each;
using testing::ElementsAre;

TEST(Queue, RunsJobsOneAtATimeInTheOrderEachThreadGaveThem) {
  constexpr int kJobs = 2000;
  const Queue queue;
  int total = 0;
  std::vector<std::vector<int>> seen(4);
  std::vector<std::jthread> threads;
  for (std::vector<int>& mine : seen) {
    threads.emplace_back([&] {
      for (int i = 0; i < kJobs; ++i) {
        const auto job = [&mine, &total, i] {
          mine.push_back(i);
          ++total;
        };
        if (i % 7 == 0) {
          queue.sync(job);
        } else {
          queue.async(job);
        }
      }
    });
  }
  threads.clear();
  ManualClock::settle();

  std::vector<int> inOrder(kJobs);
  std::iota(inOrder.begin(), inOrder.end(), 0);
  EXPECT_THAT(seen, Each(inOrder));
  EXPECT_EQ(total, 4 * kJobs);
}

TEST(Queue, RunsSyncOnTheCallersThread) {
  for (const auto attr : {varro_queue_attr_serial, varro_queue_attr_concurrent}) {
    std::thread::id ranOn;
    Queue(attr).sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
  }
}

TEST(Queue, RefusesASyncFromASerialQueuesOwnJobAndRunsNothing) {
  const Queue serial;
  const Queue other;
  const Queue concurrent(varro_queue_attr_concurrent);
  std::vector<std::string> ran;
  std::vector<bool> returned;
  const auto note = [&](std::string name) { return [&ran, name] { ran.push_back(name); }; };
  serial.async([&] {
    returned.push_back(serial.sync(note("from its own job")));
    other.sync([&] { returned.push_back(serial.sync(note("from a sync within its job"))); });
    concurrent.sync([&] { returned.push_back(concurrent.sync(note("concurrent"))); });
  });
  serial.async(note("next job"));
  ManualClock::settle();
  EXPECT_THAT(returned, ElementsAre(false, false, true));
  EXPECT_THAT(ran, ElementsAre("concurrent", "next job"));
}

TEST(Queue, HoldsJobsAndCallersUntilResumedAsOftenAsSuspended) {
  for (const auto attr : {varro_queue_attr_serial, varro_queue_attr_concurrent}) {
    const Queue queue(attr);
    const Queue caller;
    std::atomic<int> ran = 0;
    varro_resume(queue.get());  // unbalanced, and so ignored
    varro_suspend(queue.get());
    varro_suspend(queue.get());
    queue.async([&] { ++ran; });
    caller.async([&] { queue.sync([&] { ++ran; }); });
    ManualClock::settle();
    queue.async([&] { ++ran; });

    varro_resume(queue.get());
    ManualClock::settle();
    EXPECT_EQ(ran, 0);

    varro_resume(queue.get());
    ManualClock::settle();
    EXPECT_EQ(ran, 3);
  }
}

TEST(Queue, FinishesOnlyTheRunningJobWhenSuspended) {
  const Queue queue;
  std::vector<int> ran;
  queue.sync([&] {
    queue.async([&] {
      varro_suspend(queue.get());
      ran.push_back(1);
    });
    queue.async([&] { ran.push_back(2); });
  });
  ManualClock::settle();
  EXPECT_THAT(ran, ElementsAre(1));

  varro_resume(queue.get());
  ManualClock::settle();
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

TEST(Queue, GlobalOneOutlivesReleaseAndSuspend) {
  varro_release(varro_get_global_queue());
  varro_suspend(varro_get_global_queue());
  bool ran = false;
  varro_async_f(varro_get_global_queue(), &ran, [](void* flag) { *static_cast<bool*>(flag) = true; });
  ManualClock::settle();
  EXPECT_TRUE(ran);
}

TEST(Queue, RunsItsJobsAndTimersAfterBeingReleasedFromItsOwnJob) {
  ManualClock clock;
  std::vector<std::string> ran;
  std::optional<Queue> queue(std::in_place);
  queue->async([&] {
    queue->after(1s, [&] { ran.push_back("timer"); });
    queue->async([&] { ran.push_back("job"); });
    queue.reset();
  });
  clock.advance(1s);
  EXPECT_THAT(ran, ElementsAre("job", "timer"));

  queue.emplace();
  queue->sync([&] { queue.reset(); });
}

TEST(Queue, GoesOnAfterAJobThrows) {
  const Queue queue;
  bool ran = false;
  queue.async([] { throw std::runtime_error("from a posted job"); });
  queue.sync([] { throw 1; });
  queue.async([&] { ran = true; });
  ManualClock::settle();
  EXPECT_TRUE(ran);
}

TEST(Timers, NeverFireEarlyAndAreNotHeldUpByLaterOnes) {
  const Queue queue;
  queue.after(std::chrono::nanoseconds::max(), [] { ADD_FAILURE() << "The latest moment came."; });

  const std::vector<std::chrono::nanoseconds> delays = {30ms, 1ms, 10ms, 0ms, -1s, std::chrono::nanoseconds::min()};
  std::latch fired(std::ssize(delays));
  for (const auto delay : delays) {
    queue.after(delay, [&, delay, setAt = std::chrono::steady_clock::now()] {
      EXPECT_GE(std::chrono::steady_clock::now() - setAt, delay);
      fired.count_down();
    });
  }
  fired.wait();
  ManualClock::settle();
}

TEST(Timers, WithEqualDeadlinesFireInTheOrderSet) {
  const Queue queue;
  const varro_time_t deadline = varro_time(std::chrono::nanoseconds(2ms).count());
  int set = 0;
  int fired = 0;
  // Some are set before the deadline, and some while the first are being posted.
  for (int late = 0; late < 100; late += varro_time(0) >= deadline) {
    queue.at(deadline, [&fired, place = set++] { EXPECT_EQ(fired++, place); });
  }
  ManualClock::settle();
  EXPECT_EQ(fired, set);
}

}  // namespace
