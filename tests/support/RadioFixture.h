#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/TEWorkQueue.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TestStore.h"

namespace test {

inline constinit const TEKey kRadio{"test.radio"};

/// Station data or song data that holds these entries.
TEData serialized(std::initializer_list<TEMutableDictionary::Entry> entries);

/// The data of a station, which has a server of its own if it is given one.
TEData station(int64_t identifier = 1, const std::optional<std::string>& serverURL = std::nullopt);

/// The arguments of TEAdPolicyEngine_RequestAdsForSlot.
struct SlotRequest {
  std::string identifier = "break";
  TEData stationData = station();
  TEData previousSongData = nullptr;
  TEData nextSongData = nullptr;
  bool isGateway = false;
};

/// One call of a slot request's completion.
struct SlotAnswer {
  /// The TEAdData_AdIdentifier of one of the ads.
  TEString engagedAd(PLIndex position = 0) const;
  TEString notEngagedAd(PLIndex position = 0) const;

  bool hasAds() const { return engaged || notEngaged; }

  TEString identifier;
  TEArray engaged;
  TEArray notEngaged;
};

/// A host with the radio client `kRadio`, and a store that answers its requests.
class RadioFixture : public HostFixture {
 protected:
  /// Starts the library, configures the client and settles. By then the store has said whether the device is
  /// velm-enabled. Until it has, no presence is reported.
  void startRadio();

  /// The same, up to the configuration of the client.
  void startWithStore();

  /// From now on slot requests get the usual response with these changes: a JSON object, in which null removes a key.
  void answerSlotsWith(std::string_view changes);

  /// Does not settle.
  void requestSlot(const SlotRequest& request = {});

  /// The answers so far to slot requests with this identifier, after settling.
  std::vector<SlotAnswer> slotAnswers(const std::string& identifier = "break") const;

  /// Requests a slot and returns its answer. Throws, which fails the test, unless one comes without time passing.
  SlotAnswer obtainSlot(const SlotRequest& request = {});

  /// Plays music for that long, and stops.
  void listen(std::chrono::seconds duration, PLDataRef stationData = station());

  /// Plays an ad from its start to its end.
  void playAd(PLStringRef ad, std::chrono::seconds duration = 15s, PLDataRef mediaHash = nullptr);

  static void returnAds(const SlotAnswer& slot);

  /// Returns the slot's ads, and finishes it.
  static void finishSlot(const SlotAnswer& slot, int32_t skippedAdCount = 0);

  /// Whether the identifier still names an impression, after settling.
  bool isCheckedOut(PLStringRef ad) const;

  /// Makes the store say that the device is velm-enabled. Call it before the start.
  void subscribeToVelm() { store.setSubscription(dictionary({{"velm", true}, {"slot", true}})); }

  /// Suspend it to have several calls waiting there at once.
  static TEWorkQueue& clientQueue();

  /// Call it before the start, which then finds this as the client's stored record.
  static void storeRadioRecord(PLTypeRef record);

  TestStore store;

 private:
  static void completeSlot(PLStringRef identifier, PLArrayRef engaged, PLArrayRef notEngaged, void* host);

  mutable std::mutex slotMutex_;
  std::vector<SlotAnswer> slotAnswers_;
};

}  // namespace test
