#include "tools/test_server/HTTPServer.h"

#include <httplib.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>

#include <array>
#include <atomic>
#include <csignal>
#include <list>
#include <thread>

namespace test {
namespace {

/// One client's socket. It gathers an answer and sends it in one piece.
class Connection final : public httplib::Stream, public HTTPPeer {
 public:
  explicit Connection(Socket accepted) : socket_(std::move(accepted)) {
    const int on = 1;
    setsockopt(socket(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

  void cut() const { shutdown(socket(), SHUT_RDWR); }

  // After an interim response a client cannot take the silence for that of an idle connection, and so send again.
  void drop() {
    output_ = "HTTP/1.1 100 Continue\r\n\r\n";
    flush();
    cut();
  }

  bool hasHungUp() const override {
    pollfd query{.fd = socket(), .events = POLLRDHUP};
    return poll(&query, 1, 0) > 0;
  }

  bool flush() {
    const std::string output = std::exchange(output_, {});
    return output.empty() || send(socket(), output.data(), output.size(), MSG_NOSIGNAL) == std::ssize(output);
  }

  ssize_t read(char* bytes, size_t size) override {
    if (unread_.empty()) {
      if (!flush()) return -1;  // The client may be waiting for "100 Continue".
      const ssize_t count = TEMP_FAILURE_RETRY(recv(socket(), input_.data(), input_.size(), 0));
      if (count <= 0) return count;
      unread_ = std::string_view(input_.data(), count);
    }
    const size_t count = unread_.copy(bytes, size);
    unread_.remove_prefix(count);
    return count;
  }

  ssize_t write(const char* bytes, size_t size) override {
    output_.append(bytes, size);
    return size;
  }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  void get_remote_ip_and_port(std::string&, int&) const override {}
  void get_local_ip_and_port(std::string&, int&) const override {}
  socket_t socket() const override { return socket_.get(); }

 private:
  static constexpr size_t kInputSize = 16384;

  const Socket socket_;
  std::array<char, kInputSize> input_;
  std::string_view unread_;
  std::string output_;
};

/// The connection that this thread serves, which httplib does not tell a handler.
thread_local Connection* currentConnection = nullptr;

/// httplib's reading and writing of HTTP. Its own loop over a connection is left out, because that sleeps between
/// requests and cannot be interrupted.
class Protocol : private httplib::Server {
 public:
  explicit Protocol(const HTTPServer::Handler& handler) {
    const auto route = [handler](const httplib::Request& in, httplib::Response& out) {
      HTTPRequest request{in.method, in.target, {in.headers.begin(), in.headers.end()}, in.body};
      std::optional<HTTPResponse> response = handler(std::move(request), *currentConnection);
      if (!response) return currentConnection->drop();
      out.status = response->status;
      out.headers.insert(response->headers.begin(), response->headers.end());
      out.set_content(response->body, "application/octet-stream");
    };
    Get(".*", route).Post(".*", route);
    // That field would announce the limits of the loop that is left out.
    set_post_routing_handler([](const httplib::Request&, httplib::Response& out) { out.headers.erase("Keep-Alive"); });
  }

  void serve(Connection& connection) {
    currentConnection = &connection;
    for (bool isLast = false; !isLast;) {
      if (!process_request(connection, false, isLast, nullptr) || !connection.flush()) break;
    }
    connection.cut();
  }
};

// Making an httplib::Server has the process ignore SIGPIPE, which would hide one that the library under test raises.
std::unique_ptr<Protocol> makeProtocol(const HTTPServer::Handler& handler) {
  struct sigaction action {};
  sigaction(SIGPIPE, nullptr, &action);
  auto protocol = std::make_unique<Protocol>(handler);
  sigaction(SIGPIPE, &action, nullptr);
  return protocol;
}

/// A connection and the thread that serves it.
struct Session {
  Session(Socket accepted, Protocol& protocol)
      : connection(std::move(accepted)), thread([this, &protocol] {
          protocol.serve(connection);
          isOver = true;
        }) {}

  Connection connection;
  std::atomic<bool> isOver = false;
  std::jthread thread;
};

}  // namespace

class HTTPServer::Implementation {
 public:
  Implementation(const Port& port, const Handler& handler)
      : protocol_(makeProtocol(handler)), listener_(port.listen()), acceptor_([this] { acceptConnections(); }) {}

  void hangUp() {
    if (!acceptor_.joinable()) return;
    shutdown(listener_.get(), SHUT_RDWR);
    acceptor_.join();
    for (const Session& session : sessions_) session.connection.cut();
  }

 private:
  void acceptConnections() {
    for (;;) {
      Socket accepted(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (accepted.get() < 0 && errno == EINVAL) return;  // The listener has been shut down.
      sessions_.remove_if([](const Session& session) { return session.isOver.load(); });
      if (accepted.get() >= 0) sessions_.emplace_back(std::move(accepted), *protocol_);
    }
  }

  const std::unique_ptr<Protocol> protocol_;
  const Socket listener_;
  std::list<Session> sessions_;  ///< The acceptor's, until it has ended.
  std::thread acceptor_;
};

HTTPServer::HTTPServer(const Port& port, Handler handler)
    : implementation_(std::make_unique<Implementation>(port, handler)) {}

HTTPServer::~HTTPServer() {
  hangUp();
}

void HTTPServer::hangUp() {
  implementation_->hangUp();
}

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (field.size() == name.size() && strncasecmp(field.data(), name.data(), name.size()) == 0) return value;
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const HTTPRequest& request) {
  return out << request.method << ' ' << request.target;
}

}  // namespace test
