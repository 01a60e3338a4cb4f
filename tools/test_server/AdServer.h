#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/test_server/Answer.h"
#include "tools/test_server/Catalogue.h"
#include "tools/test_server/Gate.h"
#include "tools/test_server/SigningServer.h"

namespace test {

/// A real ad server on loopback, which answers from its catalogue unless it is told otherwise, and remembers what it
/// receives. It uses none of the library's singletons. Any thread.
class AdServer {
 public:
  struct Options {
    int port = 0;                     ///< 0 takes any.
    std::filesystem::path catalogue;  ///< Empty for catalogue.json.
    std::string signingKey;           ///< From SigningServer::key; empty for a new one.
    HoldHook holdHook;
    std::function<void(const std::string&)> print;  ///< Is told of each request and fault, one at a time.
  };

  AdServer() : AdServer(Options()) {}
  explicit AdServer(Options options);
  ~AdServer();

  /// Such as "http://127.0.0.1:40123". Any path may be added to it, to stand for another server.
  const std::string& url() const { return url_; }

  /// Replaces the catalogue's ads. They are in the notation of Notation.h.
  void setAds(std::vector<TEDictionary> ads) { catalogue_.setAds(std::move(ads)); }

  /// How requests of the type are answered from now on. `Answer()` brings back the usual.
  void answer(TEProtocolRequestType type, Answer answer);
  void answer(TEProtocolRequestType type, Responder responder);

  /// How one request is answered. These queue up, and come before the standing answer.
  void answerOnce(TEProtocolRequestType type, Answer answer);
  void answerOnce(TEProtocolRequestType type, Responder responder);

  /// The response that the request would get if nothing were scripted, for a Responder to change.
  TEMutableDictionary usualResponse(const Request& request);

  /// From now on requests of the type are recorded and kept waiting. Their answers are chosen when they are released.
  void hold(TEProtocolRequestType type) { gate_.hold(type); }

  /// Answers those that are waiting, and holds no more.
  void release(TEProtocolRequestType type) { gate_.release(type); }

  /// Answers the one that has waited longest, and goes on holding.
  void releaseOldest(TEProtocolRequestType type) { gate_.releaseOldest(type); }

  /// Cuts every connection and refuses new ones, until `acceptConnections`. One thread at a time, and no Responder.
  void refuseConnections();
  void acceptConnections();

  /// Makes the certificates given out so far stale. Open sessions go on.
  void replaceSigningKey() { signing_.replaceKey(); }

  /// What has arrived, oldest first.
  std::vector<Request> requests() const;
  std::vector<Request> requests(TEProtocolRequestType type) const;
  std::vector<TEDictionary> messages(TEProtocolRequestType type) const;

  /// The GET and HEAD requests, such as those for tracking URLs. Each is answered with an empty 200.
  std::vector<HTTPRequest> fetches() const;

  /// What went wrong unscripted: a POST that was no request of the protocol (400), a Responder that failed (500).
  std::vector<std::string> faults() const;

  /// The most requests of the protocol that have been unanswered at one time.
  size_t mostInFlight() const { return gate_.mostInFlight(); }

  size_t count(TEProtocolRequestType type) const;
  size_t fetchCount() const;

  /// Blocks until `count` requests of the type have arrived in all. Throws if a minute passes without one.
  void waitFor(TEProtocolRequestType type, size_t count = 1) const;

  /// Forgets the requests and fetches so far, and counts from 0.
  void forgetRequests();

  /// From now on requests are only counted, so that memory stays flat.
  void stopRecording();

 private:
  std::optional<HTTPResponse> handle(HTTPRequest http, const HTTPPeer& peer);

  /// Fills in the rest from the HTTP request. Gives what is wrong with that, or null.
  const char* decode(Request& request) const;

  Responder constant(TEProtocolRequestType type, Answer answer) const;
  Responder takeResponder(TEProtocolRequestType type);
  std::optional<HTTPResponse> respond(const Request& request);
  std::string encode(const Request& request, const Answer& answer);
  std::optional<std::string> sign(const Request& request, const std::string& body, Signature kind) const;

  size_t countOf(TEProtocolRequestType type) const;
  void record(const Request& request);
  void recordFetch(HTTPRequest fetch);
  HTTPResponse recordFault(int status, const std::string& fault);

  const Port port_;
  const std::string url_;
  const std::function<void(const std::string&)> print_;
  Catalogue catalogue_;
  SigningServer signing_;
  Gate gate_;

  mutable std::mutex mutex_;  ///< Guards the script and the records.
  mutable std::condition_variable arrived_;
  std::map<TEProtocolRequestType, Responder> standingAnswers_;
  std::map<TEProtocolRequestType, std::deque<Responder>> singleAnswers_;
  bool isRecording_ = true;
  std::map<TEProtocolRequestType, size_t> counts_;
  size_t fetchCount_ = 0;
  std::vector<Request> requests_;
  std::vector<HTTPRequest> fetches_;
  std::vector<std::string> faults_;

  std::optional<HTTPServer> http_;
};

}  // namespace test
