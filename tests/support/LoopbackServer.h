#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace test {

/// A new self-signed certificate and its key, in one file in the sandbox. `subject` is like "IP:127.0.0.1".
std::filesystem::path makeCertificate(const std::string& subject);

/// A real server on 127.0.0.1 that gives every request to one handler. It speaks TLS when it has a certificate.
class LoopbackServer {
 public:
  explicit LoopbackServer(const httplib::Server::Handler& handler, const std::filesystem::path& certificate = {});
  ~LoopbackServer();

  std::string url(const std::string& path = "/") const { return origin_ + path; }

  /// Cuts every connection that it has accepted, whatever is under way on it.
  void hangUp() const;

  /// Makes it hang up after a request's header, with the body unread.
  void hangUpOnRequests() { hangsUpOnRequests_ = true; }

 private:
  std::unique_ptr<httplib::Server> server_;
  int listener_ = -1;
  int port_ = 0;
  std::string origin_;
  std::atomic<bool> hangsUpOnRequests_ = false;
  std::thread thread_;
};

/// Answers one request with exactly these bytes, and hangs up.
class CannedServer {
 public:
  explicit CannedServer(std::string answer);
  ~CannedServer();

  std::string url() const;

 private:
  const int listener_;
  std::thread thread_;
};

}  // namespace test
