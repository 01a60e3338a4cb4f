#pragma once

#include <optional>

#include "foundation/TEDictionary.h"

/// What the resource cache knows about one resource. It is in memory, on disk, or both.
struct TECachedResource {
  static constexpr PLIndex kMaximumLength = INT32_MAX;

  /// Reads an entry of the index file; nothing if it is malformed. Where its file lies is not checked.
  static std::optional<TECachedResource> fromIndexDictionary(const TEDictionary& entry);

  /// Its entry in the index file, which never holds the data.
  TEDictionary copyIndexDictionary() const;

  /// What a lookup gives the host, with `content` as its data.
  TEDictionary copyLookupResult(PLDataRef content) const;

  bool isInMemory() const { return data != nullptr; }
  bool isOnDisk() const { return fileURL != nullptr; }

  TEString uuid;  ///< Tells it from other stores of the same URL.
  TEData data;
  TEURL fileURL;
  PLIndex length = 0;
  PLAbsoluteTime expirationDate = 0;
  TEString mimeType;
  TEString adIdentifier;
  bool isDiskOnly = false;
  std::optional<PLAbsoluteTime> creationTime;
  std::optional<PLIndex> accessCount;
  std::optional<PLAbsoluteTime> lastAccessTime;
};
