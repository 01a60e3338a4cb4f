// Many threads use everything at once, and the callbacks join in. ThreadSanitizer does much of the judging.
#include <atomic>
#include <latch>
#include <random>
#include <set>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/RadioFixture.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

constexpr int kThreadCount = 8;
constexpr int kRoundCount = 6;
constexpr int kActionsPerRound = 12;

// So few, that the threads meet.
const PLStringRef kAccounts[] = {PLSTR("1001"), PLSTR("1002"), PLSTR("1003")};
const PLStringRef kSections[] = {PLSTR("news"), PLSTR("sport")};
const PLStringRef kRadios[] = {PLSTR("radio.one"), PLSTR("radio.two"), PLSTR("radio.three")};
const PLStringRef kResources[] = {PLSTR("http://cdn/a"), PLSTR("http://cdn/b"), PLSTR("http://cdn/c")};

// Each thread seeds an engine of its own, so drawing numbers needs no lock and adds no
// synchronization that could hide a race. The limit must not be zero.
size_t randomBelow(size_t limit) {
  thread_local std::minstd_rand engine(std::random_device{}());
  return engine() % limit;
}

const auto& oneOf(const auto& choices) {
  return choices[randomBelow(std::size(choices))];
}

bool coinToss() {
  return randomBelow(2) == 0;
}

// The threads call act(), which picks an action at random. Actions that expect an answer pass a
// Question as context, and its callback counts the answer and then meddles, which may start
// further actions. Ads that are shown or played are noted, and at the end the notes are held
// against the impressions that the server received.
class ThreadedHost : public RadioFixture {
 protected:
  /// A request whose callback must come exactly once. It is that callback's context.
  struct Question {
    ThreadedHost& host;
    std::string kind;
    // Set for slots only: their completion is told the slot and its ads, but not the radio, which
    // playSlot() needs.
    PLStringRef radio = nullptr;
    std::atomic<int> answerCount = 0;
  };

  ThreadedHost() {
    server.setAds({bannerAd("1"), bannerAd("2"), bannerAd("3"), bannerAd("4"), audioAd("5"), videoAd("6")});
    // The server offers the same six ads each time, so every response gets new identifiers before
    // it leaves.
    server.answer(kTERequestType_AdBatch, [this](const Request& request) -> Answer {
      return withAdsNeverSeenBefore(server.usualResponse(request));
    });
    server.answer(kTERequestType_AdSlot, [this](const Request& request) -> Answer {
      const TEMutableDictionary slot = server.usualResponse(request);
      // The result is ignored because the batches are changed in place, within the slot that is
      // returned.
      for (const auto& batch : slot.array(keys::responses).all<TEMutableDictionary>()) withAdsNeverSeenBefore(batch);
      return slot;
    });
    store.setSubscription(dictionary({{"velm", true}, {"slot", false}}));
  }

  // The notification center holds a bare pointer to this fixture, so it must let go before the
  // members are destroyed.
  ~ThreadedHost() override { PLNotificationCenterRemoveObserver(this, kTETevraID_OptInStatusDidChangeNotification); }

  void startWithEveryCallback() {
    store.serveAsSecureStorage();
    startWithStore();
    TEResourceCacheConfigureCacheDirectory(fileURL(sandbox()));
    for (const PLStringRef radio : kRadios) TEAdPolicyEngineConfigureClient(radio, nullptr, nullptr);

    // Meddling comes first, so that other calls run into a construction that is still incomplete.
    onConstruction([this](const Construction& construction) {
      meddle();
      construction.complete();
    });
    TEAdServerSetAdValidationCallback(validate, this);
    TEResourceCacheSetDiskSpaceRequestHandler(grantDiskSpace, this);
    TEAdServerSetRequestCompleteCallback(meddleAs, this);
    PLNotificationCenterAddObserver(this, meddleAs, kTETevraID_OptInStatusDidChangeNotification);
    // The comma operator runs the meddling and then answers false, so the device never counts as
    // opted out here.
    TETevraIDSetDeviceIsOptedOutCallback([](void* host) { return self(host).meddleWithoutWaiting(), false; }, this);
  }

  /// Logging takes locks and turns of its own, which may cause a race or hide one.
  void setLogging(bool isOn) {
    const TELoggingCallback hear = [](void* host, PLStringRef, PLStringRef) { self(host).meddleWithoutWaiting(); };
    TEAdServerSetLoggingCallback(isOn ? hear : nullptr, this);
  }

  void act() {
    // Banners are listed twice, which gives them two chances in six and each other action one.
    constexpr void (ThreadedHost::*kActions[])() = {&ThreadedHost::askForBanner, &ThreadedHost::askForBanner,
                                                    &ThreadedHost::askForSlot,   &ThreadedHost::useAccounts,
                                                    &ThreadedHost::useResources, &ThreadedHost::lookAround};
    (this->*oneOf(kActions))();
  }

  /// From now on callbacks start nothing new, and every account gets the turn that its questions wait for.
  void windDown() {
    followUpsLeft_ = 0;
    for (const PLStringRef account : kAccounts) {
      store.signIn(account, kStorefront);
      clock.advance(10min);
    }
  }

  // Ads and the metadata of impression events carry the identifier under the same key, which is
  // what makes the two comparable.
  static std::string impressionOf(const TEDictionary& adOrMetaData) {
    return std::string(TEPLDataBytes(adOrMetaData.data(keys::impressionIdentifierData)));
  }

  // The number of actions that callbacks may still start, shared by all threads. Without such a
  // limit, actions and their callbacks could keep each other going forever.
  std::atomic<int> followUpsLeft_ = 0;

  // Guards the questions and both sets of impressions.
  std::mutex mutex_;
  // A deque, because adding to its end leaves the existing elements in place. The library holds
  // pointers to them as contexts.
  std::deque<Question> questions_;
  // Multisets keep repeats, so an ad that was handed out twice stays visible to the test.
  std::multiset<std::string> bannersSeen_;
  std::multiset<std::string> slotAdsPlayed_;

 private:
  static ThreadedHost& self(void* host) { return *static_cast<ThreadedHost*>(host); }

  /// Each has one impression, so its identifier may be counted only once.
  TEMutableDictionary withAdsNeverSeenBefore(const TEMutableDictionary& batch) {
    for (const auto& ad : batch.array(keys::ad).all<TEMutableDictionary>()) {
      // The atomic increment yields a different number for each ad, even when two responses are
      // prepared at once.
      const std::string identifier = "ad-" + std::to_string(++adCount_);
      ad.set(keys::uniqueIdentifier, identifier);
      ad.set(keys::impressionIdentifierData, bytes(identifier));
    }
    batch.set(keys::minimumIntervalBeforeNextRequest, 0);
    return batch;
  }

  // The question is complete before the library receives its address, so even an immediate
  // callback finds it. Each one made here must be answered, or its count stays at zero and the
  // test fails.
  Question* ask(std::string kind, PLStringRef radio = nullptr) {
    const std::lock_guard lock(mutex_);
    return &questions_.emplace_back(*this, std::move(kind), radio);
  }

  static ThreadedHost& answered(void* question) {
    ++static_cast<Question*>(question)->answerCount;
    return static_cast<Question*>(question)->host;
  }

  void note(std::multiset<std::string>& impressions, const TEDictionary& ad) {
    const std::lock_guard lock(mutex_);
    impressions.insert(impressionOf(ad));
  }

  // What callbacks do.

  void meddle() {
    lookAround();
    // Reading and decrementing are one atomic step: with 1 left, two callbacks get 1 and 0, and
    // only the first acts. The count may fall below zero, which does no harm, as the next round
    // sets it anew.
    if (followUpsLeft_-- > 0) act();
  }

  // For the logging, filter and opt-out callbacks. They must not call lookAround(), whose waiting
  // could be for the very work that called them.
  void meddleWithoutWaiting() {
    TEAdServerAdShouldImpress(latestBanner_.get());
    TEAdPolicyEngineSetVisuallyEngaged(oneOf(kRadios), coinToss());
  }

  // The remaining parameters are deduced from the callback type that is asked for, so one template
  // fits callbacks with different signatures, provided that the context comes first.
  template <class... Ignored>
  static void meddleAs(void* host, Ignored...) {
    self(host).meddle();
  }

  // The data is accepted unchanged, but only after the meddling, so other calls get in while the
  // validation is pending.
  static void validate(void* host, int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                       TECreativeType type, PLDictionaryRef ad) {
    self(host).meddle();
    TEAdServerAcceptAdData(token, serverURL, bundleID, section, type, ad);
  }

  static void grantDiskSpace(void* host, int32_t requestNumber, PLIndex, PLURLRef) {
    self(host).meddle();
    // Refusals are as likely as grants, so both paths are taken.
    TEResourceCacheDiskSpaceRequestResponse(requestNumber, coinToss());
  }

  // The actions.

  /// Waits for each queue that a host can wait for, and has a go at a banner that another thread is busy with.
  void lookAround() {
    const TEString banner = latestBanner_.get();
    TEAdServerConfirmClickOnAd(banner);
    TEAdServerAccumulatedVisibleTimeForAd(banner);
    // The results do not matter here, only the calls. Functions with Copy in their names hand over
    // ownership, hence the releases.
    PLRelease(TECopyTevraIDForTarn(TETevraID_ReportCurrentTarn(), coinToss()));
    PLRelease(TEAdServerCopyHeartbeatToken(nullptr));
    PLRelease(TEResourceCacheCopyCachedDataForURL(url(text(oneOf(kResources)))));
  }

  void askForBanner() {
    // Returning true lets every ad pass. The filter's context is the fixture, while the
    // completion's is the question.
    const TEAdFilter filter = [](void* host, PLDictionaryRef) { return self(host).meddleWithoutWaiting(), true; };
    const TEAdRequestCompletion completion = [](int32_t, void* question, PLDictionaryRef ad, PLErrorRef) {
      ThreadedHost& host = answered(question);
      // A request may end without an ad, and that still counts as its one answer.
      if (ad) host.showBanner(ad);
    };
    const int32_t number = TEAdServer_RequestAd(nullptr, kClient, oneOf(kSections), kTECreativeType_Banner, completion,
                                                ask("banner"), filter, this);
    // One request in five is cancelled at once, perhaps after it has completed. Either way its
    // completion must be called exactly once.
    if (randomBelow(5) == 0) TEAdServerCancelRequest(number);
  }

  void showBanner(const TEDictionary& ad) {
    const PLStringRef banner = TEAdData_AdIdentifier(ad);
    note(bannersSeen_, ad);
    // From here on other threads can confirm clicks and impressions for this banner while it is
    // being shown, and still it may yield only one impression.
    latestBanner_.set(banner);
    TEAdServerDidShowAd(banner);
    TEAdServerReportClickOnAd(banner, 1, 2, 3, 4);
    meddle();
    TEAdServerAdShouldImpress(banner);
    TEAdServerDidHideAd(banner);
    TEAdServerReturnImpression(banner);
  }

  void askForSlot() {
    const TEAdSlotCompletion completion = [](PLStringRef slot, PLArrayRef engaged, PLArrayRef notEngaged, void* asked) {
      answered(asked).playSlot(static_cast<Question*>(asked)->radio, slot, engaged, notEngaged);
    };
    const PLStringRef radio = oneOf(kRadios);
    TEAdPolicyEngine_DidEnterStation(radio, station(coinToss()));
    TEAdPolicyEngine_DidBeginPlayback(radio, station(), nullptr);
    // A new UUID names each slot, so slots of different threads never share a name on the same
    // radio.
    TEAdPolicyEngine_RequestAdsForSlot(radio, TEPLCreateUUIDString(), station(), nullptr, nullptr, coinToss(),
                                       completion, ask("slot", radio));
  }

  // Only the played ads are noted. The skipped ones are returned without having started, and an
  // impression for one of them would make the final comparison fail.
  void playSlot(PLStringRef radio, PLStringRef slot, const TEArray& played, const TEArray& skipped) {
    TEAdPolicyEngine_WillBeginAdSlot(radio, slot, true, kTEAdSpaceType_SongBreak);
    for (const TEDictionary& ad : played.all<TEDictionary>()) {
      note(slotAdsPlayed_, ad);
      TEAdPolicyEngine_AdStarted(radio, TEAdData_AdIdentifier(ad));
      meddle();
      TEAdPolicyEngine_AdFinished(radio, TEAdData_AdIdentifier(ad), nullptr);
      TEAdPolicyEngine_ReturnAd(radio, TEAdData_AdIdentifier(ad));
    }
    for (const TEDictionary& ad : skipped.all<TEDictionary>()) {
      TEAdPolicyEngine_ReturnAd(radio, TEAdData_AdIdentifier(ad));
    }
    TEAdPolicyEngine_DidFinishAdSlot(radio, slot, 0);
  }

  void useAccounts() {
    // The generic parameters let one lambda convert to several callback types that differ only in
    // the arguments it ignores.
    const auto hear = [](auto, auto, void* question) { answered(question).meddle(); };
    const auto hearOfSlot = [](auto, auto, auto, void* question) { answered(question).meddle(); };
    store.signIn(oneOf(kAccounts), kStorefront);
    TERequestOptedInStatusForTarn(oneOf(kAccounts), hear, ask("opt-in status"));
    TETevraID_AcquireVelmSlotIfNecessary(nullptr, hearOfSlot, ask("velm slot"));
    TESetOptedInStatusForTarn(oneOf(kAccounts), coinToss());
    if (randomBelow(5) == 0) TETevraID_RemoveRecordForTarn(oneOf(kAccounts));
    if (randomBelow(5) == 0) TESetAdvertisingIdentifier(TEPLCreateUUIDString());
  }

  void useResources() {
    const auto hear = [](void* question, auto, auto) { answered(question).meddle(); };
    // A round moves the clock by 5 + 26 = 31 s, so a picture stored at the start of one round
    // expires near the end of the next, and threads meet both fresh and expired entries.
    TEResourceCacheSetDataForURL(bytes("picture"), url(text(oneOf(kResources))), nullptr, clock.now() + 60, nullptr,
                                 coinToss(), hear, ask("resource"));
    TEAdServerRequestManifest(nullptr, kDeviceModel, hear, ask("manifest"));
    if (randomBelow(5) == 0) TEResourceCacheClearCache();
  }

  std::atomic<int> adCount_ = 0;
  // The initial text matches no ad, so calls made before the first banner refer to an unknown one.
  // The test tolerates the assertion that this logs.
  TELockedValue<TEString> latestBanner_{PLSTR("none yet")};
};

TEST_F(ThreadedHost, GetsOneAnswerToEachRequestAndOneImpressionForEachAdSeen) {
  startWithEveryCallback();

  for (int round = 0; round < kRoundCount; ++round) {
    setLogging(round % 2 == 0);
    // Half of the round's 8 * 12 = 96 actions, so callbacks add at most 48.
    followUpsLeft_ = kThreadCount * kActionsPerRound / 2;
    // Declared before the threads, which use it by reference and are joined first if the scope is
    // left early. It releases them together once all eight have arrived.
    std::latch startingLine(kThreadCount);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreadCount; ++i) {
      threads.emplace_back([&] {
        startingLine.arrive_and_wait();
        for (int action = 0; action < kActionsPerRound; ++action) act();
      });
    }
    // The timers of the last round fire into this one.
    clock.advance(5s);
    // Destroying a jthread joins it, so all actions have been started before the clock moves on.
    threads.clear();
    clock.advance(26s);
  }
  windDown();

  std::multiset<std::string> counted;
  for (const TEDictionary& event : sent(kTERequestType_LogImpression)) {
    counted.insert(impressionOf(event.dictionary(keys::metaData)));
  }

  // The threads are gone, but a late callback of the library could still be writing.
  const std::lock_guard lock(mutex_);
  // Zero means that an answer was lost, and two that one was repeated.
  for (const Question& question : questions_) EXPECT_EQ(question.answerCount, 1) << question.kind;
  // Without any ads seen, the comparisons below would hold for empty sets.
  EXPECT_FALSE(bannersSeen_.empty());
  EXPECT_FALSE(slotAdsPlayed_.empty());
  std::multiset<std::string> seen = bannersSeen_;
  seen.insert(slotAdsPlayed_.begin(), slotAdsPlayed_.end());
  EXPECT_THAT(counted, testing::ContainerEq(seen));
  // An ad that was handed out twice and counted twice would pass the comparison above, so
  // uniqueness is checked separately.
  EXPECT_EQ(std::set(seen.begin(), seen.end()).size(), seen.size()) << "An ad was handed out twice.";
  EXPECT_THAT(log.assertions(), testing::Each(testing::HasSubstr("does not reference a known ad")));
}

}  // namespace
}  // namespace test
