#pragma once

#include <TevraCore/TEProtocol.h>

#include <array>
#include <functional>
#include <string>

#include "services/network/TEHTTPRequest.h"

/// One framed exchange with the ad server: a request dictionary goes out as the body of a POST, and the body of
/// the answer comes back as a response dictionary. Everything runs on the queue that it is given.
class TEProtocolRequester final : public TEQueueOwningDispatchTarget {
 public:
  /// Called once for each exchange that is not abandoned. An answer that cannot be decoded is no error here: it
  /// leaves the requester without a response message.
  using Completion = std::function<void(const TEProtocolRequester& requester, PLErrorRef error)>;

  /// Frames the request, and stamps a copy of the headers with the time.
  TEProtocolRequester(TEWorkQueue& queue, PLURLRef url, const TEDictionary& headers, PLDictionaryRef request,
                      TEProtocolRequestType type, Completion completion);

  /// Null when the request does not convert; `start` then sends nothing and completes with an error.
  PLDataRef body() const { return body_; }

  /// Replaces an earlier value, for the starts to come.
  void addHeaderField(PLStringRef key, PLStringRef value);

  /// One indented line for each header, for the log. One with "token" in its name shows only its length.
  std::string copyHeadersDescription() const;

  /// Abandons an earlier exchange, and forgets its response. `timeout` is in seconds.
  void start(PLTypeRef auditToken, double timeout);

  /// Abandons the exchange, if one has been sent.
  void cancel();

  /// Null when nothing was sent.
  const TEHTTPRequest* httpRequest() const { return httpRequest_; }

  /// The dictionary of the answer's frame of that index; null when it could not be decoded.
  TEMutableDictionary responseMessageAtIndex(size_t index) const;

 private:
  void httpRequestFinished(TEHTTPRequest* request, PLDataRef responseData, PLErrorRef error);
  void decodeResponses(std::string_view body);

  const TEURL url_;
  const TEProtocolRequestType type_;
  const TEMutableDictionary headers_;
  const TEData body_;
  const Completion completion_;
  TERef<TEHTTPRequest> httpRequest_;
  std::array<TEMutableDictionary, 1> responses_;  ///< Every request type is answered with one message.
};
