// Server requests that complete into a member function of their owner:
//
//     void TEAdSlot::requestDidFinish(TEServerRequest* request, double startTime);
//     ...
//     const auto request = TEMakeServerRequest({.type = kTERequestType_AdSlot, .dictionary = slotRequest}, this,
//                                              &TEAdSlot::requestDidFinish, startTime);
//     if (request) request->send();
#pragma once

#include <tuple>

#include "foundation/TEDispatch.h"
#include "services/network/TEServerRequest.h"

/// Works on its owner's queue, which must be serial, and keeps the owner and any user data for as long as it lives.
/// An owner that holds its request must therefore let go of it in the end.
template <class Owner, class... UserData>
class TEServerRequestImplementation final : public TEServerRequest {
 public:
  using Completion = void (Owner::*)(TEServerRequest* request, UserData...);

  /// `source` is the request's contents or a serialized event.
  TEServerRequestImplementation(const auto& source, Owner* owner, Completion completion, UserData... userData)
      : TEServerRequest(source), owner_(owner), completion_(completion), userData_(std::move(userData)...) {}

  TEWorkQueue& getWorkQueue() const override { return owner_->getWorkQueue(); }

 private:
  void requestFinished() override {
    std::apply([this](const auto&... userData) { TEDispatchAsyncMemberCall(owner_, completion_, this, userData...); },
               userData_);
  }

  const TERef<Owner> owner_;
  const Completion completion_;
  const std::tuple<dispatch_detail::Kept<UserData>...> userData_;
};

inline constexpr char kTERequestIgnoredFormat[] = "Unable to construct server request; request will be ignored: %s";

/// A request whose every completed exchange posts `completion(request, userData...)` to `owner`.
/// When the contents are invalid it reports a failed check and gives null.
template <class Owner, class... UserData>
TERef<TEServerRequest> TEMakeServerRequest(const TEServerRequest::Contents& contents, Owner* owner,
                                           void (Owner::*completion)(TEServerRequest*, UserData...),
                                           std::type_identity_t<UserData>... userData) {
  try {
    return TEMake<TEServerRequestImplementation<Owner, UserData...>>(contents, owner, completion,
                                                                     std::move(userData)...);
  } catch (const TEServerRequestException& exception) {
    TEAssert(false, kTERequestIgnoredFormat, exception.what());
    return nullptr;
  }
}

/// The request of a stored TEServerRequest::copySerializedEvent, which must not change afterwards.
/// For anything else it logs why and gives null.
template <class Owner>
TERef<TEServerRequest> TERestoreServerRequest(PLTypeRef serializedEvent, Owner* owner,
                                              void (Owner::*completion)(TEServerRequest*)) {
  try {
    return TEMake<TEServerRequestImplementation<Owner>>(TEDictionary::from(serializedEvent), owner, completion);
  } catch (const TEServerRequestException& exception) {
    TELog(exception.logCategory(), kTERequestIgnoredFormat, exception.what());
    return nullptr;
  }
}
