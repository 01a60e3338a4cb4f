/*
 * Drives the policy engine as a radio client does and records its answers. Starting prepares the
 * library and the store first, and configures the client after that. Each slot request ends in a
 * static callback that appends to a list under a mutex, and the readers settle before they copy
 * from it. Playback helpers advance the manual clock between a start and a stop call, so no real
 * time is spent.
 */
#include "tests/support/RadioFixture.h"

#include "adserver/impression/TEAdDataManager.h"
#include "foundation/TEPropertyList.h"
#include "policy/TEAdPolicyEngine.h"
#include "services/storage/TEPersistenceManager.h"
#include "tools/test_server/Notation.h"

namespace test {
namespace {

TEString identifierAt(const TEArray& ads, PLIndex position) {
  const TEDictionary ad = TEDictionary::from(ads.at(position));
  if (!ad) throw std::runtime_error("The slot has no ad at position " + std::to_string(position));
  return TEAdData_AdIdentifier(ad);
}

}  // namespace

TEData serialized(std::initializer_list<TEMutableDictionary::Entry> entries) {
  return TEPLPropertyListCreateData(dictionary(entries));
}

TEData station(int64_t identifier, const std::optional<std::string>& serverURL) {
  return serialized({{"rook-id", identifier}, {"ad-server-url", serverURL}});
}

TEString SlotAnswer::engagedAd(PLIndex position) const {
  return identifierAt(engaged, position);
}

TEString SlotAnswer::notEngagedAd(PLIndex position) const {
  return identifierAt(notEngaged, position);
}

void RadioFixture::startRadio() {
  startWithStore();
  TEAdPolicyEngineConfigureClient(kRadio, nullptr, nullptr);
  clock.settle();
}

// Stands in for start(): the user goes to the store's signIn, with no call of setUser here.
void RadioFixture::startWithStore() {
  initialize();
  setCacheDirectory();
  TESetDeviceIdentifier(PLSTR("device"));
  store.signIn(kUser, kStorefront);
  clock.settle();
}

void RadioFixture::answerSlotsWith(std::string_view changes) {
  // The changes are parsed once and applied to a fresh usual response for each request. With {"x":
  // null, "y": 2}, x is removed, y becomes 2 and the other keys stay.
  server.answer(kTERequestType_AdSlot, [this, changes = parseObject(changes)](const Request& request) -> Answer {
    TEMutableDictionary answer = server.usualResponse(request);
    for (const auto& [key, value] : TEPLDictionaryToMap(changes)) {
      answer.set(key, value.get() == kPLNull ? nullptr : value.get());
    }
    return answer;
  });
}

// The fixture is the callback's context, so it must outlive every request that is still pending.
void RadioFixture::requestSlot(const SlotRequest& request) {
  TEAdPolicyEngine_RequestAdsForSlot(kRadio, string(request.identifier), request.stationData, request.previousSongData,
                                     request.nextSongData, request.isGateway, completeSlot, this);
}

std::vector<SlotAnswer> RadioFixture::slotAnswers(const std::string& identifier) const {
  // Settle before locking: completeSlot takes the same mutex, so holding it here would keep the
  // answers from arriving.
  clock.settle();
  const std::lock_guard lock(slotMutex_);
  std::vector<SlotAnswer> found = slotAnswers_;
  std::erase_if(found, [&](const SlotAnswer& answer) { return text(answer.identifier) != identifier; });
  return found;
}

SlotAnswer RadioFixture::obtainSlot(const SlotRequest& request) {
  const size_t earlier = slotAnswers(request.identifier).size();
  requestSlot(request);
  const std::vector<SlotAnswer> found = slotAnswers(request.identifier);
  // Answers to earlier requests with the same identifier stay in the list, so the count is
  // compared with the one before. After two earlier answers there must be exactly three; none or
  // two new ones throw.
  if (found.size() != earlier + 1) {
    throw std::runtime_error("The slot request got " + std::to_string(found.size() - earlier) + " answers");
  }
  return found.back();
}

// Advancing settles first, so the start is handled before time moves. Nothing settles after the
// stop, so settle before looking at its effects.
void RadioFixture::listen(std::chrono::seconds duration, PLDataRef stationData) {
  TEAdPolicyEngine_DidBeginPlayback(kRadio, stationData, nullptr);
  clock.advance(duration);
  TEAdPolicyEngine_DidStopPlayback(kRadio, nullptr);
}

void RadioFixture::playAd(PLStringRef ad, std::chrono::seconds duration, PLDataRef mediaHash) {
  TEAdPolicyEngine_AdStarted(kRadio, ad);
  clock.advance(duration);
  TEAdPolicyEngine_AdFinished(kRadio, ad, mediaHash);
}

void RadioFixture::returnAds(const SlotAnswer& slot) {
  for (const TEArray& ads : {slot.engaged, slot.notEngaged}) {
    for (PLIndex i = 0; i < ads.size(); ++i) TEAdPolicyEngine_ReturnAd(kRadio, identifierAt(ads, i));
  }
}

// Every ad goes back, whatever skippedAdCount is; the count is only passed on.
void RadioFixture::finishSlot(const SlotAnswer& slot, int32_t skippedAdCount) {
  returnAds(slot);
  TEAdPolicyEngine_DidFinishAdSlot(kRadio, slot.identifier, skippedAdCount);
}

bool RadioFixture::isCheckedOut(PLStringRef ad) const {
  // Lets returns that are still queued take effect before the lookup.
  clock.settle();
  return TEDispatchSyncMemberCall(TEAdDataManager::sharedInstance(), &TEAdDataManager::adDataForIdentifier, ad);
}

// Needs the client's record to exist, as it does after startRadio, because the result of the
// lookup is dereferenced.
TEWorkQueue& RadioFixture::clientQueue() {
  return TEAdPolicyEngine::sharedInstance().recordForClient(kRadio)->getWorkQueue();
}

void RadioFixture::storeRadioRecord(PLTypeRef record) {
  // The key comes out as PolicyEngineClientRecord|test.radio and has to match the one that the
  // engine reads.
  TEPersistenceManager::sharedInstance().setValue(TEFormat("PolicyEngineClientRecord|%@", kRadio), record);
}

void RadioFixture::completeSlot(PLStringRef identifier, PLArrayRef engaged, PLArrayRef notEngaged, void* host) {
  auto& self = *static_cast<RadioFixture*>(host);
  const std::lock_guard lock(self.slotMutex_);
  // Every call gets an entry of its own, which is how obtainSlot can notice a second answer to one
  // request.
  self.slotAnswers_.push_back({identifier, engaged, notEngaged});
}

}  // namespace test
