/*
 * Plays the host application for the ad server. The library gets static callbacks with the fixture
 * as context; construct() and complete() store what they are told under mutex_, and answers() and
 * constructions() settle the clock before they copy it out. start() does the usual setup, and a
 * test can call its steps one by one instead.
 */
#include "tests/support/HostFixture.h"

#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

constexpr int32_t kStoreSize = 16 << 20;

bool applyFilter(void* request, PLDictionaryRef ad) {
  return static_cast<const AdRequest*>(request)->filter(ad);
}

void ignoreStoreRequest(void*, int32_t, PLStringRef, PLDataRef, PLDictionaryRef) {}

}  // namespace

void Construction::complete(const TEArray& requesterIdentifiers) const {
  TEAdServer_SetPropertiesForAdRequest(token, headers, properties, requesterIdentifiers);
}

void HostFixture::start() {
  initialize();
  setCacheDirectory();
  setUser();
  clock.settle();
}

void HostFixture::initialize() {
  TEAdServer_Initialize(construct, this, kDeviceModel, kOperatingSystem);
}

void HostFixture::setCacheDirectory() {
  TEAdServerSetCacheDirectory(fileURL(sandbox()), kStoreSize);
}

void HostFixture::setUser(PLStringRef tarn) {
  TEAdServerSetCurrentUser(tarn, true, kStorefront, ignoreStoreRequest, nullptr);
}

int32_t HostFixture::requestAd(const AdRequest& request) {
  // The library gets a pointer to this copy for the filter, which may run after the caller's own
  // request is gone.
  AdRequest& kept = requests_.emplace_back(request);
  return TEAdServer_RequestAdForContext(kept.serverURL, kept.bundleID, kept.section, kept.type, kept.tags, complete,
                                        this, kept.filter ? applyFilter : nullptr, &kept);
}

std::vector<AdAnswer> HostFixture::answers(int32_t requestNumber) const {
  // Settling must come before the lock: complete() takes the same mutex, so pending work could not
  // end while it is held.
  clock.settle();
  const std::lock_guard lock(mutex_);
  std::vector<AdAnswer> found;
  // Several answers to one number are all kept, so a request answered twice is seen here and makes
  // obtainAd() throw.
  for (auto [answer, end] = answers_.equal_range(requestNumber); answer != end; ++answer) {
    found.push_back(answer->second);
  }
  return found;
}

std::vector<Construction> HostFixture::constructions() const {
  clock.settle();
  const std::lock_guard lock(mutex_);
  return constructions_;
}

TEDictionary HostFixture::obtainAd(const AdRequest& request) {
  const std::vector<AdAnswer> found = answers(requestAd(request));
  if (found.size() != 1) throw std::runtime_error("The ad request got " + std::to_string(found.size()) + " answers");
  if (!found[0].ad) throw std::runtime_error("The ad request failed: " + text(found[0].error));
  return found[0].ad;
}

std::vector<TEDictionary> HostFixture::sent(TEProtocolRequestType type) const {
  clock.settle();
  return server.messages(type);
}

void HostFixture::construct(void* host, int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                            TECreativeType type, PLMutableDictionaryRef headers, PLMutableDictionaryRef properties) {
  auto& self = *static_cast<HostFixture*>(host);
  const Construction construction{token, serverURL, bundleID, section, type, headers, properties};
  construction.properties.merge(
      dictionary({{keys::screenWidth, 1920}, {keys::screenHeight, 1080}, {keys::screenDPI, 96}}));
  {
    const std::lock_guard lock(self.mutex_);
    self.constructions_.push_back(construction);
  }
  // Called after the lock is released, because a handler may call constructions(), which takes it
  // too.
  self.constructionHandler_.get()(construction);
}

void HostFixture::complete(int32_t requestNumber, void* host, PLDictionaryRef ad, PLErrorRef error) {
  auto& self = *static_cast<HostFixture*>(host);
  const std::lock_guard lock(self.mutex_);
  self.answers_.emplace(requestNumber, AdAnswer{ad, error});
}

}  // namespace test
