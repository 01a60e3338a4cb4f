/*
 * Checks when work may go to a server again after errors, under a clock that moves only when told.
 * Server backoff is asked for its remaining time, the transmission window for whether the network
 * was used lately, and the keyed manager holds back queued work until its delay is over. All three
 * measure from the latest event, so the tests step to just before and exactly onto each limit.
 */
#include <atomic>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TENotifications.h"
#include "services/network/TEBackoffRecordManager.h"
#include "services/network/TEKeyedBackoffManager.h"
#include "services/network/TEOptimalTransmissionWindow.h"
#include "tests/services/RequestFixture.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

class ServerBackoff : public ServerFixture {
 protected:
  // Returns the full new delay, because the clock stands still between the two calls.
  double fail() {
    TEServerBackoffRecordError(target);
    return TEServerBackoffRemainingTime(target);
  }

  const TEURL target = url("https://ads.test/a");
};

TEST_F(ServerBackoff, DoublesThreeTimesAndEndsWithASuccess) {
  for (const double delay : {30, 60, 120, 240, 240}) {
    // 240 seconds is the longest delay, so each earlier backoff has run out by now and the next
    // error counts as a new one.
    clock.advance(240s);
    EXPECT_EQ(TEServerBackoffRemainingTime(target), 0);
    EXPECT_EQ(fail(), delay);
  }
  EXPECT_THAT(log.lines(), HasLine("server 'https://ads.test/a', entering backoff for 120s."));

  TEServerBackoffRecordSuccess(target);
  EXPECT_EQ(TEServerBackoffRemainingTime(target), 0);
  EXPECT_THAT(log.lines(), HasLine("leaving backoff early."));
  EXPECT_EQ(fail(), 30);
}

TEST_F(ServerBackoff, StartsOverWithoutGrowingOnAnErrorDuringIt) {
  fail();
  clock.advance(29s);
  EXPECT_EQ(TEServerBackoffRemainingTime(target), 1);
  // An error with one second left restarts the same 30 seconds; only an error after the delay has
  // ended doubles it.
  EXPECT_EQ(fail(), 30);

  // The remaining time follows the current setting, so a backoff that is already running shrinks
  // from 30 to 5 seconds.
  TEConfiguration().backoffGain.set(5);
  EXPECT_EQ(TEServerBackoffRemainingTime(target), 5);
}

TEST_F(ServerBackoff, IsSharedByTheURLsOfOneSchemeHostAndPort) {
  fail();
  EXPECT_EQ(TEServerBackoffRemainingTime(url("https://ads.test/b?c")), 30);
  for (const char* other : {"http://ads.test/a", "https://ads.test:8443/a", "https://other.test/a", "/a"}) {
    EXPECT_EQ(TEServerBackoffRemainingTime(url(other)), 0) << other;
  }
  // A null URL stands for the default ad server, which is now the one in backoff.
  TEConfiguration().defaultAdServerURL.set(target);
  EXPECT_EQ(TEServerBackoffRemainingTime(nullptr), 30);
}

TEST_F(ServerBackoff, RemembersASuccessOrAResetForTwoSeconds) {
  EXPECT_FALSE(TEServerBackoffHadRecentSuccess(target));
  TEServerBackoffRecordSuccess(target);
  clock.advance(1999ms);
  EXPECT_TRUE(TEServerBackoffHadRecentSuccess(target));
  clock.advance(1ms);
  EXPECT_FALSE(TEServerBackoffHadRecentSuccess(target));

  fail();
  EXPECT_FALSE(TEServerBackoffHadRecentSuccess(target));
  TEServerBackoffResetAll();
  EXPECT_TRUE(TEServerBackoffHadRecentSuccess(target));
}

using TransmissionWindow = ServerFixture;

TEST_F(TransmissionWindow, OpensOnceAndStaysOpenUntilTwoSecondsAfterTheLastActivity) {
  std::atomic<int> openings = 0;
  const TENotificationObserver observer(kTEAdServerBackoffRecord_OptimalTransmissionWindowDidOpen,
                                        [&](PLStringRef) { ++openings; });
  EXPECT_FALSE(TEIsInOptimalTransmissionWindow());
  // The three marks span 4.5 seconds, so the window is still open only because each mark renews
  // it, and only the first may announce an opening.
  for (int mark = 0; mark < 3; ++mark) {
    TEMarkNetworkActivity();
    clock.advance(1500ms);
    EXPECT_TRUE(TEIsInOptimalTransmissionWindow());
  }
  EXPECT_EQ(openings, 1);

  // Makes it exactly two seconds since the last mark, when the window is already closed.
  clock.advance(500ms);
  EXPECT_FALSE(TEIsInOptimalTransmissionWindow());
  TEMarkNetworkActivity();
  clock.settle();
  EXPECT_EQ(openings, 2);
}

class KeyedBackoff : public testing::Test {
 protected:
  // The manager works on its own queue; without settling, a test would look at `ran` before the
  // call was carried out.
  void post(auto member, const auto&... arguments) {
    TEDispatchAsyncMemberCall(TEKeyedBackoffManager::sharedInstance(), member, arguments...);
    clock.settle();
  }

  void enqueue(const std::string& key, int number) {
    post(&TEKeyedBackoffManager::enqueueInvocation, key, [this, number] { ran.push_back(number); });
  }

  void fail(const std::string& key) { post(&TEKeyedBackoffManager::reportFailure, key); }

  ManualClock clock;
  std::vector<int> ran;
};

TEST_F(KeyedBackoff, HoldsOneKeysWorkUntilTheDelayAfterItsLastFailure) {
  fail("a");
  enqueue("a", 1);
  enqueue("b", 2);
  EXPECT_THAT(ran, ElementsAre(2));

  // The second failure comes at 5 seconds and starts the 30 seconds anew, so the work is due at 35
  // and not at 30. Work queued before and after it then runs in order.
  clock.advance(5s);
  fail("a");
  enqueue("a", 3);
  clock.advance(29s);
  EXPECT_THAT(ran, ElementsAre(2));
  clock.advance(1s);
  EXPECT_THAT(ran, ElementsAre(2, 1, 3));

  ran.clear();
  // This failure follows a delay that ran its course, so the next one is 60 seconds.
  fail("a");
  enqueue("a", 4);
  clock.advance(59s);
  EXPECT_THAT(ran, IsEmpty());
  clock.advance(1s);
  EXPECT_THAT(ran, ElementsAre(4));
}

TEST_F(KeyedBackoff, RunsWhatWaitsOnceWhenASuccessIsReported) {
  fail("a");
  enqueue("a", 1);
  enqueue("a", 2);
  post(&TEKeyedBackoffManager::reportSuccess, "a");
  EXPECT_THAT(ran, ElementsAre(1, 2));
  // Long enough for the original delay to end, which must not run the same work again.
  clock.advance(1h);
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

}  // namespace
}  // namespace test
