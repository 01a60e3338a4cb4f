#pragma once

#include <atomic>

#include "identity/TEHeartbeatToken.h"
#include "tests/end_to_end/IdentityFixture.h"

namespace test {

/// A host with a radio, whose heartbeat tokens are "heartbeat-token-1" and so on.
class TokenFixture : public IdentityFixture {
 protected:
  TokenFixture() { issueHeartbeats(); }

  void issueHeartbeats() {
    server.answer(kTERequestType_HeartbeatToken, [this](const Request&) -> Answer {
      return dictionary({{keys::heartbeatToken, TEFormat("heartbeat-token-%d", ++heartbeatCount_)}});
    });
  }

  void startWithRadio() {
    start();
    turnRadioOn();
  }

  void turnRadioOn() {
    TEAdPolicyEngineConfigureClient(kClient, nullptr, nullptr);
    clock.settle();
  }

  void turnRadioOff() {
    TEAdPolicyEngineDisableClient(kClient);
    clock.settle();
  }

  /// What the store says of the subscription from now on, as JSON.
  void subscribe(std::string_view subscription) { store.setSubscription(TEDictionary::from(json(subscription))); }

  TEHeartbeatToken copyHeartbeat() const {
    clock.settle();
    TEHeartbeatToken result;
    result.token = TEAdopt(TEAdServer_CopyHeartbeatToken(&result.expiration, result.error.out()));
    clock.settle();
    return result;
  }

  /// When heartbeats were requested, in seconds since the test began.
  std::vector<double> heartbeatTimes() const {
    clock.settle();
    std::vector<double> times;
    for (const Request& request : server.requests(kTERequestType_HeartbeatToken)) {
      times.push_back(request.time - beginning);
    }
    return times;
  }

 private:
  std::atomic<int> heartbeatCount_ = 0;
};

/// Matches an error.
MATCHER_P2(IsError, domain, code, "") {
  return arg && text(PLErrorGetDomain(arg)) == domain && PLErrorGetCode(arg) == code;
}

}  // namespace test
