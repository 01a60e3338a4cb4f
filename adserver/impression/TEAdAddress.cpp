#include "adserver/impression/TEAdAddress.h"

TEAdImpression TEAdAddress::lookUp() const {
  TEAdImpression impression(identifier_);
  TEAssert(
      impression.dictionary() || !member_,
      "%s: Provided ad identifier '%@' does not reference a known ad - this is probably a client error (has this ad "
      "already been returned to TevraCore with TEAdServerReturnImpression or TEAdPolicyEngine_ReturnAd?)",
      [this] { return std::string("TEAdServer::") + member_; }, identifier_);
  return impression;
}
