#pragma once

#include <vector>

#include "services/network/TEServerRequestImplementation.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Values.h"

namespace test {

/// Owns requests, and notes their completions. Read them when the queues have settled.
class RequestOwner final : public TESerialDispatchTarget {
 public:
  RequestOwner() : TESerialDispatchTarget("test.owner") {}

  void requestDidFinish(TEServerRequest* request) { finished.push_back(request->requestNumber()); }

  std::vector<int32_t> finished;
};

class RequestFixture : public ServerFixture {
 protected:
  TERef<TEServerRequest> make(const TEServerRequest::Contents& contents) {
    return TEMakeServerRequest(contents, owner.get(), &RequestOwner::requestDidFinish);
  }

  TERef<TEServerRequest> make(TEProtocolRequestType type, const TEDictionary& message = dictionary()) {
    return make({.type = type, .dictionary = message});
  }

  /// Sends the request, and waits for all that follows from it.
  TERef<TEServerRequest> exchange(TERef<TEServerRequest> request) {
    request->send();
    clock.settle();
    return request;
  }

  TERef<TEServerRequest> exchange(TEProtocolRequestType type, const TEDictionary& message = dictionary()) {
    return exchange(make(type, message));
  }

  const TERef<RequestOwner> owner = TEMake<RequestOwner>();
};

MATCHER_P2(IsError, domain, code, "") {
  const TEError error = arg;
  *result_listener << "which is " << error;
  return error && text(PLErrorGetDomain(error)) == domain && PLErrorGetCode(error) == code;
}

inline auto HasLine(const std::string& part) {
  return testing::Contains(testing::HasSubstr(part));
}

}  // namespace test
