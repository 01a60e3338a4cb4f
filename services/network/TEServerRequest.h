#pragma once

#include <TevraCore/TEProtocol.h>

#include <stdexcept>

#include "foundation/TEDispatchTarget.h"
#include "foundation/TELog.h"
#include "foundation/TETokenedObject.h"
#include "services/network/TEProtocolRequester.h"
#include "services/network/TERequestTraits.h"

/// Why a server request could not be made.
class TEServerRequestException : public std::logic_error {
 public:
  TEServerRequestException(PLStringRef message, TELogCategory logCategory)
      : std::logic_error(TEPLStringDescription(message)), logCategory_(logCategory) {}

  TELogCategory logCategory() const { return logCategory_; }

 private:
  TELogCategory logCategory_;
};

/// kTEErrorNoResponse in TEErrorDomain.
TEError TEServerRequestCreateError(PLStringRef description = nullptr);

/// One request to the ad server, which may be sent again after each completion. Make it with TEMakeServerRequest.
///
/// An exchange ends with either a response dictionary or an error. The server's backoff record, the owner and the
/// host all learn which. The request lives at least until then. Except for `send`, use it on its owner's queue.
class TEServerRequest : public TEDispatchTarget, private TETokenedObject<TEServerRequest> {
 public:
  /// What a request is made of. All of it is copied.
  struct Contents {
    TEProtocolRequestType type;
    PLDictionaryRef dictionary;
    PLStringRef bundleID = nullptr;     ///< Null for "tevrakit.vellum".
    PLURLRef serverURL = nullptr;       ///< Null for the default ad server.
    PLDictionaryRef headers = nullptr;  ///< Null for the default headers.
  };

  /// In seconds.
  static constexpr double kDefaultTimeout = 30.0;

  /// The headers that name the client, the device and the storefront.
  static TEMutableDictionary makeDefaultHeaders(PLStringRef bundleID);

  /// Has the ad server look up the client's audit token, then performs the request. Any queue; waits for none.
  void send(double timeout = kDefaultTimeout);

  /// Sends the request now. The outcome of an exchange that is still in flight will be ignored.
  void perform(PLTypeRef auditToken, double timeout = kDefaultTimeout);

  /// Abandons the exchange in flight, of which nobody then hears. It does not take back a `send` that has not
  /// been performed yet, nor a completion that has already been posted.
  void cancel();

  /// Counted from 1 in each process.
  int32_t requestNumber() const { return token(); }
  TEProtocolRequestType requestType() const { return type_; }
  PLStringRef requestTypeName() const { return TEProtocolGetNameForRequestType(type_); }
  PLStringRef bundleID() const { return bundleID_; }
  PLURLRef serverURL() const { return serverURL_; }

  /// The server's URL with the suffix of the request type.
  PLURLRef extendedServerURL() const { return extendedServerURL_; }

  /// How often it has been performed, in earlier launches too.
  int32_t sendCount() const { return sendCount_; }

  /// Whether it should go as soon as its server is out of backoff, without waiting for other traffic.
  bool isImmediateRequestType() const { return traits().isImmediate; }
  TELogCategory logCategory() const { return traits().logCategory; }

  const TEDictionary& requestDictionary() const { return requestDictionary_; }

  /// Sets one key of the request dictionary, for later sendings.
  void setRequestValue(PLStringRef key, const TEBoxed& value);

  /// The outcome of the last exchange. The dictionary and its containers are the owner's to change.
  const TEMutableDictionary& responseDictionary() const { return responseDictionary_; }
  PLErrorRef error() const { return error_; }

  /// The property list from which TERestoreServerRequest makes the request again; null for the types that do not
  /// outlive a launch. It is built only when the request has changed, and it never changes itself, so it may be
  /// handed to another queue as it is.
  TEDictionary copySerializedEvent() const;

 protected:
  /// Both throw TEServerRequestException.
  explicit TEServerRequest(const Contents& contents);
  explicit TEServerRequest(const TEDictionary& serializedEvent);

  /// Called at the end of each exchange, with its outcome in place.
  virtual void requestFinished() = 0;

 private:
  enum class Signature { Absent, Verified, Wrong };

  TERequestTraits traits() const { return TERequestTraitsForType(type_); }
  bool initWithSerializedEvent(const TEDictionary& event);

  void sign();
  void logRequest() const;

  void protocolRequesterFinished(const TEProtocolRequester& requester, PLErrorRef error);
  TEError readResponse(const TEProtocolRequester& requester);
  Signature checkResponseSignature(const TEHTTPRequest& exchange) const;
  void logError() const;

  TEProtocolRequestType type_ = kTERequestType_AdBatch;
  TEString bundleID_;
  TEURL serverURL_;
  TEURL extendedServerURL_;
  PLAbsoluteTime enqueueTime_ = PLAbsoluteTimeGetCurrent();
  int32_t sendCount_ = 0;

  // Serialized events share these two, so they are replaced and never changed.
  TEDictionary headers_;
  TEDictionary requestDictionary_;
  mutable TEDictionary serializedEvent_;

  /// The exchange in flight, whose completion keeps this request alive.
  TERef<TEProtocolRequester> requester_;
  bool isSigned_ = false;
  TEMutableDictionary responseDictionary_;
  TEError error_;
};
