#include "services/storage/TECachedResource.h"

namespace {

constinit const TEKey kUUIDKey{"kTEResourceCacheUUIDKey"};
constinit const TEKey kDataKey{"kTEResourceCacheDataKey"};
constinit const TEKey kExpirationDateKey{"kTEResourceCacheExpirationDateKey"};
constinit const TEKey kLengthKey{"kTEResourceCacheLengthKey"};
constinit const TEKey kMIMETypeKey{"kTEResourceCacheMIMETypeKey"};
constinit const TEKey kAdIdentifierKey{"kTEResourceCacheAdIdentifierKey"};
constinit const TEKey kDiskOnlyKey{"kTEResourceCacheDiskOnlyKey"};
constinit const TEKey kCreationTimestampKey{"kTEResourceCacheCreationTimestampKey"};
constinit const TEKey kDiskPathKey{"kTEResourceCacheDiskPathKey"};
constinit const TEKey kFileURLKey{"kTEResourceCacheFileURLKey"};
constinit const TEKey kAccessCountKey{"kTEResourceCacheAccessCountKey"};
constinit const TEKey kLastAccessTimestampKey{"kTEResourceCacheLastAccessTimestampKey"};

}  // namespace

std::optional<TECachedResource> TECachedResource::fromIndexDictionary(const TEDictionary& entry) {
  const TEString uuid = entry.string(kUUIDKey);
  const TEURL fileURL = TEAdopt(PLURLCreateWithString(entry.string(kDiskPathKey)));
  const auto length = entry.integer(kLengthKey);
  const auto expirationDate = entry.number(kExpirationDateKey);
  if (!uuid || !fileURL || !expirationDate || !length || *length < 0 || *length > kMaximumLength) return std::nullopt;

  return TECachedResource{.uuid = uuid,
                          .fileURL = fileURL,
                          .length = *length,
                          .expirationDate = *expirationDate,
                          .mimeType = entry.string(kMIMETypeKey),
                          .adIdentifier = entry.string(kAdIdentifierKey),
                          .isDiskOnly = entry.flag(kDiskOnlyKey),
                          .creationTime = entry.number(kCreationTimestampKey),
                          .accessCount = entry.int32(kAccessCountKey),
                          .lastAccessTime = entry.number(kLastAccessTimestampKey)};
}

TEDictionary TECachedResource::copyIndexDictionary() const {
  return TEPLDictionaryCreateMutable({{kUUIDKey, uuid},
                                      {kDiskPathKey, PLURLGetString(fileURL)},
                                      {kLengthKey, length},
                                      {kExpirationDateKey, expirationDate},
                                      {kMIMETypeKey, mimeType},
                                      {kAdIdentifierKey, adIdentifier},
                                      {kDiskOnlyKey, isDiskOnly ? kPLBooleanTrue : nullptr},
                                      {kCreationTimestampKey, creationTime},
                                      {kAccessCountKey, accessCount},
                                      {kLastAccessTimestampKey, lastAccessTime}});
}

TEDictionary TECachedResource::copyLookupResult(PLDataRef content) const {
  return TEPLDictionaryCreateMutable({{kFileURLKey, fileURL},
                                      {kMIMETypeKey, mimeType},
                                      {kExpirationDateKey, expirationDate},
                                      {kAdIdentifierKey, adIdentifier},
                                      {kDataKey, content}});
}
