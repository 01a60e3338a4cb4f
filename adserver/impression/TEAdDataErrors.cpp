// Finding the faults in an ad, and telling the server of them.
#include <optional>

#include "adserver/impression/TEAdData.h"
#include "foundation/TELog.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

// All three limits are inclusive: a clause of exactly 100 tags passes, and one of 101 is a fault.
constexpr PLIndex kMaximumMatchClauses = 5;
constexpr PLIndex kMaximumTagsInClause = 100;
constexpr PLIndex kMaximumExcludeTags = 100;

// One finding, before it is shaped into a ServerErrorRequest. Only a media fault can name a
// failing URL, so the last member has a default that the other two makers rely on.
struct Fault {
  TEServerErrorRequest_ClientErrorCode code;
  TEString details;
  TEArray failingURLs = {};
};

// The arguments reach TEFormat unchecked by this template, so each must have the type that its
// conversion in the format expects.
Fault tagFault(const char* format, const auto&... arguments) {
  return {kTEClientErrorCode_MatchTagsInvalid, TEFormat(format, arguments...)};
}

Fault configurationFault(PLStringRef details) {
  return {kTEClientErrorCode_ConfigurationInvalid, details};
}

// A failing URL becomes an array of one. Without it the fault gets a default-constructed array, so
// a null never enters the array's values.
Fault mediaFault(PLStringRef details, PLStringRef failingURL = nullptr) {
  return {kTEClientErrorCode_MediaPlaybackFailure, details,
          failingURL ? TEPLArrayCreateWithValues({failingURL}) : TEMutableArray()};
}

// Asks only whether a URL object can be made of the text. Neither the scheme nor the host is
// looked at, and nothing is fetched.
bool isURL(PLStringRef text) {
  return TEAdopt(PLURLCreateWithString(text)) != nullptr;
}

// Stops at the first fault, so an ad with several reports one. Clauses are named in the message by
// their index from zero.
std::optional<Fault> findTagFault(const TEDictionary& ad) {
  const TEArray clauses = ad.array(keys::matchTagClause);
  if (clauses.empty()) return std::nullopt;
  if (clauses.size() > kMaximumMatchClauses) {
    return tagFault("Ad contains %ld match clauses, limit is %ld", clauses.size(), kMaximumMatchClauses);
  }
  for (PLIndex i = 0; i < clauses.size(); ++i) {
    const PLIndex tagCount = TEDictionary::from(clauses.at(i)).array(keys::tags).size();
    // An empty clause must be caught here, because matchesTagContext takes a clause without tags
    // as satisfied and the ad would suit more requests than was meant.
    if (tagCount == 0) return tagFault("Match tag clause %ld contains no tags.", i);
    if (tagCount > kMaximumTagsInClause) {
      return tagFault("Match tag clause %ld contains %ld tags, limit is %ld", i, tagCount, kMaximumTagsInClause);
    }
  }
  if (const PLIndex tagCount = ad.array(keys::excludeTag).size(); tagCount > kMaximumExcludeTags) {
    return tagFault("Ad contains %ld exclude tags, limit is %ld", tagCount, kMaximumExcludeTags);
  }
  return std::nullopt;
}

// A missing candidacy threshold and one of zero or less are told apart, so that the server learns
// which of the two it sent.
std::optional<Fault> findBannerFault(const TEDictionary& ad) {
  const auto candidacyThreshold = ad.number(keys::bannerNewContentCandidacyThreshold);
  if (!candidacyThreshold) return configurationFault(PLSTR("No bannerNewContentCandidacyThreshold specified."));
  if (*candidacyThreshold <= 0.0) {
    return configurationFault(PLSTR("bannerNewContentCandidacyThreshold specified <= 0.0"));
  }
  // This compares optionals. An absent impression threshold is less than any number and so passes.
  // With a candidacy threshold of 60, impression thresholds of 30 and 60 pass and 61 is a fault.
  if (ad.number(keys::bannerImpressionThreshold) > candidacyThreshold) {
    return configurationFault(PLSTR("bannerImpressionThreshold > bannerNewContentCandidacyThreshold"));
  }
  return std::nullopt;
}

// A missing URL leaves only a message in the fault; one that cannot be parsed is also passed on as
// the failing URL.
std::optional<Fault> findAudioFault(const TEDictionary& ad) {
  const PLStringRef url = ad.string(keys::audioURL);
  if (!url) {
    TELog(TELogCategory::ServerRequest, "Audio ad failed prevalidation: no audio URL present in ad data.");
    return mediaFault(PLSTR("No audio URL present in audio ad."));
  }
  if (!isURL(url)) {
    TELog(TELogCategory::ServerRequest, "Audio ad failed prevalidation: '%@' is not a valid URL.", url);
    return mediaFault(PLSTR("Audio URL is not a valid URL."), url);
  }
  return std::nullopt;
}

// Each asset needs a usable URL: one bad asset among several good ones condemns the whole ad. The
// search ends at the first bad one, whose index from zero is in the details.
std::optional<Fault> findVideoFault(const TEDictionary& ad) {
  const TEArray assets = ad.array(keys::videoAsset);
  if (assets.empty()) {
    TELog(TELogCategory::ServerRequest, "Video ad failed prevalidation: no video assets present in ad data.");
    return mediaFault(PLSTR("No video assets present in video ad."));
  }
  for (PLIndex i = 0; i < assets.size(); ++i) {
    const PLStringRef url = TEDictionary::from(assets.at(i)).string(keys::videoFileURL);
    if (!url) {
      TELog(TELogCategory::ServerRequest, "Video ad failed prevalidation: no video URL present in asset.");
      return mediaFault(TEFormat("Video asset %ld has contains no URL.", i));
    }
    if (!isURL(url)) {
      TELog(TELogCategory::ServerRequest, "Video ad failed prevalidation: '%@' is not a valid URL.", url);
      return mediaFault(TEFormat("Video asset %ld has contains an invalid URL.", i), url);
    }
  }
  return std::nullopt;
}

// Tags are checked for every creative type, and first, so a tag fault hides any fault of the media
// or the configuration. A type without a case of its own has only its tags checked.
std::optional<Fault> findFault(const TEDictionary& ad, TECreativeType type) {
  if (auto fault = findTagFault(ad)) return fault;
  switch (type) {
    case kTECreativeType_Banner:
    case kTECreativeType_IABMediumRectangle:
      return findBannerFault(ad);
    case kTECreativeType_Audio:
      return findAudioFault(ad);
    case kTECreativeType_Video:
      return findVideoFault(ad);
    default:
      return std::nullopt;
  }
}

}  // namespace

// `errorInformation` is written only when a fault is found. A null ad gives false and leaves it as
// it was, so the caller cannot take false alone as proof that there is an error to send. The log
// metadata, and with it a sequence number, is used up only for a faulty ad.
bool TEAdData::prevalidate(TEDictionary& errorInformation) const {
  if (!ad_) return false;
  const std::optional<Fault> fault = findFault(ad_, creativeType());
  if (fault) errorInformation = _makeErrorInformation(fault->code, fault->details, fault->failingURLs);
  return !fault;
}

void TEAdData::reportServerError(TEServerErrorRequest_ClientErrorCode code, PLTypeRef details,
                                 PLArrayRef failingURLs) const {
  if (!ad_) return;
  const TEURL serverURL = requireServerURL(kCannotReportError);
  if (!serverURL) return;
  // `details` may be any object, since %@ turns it into the string that the message needs. The
  // report is enqueued before the eviction, while the ad still stands in its cache.
  enqueueEvent(serverURL, kTERequestType_ServerError,
               _makeErrorInformation(code, TEFormat("%@", details), failingURLs));
  evict();
}

// Serves both prevalidate, which hands the result to its caller, and reportServerError, which
// enqueues it. The whole ad goes along as the bad response. The metadata comes from a virtual
// method, so a report made through a TEAdImpression also carries the impression's own entries.
TEDictionary TEAdData::_makeErrorInformation(TEServerErrorRequest_ClientErrorCode code, PLStringRef details,
                                             PLArrayRef failingURLs) const {
  return TEPLDictionaryCreateMutable({
      {keys::badResponse, ad_},
      {keys::errorCode, code},
      {keys::metaData, _makeLogMetaData()},
      {keys::errorDetails, details},
      {keys::failingURLs, failingURLs},
  });
}
