#pragma once

#include <gmock/gmock.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>

#include "tools/test_server/AdServer.h"

namespace test {

/// One launch of busy_host.c, which says what it prints and how it can end. Its directory is the sandbox.
/// A failed check in it fails the test. Whatever waits for it throws if that takes more than a minute.
class BusyHost {
 public:
  using Listener = std::function<void(const std::string& line)>;

  BusyHost(const std::string& serverURL, const std::string& ending, Listener listener = nullptr);
  BusyHost(const BusyHost&) = delete;
  BusyHost& operator=(const BusyHost&) = delete;
  ~BusyHost();

  /// These let it run, and throw if it ends meanwhile.
  void runUntil(const std::function<bool()>& isDone);
  void runUntilLine(std::string_view start);
  void runForLines(int count);

  /// These wait for its end, and tell how that came about: "status 0", say, or "signal 9".
  std::string end();
  std::string kill();

 private:
  /// False at the end of the output.
  bool readLine();
  std::string finish();

  const Listener listener_;
  const std::chrono::steady_clock::time_point deadline_;
  pid_t process_ = 0;
  Socket channel_;  ///< Its standard input and output.
  std::string unread_;
  std::string line_;
};

/// A server in real time that never runs out of ads, each with a name of its own, and the dice for a test's moments.
/// TEVRA_TEST_RUNS sets the number of launches, and TEVRA_TEST_SEED repeats the dice of an earlier test.
class BusyHostFixture : public testing::Test {
 protected:
  BusyHostFixture();
  void TearDown() override;

  static int runCount(int usual);
  int randomUpTo(int most) { return std::uniform_int_distribution(0, most)(random_); }

  /// `changes` are those of `bannerAd`.
  void serveAds(const std::string& changes);

  AdServer server;

 private:
  std::mt19937 random_;
  std::atomic<int> adCount_ = 0;
};

}  // namespace test
