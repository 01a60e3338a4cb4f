#pragma once

#include <TevraCore/TEProtocol.h>
#include <TevraCore/TEProtocolMessages.h>

#include <string>

#include "foundation/TEDictionary.h"

class TEAdCacheController;
class TETagContext;

/// The operations on one ad. All of an ad's state lives in its dictionary (see TEAdKeys.h), so that saving the
/// dictionary saves the ad. This is a handle: its copies, the cache and TEAdDataManager share that dictionary.
///
/// Use it only on the ad server's queue. Without a dictionary it does nothing and answers 0, false or null.
class TEAdData {
 public:
  /// `object` is a mutable dictionary with mutable containers, or null.
  explicit TEAdData(PLTypeRef object = nullptr);
  TEAdData(const TEAdData&) = default;
  TEAdData(TEAdData&&) = default;
  TEAdData& operator=(const TEAdData&) = default;
  TEAdData& operator=(TEAdData&&) = default;
  virtual ~TEAdData() = default;

  /// A cache knows an ad by the address of this.
  const TEMutableDictionary& dictionary() const { return ad_; }

  /// Stamps the ad with the key of its cache. The bundle identifier and the section may be null.
  void setServerInfo(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section, TECreativeType creativeType) const;
  TECreativeType creativeType() const;
  PLStringRef clientBundleID() const;
  TEURL copyServerURL() const;

  /// Null for an ad that is not stamped.
  TEAdCacheController* owningController() const;

  /// Takes the ad out of its cache. Its checked-out impressions stay usable.
  void evict() const;

  PLStringRef uniqueIdentifier() const;
  int64_t priority() const;

  /// An ad without an expiration date expired long ago.
  PLAbsoluteTime expirationTime() const;
  double timeUntilExpiration() const;
  bool canImpressBeforeExpiration() const;

  PLAbsoluteTime lastAccessedTime() const;
  void markAccessed() const;

  /// Those that are neither counted nor checked out. It is negative when the server has taken back too many.
  PLIndex remainingImpressionCount() const;
  bool hasCheckedOutImpressions() const { return !_checkedOutImpressions().empty(); }

  /// Whether this ad stands before `other` in a cache. It does not read the clock, so it is a strict ordering.
  bool compare(const TEAdData& other) const;

  /// `update` is an AdDataUpdate.
  void applyUpdate(const TEDictionary& update) const;

  bool matchesTagContext(TETagContext& context) const;
  bool matchesCurrentLocation() const;
  bool matchesPredictedLocation() const;

  /// In metres; infinite without geofences.
  double smallestGeofenceRadius() const;

  /// Whether the ad's batch asked for asset metrics.
  bool supplyMetrics() const;

  /// Checks what the schema cannot. An ad that fails leaves a ServerErrorRequest in `errorInformation`.
  bool prevalidate(TEDictionary& errorInformation) const;

  /// Tells the server of a fault in the ad, and evicts the ad. `details` and `failingURLs` may be null.
  void reportServerError(TEServerErrorRequest_ClientErrorCode code, PLTypeRef details, PLArrayRef failingURLs) const;

  /// Returns the client's own copy of the ad, which names the new impression. Null when none remains.
  TEMutableDictionary checkOutImpression() const;

  /// These two, in this order, settle the impressions that an earlier launch left checked out.
  void reportCrashedStoryboards() const;
  void returnCheckedOutImpressions() const;

  virtual std::string shortDescription() const;

  /// The short description as an argument of TELog, which builds it only when the host listens.
  auto described() const {
    return [this] { return shortDescription(); };
  }

 protected:
  /// The LogMetaData of one event. Each call uses up one of the batch's sequence numbers.
  virtual TEMutableDictionary _makeLogMetaData() const;

  TEMutableDictionary _checkedOutImpressions() const;

  /// The seconds for which the ad must be seen or played to count.
  double impressionThreshold() const;

  static constexpr char kCannotReportError[] = "Ad data has no stored server URL; unable to report an error.";

  /// `copyServerURL`, which logs `complaint` when there is none.
  TEURL requireServerURL(const char* complaint) const;
  void enqueueEvent(PLURLRef serverURL, TEProtocolRequestType type, const TEDictionary& event) const;

  /// These two save the ad's cache.
  void triggerSave() const;
  void saveWithoutDelay() const;

  /// A count is 0 while absent. It is read in 32 bits, so that sums of counts cannot overflow.
  static PLIndex count(const TEDictionary& dictionary, PLStringRef key);

  /// Returns what the count was before.
  static PLIndex addToCount(const TEMutableDictionary& dictionary, PLStringRef key, int32_t amount);

  TEMutableDictionary ad_;

 private:
  TEMutableDictionary _mutableCheckedOutImpressions() const;
  PLIndex _consumeMessageSequenceNumber() const;
  TEDictionary _makeErrorInformation(TEServerErrorRequest_ClientErrorCode code, PLStringRef details,
                                     PLArrayRef failingURLs) const;
};
