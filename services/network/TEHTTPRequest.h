#pragma once

#include <TevraPlatform/PLNetwork.h>

#include <optional>

#include "foundation/TEDictionary.h"
#include "foundation/TEDispatch.h"

/// Whether this is the error of an answer with a status other than 200: domain "tevrakit.httprequester", code 1,
/// and the status under "httpStatus".
bool TEIsBadHTTPStatusError(PLErrorRef error);

/// One HTTP exchange, in which only the status 200 is a success. Make a TEHTTPRequestImplementation.
///
/// The body of an answer is read to its end whatever its status, so that the exchange is measured alike; after a
/// bad status it is kept only to be counted, and the exchange fails with that status even when the body is cut short.
///
/// Use it on its owner's queue, which must be serial, and read the response only after the completion.
/// Once started, it lives until it is over.
class TEHTTPRequest : public TEQueueOwningDispatchTarget {
 public:
  /// The token of the client on whose behalf the exchange is made. It is kept, and not sent.
  void setAuditToken(PLTypeRef auditToken) { auditToken_ = auditToken; }

  /// Call it once. `timeout` is in seconds.
  void start(double timeout);

  /// The owner hears nothing more, unless its completion has already been posted.
  virtual void cancel();

  /// Seconds from the start to the response's header; nothing when none came.
  std::optional<double> latency() const;

  /// Seconds from the start to the end.
  double duration() const { return finishTime_.value_or(startTime_) - startTime_; }

  /// Null while no byte of the body has come. Not an answer to read when the exchange failed.
  PLDataRef responseData() const { return responseData_; }

  /// Borrowed; null when there is no such field. The name's letter case does not matter.
  PLStringRef getResponseHeaderValue(PLStringRef name) const;

 protected:
  TEHTTPRequest(TEWorkQueue& queue, PLURLRef url, PLStringRef method, PLDictionaryRef headers, PLDataRef body);

  /// Called once, when the exchange ends by itself. `error` is null for a success.
  virtual void finished(PLErrorRef error) = 0;

 private:
  TEPLRetainedPointer<PLHTTPMessageRef> createMessage() const;
  PLURLConnectionClient connectionClient();

  // These run on the main run loop, so that a busy queue adds nothing to the times.
  void didReceiveResponse(PLHTTPMessageRef response);
  void appendResponseData(PLDataRef data);
  void didEnd(PLErrorRef error);

  void finish(PLErrorRef error);

  const TEURL url_;
  const TEString method_;
  const TEDictionary headers_;
  const TEData body_;
  TEValue auditToken_;

  TEPLRetainedPointer<PLURLConnectionRef> connection_;  ///< Null once the exchange is over or cancelled.
  PLAbsoluteTime startTime_ = 0;

  // The run loop fills these in, and leaves them alone once it has set the finish time and posted `finish`.
  std::optional<PLAbsoluteTime> responseTime_;
  std::optional<PLAbsoluteTime> finishTime_;
  PLIndex status_ = 0;
  TEError badStatus_;  ///< Set once the status is known to be a failure, which the end of the body then reports.
  TEDictionary responseHeaders_;
  TEPLRetainedPointer<PLMutableDataRef> responseData_;
};

/// An HTTP request that keeps its owner alive until it ends, and then posts one call of the owner's member.
template <class Owner>
class TEHTTPRequestImplementation final : public TEHTTPRequest {
 public:
  /// `responseData` is the body also when `error` is set, when it must not be taken for an answer.
  using Completion = void (Owner::*)(TEHTTPRequest* request, PLDataRef responseData, PLErrorRef error);

  /// `headers` and `body` may be null, and must not change afterwards.
  TEHTTPRequestImplementation(PLURLRef url, PLStringRef method, PLDictionaryRef headers, PLDataRef body, Owner* owner,
                              Completion completion)
      : TEHTTPRequest(owner->getWorkQueue(), url, method, headers, body), owner_(owner), completion_(completion) {}

  void cancel() override {
    TEHTTPRequest::cancel();
    owner_ = nullptr;
  }

 private:
  void finished(PLErrorRef error) override {
    if (const TERef<Owner> owner = std::exchange(owner_, nullptr)) {
      TEDispatchAsyncMemberCall(owner, completion_, this, responseData(), error);
    }
  }

  TERef<Owner> owner_;
  const Completion completion_;
};
