#pragma once

#include <TevraCore/TevraCore.h>
#include <TevraPlatform/PLNetwork.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/TEDictionary.h"

namespace fuzz {

/// Every server, and the store. They take requests on any thread, and answer as the script says when they are told to,
/// on the fuzzer's thread, which so stands for the main run loop.
class Surroundings {
 public:
  static Surroundings& shared();

  /// Also forgets what has been asked so far.
  void follow(const TEDictionary& script);

  /// False if nothing was waiting.
  bool answerWaitingRequests();

  void takeServerRequest(PLURLRef url, const PLURLConnectionClient& client);
  void takeStoreRequest(int32_t token, PLStringRef bagKey);

 private:
  void post(std::function<void()> answer);
  TEValue nextAnswer(PLStringRef party, PLStringRef name);
  void answerAsServer(TEProtocolRequestType type, const PLURLConnectionClient& client);
  void answerAsStore(int32_t token, PLStringRef bagKey);

  TEDictionary script_;
  std::map<std::string, PLIndex> answerCounts_;

  std::mutex mutex_;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace fuzz
