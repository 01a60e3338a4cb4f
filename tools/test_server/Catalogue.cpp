#include "tools/test_server/Catalogue.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "protocol_dictionary/TEMessageKeys.h"
#include "protocol_dictionary/TEMessageSchema.h"
#include "tools/test_server/Notation.h"

namespace test {
namespace {

constexpr int32_t kNoQualifiedAds = 1;

std::string readFile(const std::filesystem::path& path) {
  std::ostringstream text;
  if (!(text << std::ifstream(path).rdbuf())) throw std::invalid_argument("Cannot read " + path.string());
  return text.str();
}

bool fits(const TEDictionary& ad, const TEDictionary& request) {
  const TEDictionary offered = ad.dictionary(keys::specification);
  const TEDictionary wanted = request.dictionary(keys::specification);
  return std::ranges::all_of(TEPLDictionaryToMap(offered),
                             [&](const auto& entry) { return PLEqual(entry.second, wanted.value(entry.first)); });
}

bool isCached(const TEDictionary& ad, const TEDictionary& request) {
  return std::ranges::any_of(request.array(keys::cachedAds).all<TEDictionary>(), [&](const TEDictionary& cached) {
    return PLEqual(cached.string(keys::uniqueIdentifier), ad.string(keys::uniqueIdentifier)) &&
           cached.integer(keys::remainingImpressionCount) != 0;
  });
}

}  // namespace

Catalogue::Catalogue(const std::filesystem::path& file, std::string serverURL) : serverURL_(std::move(serverURL)) {
  const TEDictionary content = parseObject(readFile(file.empty() ? TEVRA_STANDARD_CATALOGUE : file));
  setAds(content.array(keys::ads).all<TEDictionary>());
  for (const auto& [name, response] : TEPLDictionaryToMap(content.dictionary(keys::responses))) {
    addResponse(TEPLStringDescription(TECast<PLStringRef>(name)), TEDictionary::from(response));
  }
}

void Catalogue::setAds(std::vector<TEDictionary> ads) {
  resolveAds(ads);  // So that a mistake is found now.
  const std::lock_guard lock(mutex_);
  ads_ = std::move(ads);
}

TEMutableDictionary Catalogue::respond(TEProtocolRequestType type, const TEDictionary& request) {
  const auto written = responses_.find(type);
  TEMutableDictionary response =
      resolveResponse(type, written == responses_.end() ? TEDictionary() : written->second, serverURL_);
  if (type == kTERequestType_AdBatch) fillBatch(response, request);
  if (type == kTERequestType_AdSlot) fillSlot(response, request);
  return response;
}

void Catalogue::addResponse(const std::string& typeName, const TEDictionary& response) {
  const auto types = TEGetRequestTypeSchemas();
  const auto found = std::ranges::find(types, typeName, [](const auto& schema) { return shortName(schema.type); });
  if (found == types.end()) throw std::invalid_argument('"' + typeName + "\" is no request type");
  resolveResponse(found->type, response, serverURL_);  // So that a mistake is found now.
  responses_[found->type] = response;
}

TEMutableArray Catalogue::resolveAds(const std::vector<TEDictionary>& ads) const {
  const TEMutableArray written = TEPLArrayCreateMutable();
  for (const TEDictionary& ad : ads) written.append(ad);
  const TEDictionary batch = TEPLDictionaryCreateMutable({{keys::ad, written}});
  return resolveResponse(kTERequestType_AdBatch, batch, serverURL_).mutableArray(keys::ad);
}

void Catalogue::fillBatch(const TEMutableDictionary& response, const TEDictionary& request) {
  const TEMutableArray batch = TEPLArrayCreateMutable();
  const std::lock_guard lock(mutex_);
  for (const TEDictionary& ad : resolveAds(ads_).all<TEDictionary>()) {
    if (fits(ad, request) && !isCached(ad, request)) batch.append(ad);
  }
  response.set(keys::ad, batch);
  response.set(keys::batchId, "batch-" + std::to_string(++batchCount_));
  response.set(keys::specification, request.dictionary(keys::specification));
  if (batch.empty()) response.set(keys::error, kNoQualifiedAds);
}

void Catalogue::fillSlot(const TEMutableDictionary& response, const TEDictionary& request) {
  const TEMutableArray batches = TEPLArrayCreateMutable();
  for (const TEDictionary& batchRequest : request.array(keys::requests).all<TEDictionary>()) {
    batches.append(respond(kTERequestType_AdBatch, batchRequest));
  }
  response.set(keys::responses, batches);
}

}  // namespace test
