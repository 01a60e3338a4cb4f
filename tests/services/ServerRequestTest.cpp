/*
 * Runs server requests against a local test server and checks what goes over the wire, what comes
 * back and who is told. A test scripts the answer, makes a request with make() and sends it with
 * exchange(); the owner's finished list, the request's error and response, the log, the backoff
 * and the host's reports then show the outcome. Time is the fixture's clock: a held answer stays
 * pending until it is released or the timeout is reached, and settle() lets queued work run before
 * the checks.
 */
#include "adserver/events/TECoreAnalytics.h"
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPreferences.h"
#include "services/network/TEBackoffRecordManager.h"
#include "services/network/TEOptimalTransmissionWindow.h"
#include "tests/services/RequestFixture.h"
#include "tests/support/LoopbackServer.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

constexpr TEProtocolRequestType kManifest = kTERequestType_ServerManifest;
constexpr TEProtocolRequestType kSegment = kTERequestType_SegmentUpdate;

/// What the host's request-complete callback was told.
struct Report {
  // The order of the fields is that of the callback's arguments, as the constructor below fills
  // them by position.
  int32_t requestNumber;
  TEURL serverURL;
  TEError error;
  // Stays 0 if no response came, as after a timeout, while duration still counts the whole wait.
  double latency;
  double duration;
  int32_t responseBytes;
};

class ServerRequest : public RequestFixture {
 protected:
  ServerRequest() {
    TEConfiguration().requestCompleteCallback.set([this](auto... details) {
      // The lock is shared with reportsOf(), so a report may arrive on another thread while a test
      // reads.
      const std::lock_guard lock(mutex_);
      reports_.push_back({details...});
    });
  }

  // Filters a copy by request number, so a test that sends several requests can look at one alone.
  std::vector<Report> reportsOf(const TEServerRequest* request) {
    const std::lock_guard lock(mutex_);
    std::vector<Report> reports = reports_;
    std::erase_if(reports, [&](const Report& report) { return report.requestNumber != request->requestNumber(); });
    return reports;
  }

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
};

TEST_F(ServerRequest, PostsOneFrameWithTheDefaultHeadersAndDecodesTheAnswer) {
  TEConfiguration().deviceModel.set(string("Model1"));
  TEConfiguration().storefront.set(string("143"));
  server.answer(kSegment, response(R"({"idDebug": "fine"})"));
  const TEMutableDictionary message = dictionary({{"deviceID", "abc"}});
  const auto request = make(kSegment, message);
  // Proves that make() took its own copy: the body below still holds abc.
  message.set(PLSTR("deviceID"), "changed afterwards");
  exchange(request);

  const Request received = server.requests(kSegment).at(0);
  EXPECT_EQ(received.target, "/1.9/segment/update");
  // Eight bytes come before the message, the last four being its length with the highest byte
  // first. Here it is 5: the tag 0A, the length 3 and the three letters.
  EXPECT_EQ(received.body, "\0\0\0\7\0\0\0\5\x0A\3abc"s);
  EXPECT_EQ(received.header("bundleID"), "tevrakit.vellum");
  EXPECT_EQ(received.header("device"), "Model1");
  // The header is left out when there is no value, while User-Agent fills the gap with (null).
  EXPECT_EQ(received.header("os_Version"), std::nullopt);
  EXPECT_EQ(received.header("storefront"), "143");
  EXPECT_EQ(received.header("User-Agent"), "Model1; (null); tevrakit.vellum; 143");
  EXPECT_EQ(received.header("timestamp"), std::to_string(TEUnixTimeNow()));

  EXPECT_THAT(owner->finished, ElementsAre(request->requestNumber()));
  EXPECT_THAT(request->responseDictionary(), HasEntry("idDebug", "fine"));
  EXPECT_FALSE(request->error());
  EXPECT_TRUE(TEIsInOptimalTransmissionWindow());
  EXPECT_THAT(log.lines("TevraIDLogging"), HasLine("Requesting unsigned TESegmentUpdateRequest from"));
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(ServerRequest, GoesToItsOwnServerWithItsOwnHeaders) {
  exchange(make({.type = kManifest,
                 .dictionary = dictionary(),
                 .serverURL = url(server.url() + "/other"),
                 .headers = dictionary({{"X-Mine", "yes"}, {"X-Number", 7}})}));

  const Request received = server.requests(kManifest).at(0);
  EXPECT_EQ(received.target, "/other/1.9/ads/manifest");
  EXPECT_EQ(received.header("X-Mine"), "yes");
  EXPECT_EQ(received.header("X-Number"), std::nullopt);
  // Own headers take the place of the default ones and aren't added to them.
  EXPECT_EQ(received.header("bundleID"), std::nullopt);
  EXPECT_THAT(log.assertions(), ElementsAre("Non string header for key X-Number - 7"));
}

TEST_F(ServerRequest, IsNotMadeOfAnInvalidDictionary) {
  // Refusal comes at make(), before anything is sent: for a value of the wrong type, a null
  // dictionary and an unknown type number. Each gives an empty reference and one assertion.
  EXPECT_FALSE(make(kManifest, dictionary({{"deviceModel", 7}})));
  EXPECT_FALSE(make(kManifest, TEDictionary()));
  EXPECT_FALSE(make(static_cast<TEProtocolRequestType>(23)));

  ASSERT_THAT(log.assertions(), SizeIs(3));
  EXPECT_THAT(log.assertions()[0],
              testing::StartsWith("Unable to construct server request; request will be ignored: Server request of type "
                                  "TEServerManifestRequest to server (null) is invalid and will be discarded: "));
}

TEST_F(ServerRequest, AcceptsAnyAnswerThatDecodes) {
  // The length 3 covers the tag 12, the length 1 and the x. Bytes past it are ignored, and no body
  // at all counts as an empty message.
  const std::string frame = "\0\0\0\0\0\0\0\3\x12\1x"s;
  const std::pair<std::string, TEDictionary> cases[] = {
      {"", dictionary()},
      {"\0\0\0\7\0\0\0\0"s, dictionary()},
      {frame, dictionary({{"idDebug", "x"}})},
      {frame + "whatever follows", dictionary({{"idDebug", "x"}})},
  };
  for (const auto& [body, expected] : cases) {
    server.answerOnce(kSegment, rawBody(body));
    const auto request = exchange(kSegment);
    EXPECT_FALSE(request->error());
    EXPECT_THAT(request->responseDictionary(), IsValue(expected));
  }

  // One ad manifest, without any of its required fields.
  server.answerOnce(kManifest, rawBody("\0\0\0\x09\0\0\0\2\x0A\0"s));
  EXPECT_EQ(exchange(kManifest)->responseDictionary().array(PLSTR("ads")).size(), 1);
}

TEST_F(ServerRequest, GathersAnAnswerThatComesInPieces) {
  const std::string longText = std::string(1 << 20, 'a') + 'z';
  server.answer(kSegment, dictionary({{"idDebug", longText}}));
  // A plain comparison keeps a failure from printing a megabyte of text.
  EXPECT_TRUE(text(exchange(kSegment)->responseDictionary().string(PLSTR("idDebug"))) == longText);
}

TEST_F(ServerRequest, RefusesASmallAnswerThatWouldFillTheMemory) {
  // An empty ad takes a few bytes on the wire but a whole dictionary once decoded. For this shape
  // the limit lies between 3,000 and 4,000 ads.
  const auto slotOfEmptyAds = [](size_t count) {
    const TEMutableArray ads = TEPLArrayCreateMutable();
    while (count-- > 0) ads.append(dictionary());
    return dictionary({{"responses", array({dictionary({{"ad", ads}})})}});
  };
  server.answerOnce(kTERequestType_AdSlot, slotOfEmptyAds(3'000));
  EXPECT_FALSE(exchange(kTERequestType_AdSlot)->error());
  server.answerOnce(kTERequestType_AdSlot, slotOfEmptyAds(4'000));
  EXPECT_THAT(exchange(kTERequestType_AdSlot)->error(), IsError("TEErrorDomain", -1005));
}

TEST_F(ServerRequest, TellsOwnerHostAndBackoffOfEachFailure) {
  const std::string network = text(kPLNetworkErrorDomain);
  // The last frames differ in where they break. In "cut short" the length says 4 and 3 bytes
  // follow; in "half a message" all 5 bytes are there, but the second field announces 5 more and
  // has none.
  const struct {
    const char* name;
    Answer answer;
    std::string domain;
    int code;
  } cases[] = {
      {"500", status(500), "tevrakit.httprequester", 1},
      {"204", status(204), "tevrakit.httprequester", 1},
      {"dropped", droppedConnection(), network, kPLNetworkErrorTransferFailed},
      {"login page", rawBody("<html>Please sign in</html>"), "TEErrorDomain", -1005},
      {"short header", rawBody("\0\0\0\7\0"s), "TEErrorDomain", -1005},
      {"negative length", rawBody("\0\0\0\7\xFF\xFF\xFF\xFF"s), "TEErrorDomain", -1005},
      {"cut short", rawBody("\0\0\0\7\0\0\0\4\x12\1x"s), "TEErrorDomain", -1005},
      {"half a message", rawBody("\0\0\0\7\0\0\0\5\x12\1x\x12\5"s), "TEErrorDomain", -1005},
  };
  for (const auto& [name, answer, domain, code] : cases) {
    SCOPED_TRACE(name);
    // Clears the record of the case before, so that the 30 seconds below come from this one
    // failure.
    TEServerBackoffResetAll();
    server.answer(kSegment, answer);
    const auto request = exchange(kSegment);

    EXPECT_EQ(std::ranges::count(owner->finished, request->requestNumber()), 1);
    EXPECT_THAT(request->error(), IsError(domain, code));
    EXPECT_FALSE(request->responseDictionary());
    ASSERT_THAT(reportsOf(request), SizeIs(1));
    EXPECT_EQ(reportsOf(request)[0].error.get(), request->error());
    EXPECT_EQ(TEServerBackoffRemainingTime(nullptr), 30);
    EXPECT_FALSE(TEIsInOptimalTransmissionWindow());
  }
}

TEST_F(ServerRequest, CanBeSentAgainAfterABadStatus) {
  server.answerOnce(kManifest, status(503));
  const auto request = exchange(kManifest);
  EXPECT_THAT(PLErrorGetUserInfo(request->error()), HasEntry("httpStatus", 503));
  EXPECT_THAT(PLErrorGetUserInfo(request->error()), HasEntry(kPLErrorDescriptionKey, "Bad HTTP status: 503"));
  EXPECT_THAT(log.lines("TevraServerRequestLogging"), HasLine("**** This is a server error."));
  EXPECT_THAT(log.lines("TevraPowerLogging"),
              ElementsAre(HasSubstr("StartRequest"), HasSubstr("bodyLength"), HasSubstr("BadResponse")));

  exchange(request);
  EXPECT_FALSE(request->error());
  EXPECT_TRUE(request->responseDictionary());
  EXPECT_EQ(request->sendCount(), 2);
  // A good answer leaves no backoff from the failure before it.
  EXPECT_EQ(TEServerBackoffRemainingTime(nullptr), 0);
}

TEST_F(ServerRequest, MeasuresTheBodyOfABadStatusAsOfAGoodOneWithoutReadingIt) {
  // A sound answer in all but its status, long enough to come in pieces.
  const std::string longText(1 << 20, 'a');
  // Header 8, tag 1, length 3, then the text: 1,048,576 needs 21 bits and a length byte carries 7,
  // so three bytes do. The sum is 1,048,588.
  const int32_t frameLength = 8 + 1 + 3 + static_cast<int32_t>(longText.size());
  for (const int code : {200, 500}) {
    SCOPED_TRACE(code);
    TEServerBackoffResetAll();
    Answer answer = dictionary({{"idDebug", longText}});
    answer.status = code;
    server.answerOnce(kSegment, answer);
    const auto request = exchange(kSegment);

    ASSERT_THAT(reportsOf(request), SizeIs(1));
    EXPECT_EQ(reportsOf(request)[0].responseBytes, frameLength);
    EXPECT_EQ(std::ranges::count(owner->finished, request->requestNumber()), 1);
    if (code == 200) {
      EXPECT_FALSE(request->error());
      EXPECT_TRUE(request->responseDictionary());
    } else {
      EXPECT_THAT(request->error(), IsError("tevrakit.httprequester", 1));
      EXPECT_FALSE(request->responseDictionary());
      EXPECT_EQ(TEServerBackoffRemainingTime(nullptr), 30);
    }
  }
}

TEST_F(ServerRequest, KeepsTheBadStatusWhenItsBodyIsCutShort) {
  // Announces 100 bytes, sends 10 and ends, so the transfer fails after the status is known. The
  // status error must win, and the report counts the 10 that came.
  const CannedServer canned("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n\r\nten bytes.");
  const auto request = exchange(make({.type = kManifest, .dictionary = dictionary(), .serverURL = url(canned.url())}));

  EXPECT_THAT(request->error(), IsError("tevrakit.httprequester", 1));
  EXPECT_THAT(PLErrorGetUserInfo(request->error()), HasEntry("httpStatus", 503));
  ASSERT_THAT(reportsOf(request), SizeIs(1));
  EXPECT_EQ(reportsOf(request)[0].responseBytes, 10);
}

TEST_F(ServerRequest, TellsTheHostWhatTheExchangeTook) {
  server.answer(kSegment, response(R"({"idDebug": "four"})"));
  server.hold(kSegment);
  const auto request = exchange(kSegment);
  // The answer is held for these three seconds and then comes at once, so latency and duration are
  // equal.
  clock.advance(3s);
  server.release(kSegment);
  clock.settle();

  const Report report = reportsOf(request).at(0);
  EXPECT_THAT(report.serverURL, IsValue(url(server.url())));
  EXPECT_FALSE(report.error);
  EXPECT_EQ(report.latency, 3);
  EXPECT_EQ(report.duration, 3);
  EXPECT_EQ(report.responseBytes, 8 + 2 + 4);
  EXPECT_EQ(TECoreAnalytics::sharedInstance().latency().mean(), 3);
  // Bytes by seconds: 14 / 3, about 4.67.
  EXPECT_DOUBLE_EQ(TECoreAnalytics::sharedInstance().bandwidth().mean(), report.responseBytes / 3.0);
}

TEST_F(ServerRequest, TimesOutWithoutALatency) {
  server.hold(kManifest);
  const auto request = exchange(kManifest);
  // One second short of the 30 that the request may take.
  clock.advance(29s);
  EXPECT_THAT(owner->finished, IsEmpty());
  clock.advance(1s);

  EXPECT_THAT(request->error(), IsError(text(kPLNetworkErrorDomain), kPLNetworkErrorTimedOut));
  EXPECT_EQ(reportsOf(request).at(0).latency, 0);
  EXPECT_EQ(reportsOf(request).at(0).duration, 30);
  // A timeout must not enter the mean as a latency of 0.
  EXPECT_EQ(TECoreAnalytics::sharedInstance().latency().count(), 0);
}

TEST_F(ServerRequest, FailsWhenTheServerRefusesToConnect) {
  server.refuseConnections();
  EXPECT_THAT(exchange(kManifest)->error(), IsError(text(kPLNetworkErrorDomain), kPLNetworkErrorCannotConnect));
}

TEST_F(ServerRequest, FailsWithoutBeingSentWhenItDoesNotConvert) {
  const auto request = make(kManifest);
  // make() would refuse this value, but a later change isn't checked until the request is
  // converted for sending.
  request->setRequestValue(PLSTR("deviceModel"), 7);
  exchange(request);

  EXPECT_THAT(owner->finished, SizeIs(1));
  EXPECT_THAT(request->error(), IsError("TEErrorDomain", -1005));
  EXPECT_THAT(server.requests(kManifest), IsEmpty());
  // The server had no part in this failure, so no backoff follows.
  EXPECT_EQ(TEServerBackoffRemainingTime(nullptr), 0);
  EXPECT_THAT(log.assertions(), ElementsAre("Unable to serialize message; skipping."));
}

TEST_F(ServerRequest, IsHeardOfByNobodyOnceCancelled) {
  // A 500 would start a backoff if the answer were still read, which the log check at the end
  // would catch.
  server.answer(kManifest, status(500));
  server.hold(kManifest);
  const auto request = exchange(kManifest);

  // The answer is already on the owner's queue, behind the cancel.
  owner->getWorkQueue().suspend();
  TEDispatchAsyncMemberCall(request, &TEServerRequest::cancel);
  TEDispatchAsyncMemberCall(request, &TEServerRequest::cancel);
  server.release(kManifest);
  clock.settle();
  owner->getWorkQueue().resume();
  // Goes past the 30-second timeout, so a timer left running would show.
  clock.advance(1min);

  EXPECT_THAT(owner->finished, IsEmpty());
  EXPECT_THAT(reportsOf(request), IsEmpty());
  EXPECT_THAT(log.lines(), Not(HasLine("entering backoff")));
}

TEST_F(ServerRequest, IgnoresAnExchangeThatItHasSuperseded) {
  server.hold(kManifest);
  server.answerOnce(kManifest, status(500));
  // Sends the same request twice. The first exchange gets the 500, and its release must leave no
  // trace; the result comes from the second.
  const auto request = exchange(exchange(kManifest));

  server.releaseOldest(kManifest);
  clock.settle();
  EXPECT_THAT(owner->finished, IsEmpty());

  server.release(kManifest);
  clock.settle();
  EXPECT_THAT(owner->finished, SizeIs(1));
  EXPECT_FALSE(request->error());
}

TEST_F(ServerRequest, LivesWithItsUserDataExactlyUntilItsCompletionHasRun) {
  struct Owner : TESerialDispatchTarget {
    Owner() : TESerialDispatchTarget("test.owner") {}
    void didFinish(TEServerRequest*, const std::shared_ptr<int>& calls) { ++*calls; }
  };
  const auto calls = std::make_shared<int>(0);
  server.hold(kManifest);
  // Neither the request nor the owner is kept by the test, so the pending send alone must hold
  // them. The count is 2 with the request's copy of calls and drops to 1 once that is gone.
  TEMakeServerRequest({.type = kManifest, .dictionary = dictionary()}, TEMake<Owner>().get(), &Owner::didFinish, calls)
      ->send();
  clock.settle();
  EXPECT_EQ(calls.use_count(), 2);

  server.release(kManifest);
  clock.settle();
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(calls.use_count(), 1);
}

TEST_F(ServerRequest, MayBeSentFromTheAdServersQueue) {
  const auto request = make(kManifest);
  // The block occupies the serial queue, so a send() that waited for work on it would never
  // return.
  TEDispatchSyncFunction(*GetSharedWorkQueue("tevrakit.adserver", TEWorkQueueKind::Serial), [&] { request->send(); });
  clock.settle();
  EXPECT_THAT(owner->finished, SizeIs(1));
}

using ProtocolRequester = RequestFixture;

TEST_F(ProtocolRequester, CompletesOnlyItsLatestStart) {
  std::vector<TEError> outcomes;
  const auto requester = TEMake<TEProtocolRequester>(
      owner->getWorkQueue(), url(server.url() + "/1.9/ads/manifest"), dictionary(), dictionary(), kManifest,
      [&](const TEProtocolRequester&, PLErrorRef error) { outcomes.emplace_back(error); });
  server.hold(kManifest);
  // Two starts of one requester. After 20 seconds the first one's 10 are over and the second's 30
  // are not, so the first timeout must pass unheard.
  for (const double timeout : {10, 30}) {
    TEDispatchAsyncMemberCall(requester, &TEProtocolRequester::start, nullptr, timeout);
    clock.settle();
  }
  clock.advance(20s);
  server.release(kManifest);
  clock.settle();

  EXPECT_THAT(outcomes, ElementsAre(testing::IsFalse()));
  EXPECT_TRUE(requester->responseMessageAtIndex(0));
}

/// The preference is read once, so it must be set before anything else is made.
struct FullMessages {
  FullMessages() { TESetPreference(PLSTR("LogFullMessages"), true); }
};

// Bases are constructed in the order listed, so the preference is set before the fixture makes
// anything. Swapped, it would come too late.
class FullyLoggedServerRequest : FullMessages, public RequestFixture {};

TEST_F(FullyLoggedServerRequest, ShowsEveryHeaderAndNoToken) {
  server.answer(kTERequestType_HeartbeatToken, response(R"({"heartbeatToken": "zzzzzzzzzzzz"})"));
  // The tokens have 12, 9 and 6 bytes, so the log line "12 bytes" points to the one in the answer.
  exchange(make({.type = kTERequestType_HeartbeatToken,
                 .dictionary = dictionary({{"velmToken", bytes("zzzzzzzzz")}}),
                 .headers = dictionary({{"X-Mine", "yes"}, {"X-Token", "zzzzzz"}, {"X-Data", bytes("zzzzzz")}})}));

  EXPECT_THAT(log.lines("TevraHeartbeatLogging"), HasLine("    X-Mine: yes\n"));
  EXPECT_THAT(log.lines("TevraHeartbeatLogging"), HasLine("    X-Token: <6 bytes>\n"));
  EXPECT_THAT(log.lines("TevraHeartbeatLogging"), HasLine("12 bytes"));
  // The letters zzz as plain text, as hex and as Base64.
  for (const char* encoding : {"zzz", "7a7a7a", "enp6"}) {
    EXPECT_THAT(log.lines(), Not(HasLine(encoding)));
    EXPECT_THAT(log.assertions(), Not(HasLine(encoding)));
  }
}

}  // namespace
}  // namespace test
