/*
 * Carries one HTTP exchange from message to result. `start` builds the connection, whose callbacks
 * gather the status, headers, body and times until `didEnd` sets the finish time and posts
 * `finish` to the owner's queue. There `finish` drops an exchange that was cancelled and passes
 * any other to `finished`. `connection_` belongs to the queue's side, and the response fields to
 * the callbacks until `finish` is posted.
 */
#include "services/network/TEHTTPRequest.h"

#include "foundation/TEErrors.h"
#include "foundation/TELog.h"

namespace keys {
constinit const TEKey httpStatus{"httpStatus"};
}

namespace {

constinit const TEKey kErrorDomain{"tevrakit.httprequester"};
constexpr PLIndex kBadStatusCode = 1;
constexpr PLIndex kStatusOK = 200;

TEError createBadStatusError(PLIndex status) {
  const TEDictionary userInfo =
      TEPLDictionaryCreateMutable({{kPLErrorDescriptionKey, TEFormat("Bad HTTP status: %ld", status)},
                                   {keys::httpStatus, TEPLNumberCreateWithIndex(status)}});
  return TEAdopt(PLErrorCreate(kErrorDomain, kBadStatusCode, userInfo));
}

TEHTTPRequest* requestOf(void* context) {
  return static_cast<TEHTTPRequest*>(context);
}

}  // namespace

bool TEIsBadHTTPStatusError(PLErrorRef error) {
  // Codes are unique only within a domain, so both have to agree.
  return PLEqual(PLErrorGetDomain(error), kErrorDomain) && PLErrorGetCode(error) == kBadStatusCode;
}

TEHTTPRequest::TEHTTPRequest(TEWorkQueue& queue, PLURLRef url, PLStringRef method, PLDictionaryRef headers,
                             PLDataRef body)
    : TEQueueOwningDispatchTarget(&queue), url_(url), method_(method), headers_(headers), body_(body) {}

void TEHTTPRequest::start(double timeout) {
  const PLURLConnectionClient client = connectionClient();
  connection_ = TEAdopt(PLURLConnectionCreate(createMessage(), timeout, &client));
  // Without a connection no callback will come, so the failure is reported from here. Neither time
  // has been set, and `duration()` is therefore 0.
  if (!connection_) {
    finished(TEPLCreateError(kPLNetworkErrorDomain, kPLNetworkErrorBadRequest,
                             TEFormat("Unable to create a connection to '%@'.", url_)));
    return;
  }
  // Set before the connection starts, as `latency()` and `duration()` both count from it.
  startTime_ = PLAbsoluteTimeGetCurrent();
  TEPowerLog("HTTPRequest", "event", "Start", "URL", PLURLGetString(url_), "bodyLength", PLDataGetLength(body_));
  PLURLConnectionStart(connection_);
}

void TEHTTPRequest::cancel() {
  // Emptying the member does two things: a `finish` that is already posted finds null and stays
  // silent, and a second cancel does nothing.
  if (const auto connection = std::exchange(connection_, nullptr)) PLURLConnectionCancel(connection);
}

std::optional<double> TEHTTPRequest::latency() const {
  if (!responseTime_) return std::nullopt;
  return *responseTime_ - startTime_;
}

PLStringRef TEHTTPRequest::getResponseHeaderValue(PLStringRef name) const {
  // A lookup by key would depend on letter case, so the fields are compared one by one, and the
  // first match is returned.
  for (const auto& [key, value] : TEPLDictionaryToMap(responseHeaders_)) {
    if (PLStringCompare(TECast<PLStringRef>(key), name, true) == 0) return TECast<PLStringRef>(value);
  }
  return nullptr;
}

TEPLRetainedPointer<PLHTTPMessageRef> TEHTTPRequest::createMessage() const {
  auto message = TEAdopt(PLHTTPMessageCreateRequest(method_, url_));
  if (body_) PLHTTPMessageSetBody(message, body_);
  for (const auto& [name, value] : TEPLDictionaryToMap(headers_)) {
    const auto text = TECast<PLStringRef>(value);
    // A value that is not a string costs only its own header; the rest are still set.
    if (TEAssert(text, "Non string header for key %@ - %@", name, value)) {
      PLHTTPMessageSetHeaderFieldValue(message, TECast<PLStringRef>(name), text);
    }
  }
  return message;
}

PLURLConnectionClient TEHTTPRequest::connectionClient() {
  // The context is a bare pointer to this request. The retain and release callbacks let the
  // connection hold a reference to it, so that callbacks do not reach a destroyed object.
  return {
      .context = this,
      .retain = [](void* context) { requestOf(context)->retain(); },
      .release = [](void* context) { requestOf(context)->release(); },
      .didReceiveResponse = [](PLHTTPMessageRef response,
                               void* context) { requestOf(context)->didReceiveResponse(response); },
      .didReceiveData = [](PLDataRef data, void* context) { requestOf(context)->appendResponseData(data); },
      .didFinish = [](void* context) { requestOf(context)->didEnd(nullptr); },
      .didFail = [](PLErrorRef error, void* context) { requestOf(context)->didEnd(error); },
  };
}

void TEHTTPRequest::didReceiveResponse(PLHTTPMessageRef response) {
  responseTime_ = PLAbsoluteTimeGetCurrent();
  responseHeaders_ = TEAdopt(PLHTTPMessageCopyAllHeaderFields(response));
  status_ = PLHTTPMessageGetResponseStatusCode(response);
  // The error is only noted here, and the body goes on being read until `didEnd` reports it. A 204
  // is a failure just as a 500 is.
  if (status_ != kStatusOK) badStatus_ = createBadStatusError(status_);
}

void TEHTTPRequest::appendResponseData(PLDataRef data) {
  // Once the finish time is set, the owner's queue may be reading the data, so it must not change
  // any more.
  if (finishTime_) return;
  if (responseData_) {
    PLDataAppendBytes(responseData_, PLDataGetBytePtr(data), PLDataGetLength(data));
  } else {
    // The first piece becomes a mutable copy to which later ones are appended. With no piece at
    // all, the data stays null.
    responseData_ = TEAdopt(PLDataCreateMutableCopy(data));
  }
}

void TEHTTPRequest::didEnd(PLErrorRef error) {
  // Only the first end counts; another would move the finish time and post `finish` again.
  if (finishTime_) return;
  finishTime_ = PLAbsoluteTimeGetCurrent();
  // A body that fails to arrive whole changes nothing about a status that had already failed.
  TEDispatchAsyncMemberCall(this, &TEHTTPRequest::finish, badStatus_ ? badStatus_.get() : error);
}

void TEHTTPRequest::finish(PLErrorRef error) {
  // The connection is over by now; without it, the exchange has been cancelled.
  if (!std::exchange(connection_, nullptr)) return;
  if (TEIsBadHTTPStatusError(error)) {
    TEPowerLog("HTTPRequest", "event", "BadResponse", "URL", PLURLGetString(url_), "responseStatus", status_);
  }
  finished(error);
}
