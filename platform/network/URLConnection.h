#pragma once

#include <atomic>

#include "platform/network/HTTPMessage.h"

/// The handle that a client has on an exchange, and the gate through which that client is told of it.
struct PLURLConnection final : pl::Object {
 public:
  static constexpr pl::Type kType = pl::Type::URLConnection;

  PLURLConnection(pl::Message request, double timeout, const PLURLConnectionClient& client);
  ~PLURLConnection() override;

  void describe(std::string& out) const override;

  const pl::Message& request() const { return request_; }
  double timeout() const { return timeout_; }

  /// Started, and neither ended nor cancelled.
  bool isRunning() const { return state_ == State::Running; }

  void start();
  void cancel();

  /// For the run loop. Each tells the client only while the connection is running.
  void deliverResponse(PLHTTPMessageRef response) const;
  void deliverData(PLDataRef data) const;

  /// Ends the connection: with a failure, or without one when `error` is null.
  void deliverEnd(PLErrorRef error);

  /// Once the connection has been started this is left to the run loop, which knows that no callback is under way.
  void releaseClient() const;

 private:
  enum class State : uint8_t { Created, Running, Over };

  const pl::Message request_;
  const double timeout_;
  const PLURLConnectionClient client_;
  std::atomic<State> state_ = State::Created;
};
