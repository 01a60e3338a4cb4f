#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/test_server/Port.h"

namespace test {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
  std::string method;
  std::string target;  ///< The path and the query, as they were sent.
  HTTPHeaders headers;
  std::string body;

  /// The name's case does not matter.
  std::optional<std::string> header(std::string_view name) const;
};

/// The method and the target.
std::ostream& operator<<(std::ostream& out, const HTTPRequest& request);

struct HTTPResponse {
  int status = 200;
  HTTPHeaders headers;
  std::string body;
};

/// The client's end of a connection, as a handler sees it. Any thread may ask until the handler returns.
class HTTPPeer {
 public:
  virtual bool hasHungUp() const = 0;

 protected:
  ~HTTPPeer() = default;
};

/// Serves GET, HEAD and POST for as long as it lives, with a thread for each connection. Connections are kept for as
/// long as the client likes. Destruction cuts them at once, and waits only for handlers that are running.
class HTTPServer {
 public:
  /// Gives nothing to close the connection without an answer.
  using Handler = std::function<std::optional<HTTPResponse>(HTTPRequest, const HTTPPeer&)>;

  HTTPServer(const Port& port, Handler handler);
  ~HTTPServer();

  /// Stops listening and cuts every connection, without waiting for the handlers.
  void hangUp();

 private:
  class Implementation;
  const std::unique_ptr<Implementation> implementation_;
};

}  // namespace test
