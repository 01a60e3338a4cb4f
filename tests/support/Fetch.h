#pragma once

#include <TevraPlatform/PLNetwork.h>

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/plinth/Object.h"

namespace test {

struct FetchRequest {
  std::string url;
  std::string method = "GET";
  std::map<std::string, std::string> fields;
  std::optional<std::string> body;
  double timeout = 60;
  bool keepsBody = true;  ///< Gathering a huge one takes seconds under a sanitizer.
};

/// All that a connection's client was told.
struct Outcome {
  std::string calls;  ///< R for the response, D for a run of data, F for the finish and E for an error.
  PLIndex status = 0;
  std::map<std::string, std::string> fields;
  std::string body;
  PLIndex errorCode = 0;
  std::thread::id thread;
};

/// A connection with a client that records what it is told. Destroying it waits for the exchange to end.
class Fetch {
 public:
  explicit Fetch(const FetchRequest& request);
  ~Fetch();

  Fetch& start();
  void cancel() { PLURLConnectionCancel(connection_.get()); }

  /// Whether the connection has let go of its client.
  bool isOver() const { return released_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  /// Waits until it is over.
  const Outcome& outcome();

  /// Called inside the response callback. Set it before the start.
  std::function<void()> onResponse;

 private:
  static Fetch& from(void* context) { return *static_cast<Fetch*>(context); }
  void record(char call);

  const bool keepsBody_;
  Outcome outcome_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future();
  pl::Ref<PLURLConnectionRef> connection_;
};

inline Outcome fetch(const FetchRequest& request) {
  return Fetch(request).start().outcome();
}

}  // namespace test
