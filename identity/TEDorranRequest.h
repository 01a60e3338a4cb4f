#pragma once

#include <functional>

#include "foundation/TEDictionary.h"
#include "foundation/TEDispatchTarget.h"
#include "foundation/TETokenedObject.h"

/// An error in the domain "tevrakit.dorran-request", with one of the kTEDorranError codes.
TEError TEDorranRequestCreateError(PLIndex code, PLStringRef description);

/// The outcome of a store request. The host's body and headers may be null, and may come with an error too.
struct TEDorranResponse {
  int32_t token = 0;
  TEData body = nullptr;
  TEDictionary headers = nullptr;
  TEError error = nullptr;
};

/// A request to the store, which the host performs. It works on its owner's queue, and keeps itself and its owner
/// alive until it has completed there, exactly once.
class TEDorranRequest final : public TESubordinateDispatchTarget, public TETokenedObject<TEDorranRequest> {
 public:
  using Completion = std::function<void(const TEDorranResponse&)>;

  /// In seconds, counted from the moment the request is handed to the host.
  static constexpr double kTimeout = 60.0;

  /// `bagKey` names the store's endpoint. `body` and `headers` may be null, and must not change afterwards.
  TEDorranRequest(TEDispatchTarget* owner, PLStringRef bagKey, PLDataRef body, PLDictionaryRef headers,
                  Completion completion);

  TEDispatchTarget* getParentTarget() const override { return owner_; }
  PLStringRef bagKey() const { return bagKey_; }

  /// Sends the request as soon as its bag key is out of backoff and the host is ready.
  void start();

  // The request manager posts these.
  void perform() const;
  void finish(const TEDorranResponse& response) const;

 private:
  const TERef<TEDispatchTarget> owner_;
  const TEString bagKey_;
  const TEData body_;
  const TEDictionary headers_;
  const Completion completion_;
};
