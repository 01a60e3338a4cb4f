#pragma once

#include <TevraCore/TEProtocolMessages.h>

#include <compare>
#include <string>

#include "foundation/TEPLRetainedPointer.h"

/// Names one ad cache. A plain value.
class TEAdCacheKey {
 public:
  /// A null URL means the default ad server, as it is configured now. A null section is the empty one.
  TEAdCacheKey(PLStringRef bundleID, PLURLRef serverURL, TECreativeType creativeType, PLStringRef section);

  TEString bundleID() const;
  TEURL serverURL() const;
  TECreativeType creativeType() const { return creativeType_; }

  /// Null when it is empty.
  TEString section() const;

  /// Where the cache's state is in the key-value store.
  TEString persistenceKey() const;

  /// `detail` goes at the end, inside the brackets.
  std::string description(const std::string& detail = {}) const;
  std::string shortDescription() const;

  std::strong_ordering operator<=>(const TEAdCacheKey&) const = default;

 private:
  // In the order of comparison.
  TECreativeType creativeType_;
  std::string bundleID_;
  std::string serverURL_;
  std::string section_;
};
