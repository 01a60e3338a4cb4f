#include <TevraPlatform/PLRunLoop.h>
#include <gmock/gmock.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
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

std::string readLine(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  return line;
}

std::filesystem::path taskFolder(pid_t thread) {
  return std::filesystem::path("/proc/self/task") / std::to_string(thread);
}

std::vector<pid_t> threadsOfTheProcess() {
  std::vector<pid_t> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    threads.push_back(std::stoi(task.path().filename()));
  }
  return threads;
}

/// The threads that the pool did not start. A thread that the pool starts bears its creator's name until it first
/// runs, which on a busy machine can be long after the work it was started for is done; so the pool's threads are
/// told by elimination, from those outside it before it started any for the test.
std::set<pid_t> threadsOutsideThePool() {
  std::set<pid_t> outside;
  for (const pid_t thread : threadsOfTheProcess()) {
    if (readLine(taskFolder(thread) / "comm") != "varro") outside.insert(thread);
  }
  return outside;
}

std::vector<pid_t> poolThreads(const std::set<pid_t>& outside) {
  std::vector<pid_t> threads = threadsOfTheProcess();
  std::erase_if(threads, [&](pid_t thread) { return outside.contains(thread); });
  return threads;
}

/// Whether the thread sleeps in a futex until someone wakes it, rather than until a time-out. Waits while it runs.
testing::AssertionResult sleepsWithoutATimeOut(pid_t thread) {
  const auto file = taskFolder(thread) / "syscall";
  std::string line;
  while ((line = readLine(file)) == "running") std::this_thread::yield();
  std::istringstream fields(line);
  long call = -1;
  std::string uaddr, operation, value, timeout;
  fields >> call >> uaddr >> operation >> value >> timeout;
  if (call == SYS_futex && timeout == "0x0") return testing::AssertionSuccess();
  return testing::AssertionFailure() << "thread " << thread << " (" << readLine(taskFolder(thread) / "comm")
                                     << ") is in: " << line;
}

TEST(Pool, LeavesAnIdleProcessAsleepUntilSomeoneWakesIt) {
  std::atomic<pid_t> loopThread = 0;
  std::thread loop([&] {
    loopThread = gettid();
    PLRunLoopRun(PLRunLoopGetMain());
  });
  while (loopThread == 0) std::this_thread::yield();
  const std::set<pid_t> outside = threadsOutsideThePool();
  const Queue concurrent(varro_queue_attr_concurrent);
  const Queue serial;
  for (int i = 0; i < 100; ++i) concurrent.async([&] { serial.sync([] {}); });
  serial.after(1ms, [] {});
  ManualClock::settle();

  // Workers retire in their own time, those still on their way when the work is done too, and only the pool's
  // supervisor stays.
  while (poolThreads(outside).size() > 1) std::this_thread::sleep_for(10ms);
  for (const pid_t thread : poolThreads(outside)) EXPECT_TRUE(sleepsWithoutATimeOut(thread));
  EXPECT_TRUE(sleepsWithoutATimeOut(loopThread));

  PLRunLoopStop(PLRunLoopGetMain());
  loop.join();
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
