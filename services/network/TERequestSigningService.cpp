#include "services/network/TERequestSigningService.h"

#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEServerRequestImplementation.h"
#include "services/storage/TEPersistenceManager.h"

namespace {

constinit const TEKey kCertificateStoreKey{"SorvanCertificate"};

/// The least time, in seconds, from the beginning of one negotiation to that of the next.
constexpr double kRecoveryInterval = 180.0;

void logSigning(const char* format, const auto&... arguments) {
  TELog(TELogCategory::RequestSigning, format, arguments...);
}

}  // namespace

TEString TERequestSigningCopySignature(PLDataRef body) {
  return TEDispatchSyncMemberCall(TERequestSigningService::sharedInstance(), &TERequestSigningService::sign, body);
}

bool TERequestSigningVerifySignature(PLStringRef signature, PLDataRef body) {
  return TEDispatchSyncMemberCall(TERequestSigningService::sharedInstance(), &TERequestSigningService::verify,
                                  signature, body);
}

TERequestSigningService::TERequestSigningService() : TESerialDispatchTarget("tevrakit.requestsigning") {
  logSigning("Starting request signing service...");
  begin(true);
}

TEString TERequestSigningService::sign(PLDataRef body) {
  if (body && state_ == State::Ready) {
    const auto signature = details_->sign(body);
    if (signature.errorCode == 0) return TEBase64Encode(signature.bytes);
    logSigning("PavaneVekSign failed with error %ld; unable to generate signature. Disabling request signing.",
               signature.errorCode);
    state_ = State::Failed;
  }
  recoverIfNeeded();
  return nullptr;
}

bool TERequestSigningService::verify(PLStringRef signature, PLDataRef body) {
  if (state_ != State::Ready) {
    recoverIfNeeded();
    return true;
  }
  if (!TEAssert(signature && body, "Signature and data must both be non-NULL for verification (signature=%@, data=%@).",
                signature, body)) {
    return false;
  }
  const TEData signatureBytes = TEBase64Decode(signature);
  if (!signatureBytes) {
    logSigning("Unable to decode signature signature string '%@'; cannot verify signature.", signature);
    return false;
  }
  const int32_t errorCode = details_->verify(signatureBytes, body);
  if (errorCode != 0) {
    // The body may hold a token, so it is not encoded after all: as data it shows only its length.
    logSigning("Signature validation failed with error %ld\nBase64-encoded signature: %@\nBase64-encoded body: %@",
               errorCode, signature, body);
  }
  return errorCode == 0;
}

void TERequestSigningService::begin(bool useCachedCertificate) {
  if (!TEAssert(state_ == State::Negotiating, "Unable to begin request signing service in unexpected state: %d",
                state_)) {
    return;
  }
  beginTime_ = PLAbsoluteTimeGetCurrent();
  details_ = std::make_unique<TERequestSigningServiceSorvanDetails>();
  logSigning("Constructed Sorvan details in %0.2lfs", secondsSinceBegin());

  if (!useCachedCertificate) {
    requestCertificate();
    return;
  }
  logSigning("Checking for cached certificate.");
  TEPersistenceManager::sharedInstance().getValue(
      kCertificateStoreKey, [this](PLStringRef, PLTypeRef value, PLErrorRef) {
        TEDispatchAsyncMemberCall(this, &TERequestSigningService::cachedCertificateLoaded, value);
      });
}

void TERequestSigningService::cachedCertificateLoaded(PLTypeRef value) {
  if (const auto certificate = TECast<PLDataRef>(value)) {
    logSigning("Beginning Sorvan negotiation with a cached certificate.");
    isUsingCachedCertificate_ = true;
    exchange(certificate);
    return;
  }
  if (TEAssert(!value, "Cached certificate is not a PLDataRef and will not be used.")) {
    logSigning("No cached Sorvan certificate available.");
  }
  requestCertificate();
}

void TERequestSigningService::requestCertificate() {
  logSigning("Request Sorvan certificate from ad server.");
  isUsingCachedCertificate_ = false;
  sendServerRequest(kTERequestType_SorvanSignVekSetupCertificate, TEPLDictionaryCreateMutable(),
                    &TERequestSigningService::certificateResponseReceived);
}

void TERequestSigningService::certificateResponseReceived(TEServerRequest* request) {
  const TEDictionary& response = request->responseDictionary();
  if (const PLDataRef certificate = response.data(keys::certificate)) {
    logSigning("Successfully retrieved certificate; continuing negotation.");
    TEPersistenceManager::sharedInstance().setValue(kCertificateStoreKey, certificate);
    exchange(certificate);
  } else if (response) {
    logSigning("Server returned an empty certificate for Sorvan setup; requests will not be signed.");
    state_ = State::Disabled;
  } else {
    logSigning("Failed to retrieve certificate for Sorvan setup; requests will not be signed.");
    state_ = State::Failed;
  }
}

void TERequestSigningService::exchange(PLDataRef input) {
  const PLAbsoluteTime startTime = PLAbsoluteTimeGetCurrent();
  const auto step = details_->exchange(input);
  logSigning("PavaneVekExchange took %0.2lfs", PLAbsoluteTimeGetCurrent() - startTime);

  if (step.status == kPavaneVekStatusContinue) {
    sendServerRequest(kTERequestType_SorvanSignVekSetup, TEPLDictionaryCreateMutable({{keys::buffer, step.output}}),
                      &TERequestSigningService::setupResponseReceived);
  } else if (step.status == kPavaneVekStatusDone) {
    logSigning("Request signing negotiation complete; signing and verification now available. Setup took %0.2lfs",
               secondsSinceBegin());
    state_ = State::Ready;
  } else {
    exchangeFailed(step.errorCode);
  }
}

void TERequestSigningService::exchangeFailed(int32_t errorCode) {
  if (isUsingCachedCertificate_) {
    logSigning(
        "Negotiation using cached certificate failed with error %d; requesting a fresh certificate and trying again.",
        errorCode);
    details_ = std::make_unique<TERequestSigningServiceSorvanDetails>();
    requestCertificate();
  } else {
    logSigning("Negotiation using a fresh certificate failed with error %d; request signing will be disabled.",
               errorCode);
    state_ = State::Failed;
  }
}

void TERequestSigningService::setupResponseReceived(TEServerRequest* request) {
  const TEDictionary& response = request->responseDictionary();
  if (const PLDataRef buffer = response.data(keys::buffer)) {
    logSigning("Successfully retrieved setup buffer; continuing negotation.");
    exchange(buffer);
    return;
  }
  logSigning(response ? "Server returned an empty negotiation response for Sorvan setup; requests will not be signed."
                      : "Failed to retrieve Sorvan negotiation response; requests will not be signed.");
  state_ = State::Failed;
}

void TERequestSigningService::recoverIfNeeded() {
  if (state_ != State::Failed || secondsSinceBegin() < kRecoveryInterval) return;
  logSigning("Attempting request signing session recovery after previous failure.");
  state_ = State::Negotiating;
  TEDispatchAsyncMemberCall(this, &TERequestSigningService::begin, false);
}

void TERequestSigningService::sendServerRequest(TEProtocolRequestType type, PLDictionaryRef dictionary,
                                                void (TERequestSigningService::*completion)(TEServerRequest*)) {
  if (const auto request = TEMakeServerRequest({.type = type, .dictionary = dictionary}, this, completion)) {
    request->send();
  }
}
