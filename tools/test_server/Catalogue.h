#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/test_server/Request.h"

namespace test {

/// The ads that the server has, and its usual response to each type of request. README.md describes the file.
/// What is wrong with a file or an ad throws std::invalid_argument. Any thread.
class Catalogue {
 public:
  /// An empty path names the catalogue that comes with the server.
  Catalogue(const std::filesystem::path& file, std::string serverURL);

  void setAds(std::vector<TEDictionary> ads);

  /// A new dictionary, in the schema's kinds.
  TEMutableDictionary respond(TEProtocolRequestType type, const TEDictionary& request);

 private:
  void addResponse(const std::string& typeName, const TEDictionary& response);
  TEMutableArray resolveAds(const std::vector<TEDictionary>& ads) const;
  void fillBatch(const TEMutableDictionary& response, const TEDictionary& request);
  void fillSlot(const TEMutableDictionary& response, const TEDictionary& request);

  // Ads and responses are kept as they were written, because their dates count from the moment they are served.
  const std::string serverURL_;
  std::map<TEProtocolRequestType, TEDictionary> responses_;
  std::mutex mutex_;  ///< Guards what follows.
  std::vector<TEDictionary> ads_;
  int batchCount_ = 0;
};

}  // namespace test
