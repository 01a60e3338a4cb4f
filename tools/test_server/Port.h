#pragma once

#include <unistd.h>

#include <utility>

namespace test {

/// Owns a socket's descriptor.
class Socket {
 public:
  explicit Socket(int descriptor) : descriptor_(descriptor) {}
  Socket(Socket&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  ~Socket() {
    if (descriptor_ >= 0) close(descriptor_);
  }

  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

/// Reserves a port of 127.0.0.1. For as long as it lives the system gives the port to nobody who asks for any, and
/// refuses connections to it unless someone listens. Another process may name the number, and listen there.
/// Failures throw std::system_error.
class Port {
 public:
  /// 0 takes any free port.
  explicit Port(int number = 0);

  int number() const { return number_; }
  Socket listen() const;

 private:
  const Socket reservation_;
  const int number_;
};

}  // namespace test
