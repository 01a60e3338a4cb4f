/*
 * Maps the identifiers of impressions to their ads, and sends web requests on an ad's behalf.
 * Tracking URLs and click pixels are read from the ad's dictionary, turned into URLs, checked for
 * their scheme and then started under the audit token of the ad's client. TEAdImpression asks for
 * the tracking URLs once it has counted and saved an impression, and takes its identifier out of
 * the table at the final return. A reward goes to the ad's own server instead, and its answer is
 * passed back to the host through the request's details.
 */
#include "adserver/impression/TEAdDataManager.h"

#include "adserver/TEAdServerClient.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEHTTPRequest.h"
#include "services/network/TEServerRequestImplementation.h"

namespace {

// In seconds.
constexpr double kTrackingTimeout = 60.0;
constexpr double kClickPixelTimeout = 30.0;

// The scheme is compared as a whole, so file URLs and the private schemes of apps are refused.
bool isWebURL(PLURLRef url) {
  const TEString scheme = TEAdopt(PLURLCopyScheme(url));
  return PLStringCompare(scheme, PLSTR("http"), true) == 0 || PLStringCompare(scheme, PLSTR("https"), true) == 0;
}

// Inserted values are not searched again, so a value that contains the placeholder cannot loop.
// With text "a[T]b[T]", placeholder "[T]" and value "5", the first round appends "a5" and leaves
// "b[T]", the second appends "b5", and the result is "a5b5".
std::string replacingAll(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string result;
  // An empty placeholder would be found at position 0 for ever, hence the test; the text is then
  // returned unchanged.
  for (size_t at = 0; !placeholder.empty() && (at = text.find(placeholder)) != std::string_view::npos;) {
    result.append(text.substr(0, at)).append(value);
    text.remove_prefix(at + placeholder.size());
  }
  return result.append(text);
}

}  // namespace

// For a null identifier the result is a null dictionary, and a TEAdData made from it does nothing.
TEMutableDictionary TEAdDataManager::adDataForIdentifier(PLStringRef identifier) const {
  if (!TEAssert(identifier, "Attempt to look up ad data for NULL identifier.")) return {};
  return ads_.mutableDictionary(identifier);
}

void TEAdDataManager::fetchTrackingURLs(const TEAdData& ad) {
  // An ad that names no parameter gets an empty placeholder, and its URLs are used as they stand.
  const std::string placeholder =
      TEPLStringToStdString(ad.dictionary().string(keys::trackingURLSubstitutionParameter)).value_or("");
  // Whole seconds, read once so that all URLs of one impression carry the same time. Going through
  // 64 bits makes a large time wrap, where a direct conversion from double to 32 bits would be
  // undefined.
  const std::string now = std::to_string(static_cast<int32_t>(static_cast<int64_t>(PLAbsoluteTimeGetCurrent())));

  for (const TEString& pattern : ad.dictionary().array(keys::trackingURL).all<TEString>()) {
    const TEString text =
        TEStdStringToPLString(replacingAll(TEPLStringToStdString(pattern).value_or(""), placeholder, now));
    const TEURL url = TEAdopt(PLURLCreateWithString(text));
    if (!url) {
      TELog(TELogCategory::ServerEvent, "Failed to create URL from tracking URL: %@", text);
    } else if (!isWebURL(url)) {
      TELog(TELogCategory::ServerEvent,
            "Tracking URLs must have a scheme of 'http' or 'https'; unable to fetch tracking URL '%@'", url);
    } else {
      fetch(url, PLSTR("GET"), kTrackingTimeout, ad);
    }
  }
}

void TEAdDataManager::fetchClickPixels(const TEAdData& ad) {
  for (const TEString& text : ad.dictionary().array(keys::confirmedClickPixelURLs).all<TEString>()) {
    const TEURL url = TEAdopt(PLURLCreateWithString(text));
    if (isWebURL(url)) fetch(url, PLSTR("HEAD"), kClickPixelTimeout, ad);
  }
}

void TEAdDataManager::fetch(PLURLRef url, PLStringRef method, double timeout, const TEAdData& ad) {
  const auto request = TEMake<TEHTTPRequestImplementation<TEAdDataManager>>(url, method, nullptr, nullptr, this,
                                                                            &TEAdDataManager::trackingRequestDidFinish);
  request->setAuditToken(TEAdServerClient::auditTokenForBundleID(ad.clientBundleID()));
  request->start(timeout);
}

// The details travel with the request and come back as the second argument of
// rewardRequestDidFinish, so nothing about a pending reward is stored here.
void TEAdDataManager::requestReward(const TEAdData& ad, const TEDictionary& request,
                                    _TEAdServer_DataRequestDetails details) {
  const TEURL serverURL = ad.copyServerURL();
  const TERef<TEServerRequest> serverRequest = TEMakeServerRequest(
      {.type = kTERequestType_Reward, .dictionary = request, .bundleID = ad.clientBundleID(), .serverURL = serverURL},
      this, &TEAdDataManager::rewardRequestDidFinish, details);
  if (serverRequest) serverRequest->send();
}

void TEAdDataManager::rewardRequestDidFinish(TEServerRequest* request, _TEAdServer_DataRequestDetails details) {
  details.postCallback(*request);
}
