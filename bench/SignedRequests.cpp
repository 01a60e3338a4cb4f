/*
 * Compares the rate of signed requests through the library with that of bare libcurl posts to the
 * same server. send() posts start() to the Sender's own queue, which fills the window of requests
 * in flight; each answer then sends the next, and the last one releases the semaphore on which
 * send() waits. The counters have no lock and rely on start() and didFinish() running one at a
 * time on that target.
 */
#include <semaphore>

#include "bench/support/Comparison.h"
#include "bench/support/SignedSession.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEServerRequestImplementation.h"

namespace bench {
namespace {

constexpr int kBatchSize = 500;

/// Its answer has a body, so that each exchange is both signed and verified.
constexpr TEProtocolRequestType kType = kTERequestType_HeartbeatToken;

/// Makes a new request whenever one is answered.
class Sender final : public TESerialDispatchTarget {
 public:
  Sender() : TESerialDispatchTarget("bench") {}

  /// Returns when all have been answered.
  void send(int count) {
    // One call at a time: start() sets the counters anew, and there is a single semaphore to wait
    // on.
    TEDispatchAsyncMemberCall(this, &Sender::start, count);
    done_.acquire();
    require(!hasFailed_, "A request failed");
  }

 private:
  void start(int count) {
    unsent_ = unanswered_ = count;
    for (int i = 0; i < SignedSession::kInFlight; ++i) sendNext();
  }

  void sendNext() {
    // Fewer requests than the window leave some calls with nothing to send. After send(1), the
    // first call sends and the rest return here, while unsent_ falls below zero; start() sets it
    // again.
    if (unsent_-- <= 0) return;
    TEMakeServerRequest({.type = kType, .dictionary = message_}, this, &Sender::didFinish)->perform(nullptr);
  }

  void didFinish(TEServerRequest* request) {
    if (request->error()) hasFailed_ = true;
    sendNext();
    // Counts down from the whole number and not from those in flight, so it reaches zero once, at
    // the last answer: for 500 requests, at the 500th.
    if (--unanswered_ == 0) done_.release();
  }

  const TEDictionary message_ = TEPLDictionaryCreateMutable({{keys::TevraID, TEPLDataCreate(std::string(36, 'i'))},
                                                             {keys::velmToken, TEPLDataCreate(std::string(200, 't'))},
                                                             {keys::deviceIsVelmEnabled, true}});
  int unsent_ = 0;
  int unanswered_ = 0;
  bool hasFailed_ = false;
  std::binary_semaphore done_{0};
};

/// The two ways to send one server the same request.
struct Senders {
  // Declared before the session, whose callback uses it and may run while the session is being
  // constructed.
  const TERef<Sender> library = TEMake<Sender>();
  SignedSession session{kType, [this] { library->send(1); }};
};

Senders& senders() {
  static Senders shared;
  return shared;
}

void sendSignedRequests(benchmark::State& state) {
  Sender& sender = *senders().library;
  while (state.KeepRunningBatch(kBatchSize)) sender.send(kBatchSize);
}

void postWithLibcurl(benchmark::State& state) {
  BarePoster& poster = senders().session.poster;
  while (state.KeepRunningBatch(kBatchSize)) poster.post(kBatchSize);
}

const Declared kSigned(timed({.name = "signed requests, ten in flight / bare libcurl",
                              .figure = sendSignedRequests,
                              .baseline = postWithLibcurl,
                              .target = rateAtLeast(0.6)}));

}  // namespace
}  // namespace bench
