/*
 * Runs a host through server outages and checks afterwards that its events are all accounted for.
 * Each round of work() reports one content error and makes one ad and one slot request, so the
 * size of adRequests_ is also the number of events. The server's answer handlers pass what they
 * accept to accept(), which adds to delivered and discarded. A test picks a Trouble, works under
 * it, and ends with recoverAndCheckTheBooks(), which restores the server before it compares the
 * sums.
 */
#include <atomic>

#include "tests/support/RadioFixture.h"

namespace test {
namespace {

using namespace testing;

constexpr TEProtocolRequestType kEvent = kTERequestType_LogAdContentError;
constexpr TEProtocolRequestType kMetrics = kTERequestType_LogAggregateMetrics;
constexpr TEProtocolRequestType kTypes[] = {kEvent, kMetrics, kTERequestType_AdBatch, kTERequestType_AdSlot};

enum class Trouble { None, Refused, Stalled, Dropped, ServerError };

/// A host that goes on asking and reporting whatever the server does.
class Outage : public RadioFixture {
 protected:
  void SetUp() override {
    setTrouble(Trouble::None);
    startRadio();
    ad_ = deliveredAd();
  }

  void setTrouble(Trouble trouble) {
    // Settling first lets work already under way meet the old behaviour rather than a mixture.
    clock.settle();
    // What is stalled is never answered.
    server.refuseConnections();
    // Connections stay refused while the handlers are exchanged, so that no request meets a
    // half-changed server.
    for (const TEProtocolRequestType type : kTypes) {
      trouble == Trouble::Stalled ? server.hold(type) : server.release(type);
      server.answer(type, [this, trouble](const Request& request) {
        // A dropped or failed request is not counted, although it reached the server: the host has
        // to deliver its contents again.
        if (trouble == Trouble::Dropped) return droppedConnection();
        if (trouble == Trouble::ServerError) return status(500);
        return accept(request), Answer();
      });
    }
    if (trouble != Trouble::Refused) server.acceptConnections();
  }

  /// Each round reports an event and asks for a slot and for an ad that is not cached, and then time passes.
  void work(int rounds, std::chrono::seconds pause) {
    for (int i = 0; i < rounds; ++i) {
      // The label is the index of the round over all calls of work(): after work(5) the next call
      // starts at "5". The slot check below finds its answers by that number.
      const std::string label = std::to_string(adRequests_.size());
      TEAdServerReportContentErrorForAd(ad_, kTEContentErrorType_Exception, 1, string(label), nullptr, nullptr);
      adRequests_.push_back(requestAd({.section = string(label)}));
      requestSlot({.identifier = label});
      clock.advance(pause);
    }
  }

  void recoverAndCheckTheBooks() {
    setTrouble(Trouble::None);
    clock.advance(10min);
    TEAdServerFlushEvents();
    clock.settle();

    // With 30 rounds and 12 events delivered, the metrics must own up to exactly 18. An event that
    // is lost silently or delivered twice breaks the sum.
    EXPECT_EQ(delivered + discarded, adRequests_.size()) << discarded << " were discarded";
    for (size_t i = 0; i < adRequests_.size(); ++i) {
      // Exactly one answer: a request may neither hang nor complete twice.
      EXPECT_THAT(answers(adRequests_[i]), SizeIs(1)) << "ad request " << i;
      EXPECT_THAT(slotAnswers(std::to_string(i)), SizeIs(1)) << "slot request " << i;
    }
    EXPECT_TRUE(obtainAd({.section = string("afterwards")}));
    EXPECT_TRUE(obtainSlot({.identifier = "afterwards"}).hasAds());
    EXPECT_THAT(log.assertions(), IsEmpty());
  }

  std::atomic<int> delivered = 0;
  std::atomic<int> discarded = 0;

 private:
  void accept(const Request& request) {
    if (request.type == kEvent) ++delivered;
    for (const TEDictionary& metric : request.message.array(keys::scalarMetrics).all<TEDictionary>()) {
      const bool countsOurEvents =
          PLEqual(metric.value(keys::metric), PLSTR("event.discard")) && PLEqual(metric.value(keys::bundleID), kClient);
      // One metric can stand for many events, so its count is added, not 1.
      if (countsOurEvents) discarded += metric.int32(keys::count).value();
    }
  }

  TEString ad_;
  std::vector<int32_t> adRequests_;
};

class OneOutage : public Outage, public WithParamInterface<Trouble> {};

TEST_P(OneOutage, ThatIsShortCostsNoEvent) {
  setTrouble(GetParam());
  // An outage of 75 seconds.
  work(15, 5s);
  recoverAndCheckTheBooks();
  EXPECT_EQ(discarded, 0);
}

// The reports that carry the counts of discarded events are discarded too.
TEST_P(OneOutage, ThatIsLongLeavesEveryEventDeliveredOrCounted) {
  setTrouble(GetParam());
  // An outage of an hour.
  work(30, 2min);
  recoverAndCheckTheBooks();
  // Proves that the outage was long enough to force discards at all.
  EXPECT_GT(discarded, 0);
}

std::string nameOf(const TestParamInfo<Trouble>& trouble) {
  // Indexed by the value of Trouble, so the order must match the enum: Stalled is 2 and gives
  // "Stalls".
  constexpr const char* kNames[] = {"Nothing", "Refusals", "Stalls", "DroppedConnections", "ServerErrors"};
  return kNames[static_cast<int>(trouble.param)];
}

INSTANTIATE_TEST_SUITE_P(Of, OneOutage,
                         Values(Trouble::Refused, Trouble::Stalled, Trouble::Dropped, Trouble::ServerError), nameOf);

TEST_F(Outage, ThatKeepsChangingLeavesEveryEventDeliveredOrCounted) {
  using enum Trouble;
  // Nine phases of five rounds, 125 seconds each, make 45 events. Whether some are discarded is
  // left open.
  for (const Trouble trouble : {Stalled, None, Dropped, Stalled, Refused, ServerError, None, Refused, Stalled}) {
    setTrouble(trouble);
    work(5, 25s);
  }
  recoverAndCheckTheBooks();
}

}  // namespace
}  // namespace test
