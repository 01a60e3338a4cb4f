#include <gmock/gmock.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ManualClock.h"
#include "tests/support/Queue.h"

namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::Queue;

constexpr int kBlockedJobs = 200;

TEST(Pool, IsNotStarvedByJobsThatWaitOnOneBusyQueue) {
  const ManualClock clock;
  const Queue concurrent(varro_queue_attr_concurrent);
  const Queue busy;
  std::latch allStarted(kBlockedJobs);
  int served = 0;
  busy.async([&] { allStarted.wait(); });
  for (int i = 0; i < kBlockedJobs; ++i) {
    concurrent.async([&] {
      allStarted.count_down();
      busy.sync([&] { ++served; });
    });
  }
  clock.settle();
  EXPECT_EQ(served, kBlockedJobs);
}

TEST(Pool, GrowsForJobsBlockedInTheHostsCodeAndShrinksAgain) {
  const Queue concurrent(varro_queue_attr_concurrent);
  std::latch allStarted(kBlockedJobs);
  std::vector<pid_t> workers(kBlockedJobs);
  for (pid_t& worker : workers) {
    concurrent.async([&] {
      worker = gettid();
      allStarted.arrive_and_wait();
    });
  }
  ManualClock::settle();

  // A trickle of jobs needs a few of them at most.
  const auto hasRetired = [](pid_t worker) {
    return !std::filesystem::exists("/proc/self/task/" + std::to_string(worker));
  };
  while (workers.size() > kBlockedJobs / 10) {
    concurrent.async([] {});
    ManualClock::settle();
    std::erase_if(workers, hasRetired);
  }
}

TEST(Pool, RunsABurstOfShortJobsOnFewThreads) {
  const Queue concurrent(varro_queue_attr_concurrent);
  const Queue serial;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 5000; ++i) {
    concurrent.async([&] { serial.sync([&] { threads.insert(std::this_thread::get_id()); }); });
  }
  ManualClock::settle();
  EXPECT_LT(threads.size(), std::thread::hardware_concurrency() + 500);
}

TEST(Pool, LeavesSignalsToTheHostsThreads) {
  const auto isBlocked = [](int signal) {
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    return sigismember(&blocked, signal) == 1;
  };
  Queue().async([&] {
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD}) EXPECT_TRUE(isBlocked(signal)) << signal;
    EXPECT_FALSE(isBlocked(SIGSEGV));
  });
  ManualClock::settle();
  EXPECT_FALSE(isBlocked(SIGINT));
}

void setDefaultStackSize(size_t bytes) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

TEST(Pool, KeepsAJobUntilAThreadCanBeStarted) {
  const Queue queue;
  bool ran = false;
  setDefaultStackSize(size_t{1} << 60);
  queue.async([&] { ran = true; });
  EXPECT_FALSE(ran);

  setDefaultStackSize(size_t{8} << 20);
  queue.sync([&] { EXPECT_TRUE(ran); });
}

TEST(Pool, LetsTheProcessExitWithWorkInFlight) {
  const auto exitWhileBusy = [] {
    const Queue busy;
    busy.after(1h, [] {});
    for (int i = 0; i < 10000; ++i) busy.async([] { varro_async_f(varro_get_global_queue(), nullptr, [](void*) {}); });
    Queue().async([] { pause(); });
    std::exit(7);
  };
  EXPECT_EXIT(exitWhileBusy(), testing::ExitedWithCode(7), "");
}

}  // namespace
