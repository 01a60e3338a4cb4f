/*
 * Exercises work queues, member calls, timers, notifications and coalesced saves on a clock that
 * moves when a test advances it, so that run times can be compared exactly. Owner and Saving
 * append the seconds since their creation to the fixture's runs. Tests set off work, advance or
 * settle the clock, and then compare runs and the recorded log. The timer is set and cancelled
 * through synchronous calls on the owner's queue.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <latch>

#include "foundation/TECoalescedDispatch.h"
#include "foundation/TEDispatch.h"
#include "foundation/TENotifications.h"
#include "foundation/TEScheduledInvocationDispatcher.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// Notes the second at which each of its runs happens.
class Owner : public TESerialDispatchTarget {
 public:
  explicit Owner(std::vector<double>& runs) : TESerialDispatchTarget("owner"), runs_(runs) {}

  void run() {
    runs_.push_back(PLAbsoluteTimeGetCurrent() - start_);
    // Sets the timer again from inside its own run, which must not be taken for a run still
    // pending.
    if (repeatEvery > 0) timer.scheduleAt(PLAbsoluteTimeGetCurrent() + repeatEvery);
  }
  void scheduleAt(double second) { timer.scheduleAt(start_ + second); }
  void cancel() { timer.cancel(); }
  // Takes borrowed arguments on purpose: the string, the view and the other owner are valid here
  // only if the dispatch has kept what they refer to.
  void note(PLStringRef string, const TEDictionary& dictionary, std::string_view view, const Owner* other) {
    notes_ = text(string) + text(dictionary.value(PLSTR("key"))) + std::string(view) + other->getWorkQueue().label();
  }
  std::string notes() const { return notes_; }

  TEScheduledInvocationDispatcher timer{this, &Owner::run};
  TECoalescedDispatch saver{this, [this] { run(); }};
  double repeatEvery = 0;  ///< Seconds after which a run schedules the next; none while 0.

 private:
  std::vector<double>& runs_;
  const PLAbsoluteTime start_ = PLAbsoluteTimeGetCurrent();
  std::string notes_;
  TENotificationObserver observer_{PLSTR("ping"), this, &Owner::run};
};

/// Notes the second at which each of its saves happens. The first ones fail.
class Saving : public TESerialDispatchTarget {
 public:
  explicit Saving(std::vector<double>& runs) : TESerialDispatchTarget("saving"), runs_(runs) {}

  int failuresLeft = 0;
  TECoalescedDispatch saver{this, [this](const TECoalescedDispatch::Outcome& didSave) {
                              runs_.push_back(PLAbsoluteTimeGetCurrent() - start_);
                              // The old value is compared before it is lowered: from 2, the saves
                              // report false, false, true, and go on succeeding as the number
                              // turns negative.
                              didSave(failuresLeft-- <= 0);
                            }};

 private:
  std::vector<double>& runs_;
  const PLAbsoluteTime start_ = PLAbsoluteTimeGetCurrent();
};

struct Dispatch : testing::Test {
  void scheduleAt(double second) const { TEDispatchSyncMemberCall(owner, &Owner::scheduleAt, second); }
  void cancel() const { TEDispatchSyncMemberCall(owner, &Owner::cancel); }

  // Declared first, so that it is in place when the owner notes its start time, and outlives the
  // owner.
  ManualClock clock;
  LogRecorder log;
  // Must outlive the owner, which holds a reference to it.
  std::vector<double> runs;
  TERef<Owner> owner = TEMake<Owner>(runs);
};

TEST_F(Dispatch, SharesOneQueueForEachLabelAndKind) {
  const auto serial = GetSharedWorkQueue("shared", TEWorkQueueKind::Serial);
  EXPECT_EQ(GetSharedWorkQueue("shared", TEWorkQueueKind::Serial), serial);
  EXPECT_NE(GetSharedWorkQueue("shared", TEWorkQueueKind::Concurrent), serial);
  // A created queue is separate from the shared one, even with the same label and kind.
  EXPECT_NE(CreateWorkQueue("shared", TEWorkQueueKind::Serial), serial);
}

TEST_F(Dispatch, HasNoSharedQueueOfAnotherKind) {
  EXPECT_EQ(GetSharedWorkQueue("shared", TEWorkQueueKind{2}), nullptr);
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(Dispatch, RefusesASyncCallFromTheWorkOfTheQueueItWouldWaitFor) {
  struct Subordinate : TESubordinateDispatchTarget {
    TEDispatchTarget* getParentTarget() const override { return parent; }
    TEDispatchTarget* parent = nullptr;
  } subordinate;
  subordinate.parent = owner;

  std::vector<std::string> labels;
  TEDispatchAsyncFunction(owner->getWorkQueue(), [&] {
    TEDispatchSyncMemberCall(owner, &Owner::run);
    // The first two are the same queue, reached directly and through the subordinate. The third is
    // another queue, so waiting for it is allowed.
    for (TEWorkQueue* queue : {&owner->getWorkQueue(), &subordinate.getWorkQueue(), &TEConcurrentQueue()}) {
      labels.push_back(TEDispatchSyncFunction(*queue, [queue] { return queue->label(); }));
    }
  });
  clock.settle();
  EXPECT_THAT(runs, IsEmpty());
  // A refused call returns an empty value without running its function. The call of run above and
  // the two empty labels make three refusals.
  EXPECT_THAT(labels, ElementsAre("", "", "Concurrent Thread"));
  const std::string refusal =
      "A synchronous call on work queue owner came from its own work, and was refused: it would wait for ever.";
  EXPECT_THAT(log.assertions(), ElementsAre(refusal, refusal, refusal));
}

TEST_F(Dispatch, AnAssertCallbackThatMakesTheRefusedCallIsNotToldAgain) {
  struct Host {
    static void assertFailed(void* host, PLStringRef, PLStringRef) {
      ++static_cast<Host*>(host)->assertions;
      // Makes the refused call again while its refusal is being reported. If that were reported
      // too, the callback would call itself without end.
      TEDispatchSyncMemberCall(static_cast<Host*>(host)->owner, &Owner::run);
    }
    TERef<Owner> owner;
    int assertions = 0;
  } host{owner};
  TEAdServerSetAssertCallback(Host::assertFailed, &host);
  TEDispatchAsyncFunction(owner->getWorkQueue(), [&] { TEDispatchSyncMemberCall(owner, &Owner::run); });
  clock.settle();
  // The host is a local variable, so its callback has to go before it does.
  TEAdServerSetAssertCallback(nullptr, nullptr);
  EXPECT_EQ(host.assertions, 1);
  EXPECT_THAT(runs, IsEmpty());
}

TEST_F(Dispatch, AConcurrentQueueRunsAJobWhileAnotherWaitsForIt) {
  const auto queue = GetSharedWorkQueue("shared", TEWorkQueueKind::Concurrent);
  EXPECT_EQ(queue->kind(), TEWorkQueueKind::Concurrent);
  // Each job blocks until the other has arrived, so a queue that ran one job at a time would never
  // get past the first.
  std::latch bothAreRunning(2);
  for (int i = 0; i < 2; ++i) TEDispatchAsyncFunction(*queue, [&] { bothAreRunning.arrive_and_wait(); });
  clock.settle();
  EXPECT_TRUE(bothAreRunning.try_wait());
}

TEST_F(Dispatch, ASubordinateWorksOnItsParentsQueueOrElseOnTheOneThatCannotBeSuspended) {
  struct Subordinate : TESubordinateDispatchTarget {
    TEDispatchTarget* getParentTarget() const override { return parent; }
    TEDispatchTarget* parent = nullptr;
  } subordinate;

  TEWorkQueue& queue = subordinate.getWorkQueue();
  // Without a parent this is the common concurrent queue. The suspend must have no effect, or the
  // synchronous call below would never return.
  queue.suspend();
  EXPECT_EQ(TEDispatchSyncFunction(queue, [&] { return queue.label(); }), "Concurrent Thread");
  subordinate.parent = owner;
  // The parent is looked up at each call, so one that is set later counts at once.
  EXPECT_EQ(&subordinate.getWorkQueue(), &owner->getWorkQueue());
}

TEST_F(Dispatch, CountsSuspendsAndRemembersAResumeTooMany) {
  TEWorkQueue& queue = owner->getWorkQueue();
  queue.suspend();
  queue.suspend();
  TEDispatchAsyncMemberCall(owner, &Owner::run);
  queue.resume();
  // One of the two suspends still holds, so the job waits through this second and runs at 1, not
  // at 0.
  clock.advance(1s);
  EXPECT_TRUE(queue.isSuspended());
  queue.resume();
  clock.settle();
  EXPECT_THAT(runs, ElementsAre(1));

  // The surplus resume is remembered and cancels out the next suspend, so the queue stays running.
  queue.resume();
  queue.suspend();
  EXPECT_FALSE(queue.isSuspended());
  // Only the first suspend and the resume that really restarts the queue are logged. The pair just
  // above leaves no line.
  EXPECT_THAT(log.lines(), ElementsAre("Pausing work queue: owner", "Resuming work queue: owner"));
}

TEST_F(Dispatch, KeepsAMemberCallsArgumentsAliveUntilItRuns) {
  // These arguments are temporaries that end with this statement, a second before the call runs.
  // The dispatch must hold on to them, the second Owner included.
  TEDispatchAfterMemberCall(owner, &Owner::note, 1.0, string("a string, ").get(), dictionary({{"key", "a value, "}}),
                            std::string("a text that is on the heap, "), TEMake<Owner>(runs).get());
  clock.advance(1s);
  EXPECT_EQ(TEDispatchSyncMemberCall(owner, &Owner::notes), "a string, a value, a text that is on the heap, owner");
}

TEST_F(Dispatch, SaturatesDelays) {
  for (const double delay : {-1e300, 0.25, 1e300, HUGE_VAL, std::nan("")}) {
    TEDispatchAfterMemberCall(owner, &Owner::run, delay);
  }
  clock.advance(24h * 365);
  // The negative delay counts as 0. The huge, infinite and NaN delays do not come due within the
  // year, nor do they wrap round to an early run.
  EXPECT_THAT(runs, ElementsAre(0, 0.25));
}

TEST_F(Dispatch, ReportsAnExceptionAndGoesOn) {
  TEDispatchAsyncFunction(owner->getWorkQueue(), [] { throw std::runtime_error("later"); });
  // Follows the failed job on the same queue, which shows that the queue survived it. A
  // synchronous call that throws returns a zero value.
  EXPECT_EQ(TEDispatchSyncFunction(owner->getWorkQueue(), []() -> int { throw std::runtime_error("now"); }), 0);
  EXPECT_THAT(log.assertions(), ElementsAre(HasSubstr("later"), HasSubstr("now")));
}

TEST_F(Dispatch, ATimerIsBroughtForwardButNeverPostponed) {
  owner->timer.setLogCategoryAndName(TELogCategory::TevraID, "Refresh");
  // 20 sets the timer and the first 10 brings it forward. The second 10, the 30 and the NaN change
  // nothing and, as the log shows, are not announced.
  for (const double second : {20.0, 10.0, 10.0, 30.0, std::nan("")}) scheduleAt(second);
  clock.advance(1min);
  EXPECT_THAT(runs, ElementsAre(10));
  EXPECT_THAT(log.lines("TevraIDLogging"),
              ElementsAre("Scheduled Refresh for 20.0s from now.", "Scheduled Refresh for 10.0s from now.",
                          "Invoking scheduled Refresh."));
}

TEST_F(Dispatch, ATimerMayBeSetAgainFromItsOwnRun) {
  owner->repeatEvery = 10;
  scheduleAt(10);
  // Stops between the runs at 30 and 40.
  clock.advance(35s);
  EXPECT_THAT(runs, ElementsAre(10, 20, 30));
}

TEST_F(Dispatch, ACancelledRunStaysCancelledWhenTheTimerIsSetAgainInTheSameInstant) {
  scheduleAt(10);
  cancel();
  // No time passes between cancel and the new setting, so the cancelled run cannot be told apart
  // by the time at which it was scheduled. It still must not fire at 10.
  scheduleAt(20);
  clock.advance(1min);
  EXPECT_THAT(runs, ElementsAre(20));
  // A timer that was given no log category and name logs nothing.
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(Dispatch, ACancelTellsTheDelayAsItWasScheduled) {
  owner->timer.setLogCategoryAndName(TELogCategory::TevraID, "Refresh");
  scheduleAt(10);
  clock.advance(4s);
  cancel();
  // Nothing is pending any more, so the second cancel adds no line. The first one reports the
  // original 10 seconds, not the 6 that were left.
  cancel();
  EXPECT_THAT(log.lines(),
              ElementsAre(HasSubstr("Scheduled"), "Canceling scheduled Refresh (would have fired in 10.0s)."));
}

TEST_F(Dispatch, ADetachedTimerRunsNothing) {
  scheduleAt(10);
  // Detaching ends the pending run at 10, and the later setting for 5 has no effect either.
  TEDispatchSyncFunction(owner->getWorkQueue(), [&] { owner->timer.detachOwner(); });
  scheduleAt(5);
  clock.advance(1min);
  EXPECT_THAT(runs, IsEmpty());
}

TEST_F(Dispatch, ANotificationKeepsItsUserInfoUntilItIsDelivered) {
  TEDictionary received;
  // Captures nothing, so that it converts to a plain C callback; the observer pointer carries the
  // address of the result.
  const auto keep = [](void* slot, PLStringRef, PLDictionaryRef info) { *static_cast<TEDictionary*>(slot) = info; };
  PLNotificationCenterAddObserver(&received, keep, PLSTR("news"));
  // The name and the dictionary are temporaries, gone for the sender by the time the clock
  // settles.
  TEPostLocalNotification(string("news"), dictionary({{"key", 1}}));
  clock.settle();
  PLNotificationCenterRemoveObserver(&received, PLSTR("news"));
  EXPECT_THAT(received, HasEntry("key", 1));
}

TEST_F(Dispatch, TimersAndObserversEndWithTheirOwner) {
  scheduleAt(10);
  TEPostLocalNotification(PLSTR("ping"));
  TEPostLocalNotification(PLSTR("another name"));
  clock.advance(1s);
  // Drops the fixture's reference while the timer is still set for 10. Neither that run nor the
  // next ping may reach the owner, which leaves the ping at 0.
  owner = nullptr;
  TEPostLocalNotification(PLSTR("ping"));
  clock.advance(1min);
  EXPECT_THAT(runs, ElementsAre(0));
}

TEST_F(Dispatch, TriggersAreFoldedIntoOneRunInFiveSeconds) {
  // The triggers come at 0, 0.25, 0.5, 0.75 and 11. The first runs at once and the next three
  // share the run at 5. By 11 the interval has passed, so that one runs at once too.
  for (const auto pause : {250ms, 250ms, 250ms, 10250ms, 1000ms}) {
    owner->saver.trigger();
    clock.advance(pause);
  }
  EXPECT_THAT(runs, ElementsAre(0, 5, 11));

  owner->saver.trigger();
  // Unlike a timer's run, a triggered one outlives this reference: the trigger at 12 still runs at
  // 16, five seconds after the last run.
  owner = nullptr;
  clock.advance(1min);
  EXPECT_THAT(runs, ElementsAre(0, 5, 11, 16));
}

TEST_F(Dispatch, RunsAFailedSaveAgainAfterPausesThatGrowToAMinuteUntilItSucceeds) {
  const auto saving = TEMake<Saving>(runs);
  saving->failuresLeft = 7;
  saving->saver.trigger();
  clock.advance(10min);
  // The pauses are 5, 10, 20 and 40 seconds, and then 60 instead of 80. The eighth save, at 255,
  // is the first to succeed, and no further run follows.
  EXPECT_THAT(runs, ElementsAre(0, 5, 15, 35, 75, 135, 195, 255));

  // The usual interval is back.
  saving->saver.trigger();
  clock.advance(1s);
  saving->saver.trigger();
  clock.advance(1min);
  // The trigger at 600 runs at once, and the one at 601 waits until 605, not for a longer pause.
  EXPECT_THAT(runs, ElementsAre(0, 5, 15, 35, 75, 135, 195, 255, 600, 605));
}

TEST_F(Dispatch, FoldsTriggersIntoTheRetryOfAFailedSave) {
  const auto saving = TEMake<Saving>(runs);
  saving->failuresLeft = 2;
  for (int second = 0; second < 40; ++second) {
    saving->saver.trigger();
    clock.advance(1s);
  }
  // The saves at 0 and 5 fail. The triggers from 6 to 14 do not bring the retry at 15 forward, and
  // after its success the runs come every five seconds again.
  EXPECT_THAT(runs, ElementsAre(0, 5, 15, 20, 25, 30, 35, 40));
}

TEST_F(Dispatch, SettingTheDateBackDoesNotPutOffATriggeredRun) {
  owner->saver.trigger();
  clock.settle();
  // A second clock takes over, an hour behind the first.
  ManualClock setBack(clock.now() - 3600);
  owner->saver.trigger();
  setBack.advance(5s);
  // The run comes five seconds after the trigger, at -3600 + 5. An interval measured by the date
  // would have held it back for more than an hour.
  EXPECT_THAT(runs, ElementsAre(0, -3595));
}

}  // namespace
}  // namespace test
