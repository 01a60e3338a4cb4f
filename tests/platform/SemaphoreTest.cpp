#include <TevraPlatform/varro.h>
#include <gmock/gmock.h>

#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/ManualClock.h"
#include "tests/support/Queue.h"

namespace {

using test::ManualClock;
using test::Queue;

constexpr int kThreads = 4;

void onSeveralThreadsAtOnce(const Queue::Work& work) {
  std::latch ready(kThreads);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ready.arrive_and_wait();
      work();
    });
  }
}

TEST(Semaphore, ServesAsAMutex) {
  constexpr int kRounds = 20000;
  varro_semaphore_t semaphore = varro_semaphore_create(1);
  int total = 0;
  onSeveralThreadsAtOnce([&] {
    for (int i = 0; i < kRounds; ++i) {
      varro_semaphore_wait(semaphore);
      ++total;
      varro_semaphore_signal(semaphore);
    }
  });
  varro_release(semaphore);
  EXPECT_EQ(total, kThreads * kRounds);
}

TEST(Semaphore, MayBeReleasedAsSoonAsAWaitReturns) {
  const Queue queue;
  for (int i = 0; i < 500; ++i) {
    varro_semaphore_t semaphore = varro_semaphore_create(0);
    queue.async([semaphore] { varro_semaphore_signal(semaphore); });
    varro_semaphore_wait(semaphore);
    varro_release(semaphore);
  }
  ManualClock::settle();
}

void countRun(void* runs) {
  std::this_thread::yield();
  ++*static_cast<int*>(runs);
}

TEST(Once, RunsOnceAndMakesTheOtherCallersWait) {
  std::vector<varro_once_t> flags(200);
  std::vector<int> runs(flags.size());
  onSeveralThreadsAtOnce([&] {
    for (size_t i = 0; i < flags.size(); ++i) {
      varro_once_f(&flags[i], &runs[i], countRun);
      EXPECT_EQ(runs[i], 1);
    }
  });
}

TEST(Once, MayBeNestedAndIsTriedAgainAfterAnException) {
  varro_once_t outer = 0;
  int runs = 0;
  varro_once_f(&outer, nullptr, [](void*) { throw std::runtime_error("not this time"); });
  varro_once_f(&outer, &runs, [](void* context) {
    varro_once_t inner = 0;
    varro_once_f(&inner, context, countRun);
  });
  EXPECT_EQ(runs, 1);
}

}  // namespace
