// Requests that the host performs: waiting for it, time-outs and back-off.
#include "identity/TETevraIDManager.h"
#include "services/network/TEOptimalTransmissionWindow.h"
#include "tests/end_to_end/IdentityFixture.h"

namespace test {
namespace {

using namespace testing;

using StoreRequests = IdentityFixture;

TEST_F(StoreRequests, TimeOutAfterAMinuteAndALateAnswerIsIgnored) {
  store.hold(kGetSegments);
  start();
  askForStatus();
  clock.advance(59s);
  EXPECT_THAT(statuses.take(), IsEmpty());
  clock.advance(1s);
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_Unrecognized));
  EXPECT_THAT(log.lines(), Contains(HasSubstr("Dorran request 1 for bag key kerrow-get timed out after 60.0s.")));

  store.release(kGetSegments);
  obtainAd();
  EXPECT_THAT(log.lines(), Contains(StartsWith("Received a response to Dorran request 1, but")));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), IsEmpty());
  clock.advance(25h);
  EXPECT_THAT(timesAsked(kGetSegments), ElementsAre(0, 86400));
}

TEST_F(StoreRequests, CompleteOnceWhenAnswersAndTheTimeOutMeet) {
  store.hold(kGetSegments);
  start();

  // All three outcomes are in before the account hears of the first.
  TEWorkQueue& identityQueue = TETevraIDManager::sharedInstance().getWorkQueue();
  identityQueue.suspend();
  store.release(kGetSegments);
  TEAdServerDorranRequestCompleted(asked().at(0).token, nullptr, nullptr, PLSTR("Failed"));
  clock.advance(60s);
  identityQueue.resume();
  clock.settle();

  EXPECT_THAT(log.lines(), Contains(StartsWith("Updated segment data")).Times(1));
  EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("was an error"))));
}

TEST_F(StoreRequests, BackOffForEachEndpointUntilOneSucceeds) {
  start();
  store.answer(kOptOut, StoreAnswer::failure());
  optOut();
  clock.advance(500s);
  EXPECT_EQ(lookUpStatus(kOtherUser), kTEOptInStatus_OptedIn);
  store.answerAsUsual(kOptOut);
  clock.advance(499s);
  optOut(kOtherUser);
  EXPECT_THAT(timesAsked(kOptOut), ElementsAre(1, 31, 91, 211, 451, 691, 1001));
}

TEST_F(StoreRequests, WaitInOrderAndWithoutTimeOutForACallback) {
  start(kNobody);
  TESetDorranRequestCallback(nullptr, nullptr);
  askForStatus(kOtherUser);
  askForStatus(kUser);
  clock.advance(1h);
  EXPECT_THAT(statuses.take(), IsEmpty());
  EXPECT_THAT(log.assertions(), ElementsAre(StartsWith("Setting a NULL TEAdServerDorranRequestCallback")));

  store.serveAsStore();
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_OptedIn, kTEOptInStatus_OptedIn));
  EXPECT_THAT(asked(), ElementsAre(HasBody(R"({"tarn":2002})"), HasBody(R"({"tarn":1001})")));
}

TEST_F(StoreRequests, FailWhenTheCallbackGoesAtTheLastMoment) {
  start(kNobody);
  TESetDorranRequestCallback(nullptr, nullptr);
  askForStatus();
  clock.settle();

  TEWorkQueue& identityQueue = TETevraIDManager::sharedInstance().getWorkQueue();
  identityQueue.suspend();
  store.serveAsStore();
  clock.settle();
  TESetDorranRequestCallback(nullptr, nullptr);
  identityQueue.resume();

  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_Unrecognized));
  EXPECT_THAT(log.lines(), Contains(HasSubstr("No Dorran request callback installed.")));
}

TEST_F(StoreRequests, CountAsNetworkActivityOnlyWhenTheySucceed) {
  start(kNobody);
  clock.advance(10s);
  store.answer(kGetSegments, StoreAnswer::failure());
  lookUpStatus();
  EXPECT_FALSE(TEIsInOptimalTransmissionWindow());

  clock.advance(30s);
  store.answerAsUsual(kGetSegments);
  lookUpStatus();
  EXPECT_TRUE(TEIsInOptimalTransmissionWindow());
}

}  // namespace
}  // namespace test
