// Limit Ad Tracking, as the user, the device and the store each have it.
#include "tests/end_to_end/IdentityFixture.h"

namespace test {
namespace {

using namespace testing;

// Plays the store's side of the status exchange. `storeSays` sets what a lookup finds, and `posts`
// and `PostsChoiceMadeAt` show what the client told the store in return.
class OptOut : public IdentityFixture {
 protected:
  /// The store's answer from now on, with a time stamp that is `age` old.
  void storeSays(int status, std::chrono::seconds age = 0s, bool isUnder13 = false) {
    // The stamp is worked out when this is called, not when the answer is fetched, so a clock that
    // is advanced in between makes the answer older.
    const TEDictionary answer = dictionary({{"status", status},
                                            {"oo-timestamp", TEUnixTimeNow() - static_cast<double>(age.count())},
                                            {"payload", array()},
                                            {"u13flag", isUnder13}});
    store.answer(kGetSegments, StoreAnswer::text(text(TEJSONCreateString(answer))));
  }

  /// The endpoints that were told of a choice, in order.
  std::vector<std::string> posts() const {
    std::vector<std::string> found;
    for (const StoreRequest& request : asked()) {
      if (request.bagKey != kGetSegments) found.push_back(request.bagKey);
    }
    return found;
  }

  // Compares the body as text, with the six decimals of `std::to_string`. The account number is
  // fixed, so a choice posted for another account does not match.
  static auto PostsChoiceMadeAt(double timestamp) {
    return HasBody(R"({"tarn":1001,"oo-timestamp":)" + std::to_string(timestamp) + "}");
  }
};

TEST_F(OptOut, ReplacesTheIdentifierAndTellsStoreAndServer) {
  startWithIdentifier();
  const std::string first = tevraID();
  server.forgetRequests();

  optOut();
  const std::string second = tevraID();
  EXPECT_NE(second, first);
  EXPECT_THAT(asked(kOptOut), ElementsAre(PostsChoiceMadeAt(TEUnixTimeNow())));
  // One lookup comes from the start, the other follows the post.
  EXPECT_THAT(asked(kGetSegments), SizeIs(2));
  // The server hears of the old identifier as well as the new one, both as opted out.
  EXPECT_THAT(sent(kTERequestType_OptOut), UnorderedElementsAre(Reports(first, true), Reports(second, true)));
  EXPECT_THAT(sent(kTERequestType_OptOut), Each(HasEntry("statusChangeTimestamp", TEUnixTimeNow())));
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);

  // Repeating the choice changes nothing: no further identifier and no second post.
  optOut();
  EXPECT_EQ(tevraID(), second);
  EXPECT_THAT(posts(), ElementsAre(kOptOut));
}

TEST_F(OptOut, OptingInAgainKeepsTheIdentifierAndResendsTheSegments) {
  startWithIdentifier();
  optOut();
  const std::string identifier = tevraID();
  server.forgetRequests();

  optIn();
  EXPECT_EQ(tevraID(), identifier);
  EXPECT_THAT(asked(kOptIn), ElementsAre(PostsChoiceMadeAt(TEUnixTimeNow())));
  EXPECT_THAT(sent(kTERequestType_OptOut), ElementsAre(Reports(identifier, false)));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), ElementsAre(Names(identifier)));
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedIn);
}

TEST_F(OptOut, TheStoresAnswerDecidesTheStatusOfANewAccount) {
  start(kNobody);
  // A fractional status is cut to its whole part, so 1602.9 counts as 1602, while 1e300 fits no
  // status. The child flag overrides the unknown status 7 but not 1601, and it must be a real
  // boolean, as the number 1 is ignored. A missing payload, a status in quotes or a reported error
  // spoils an answer that would otherwise mean opted in.
  const std::pair<StoreAnswer, TEOptInStatus> cases[] = {
      {StoreAnswer::text(R"({"status": 0, "payload": {}})"), kTEOptInStatus_OptedIn},
      {StoreAnswer::text(R"({"status": 1602.9, "payload": {}})"), kTEOptInStatus_OptedOut},
      {StoreAnswer::text(R"({"status": 1601, "payload": {}, "u13flag": true})"), kTEOptInStatus_WeakTokenExpired},
      {StoreAnswer::text(R"({"status": 7, "payload": {}, "u13flag": true})"), kTEOptInStatus_Under13},
      {StoreAnswer::text(R"({"status": 0, "payload": {}, "u13flag": 1})"), kTEOptInStatus_OptedIn},
      {StoreAnswer::text(R"({"status": 7, "payload": {}})"), kTEOptInStatus_Unrecognized},
      {StoreAnswer::text(R"({"status": 1e300, "payload": {}})"), kTEOptInStatus_Unrecognized},
      {StoreAnswer::text(R"({"status": 0})"), kTEOptInStatus_Unrecognized},
      {StoreAnswer::text(R"({"status": "0", "payload": {}})"), kTEOptInStatus_Unrecognized},
      {StoreAnswer::text("[0]"), kTEOptInStatus_Unrecognized},
      {StoreAnswer::text("\xff"), kTEOptInStatus_Unrecognized},
      {StoreAnswer(), kTEOptInStatus_Unrecognized},
      {{.body = bytes(R"({"status": 0, "payload": {}})"), .error = PLSTR("Failed")}, kTEOptInStatus_Unrecognized},
  };
  int account = 0;
  for (const auto& [answer, status] : cases) {
    store.answer(kGetSegments, answer);
    // Each case asks for a new account, since an account that already has a status could answer
    // with that one.
    EXPECT_EQ(lookUpStatus(TEFormat("%d", ++account)), status) << TEPLDataBytes(answer.body);
  }
  EXPECT_THAT(posts(), IsEmpty());
}

TEST_F(OptOut, LookupsShareARequestAndAFailureAnswersWhatWasKnown) {
  start();
  store.hold(kGetSegments);
  askForStatus();
  askForStatus(nullptr);
  EXPECT_THAT(statuses.take(), IsEmpty());

  store.answer(kGetSegments, StoreAnswer::failure());
  store.release(kGetSegments);
  // Both callers get the status known since the start, not an error. The two requests in all are
  // the one of the start and the one they shared.
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_OptedIn, kTEOptInStatus_OptedIn));
  EXPECT_THAT(asked(), SizeIs(2));
}

TEST_F(OptOut, TheLaterOfTheUsersAndTheStoresChoiceWins) {
  startWithIdentifier();
  const std::string first = tevraID();
  storeSays(1602, 1h);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
  EXPECT_NE(tevraID(), first);

  // Two hours old is earlier than the opt-out of one hour ago, so it loses, as does the answer
  // counted as a day old. The one of 10 s ago is later and wins. None of these choices is posted,
  // as they came from the store.
  storeSays(0, 2h);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
  // Without a time stamp it counts as a day old.
  store.answer(kGetSegments, StoreAnswer::text(R"({"status": 0, "payload": {}})"));
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
  storeSays(0, 10s);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedIn);
  EXPECT_THAT(posts(), IsEmpty());
}

TEST_F(OptOut, AChildsAccountIsOptedOutWhateverItsStatus) {
  startWithIdentifier();
  const std::string first = tevraID();
  storeSays(0, 0s, true);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_Under13);
  EXPECT_NE(tevraID(), first);
  EXPECT_THAT(sent(kTERequestType_OptOut), Contains(Reports(tevraID(), true)));
  EXPECT_THAT(posts(), IsEmpty());

  // This answer carries no child flag and no usable status, so the account stays marked as a
  // child's.
  storeSays(1601);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_Under13);
}

class OptOutWhileTheStoreIsUnknown : public OptOut, public WithParamInterface<int> {};
// Both statuses leave open what the store has on record, one as an expired token and the other as
// an unrecognized number.
INSTANTIATE_TEST_SUITE_P(Status, OptOutWhileTheStoreIsUnknown, Values(1601, 7));

TEST_P(OptOutWhileTheStoreIsUnknown, WaitsAndIsThenPostedRatherThanReversedByAnOlderAnswer) {
  storeSays(GetParam());
  start();
  optOut();
  const double timestamp = TEUnixTimeNow();
  clock.advance(1min);
  EXPECT_THAT(posts(), IsEmpty());

  // The choice was made at T and the clock now stands at T + 60, so this answer is stamped T + 60
  // - 120 = T - 60. Being older, it is ignored, but it shows that the store can be reached, and
  // the waiting choice is posted with its original time T.
  storeSays(0, 2min);
  // With the post held, the status below has to come from comparing the time stamps and not from
  // the outcome of the post.
  store.hold(kOptOut);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
  EXPECT_THAT(asked(kOptOut), ElementsAre(PostsChoiceMadeAt(timestamp)));
  const std::string ignored =
      "Ignoring Limit Ad Tracking status change to 'disabled' because the last known timestamp " +
      std::to_string(timestamp) + " is more recent than timestamp associated with this change " +
      std::to_string(timestamp - 60) + ".";
  EXPECT_THAT(log.lines(), Contains(ignored));
}

TEST_P(OptOutWhileTheStoreIsUnknown, GivesWayToALaterOptInFromTheStore) {
  storeSays(GetParam());
  start();
  optOut();
  clock.advance(1h);

  // Made just now, on another device.
  const double answeredAt = TEUnixTimeNow();
  // The opt-out is an hour older than this answer, so it is dropped without being posted, and the
  // answer's own time stamp is what gets stored.
  storeSays(0);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedIn);
  EXPECT_THAT(posts(), IsEmpty());
  EXPECT_THAT(log.lines(), Not(Contains(StartsWith("Ignoring Limit Ad Tracking status change"))));
  EXPECT_EQ(storedRecords().dictionary(kUser).number(PLSTR("kTETarnRecord_LimitAdTrackingTimestampKey")), answeredAt);
}

TEST_F(OptOut, AChangeDuringAPostIsPostedNextAndLookupsWaitForBoth) {
  start();
  store.hold(kOptOut);
  optOut();
  optIn();
  askForStatus();
  EXPECT_THAT(posts(), ElementsAre(kOptOut));
  EXPECT_THAT(statuses.take(), IsEmpty());

  store.release(kOptOut);
  // The opt-in made during the post goes out once that post is done, and the lookup is answered
  // after both. It needs one request of its own, which with that of the start makes two.
  EXPECT_THAT(posts(), ElementsAre(kOptOut, kOptIn));
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_OptedIn));
  EXPECT_THAT(asked(kGetSegments), SizeIs(2));
}

TEST_F(OptOut, AnAnswerThatAPostHasOvertakenDoesNotSwallowTheNextChoice) {
  start();
  optOut();
  storeSays(1602);
  store.hold(kGetSegments);
  askForStatus();
  optIn();
  // The late answer still says 1602, with the same time stamp as the opt-in because the clock has
  // not moved. It must not undo the opt-in. If it were remembered as the store's state, the next
  // opt-out would look like no change and would not be posted.
  store.release(kGetSegments);
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_OptedIn));

  store.answerAsUsual(kGetSegments);
  optOut();
  EXPECT_THAT(posts(), ElementsAre(kOptOut, kOptIn, kOptOut));
}

TEST_F(OptOut, AnAnswerThatAPostHasOvertakenStillMarksAChildsAccount) {
  start();
  optOut();
  store.hold(kGetSegments);
  askForStatus();
  optIn();
  storeSays(0, 0s, true);
  clock.advance(1s);
  // The status in the answer is outdated, but the child flag holds whatever the user chose, so the
  // stored record ends up limited despite the opt-in.
  store.release(kGetSegments);
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_Under13));
  EXPECT_TRUE(storedRecords().dictionary(kUser).flag(PLSTR("kTETarnRecord_LimitAdTrackingEnabledKey")));
}

TEST_F(OptOut, AChoiceThatUndoesAFailedPostIsPostedIfThatArrivedAfterAll) {
  start();
  store.hold(kOptOut);
  store.hold(kGetSegments);
  optOut();
  optIn();
  // Within this minute the held post counts as failed. The opt-in then equals what the store was
  // last known to have, so nothing more is posted. Once released, the store turns out to have
  // taken the opt-out, and the opt-in has to follow.
  clock.advance(1min);
  EXPECT_THAT(posts(), ElementsAre(kOptOut));

  store.release(kOptOut);
  store.release(kGetSegments);
  EXPECT_THAT(posts(), ElementsAre(kOptOut, kOptIn));
}

TEST_F(OptOut, AnAnswerThatAFailedPostHasOvertakenIsAskedForAgain) {
  start();
  store.hold(kGetSegments);
  askForStatus();
  store.answer(kOptOut, StoreAnswer::failure());
  store.hold(kOptOut);
  optOut();
  optIn();
  store.release(kOptOut);
  clock.settle();

  store.release(kGetSegments);
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_OptedIn));
  // The start, the held lookup and its repetition. The held answer may or may not reflect the post
  // that failed, so it is not used and the store is asked again.
  EXPECT_THAT(asked(kGetSegments), SizeIs(3));
  EXPECT_THAT(posts(), ElementsAre(kOptOut));
}

TEST_F(OptOut, NobodyIsOptedOutByChoiceOrByTheDevice) {
  start(kNobody);
  EXPECT_EQ(lookUpStatus(kNobody), kTEOptInStatus_OptedIn);
  setDeviceOptedOut(true);
  EXPECT_EQ(lookUpStatus(kNobody), kTEOptInStatus_OptedOut);
  // Taken back first, so that the opted-out status below can come only from the choice.
  setDeviceOptedOut(false);
  optOut(nullptr);
  EXPECT_EQ(lookUpStatus(kNobody), kTEOptInStatus_OptedOut);
}

TEST_F(OptOut, BeforeSigningInPassesToTheFirstAccountOnly) {
  start(kNobody);
  optOut(kNobody);
  const double timestamp = TEUnixTimeNow();
  clock.advance(1h);

  signIn(kUser);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
  signIn(kOtherUser);
  EXPECT_EQ(lookUpStatus(kOtherUser), kTEOptInStatus_OptedIn);
  // The choice keeps the time at which it was made, an hour before the sign-in, and is posted for
  // the first account alone.
  EXPECT_THAT(asked(kOptOut), ElementsAre(PostsChoiceMadeAt(timestamp)));
}

TEST_F(OptOut, TheHostIsNotifiedForAsLongAsItsDeviceDisagreesWithTheCurrentAccount) {
  Notifications notifications(kTETevraID_OptInStatusDidChangeNotification);
  const auto says = [](bool optedIn) {
    return AllOf(HasEntry(kTETevraID_OptInStatusDidChange_TarnKey, kUser),
                 HasEntry(kTETevraID_OptInStatusDidChange_OptInStatusKey, optedIn));
  };
  start();
  optOut();
  // So far the host has not said what its device is set to, so there is nothing to disagree with.
  EXPECT_THAT(notifications.take(), IsEmpty());

  setDeviceOptedOut(false);
  optOut();
  lookUpStatus();
  optOut(kOtherUser);
  // Four calls bring two notifications, both about the current account; the opt-out of the other
  // account brings none of its own. The value is the account's status, not the device's.
  EXPECT_THAT(notifications.take(), ElementsAre(says(false), says(false)));
  optIn();
  EXPECT_THAT(notifications.take(), IsEmpty());

  setDeviceOptedOut(true);
  lookUpStatus();
  EXPECT_THAT(notifications.take(), ElementsAre(says(true)));
}

}  // namespace
}  // namespace test
