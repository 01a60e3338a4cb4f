#include "tests/support/TestStore.h"

#include "foundation/TEFormat.h"
#include "foundation/TEJSON.h"
#include "tests/support/Files.h"

namespace test {
namespace {

constinit const TEKey kStorageKey{"kTETevraIDStorageKey"};

constexpr int kStatusOptedIn = 0;
constexpr int kStatusOptedOut = 1602;

}  // namespace

StoreAnswer StoreAnswer::propertyList(PLTypeRef body, const TEDictionary& headers) {
  return {.body = TEAdopt(PLPropertyListCreateData(body, kPLPropertyListXMLFormat, nullptr)), .headers = headers};
}

void TestStore::signIn(PLStringRef tarn, PLStringRef storefront) {
  TEAdServerSetCurrentUser(tarn, true, storefront, receive, this);
}

TEData TestStore::storedAccounts() const {
  const std::lock_guard lock(mutex_);
  if (file_.empty()) return storedAccounts_;
  return exists(file_) ? TEPLDataCreate(readFile(file_)) : nullptr;
}

void TestStore::setStoredAccounts(PLDataRef data) {
  const std::lock_guard lock(mutex_);
  if (file_.empty()) {
    storedAccounts_ = data;
  } else if (data) {
    // A launch may be killed at any moment.
    const std::filesystem::path draft = file_.native() + ".new";
    writeFile(draft, TEPLDataBytes(data));
    rename(draft, file_);
  } else {
    remove(file_);
  }
}

void TestStore::storeItem(void* store, PLStringRef key, PLDataRef data) {
  if (PLEqual(key, kStorageKey)) static_cast<TestStore*>(store)->setStoredAccounts(data);
}

PLDataRef TestStore::copyItem(void* store, PLStringRef key) {
  return PLEqual(key, kStorageKey) ? static_cast<TestStore*>(store)->storedAccounts().detach() : nullptr;
}

void TestStore::setSubscription(const TEDictionary& subscription) {
  const std::lock_guard lock(mutex_);
  subscription_ = TEPLDictionaryCreateMutableCopy(subscription);
}

void TestStore::answer(const std::string& bagKey, StoreAnswer answer) {
  const std::lock_guard lock(mutex_);
  scriptedAnswers_[bagKey] = std::move(answer);
}

void TestStore::answerAsUsual(const std::string& bagKey) {
  const std::lock_guard lock(mutex_);
  scriptedAnswers_.erase(bagKey);
}

void TestStore::hold(const std::string& bagKey) {
  const std::lock_guard lock(mutex_);
  heldRequests_.try_emplace(bagKey);
}

void TestStore::release(const std::string& bagKey) {
  const std::lock_guard lock(mutex_);
  for (const StoreRequest& request : heldRequests_[bagKey]) complete(request);
  heldRequests_.erase(bagKey);
}

std::vector<StoreRequest> TestStore::requests(std::string_view bagKey) const {
  const std::lock_guard lock(mutex_);
  std::vector<StoreRequest> found;
  for (const StoreRequest& request : requests_) {
    if (bagKey.empty() || request.bagKey == bagKey) found.push_back(request);
  }
  return found;
}

void TestStore::receive(void* store, int32_t token, PLStringRef bagKey, PLDataRef body, PLDictionaryRef headers) {
  auto& self = *static_cast<TestStore*>(store);
  const StoreRequest request{token, TEPLStringDescription(bagKey), std::string(TEPLDataBytes(body)), headers,
                             PLAbsoluteTimeGetCurrent()};
  const std::lock_guard lock(self.mutex_);
  self.requests_.push_back(request);
  if (const auto held = self.heldRequests_.find(request.bagKey); held != self.heldRequests_.end()) {
    held->second.push_back(request);
  } else {
    self.complete(request);
  }
}

void TestStore::complete(const StoreRequest& request) {
  const auto scripted = scriptedAnswers_.find(request.bagKey);
  const StoreAnswer answer = scripted == scriptedAnswers_.end() ? usualAnswer(request) : scripted->second;
  TEAdServerDorranRequestCompleted(request.token, answer.body, answer.headers, answer.error);
}

StoreAnswer TestStore::usualAnswer(const StoreRequest& request) {
  if (request.bagKey == kGetVelm) {
    const TEString token = TEFormat("velm-token-%d", ++velmTokenCount_);
    return StoreAnswer::propertyList(subscription_, TEPLDictionaryCreateMutable({{kVelmTokenHeader, token}}));
  }
  if (request.bagKey == kAcquireSlot) {
    subscription_.set(PLSTR("slot"), true);
    return StoreAnswer::propertyList(TEPLDictionaryCreateMutable({{"status", 0}}));
  }

  const TEDictionary json = TEDictionary::from(TEJSONParse(TEStdStringToPLString(request.body)));
  Choice& choice = choices_[TEPLStringDescription(TEJSONCreateString(json.value(PLSTR("tarn"))))];
  if (request.bagKey == kGetSegments) {
    return StoreAnswer::text(TEPLStringDescription(TEFormat(R"({"status":%d,"oo-timestamp":%f,"payload":%s})",
                                                            choice.isOptedOut ? kStatusOptedOut : kStatusOptedIn,
                                                            choice.timestamp, kSegments)));
  }
  choice = {.isOptedOut = request.bagKey == kOptOut, .timestamp = json.number(PLSTR("oo-timestamp")).value_or(0.0)};
  return {};
}

}  // namespace test
