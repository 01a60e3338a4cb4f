#pragma once

#include <functional>

#include "adserver/TEAdServer.h"
#include "adserver/impression/TEAdImpression.h"
#include "foundation/TEPropertyList.h"

/// Carries a call that names an ad by its identifier, from any other thread, to that impression on the ad server's
/// queue.
///
/// An operation is a member of TEAdImpression, or a function that takes the impression first. Posted arguments travel
/// by value, so a platform object among them must be in a retained pointer. The operation is a template argument
/// because what a post costs its caller is mostly the memory that travels with it.
class TEAdAddress {
 public:
  /// With a `member`, an identifier that names nothing is a failed check in that name. Without, it is passed over.
  explicit TEAdAddress(PLStringRef identifier, const char* member = nullptr)
      : identifier_(TEDeepCopy(identifier)), member_(member) {}

  template <auto kOperation, class... Args>
  void post(Args... args) && {
    TEDispatchAsyncFunction(TEAdServerQueue(), [address = std::move(*this), ... args = std::move(args)] {
      std::invoke(kOperation, address.lookUp(), args...);
    });
  }

  /// Waits for the operation, and returns its result.
  template <auto kOperation, class... Args>
  auto call(const Args&... args) const {
    return TEDispatchSyncFunction(TEAdServerQueue(), [&] { return std::invoke(kOperation, lookUp(), args...); });
  }

 private:
  TEAdImpression lookUp() const;

  TEString identifier_;
  const char* member_;
};
