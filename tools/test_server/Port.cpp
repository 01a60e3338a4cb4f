#include "tools/test_server/Port.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <system_error>

namespace test {
namespace {

void check(int result, int port) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), "Cannot use port " + std::to_string(port));
}

// With SO_REUSEADDR, any number of sockets may be bound to one port as long as only one of them listens.
Socket bindTo(int port) {
  Socket bound(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  check(bound.get(), port);
  check(setsockopt(bound.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), port);
  check(bind(bound.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), port);
  return bound;
}

int portOf(const Socket& bound) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(bound.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

Port::Port(int number) : reservation_(bindTo(number)), number_(portOf(reservation_)) {}

Socket Port::listen() const {
  Socket listener = bindTo(number_);
  check(::listen(listener.get(), SOMAXCONN), number_);
  return listener;
}

}  // namespace test
