// Memory runs out for a moment inside the library's own work, where a lack of memory must not last.
#include <gmock/gmock.h>

#include <sys/wait.h>

#include <cstdlib>

#include "foundation/TECoreConfiguration.h"
#include "tests/faults/FailingAllocation.h"

namespace test {
namespace {

enum ExitCode { kMemorySufficed, kServerFound, kServerLost };

/// The first read of the default server, in which one allocation fails, then the next read.
[[noreturn]] void readTheDefaultServerWhileAnAllocationFails(int successes) {
  TEConfiguration();
  bool ranOut = false;
  {
    const FailingAllocation failing(successes);
    try {
      TEConfiguration().defaultAdServerURL.get();
    } catch (const std::bad_alloc&) {
    }
    ranOut = failing.hasHappened();
  }
  if (!ranOut) std::_Exit(kMemorySufficed);
  std::_Exit(TEConfiguration().defaultAdServerURL.get() ? kServerFound : kServerLost);
}

TEST(MemoryShortage, LeavesTheDefaultServerToBeFoundAtTheNextRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int exitCode = kServerFound;
  for (int successes = 0; exitCode == kServerFound; ++successes) {
    const auto neverLost = [&](int status) {
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kServerLost;
      return exitCode != kServerLost;
    };
    EXPECT_EXIT(readTheDefaultServerWhileAnAllocationFails(successes), neverLost, "") << successes;
  }
}

}  // namespace
}  // namespace test
