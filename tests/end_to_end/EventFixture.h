#pragma once

#include "adserver/events/TEEventQueue.h"
#include "tests/support/HostFixture.h"

namespace test {

/// Puts events with labels into the queue, and tells which have arrived.
class EventFixture : public HostFixture {
 protected:
  /// One that batching holds back, and one that it does not. Both come from ads, and carry a text.
  static constexpr TEProtocolRequestType kOrdinary = kTERequestType_LogAdContentError;
  static constexpr TEProtocolRequestType kUrgent = kTERequestType_RewardsCodeResult;

  static void report(const std::string& label, TEProtocolRequestType type = kOrdinary, PLURLRef serverURL = nullptr) {
    const TEDictionary event =
        dictionary({{keys::errorMessage, label}, {keys::rewardMetadata, ""}, {keys::redeemed, true}});
    TEAdServerEnqueueEventRequest(serverURL, kClient, type, event, nullptr);
  }

  /// Labelled "0", "1" and so on.
  static void reportMany(int count) {
    for (int i = 0; i < count; ++i) report(std::to_string(i));
  }

  /// After settling, in the order of arrival.
  std::vector<std::string> arrived(const AdServer& at) const {
    clock.settle();
    std::vector<std::string> labels;
    for (const Request& request : at.requests()) {
      if (const PLStringRef label = request.message.string(keys::errorMessage)) labels.push_back(text(label));
    }
    return labels;
  }

  std::vector<std::string> arrived() const { return arrived(server); }
};

}  // namespace test
