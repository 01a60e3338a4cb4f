#include "adserver/cache/TEAdCacheKey.h"

#include "foundation/TECoreConfiguration.h"

namespace {

/// Null counts as converted, and leaves the field empty.
bool convert(PLStringRef string, std::string& field) {
  if (!string) return true;
  std::optional<std::string> text = TEPLStringToStdString(string);
  if (!text) {
    TELog(TELogCategory::Internal, "Unable to convert PLString %@ to std::string", string);
    return false;
  }
  field = std::move(*text);
  return true;
}

std::string nameOf(TECreativeType type) {
  return TEPLStringDescription(TECreativeTypeGetStringForValue(type));
}

}  // namespace

TEAdCacheKey::TEAdCacheKey(PLStringRef bundleID, PLURLRef serverURL, TECreativeType creativeType, PLStringRef section)
    : creativeType_(creativeType) {
  const TEURL url = serverURL ? TEURL(serverURL) : TEConfiguration().defaultAdServerURL.get();
  if (convert(PLURLGetString(url), serverURL_) && convert(bundleID, bundleID_)) convert(section, section_);
}

TEString TEAdCacheKey::bundleID() const {
  return TEStdStringToPLString(bundleID_);
}

TEURL TEAdCacheKey::serverURL() const {
  return TEStdStringToPLURL(serverURL_);
}

TEString TEAdCacheKey::section() const {
  return section_.empty() ? nullptr : TEStdStringToPLString(section_);
}

TEString TEAdCacheKey::persistenceKey() const {
  return TEFormat("AdCache|%s|%s|%ld|%s", bundleID_, serverURL_, creativeType_, section_);
}

std::string TEAdCacheKey::description(const std::string& detail) const {
  const std::string section = section_.empty() ? "" : ", " + section_;
  return "[Cache: " + serverURL_ + ", " + bundleID_ + ", " + nameOf(creativeType_) + section + detail + "]";
}

std::string TEAdCacheKey::shortDescription() const {
  return "[Cache: " + bundleID_ + ", " + nameOf(creativeType_) + "]";
}
