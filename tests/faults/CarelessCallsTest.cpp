// Every exported function is given flawed arguments. Most of the judging is done by the sanitizers and the time limit.
#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/TEPreferences.h"
#include "tests/faults/Exports.h"
#include "tests/support/Files.h"
#include "tests/support/RadioFixture.h"
#include "tests/support/Sandbox.h"
#include "tools/test_server/Notation.h"

namespace test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// The ads set up in the constructor of CarelessHost list this same token.
constinit const TEKey kRewardToken{"reward"};

// These are called last before set-up, so that the other functions meet a library that has not
// been started.
bool startsTheLibrary(const Export& function) {
  return function.isNamed("SetCacheDirectory") || function.isNamed("SetCurrentUser");
}

// Calls to these get threads of their own before set-up. On the test's thread they would block it
// ahead of the sign-in they wait for.
bool waitsForTheFirstUser(const Export& function) {
  return function.isNamed("CopyHeartbeatToken") || function.isNamed("CopyTevraIDForTarn") ||
         function.isNamed("ReportTevraIDForCurrentTarn");
}

class CarelessHost : public RadioFixture {
 protected:
  CarelessHost() {
    // A NULL default server must not lead away from this machine.
    TESetPreference(PLSTR("AdServerURL"), server.url());

    constexpr std::string_view kLasting = R"({"impressionCount": 1000, "rewardTokens": ["reward"]})";
    server.setAds({bannerAd("banner", kLasting), audioAd("audio", kLasting)});
    subscribeToVelm();
  }

  // Moves the clock on before the last check, so that what falls due within two minutes can still
  // reach the log.
  void TearDown() override {
    clock.advance(2min);
    checkLog();
    RadioFixture::TearDown();
  }

  /// Values of the right kinds, which name nothing that the library has handed out.
  Arguments argumentsFor(const Export& function) const {
    // It serves as an ad, and as the properties of a request.
    const TEMutableDictionary ad =
        resolveResponse(kTERequestType_AdBatch, dictionary({{keys::ad, array({bannerAd("accepted")})}}), server.url())
            .array(keys::ad)
            .all<TEMutableDictionary>()
            .front();
    ad.merge(dictionary({{keys::screenWidth, 1}, {keys::screenHeight, 1}, {keys::screenDPI, 1}}));
    // The names decide what fits: the policy engine's functions take a client first and the others
    // a user, while a directory must be a file URL, here that of the sandbox.
    return {.firstString = function.isNamed("PolicyEngine") ? kRadio.get() : kUser.get(),
            .laterString = kRewardToken.get(),
            .url = function.isNamed("Directory") ? fileURL(sandbox()) : url(server.url()),
            .data = station(),
            .array = array({"tag"}),
            .dictionary = ad};
  }

  /// Checks the log so far, and listens anew: a call may have replaced the callbacks.
  void checkLog() {
    EXPECT_THAT(log.assertions(), Not(Contains(HasSubstr("exception"))));
    currentLog_.emplace();
  }

  /// Undoes whatever a call has done to the host's settings.
  void startAfresh() {
    // The log is judged before anything is reset. Among the rest, this undoes what the open...
    // helpers set up: the silent construction callback, the validation callback and the held store
    // requests.
    checkLog();
    TEAdServerSetDefaultAdServerURL(url(server.url()));
    TEAdServerSetAdValidationCallback(nullptr, nullptr);
    TEAdServerSetBackoffGain(30);
    onConstruction([](const Construction& construction) { construction.complete(); });
    initialize();
    TESetDeviceIdentifier(PLSTR("device"));
    store.signIn(kUser, kStorefront);
    store.release(kGetSegments);
    TEAdPolicyEngineConfigureClient(kRadio, nullptr, nullptr);
    TEAdServerResetAllBackoff();
    clock.settle();
  }

  /// Values that name a live ad, slot or token, so that the flawed ones get as far as they can.
  Arguments liveArgumentsFor(const Export& function) {
    // The first matching branch wins, so the order counts. For TEAdPolicyEngine_ReturnAd, the
    // first string stays the client and the later one becomes an ad from a new slot; a name with
    // "Slot" in it would get the slot's identifier instead.
    Arguments arguments = argumentsFor(function);
    if (function.isNamed("PolicyEngine")) {
      const SlotAnswer slot = obtainSlot({.identifier = newName()});
      arguments.laterString = function.isNamed("Slot") ? slot.identifier : slot.notEngagedAd();
    } else if (function.isNamed("SetProperties")) {
      arguments.integer = openConstruction();
    } else if (function.isNamed("AcceptAdData") || function.isNamed("RejectAdData")) {
      arguments.integer = openValidation();
    } else if (function.isNamed("DorranRequestCompleted")) {
      arguments.integer = openStoreRequest();
    } else if (function.isNamed("TEAdServer") && !function.isNamed("Client")) {
      arguments.firstString = deliveredAd({.section = string(newName())});
    }
    return arguments;
  }

  /// Has the library work with what a call has left behind.
  void carryOn(const Arguments& arguments) {
    // These are the sound arguments, not the flawed ones, so the library is asked about the very
    // ad that the call may have left half handled.
    TEAdServerAdShouldImpress(arguments.firstString);
    TEAdServerReturnImpression(arguments.firstString);
    TEAdPolicyEngine_ReturnAd(kRadio, arguments.laterString);
    requestAd({.section = string(newName())});
    TEAdServerFlushEvents();
    clock.settle();
  }

  // The proof that the library still works: a new ad is delivered, its impression reaches the
  // server, and a new slot is filled. Earlier requests are forgotten first, as an old impression
  // would satisfy the check.
  void expectAdsToBeServedAndCounted() {
    startAfresh();
    server.forgetRequests();
    TEAdServerAdShouldImpress(deliveredAd({.section = string(newName())}));
    TEAdServerFlushEvents();
    EXPECT_THAT(sent(kTERequestType_LogImpression), Not(testing::IsEmpty()));
    EXPECT_TRUE(obtainSlot({.identifier = newName()}).hasAds());
  }

 private:
  std::string newName() { return "name-" + std::to_string(++nameCount_); }

  // The callback never completes the construction, so its token is still open when the tested
  // function receives it.
  int32_t openConstruction() {
    onConstruction([](const Construction&) {});
    requestAd({.section = string(newName())});
    return constructions().back().token;
  }

  // The callback only notes the token and gives no verdict, which leaves the validation open for
  // the tested function. It writes into a member, because it stays installed after this method
  // returns.
  int32_t openValidation() {
    const auto keep = [](void* kept, int32_t token, auto...) { *static_cast<std::atomic<int32_t>*>(kept) = token; };
    TEAdServerSetAdValidationCallback(keep, &validationToken_);
    answers(requestAd({.section = string(newName())}));
    return validationToken_;
  }

  // The hold must come before the request, or the store could answer it before the token is used.
  // Settling lets the request reach the store, where it is then the latest.
  int32_t openStoreRequest() {
    store.hold(kGetSegments);
    TERequestOptedInStatusForTarn(string(std::to_string(++nameCount_)), nullptr, nullptr);
    clock.settle();
    return store.requests(kGetSegments).back().token;
  }

  std::optional<LogRecorder> currentLog_;
  std::atomic<int32_t> validationToken_ = 0;
  int nameCount_ = 0;
};

class CarelessCalls : public CarelessHost, public testing::WithParamInterface<Flaw> {};

TEST_P(CarelessCalls, DoNoHarmBeforeSetUp) {
  std::vector<Export> functions = allExports();
  std::ranges::stable_partition(functions, std::not_fn(startsTheLibrary));

  // Each thread gets its own copies of the function, arguments and flaws, since those of the loop
  // are gone by the time the call returns.
  std::vector<std::jthread> waitingCallers;
  for (const Export& function : functions) {
    const Arguments arguments = argumentsFor(function);
    for (const Flaws flaws : function.cases(GetParam())) {
      if (waitsForTheFirstUser(function)) {
        waitingCallers.emplace_back(function.call, arguments, flaws);
      } else {
        function.call(arguments, flaws);
        clock.settle();
        checkLog();
      }
    }
  }

  startRadio();
  // Joins the callers, which can return now that there is a user. One that still waits hangs the
  // test here, and is left to the time limit.
  waitingCallers.clear();
  expectAdsToBeServedAndCounted();
}

TEST_P(CarelessCalls, DoNoHarmAfterSetUp) {
  startRadio();
  for (const Export& function : allExports()) {
    SCOPED_TRACE(function.name);
    for (const Flaws flaws : function.cases(GetParam())) {
      // Made anew for each case, as the call before may have used up the ad or the token.
      const Arguments arguments = liveArgumentsFor(function);
      function.call(arguments, flaws);
      // What a function with a result leaves behind stays until the next one without a result, or
      // until the final check, which starts afresh too.
      if (function.hasResult) continue;
      carryOn(arguments);
      startAfresh();
    }
  }
  expectAdsToBeServedAndCounted();
}

// The index counts through the values given to the suite below, so both lists must keep the same
// order.
std::string nameOf(const testing::TestParamInfo<Flaw>& flaw) {
  return std::array{"Null", "WrongType", "Lowest", "Highest", "Infinite", "NotANumber"}.at(flaw.index);
}

INSTANTIATE_TEST_SUITE_P(, CarelessCalls,
                         testing::Values(Flaw::Null, Flaw::WrongType, Flaw::Lowest, Flaw::Highest, Flaw::Infinite,
                                         Flaw::NotANumber),
                         nameOf);

TEST_F(CarelessHost, IsThrownNoExceptionWhenMemoryRunsOut) {
  // The recorder would itself throw.
  const TELoggingCallback ignore = [](void*, PLStringRef, PLStringRef) {};
  TEAdServerSetLoggingCallback(ignore, nullptr);
  TEAdServerSetAssertCallback(ignore, nullptr);
  TEAdServerSetCacheDirectory(fileURL(sandbox()), 1 << 20);
  store.signIn(kUser, kStorefront);

  for (const Export& function : allExports()) {
    SCOPED_TRACE(function.name);
    const Arguments arguments = argumentsFor(function);
    // Fails the first allocation, then the second, and so on, until a call gets through without
    // reaching the failing one. A function that allocates three times is called four times, with 0
    // to 3. Allocations on other threads are not affected.
    EXPECT_NO_THROW(for (int i = 0; function.call(arguments, {.failingAllocation = i});)++ i);
    clock.settle();
  }
  expectAdsToBeServedAndCounted();
}

}  // namespace
}  // namespace test
