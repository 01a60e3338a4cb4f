#include <semaphore>
#include <stdexcept>

#include "bench/BarePoster.h"
#include "bench/Comparison.h"
#include "bench/TemporaryDirectory.h"
#include "foundation/TECoreConfiguration.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEServerRequestImplementation.h"
#include "services/storage/TEPersistenceManager.h"
#include "tests/support/RunLoopThread.h"
#include "tools/test_server/AdServer.h"

namespace bench {
namespace {

constexpr int kInFlight = 10;
constexpr int kBatchSize = 500;

/// Its answer has a body, so that each exchange is both signed and verified.
constexpr TEProtocolRequestType kType = kTERequestType_HeartbeatToken;

/// Makes a new request whenever one is answered.
class Sender final : public TESerialDispatchTarget {
 public:
  Sender() : TESerialDispatchTarget("bench") {}

  /// Returns when all have been answered. Throws if one fails.
  void send(int count) {
    TEDispatchAsyncMemberCall(this, &Sender::start, count);
    done_.acquire();
    if (hasFailed_) throw std::runtime_error("A request failed");
  }

 private:
  void start(int count) {
    unsent_ = unanswered_ = count;
    for (int i = 0; i < kInFlight; ++i) sendNext();
  }

  void sendNext() {
    if (unsent_-- <= 0) return;
    TEMakeServerRequest({.type = kType, .dictionary = message_}, this, &Sender::didFinish)->perform(nullptr);
  }

  void didFinish(TEServerRequest* request) {
    if (request->error()) hasFailed_ = true;
    sendNext();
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

/// A server with which a signing session has been agreed, and two ways to send it the same request.
struct Session {
  Session() {
    TEConfiguration().defaultAdServerURL.set(TEStdStringToPLURL(server.url()));
    const TEURL directory =
        TEAdopt(PLURLCreateWithFileSystemPath(TEStdStringToPLString(temporaryDirectory().native())));
    TEPersistenceManager::sharedInstance().postLoad(directory, 1 << 20);

    constexpr int kMostAttempts = 100'000;
    for (int attempt = 0; !poster; ++attempt) {
      if (attempt == kMostAttempts) throw std::runtime_error("No signing session came about");
      server.forgetRequests();
      sender->send(1);
      const test::Request request = server.requests(kType).back();
      if (request.signature == test::Signature::Valid) poster.emplace(server.url(), request, kInFlight);
    }
    server.stopRecording();
  }

  test::AdServer server;
  test::RunLoopThread runLoop;
  const TERef<Sender> sender = TEMake<Sender>();
  std::optional<BarePoster> poster;
};

Session& session() {
  static auto* const shared = new Session;
  return *shared;
}

void sendSignedRequests(benchmark::State& state) {
  Sender& sender = *session().sender;
  while (state.KeepRunningBatch(kBatchSize)) sender.send(kBatchSize);
}

void postWithLibcurl(benchmark::State& state) {
  BarePoster& poster = *session().poster;
  while (state.KeepRunningBatch(kBatchSize)) poster.post(kBatchSize);
}

const Declared kSigned({.name = "signed requests, ten in flight / bare libcurl",
                        .figure = sendSignedRequests,
                        .baseline = postWithLibcurl,
                        .target = rateAtLeast(0.6)});

}  // namespace
}  // namespace bench
