#include "services/network/TEServerRequest.h"

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEErrors.h"
#include "foundation/TEPropertyList.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "services/network/TEBackoffRecordManager.h"
#include "services/network/TEOptimalTransmissionWindow.h"
#include "services/network/TERequestSigningService.h"
#include "services/upcalls.h"

namespace keys {
constinit const TEKey device{"device"};
constinit const TEKey osVersion{"os_Version"};
constinit const TEKey storefront{"storefront"};
constinit const TEKey userAgent{"User-Agent"};
constinit const TEKey signature{"X-Vossel-ActionSignature"};
}  // namespace keys

namespace {

constinit const TEKey kDefaultBundleID{"tevrakit.vellum"};

TEString copyDescription(TEProtocolRequestType type, TEMessageRole role, PLDictionaryRef dictionary) {
  return TEProtocolCopyLogDescription(type, role, dictionary, TEConfiguration().abbreviateMessageDescriptions);
}

const char* signedOrNot(bool isSigned) {
  return isSigned ? "signed" : "unsigned";
}

/// What one exchange took; all 0 for one that was never made.
struct Measures {
  double latency = 0;
  double duration = 0;
  int32_t responseBytes = 0;
};

Measures measure(const TEHTTPRequest* exchange) {
  if (!exchange) return {};
  return {exchange->latency().value_or(0), exchange->duration(),
          static_cast<int32_t>(PLDataGetLength(exchange->responseData()))};
}

void reportToHost(const TEServerRequest& request, const Measures& measures) {
  if (!TEConfiguration().requestCompleteCallback.get()) return;
  TEDispatchAsyncFunction(TEConcurrentQueue(), [number = request.requestNumber(), url = TEURL(request.serverURL()),
                                                error = TEError(request.error()), measures] {
    // The host may have taken its callback away meanwhile.
    if (const auto callback = TEConfiguration().requestCompleteCallback.get()) {
      callback(number, url, error, measures.latency, measures.duration, measures.responseBytes);
    }
  });
}

}  // namespace

TEError TEServerRequestCreateError(PLStringRef description) {
  return TEPLCreateError(TEErrorDomain, kTEErrorNoResponse, description);
}

TEServerRequest::TEServerRequest(const Contents& contents)
    : type_(contents.type),
      bundleID_(contents.bundleID ? TEDeepCopy(contents.bundleID) : TEString(kDefaultBundleID.get())),
      serverURL_(contents.serverURL ? TEURL(contents.serverURL) : TEConfiguration().defaultAdServerURL.get()),
      headers_(contents.headers ? TEDeepCopy(contents.headers) : makeDefaultHeaders(bundleID_)),
      requestDictionary_(TEDeepCopy(contents.dictionary)) {
  if (TEError reason; !requestDictionary_ || !TEProtocolRequestValidate(type_, requestDictionary_, reason.out())) {
    throw TEServerRequestException(
        TEFormat("Server request of type %@ to server %@ is invalid and will be discarded: %@", requestTypeName(),
                 contents.serverURL, reason),
        logCategory());
  }
  if (!TEAssert(serverURL_, "Unable to determine appropriate server URL for '%@'", requestTypeName())) {
    throw TEServerRequestException(PLSTR("Unable to determine appropriate server URL"), logCategory());
  }
  extendedServerURL_ =
      TEAdopt(PLURLCreateCopyAppendingPathComponent(serverURL_, TEProtocolGetURLSuffixForRequestType(type_)));
  if (!extendedServerURL_) {
    throw TEServerRequestException(
        TEFormat("Unable to add request-type suffix when constructing request of type %@ with server URL %@",
                 requestTypeName(), serverURL_),
        logCategory());
  }
}

TEMutableDictionary TEServerRequest::makeDefaultHeaders(PLStringRef bundleID) {
  const TEString device = TEConfiguration().deviceModel.get();
  const TEString system = TEConfiguration().operatingSystemDescription.get();
  const TEString storefront = TEConfiguration().storefront.get();
  return TEPLDictionaryCreateMutable({
      {keys::bundleID, bundleID},
      {keys::device, device},
      {keys::osVersion, system},
      {keys::storefront, storefront},
      {keys::userAgent, TEFormat("%@; %@; %@; %@", device, system, bundleID, storefront)},
  });
}

void TEServerRequest::setRequestValue(PLStringRef key, const TEBoxed& value) {
  const TEMutableDictionary changed = TEPLDictionaryCreateMutableCopy(requestDictionary_);
  changed.set(key, TEPLPropertyListCreateDeepCopy(value));
  requestDictionary_ = changed;
  serializedEvent_ = {};
}

void TEServerRequest::send(double timeout) {
  upcalls::lookUpAuditToken(bundleID_, [self = TERef<TEServerRequest>(this), timeout](PLTypeRef auditToken) {
    TEDispatchAsyncMemberCall(self, &TEServerRequest::perform, auditToken, timeout);
  });
}

void TEServerRequest::perform(PLTypeRef auditToken, double timeout) {
  if (sendCount_ < INT32_MAX) ++sendCount_;
  serializedEvent_ = {};
  responseDictionary_ = {};
  error_ = nullptr;

  requester_ = TEMake<TEProtocolRequester>(
      getWorkQueue(), extendedServerURL_, headers_, requestDictionary_, type_,
      [self = TERef<TEServerRequest>(this)](const TEProtocolRequester& requester, PLErrorRef error) {
        self->protocolRequesterFinished(requester, error);
      });
  if (traits().isSigned) sign();
  logRequest();
  requester_->start(auditToken, timeout);
}

void TEServerRequest::cancel() {
  if (const auto requester = std::exchange(requester_, nullptr)) requester->cancel();
}

void TEServerRequest::sign() {
  if (const TEString signature = TERequestSigningCopySignature(requester_->body())) {
    requester_->addHeaderField(keys::signature, signature);
    isSigned_ = true;
  }
}

void TEServerRequest::logRequest() const {
  if (!TEIsLogging()) return;
  TEPowerLog("StartRequest", "requestType", requestTypeName());
  const TEString description = copyDescription(type_, TEMessageRole::Request, requestDictionary_);
  if (TEConfiguration().abbreviateMessageDescriptions) {
    TELog(logCategory(), "Requesting %s %@ from '%@':\n%@", signedOrNot(isSigned_), requestTypeName(),
          extendedServerURL_, description);
  } else {
    TELog(logCategory(), "Requesting %s %@ from '%@' with headers: {\n%s}\n and body:\n%@", signedOrNot(isSigned_),
          requestTypeName(), extendedServerURL_, requester_->copyHeadersDescription(), description);
  }
}

void TEServerRequest::protocolRequesterFinished(const TEProtocolRequester& requester, PLErrorRef error) {
  if (&requester != requester_) return;
  requester_ = nullptr;

  const TEHTTPRequest* const exchange = requester.httpRequest();
  const Measures measures = measure(exchange);
  if (exchange && exchange->latency()) {
    upcalls::reportExchange(measures.latency, measures.duration, measures.responseBytes);
  }

  error_ = error ? TEError(error) : readResponse(requester);
  if (error_) {
    logError();
    // A request that could not even be framed says nothing about its server.
    if (exchange) TEServerBackoffRecordError(serverURL_);
  } else {
    TEServerBackoffRecordSuccess(serverURL_);
  }

  requestFinished();
  if (!error_) TEMarkNetworkActivity();
  reportToHost(*this, measures);
}

TEError TEServerRequest::readResponse(const TEProtocolRequester& requester) {
  const TEMutableDictionary response = requester.responseMessageAtIndex(0);
  if (!response) {
    return TEServerRequestCreateError(
        PLSTR("No protocol buffer response present, or unable to decode response message."));
  }

  const Signature signature = isSigned_ ? checkResponseSignature(*requester.httpRequest()) : Signature::Absent;
  if (signature == Signature::Wrong) {
    const TEString reason = TEFormat("Unable to validate message signature in response to %@", requestTypeName());
    TELog(logCategory(), "%@", reason);
    return TEServerRequestCreateError(reason);
  }

  TELog(logCategory(), "Received %s response to %@ from %@:\n%@", signedOrNot(signature == Signature::Verified),
        requestTypeName(), serverURL_, [&] { return copyDescription(type_, TEMessageRole::Response, response); });
  responseDictionary_ = response;
  return nullptr;
}

TEServerRequest::Signature TEServerRequest::checkResponseSignature(const TEHTTPRequest& exchange) const {
  if (!exchange.responseData()) {
    TELog(logCategory(),
          "Server provided a signature but no response body for %@; will not attempt to validate the signature.\n"
          "Original request: %@",
          requestTypeName(), [this] { return copyDescription(type_, TEMessageRole::Request, requestDictionary_); });
    return Signature::Absent;
  }
  const PLStringRef signature = exchange.getResponseHeaderValue(keys::signature);
  if (!signature) {
    if (type_ == kTERequestType_AdBatch) {
      TELog(logCategory(), "Expected a signature in response to %@, but no signature header is present.",
            requestTypeName());
    }
    return Signature::Absent;
  }
  return TERequestSigningVerifySignature(signature, exchange.responseData()) ? Signature::Verified : Signature::Wrong;
}

void TEServerRequest::logError() const {
  TELog(TELogCategory::Internal, "Received error attempting to send %@ to %@:\n%@", requestTypeName(), serverURL_,
        error_);
  if (TEIsBadHTTPStatusError(error_)) {
    TELog(logCategory(),
          "**** This is a server error. Please file a Grevel with 'Tevra Server / New Bugs' and note that a request "
          "to '%@' resulted in: %@",
          extendedServerURL_, error_);
  }
}
