#pragma once

#include <memory>

#include "foundation/TEDispatchTarget.h"
#include "services/network/TERequestSigningServiceSorvanDetails.h"
#include "services/network/TEServerRequest.h"

/// The signature of a request's body, in base64; null while there is no session, which holds no request back.
/// The first call starts the negotiation. Like the next function it waits for the signing queue, which itself
/// waits for no other.
TEString TERequestSigningCopySignature(PLDataRef body);

/// Whether the signature fits a response's body. Without a session nothing can be checked, and the answer is true.
bool TERequestSigningVerifySignature(PLStringRef signature, PLDataRef body);

/// Negotiates a signing session with the default ad server, and signs and verifies in it.
/// Everything runs on the service's serial queue.
class TERequestSigningService final : public TESingleton<TERequestSigningService>, public TESerialDispatchTarget {
 public:
  TEString sign(PLDataRef body);
  bool verify(PLStringRef signature, PLDataRef body);

 private:
  friend TESingleton;

  enum class State {
    Negotiating,
    Ready,
    Failed,    ///< Until a use of the service, some time later, starts another negotiation.
    Disabled,  ///< For good: the server has no certificate.
  };

  TERequestSigningService();

  void begin(bool useCachedCertificate);
  void cachedCertificateLoaded(PLTypeRef value);
  void requestCertificate();
  void certificateResponseReceived(TEServerRequest* request);
  void exchange(PLDataRef input);
  void exchangeFailed(int32_t errorCode);
  void setupResponseReceived(TEServerRequest* request);
  void recoverIfNeeded();

  void sendServerRequest(TEProtocolRequestType type, PLDictionaryRef dictionary,
                         void (TERequestSigningService::*completion)(TEServerRequest*));
  double secondsSinceBegin() const { return PLAbsoluteTimeGetCurrent() - beginTime_; }

  State state_ = State::Negotiating;
  PLAbsoluteTime beginTime_ = 0;
  bool isUsingCachedCertificate_ = false;
  std::unique_ptr<TERequestSigningServiceSorvanDetails> details_;
};
