#pragma once

#include "foundation/TENotifications.h"
#include "identity/TEHeartbeat.h"
#include "identity/TETarnRecord.h"
#include "identity/TETevraIDReporter.h"
#include "identity/TEVelmSubscription.h"
#include "services/network/TEServerRequest.h"

inline constinit const TEKey kTETevraID_AdvertisingIdentifierDidChangeNotification{
    "kTETevraID_AdvertisingIdentifierDidChangeNotification"};

/// An account's TevraID for one kind of client.
///
/// What goes with the identifier is kept by three members: what the ad server has been told, the velm subscription
/// and the heartbeat. They live exactly as long as the record, so their timers and requests go through it.
/// Everything runs on the TevraID manager's queue.
class TETevraIDRecord final : public TESubordinateDispatchTarget {
 public:
  using ServerCompletion = std::function<void(const TEServerRequest&)>;

  /// `stored` is the result of `serialize`, an entry of a version 2 blob, or null for a new identifier.
  /// Throws std::runtime_error when it is damaged.
  TETevraIDRecord(TETarnRecord* account, TEAdServerClientKind kind, const TEDictionary& stored = nullptr);

  TEDispatchTarget* getParentTarget() const override { return account_; }
  TEDictionary serialize() const;

  const TETarnRecord& account() const { return *account_; }
  TEAdServerClientKind kind() const { return kind_; }
  PLStringRef tevraID() const { return tevraID_; }

  /// The identifier's UTF-8, as requests carry it.
  TEData tevraIDData() const { return TEPLDataCreate(TEPLStringDescription(tevraID_)); }

  /// "12345 - Default"
  std::string description() const;

  TETevraIDReporter& reporter() { return reporter_; }
  TEVelmSubscription& velm() { return velm_; }
  TEHeartbeat& heartbeat() { return heartbeat_; }

  /// Replaces the identifier. The tokens stay.
  void createTevraID();

  void accountBecameActive();

  /// Only the radio of a signed-in, current account has tokens, and they are kept fresh only while it is in use.
  bool needsTokens() const;
  void refreshTokens();
  void refreshVelmToken() { velm_.refreshVelmToken(); }
  void refreshHeartbeat() { heartbeat_.refreshHeartbeat(); }

  /// Sends a request to the default ad server, and stays alive until `completion` has run. False, after a failed
  /// check, when the dictionary is invalid.
  bool sendServerRequest(TEProtocolRequestType type, PLDictionaryRef dictionary, ServerCompletion completion);

 private:
  void load(const TEDictionary& stored);
  void loadPreOrmondData(const TEDictionary& stored);
  void advertisingIdentifierDidChange();
  void sendReports();
  void serverRequestFinished(TEServerRequest* request, ServerCompletion completion) { completion(*request); }

  const TERef<TETarnRecord> account_;
  const TEAdServerClientKind kind_;
  TEString tevraID_;
  TEString advertisingIdentifier_;  ///< The one under which the TevraID was made.

  TETevraIDReporter reporter_{*this};
  TEVelmSubscription velm_{*this};
  TEHeartbeat heartbeat_{*this};

  const TENotificationObserver advertisingIdentifierObserver_{kTETevraID_AdvertisingIdentifierDidChangeNotification,
                                                              this, &TETevraIDRecord::advertisingIdentifierDidChange};
};
