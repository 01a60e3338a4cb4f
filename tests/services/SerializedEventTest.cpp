/*
 * Checks that a server request can be written out as a dictionary, kept, and made into a working
 * request again. copySerializedEvent() gives the dictionary, a test may alter one entry with
 * with(), and restore() turns it back into a request to send through the fixture's exchange(). An
 * empty result from restore() means that the dictionary was refused.
 */
#include "foundation/TEPropertyList.h"
#include "tests/services/RequestFixture.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr TEProtocolRequestType kTile = kTERequestType_LogTileImpressionEvent;

class SerializedEvent : public RequestFixture {
 protected:
  TERef<TEServerRequest> restore(PLTypeRef event) {
    return TERestoreServerRequest(event, owner.get(), &RequestOwner::requestDidFinish);
  }

  // Works on a copy, so one event can serve many cases. A null value takes the key out, which is
  // how the tests below get an event with an entry missing.
  static TEDictionary with(const TEDictionary& event, const char* key, const TEBoxed& value) {
    const TEMutableDictionary changed = TEPLDictionaryCreateMutableCopy(event);
    changed.set(string(key), value);
    return changed;
  }
};

TEST_F(SerializedEvent, HoldsAllThatIsNeededToSendTheRequestLater) {
  const TEDictionary message = dictionary({{"stationBlob", bytes("station")}});
  const TEDictionary headers = dictionary({{"X-Mine", "yes"}});
  const auto original =
      exchange(make({.type = kTile, .dictionary = message, .bundleID = PLSTR("radio"), .headers = headers}));
  const TEDictionary event = original->copySerializedEvent();
  EXPECT_THAT(event, IsValue(dictionary({{"version", 1},
                                         {"bundleID", "radio"},
                                         {"originalServerURL", server.url()},
                                         {"extendedServerURL", server.url() + "/1.9/event/sys/tile-imp"},
                                         {"headers", headers},
                                         {"request", message},
                                         {"requestType", 16},
                                         {"sendCount", 1},
                                         {"enqueueTimestamp", clock.now()}})));

  // The hour tells a stored enqueueTimestamp from one taken at the restore; without it both would
  // be equal.
  clock.advance(1h);
  const auto restored =
      restore(TEPLPropertyListCreateWithData(TEPLPropertyListCreateData(event), kPLMutableContainersAndLeaves));
  EXPECT_THAT(restored->copySerializedEvent(), IsValue(event));
  EXPECT_NE(restored->requestNumber(), original->requestNumber());

  EXPECT_FALSE(exchange(restored)->error());
  EXPECT_EQ(restored->sendCount(), 2);
  EXPECT_EQ(server.requests(kTile).at(1).body, server.requests(kTile).at(0).body);
  EXPECT_EQ(server.requests(kTile).at(1).header("X-Mine"), "yes");
}

TEST_F(SerializedEvent, FollowsTheRequestWithoutChangingThoseHandedOut) {
  const auto request = make(kTile);
  const TEDictionary first = request->copySerializedEvent();
  // A deep copy is needed to compare with: if a later change reached into first, a second
  // reference to it would change as well.
  const TEDictionary snapshot = TEDeepCopy(first);

  request->setRequestValue(PLSTR("TevraID"), bytes("id"));
  EXPECT_THAT(request->copySerializedEvent().dictionary(PLSTR("request")), HasEntry("TevraID", bytes("id")));
  EXPECT_THAT(exchange(request)->copySerializedEvent(), HasEntry("sendCount", 1));
  EXPECT_THAT(server.messages(kTile), ElementsAre(HasEntry("TevraID", bytes("id"))));
  EXPECT_THAT(first, IsValue(snapshot));
}

TEST_F(SerializedEvent, ExistsForAllButFourTypes) {
  const TEDictionary event = make(kTile)->copySerializedEvent();
  std::vector<int> without;
  for (int type = 1; type <= 22; ++type) {
    // The arrow needs a request to be there, so each number from 1 to 22 must restore; only the
    // serialized form may be empty.
    if (!restore(with(event, "requestType", type))->copySerializedEvent()) without.push_back(type);
  }
  EXPECT_THAT(without, ElementsAre(1, 7, 8, 19));
}

TEST_F(SerializedEvent, IsRefusedWithAReasonAndWithoutItsTokens) {
  const TEDictionary event =
      make(kTERequestType_HeartbeatToken, dictionary({{"velmToken", bytes("zzzzzz")}}))->copySerializedEvent();
  // A wrong type is not reported alike for each key: 7 as originalServerURL counts as a URL that
  // can't be made, but 7 as bundleID counts as absent.
  const struct {
    const char* key;
    TEBoxed value;
    const char* reason;
  } cases[] = {
      {"originalServerURL", nullptr, "No original server URL present"},
      {"originalServerURL", 7, "Can't construct original server URL"},
      {"extendedServerURL", nullptr, "No extended server URL present"},
      {"extendedServerURL", "no URL", "Can't construct extended server URL"},
      {"bundleID", 7, "No bundle id present"},
      {"request", "text", "No request dictionary present"},
      {"headers", "text", "Headers are not a dictionary"},
  };
  size_t count = 0;
  for (const auto& [key, value, reason] : cases) {
    EXPECT_FALSE(restore(with(event, key, value)));
    // Stops the test if a refusal didn't add exactly one assertion, as back() would otherwise show
    // that of an earlier case.
    ASSERT_EQ(log.assertions().size(), ++count);
    EXPECT_THAT(log.assertions().back(), StartsWith(reason));
    EXPECT_THAT(log.lines().back(), testing::EndsWith("ignored: Invalid dictionary representation format."));
  }
  // The token is six times z, or 7a in hex. The log may give its length but not its bytes.
  EXPECT_THAT(log.assertions(), HasLine("<6 bytes>"));
  EXPECT_THAT(log.assertions(), Not(HasLine("7a7a")));
}

TEST_F(SerializedEvent, OfAnotherVersionIsDiscarded) {
  const TEDictionary event = make(kTile)->copySerializedEvent();
  // A wrong or missing version and a value that is no dictionary all count as an old format: one
  // log line each and no assertion.
  for (const TEValue& other : {TEValue(with(event, "version", 2)), TEValue(with(event, "version", nullptr)),
                               TEValue(string("no dictionary")), TEValue()}) {
    EXPECT_FALSE(restore(other));
  }
  EXPECT_THAT(log.lines("TevraInternalLogging"),
              testing::AllOf(testing::SizeIs(4), testing::Each(testing::EndsWith("old serialization format."))));
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(SerializedEvent, ThatIsDamagedInWaysNotCheckedDoesNoHarm) {
  const TEDictionary event = make(kTile)->copySerializedEvent();
  EXPECT_FALSE(exchange(restore(with(event, "headers", nullptr)))->error());
  // The stored count is brought into range: INT64_MAX ends as INT32_MAX even after one more send,
  // and -1000 becomes 0.
  EXPECT_EQ(exchange(restore(with(event, "sendCount", INT64_MAX)))->sendCount(), INT32_MAX);
  EXPECT_EQ(restore(with(event, "sendCount", -1000))->sendCount(), 0);
  // An unknown type passes the restore and fails only when sent.
  EXPECT_THAT(exchange(restore(with(event, "requestType", 99)))->error(), IsError("TEErrorDomain", -1005));
}

}  // namespace
}  // namespace test
