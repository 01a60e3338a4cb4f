#pragma once

#include <TevraCore/TevraCore.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/TELockedValue.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "tests/support/Ads.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Values.h"

namespace test {

using namespace std::chrono_literals;

/// What the host tells the library unless a test says otherwise.
inline constinit const TEKey kClient{"test.client"};
inline constinit const TEKey kUser{"1001"};
inline constinit const TEKey kStorefront{"storefront-1"};
inline constinit const TEKey kDeviceModel{"TestDevice"};
inline constinit const TEKey kOperatingSystem{"TestOS 1.0"};

/// The arguments of TEAdServer_RequestAdForContext.
struct AdRequest {
  TECreativeType type = kTECreativeType_Banner;
  TEString bundleID = kClient.get();
  TEString section = nullptr;
  TEURL serverURL = nullptr;
  TEArray tags = nullptr;
  std::function<bool(const TEDictionary& ad)> filter = nullptr;
};

/// One call of an ad request's completion.
struct AdAnswer {
  TEDictionary ad;
  TEError error;
};

/// One call of the request construction callback.
struct Construction {
  /// Answers it with its own headers and properties.
  void complete(const TEArray& requesterIdentifiers = nullptr) const;

  int32_t token;
  TEURL serverURL;
  TEString bundleID;
  TEString section;
  TECreativeType type;
  TEMutableDictionary headers;
  TEMutableDictionary properties;  ///< Already with the screen, and so valid.
};

/// A host of the library, which it drives through the exported functions. Nothing is started until `start`.
class HostFixture : public ServerFixture {
 protected:
  /// Takes the three steps below, as TEAdServer.h documents, and settles.
  void start();

  void initialize();
  void setCacheDirectory();
  void setUser(PLStringRef tarn = kUser);

  /// Replaces the host's usual answer to a construction, which is to complete it. It runs on the library's threads.
  void onConstruction(std::function<void(const Construction&)> handler) {
    constructionHandler_.set(std::move(handler));
  }

  /// Returns the request's number, without settling.
  int32_t requestAd(const AdRequest& request = {});

  // These settle first.
  std::vector<AdAnswer> answers(int32_t requestNumber) const;
  std::vector<Construction> constructions() const;

  /// Requests an ad and returns it. Throws, which fails the test, unless one comes without time passing.
  TEDictionary obtainAd(const AdRequest& request = {});

  /// The identifier of `obtainAd`.
  TEString deliveredAd(const AdRequest& request = {}) { return TEAdData_AdIdentifier(obtainAd(request)); }

  /// What the server has received of the type, after settling.
  std::vector<TEDictionary> sent(TEProtocolRequestType type) const;

 private:
  static void construct(void* host, int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                        TECreativeType type, PLMutableDictionaryRef headers, PLMutableDictionaryRef properties);
  static void complete(int32_t requestNumber, void* host, PLDictionaryRef ad, PLErrorRef error);

  TECallbackHolder<void(const Construction&)> constructionHandler_{[](const Construction& c) { c.complete(); }};
  std::deque<AdRequest> requests_;  ///< Keeps the filters where the library finds them.

  mutable std::mutex mutex_;
  std::vector<Construction> constructions_;
  std::multimap<int32_t, AdAnswer> answers_;
};

}  // namespace test
