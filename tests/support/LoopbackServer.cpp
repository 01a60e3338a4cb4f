/*
 * Gives tests real servers on loopback: one that passes requests to a handler, over TLS if given a
 * certificate, and one that sends fixed bytes to a single client. Each runs its accept loop on its
 * own thread, which the destructor must first unblock and then join. Ports are chosen by the
 * system and read back for the URL. Connections are cut by searching the process's descriptors for
 * sockets on the server's port.
 */
#include "tests/support/LoopbackServer.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <future>

#include "tests/support/Sandbox.h"

namespace test {
namespace {

constexpr const char* kAddress = "127.0.0.1";
// A kept-alive connection holds one httplib worker until it closes, so this bounds how many are
// served at once.
constexpr size_t kThreads = 32;
constexpr int kMaxDescriptor = 1024;

template <class T>
std::unique_ptr<T, void (*)(T*)> own(T* object, void (*free)(T*)) {
  return {object, free};
}

// Gives 0 for a descriptor that is closed, no socket or not IPv4, and so never matches a bound
// port. An accepted socket has its listener's port, while the client's end of the same connection
// has another.
int localPort(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  const bool isBound = getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  return isBound && address.sin_family == AF_INET ? ntohs(address.sin_port) : 0;
}

// A signal mask belongs to a thread and is inherited by those it starts. Blocking here, before
// httplib makes its workers, covers them too, while SIGPIPE still reaches the client's threads.
void blockBrokenPipeSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

std::filesystem::path makeCertificate(const std::string& subject) {
  constexpr long kHour = 3600;
  static int count = 0;
  const std::string name = "certificate-" + std::to_string(getpid()) + "-" + std::to_string(++count);

  const auto key = own(EVP_EC_gen("P-256"), EVP_PKEY_free);
  const auto certificate = own(X509_new(), X509_free);
  X509* fields = certificate.get();
  X509_set_version(fields, X509_VERSION_3);
  X509_gmtime_adj(X509_getm_notBefore(fields), -kHour);
  X509_gmtime_adj(X509_getm_notAfter(fields), kHour);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(fields), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(fields, X509_get_subject_name(fields));
  const auto names =
      own(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, subject.c_str()), X509_EXTENSION_free);
  X509_add_ext(fields, names.get(), -1);
  X509_set_pubkey(fields, key.get());
  // The signature covers the fields set above, so this must come after all of them.
  X509_sign(fields, key.get(), EVP_sha256());

  const std::filesystem::path path = sandbox() / (name + ".pem");
  const auto file = own(BIO_new_file(path.c_str(), "w"), BIO_free_all);
  PEM_write_bio_X509(file.get(), fields);
  PEM_write_bio_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return path;
}

LoopbackServer::LoopbackServer(const httplib::Server::Handler& handler, const std::filesystem::path& certificate)
    : server_(certificate.empty() ? new httplib::Server
                                  : new httplib::SSLServer(certificate.c_str(), certificate.c_str())) {
  // httplib has just told the whole process to ignore SIGPIPE, which would hide one that the client raises.
  std::signal(SIGPIPE, SIG_DFL);

  server_->Get(".*", handler).Post(".*", handler).Put(".*", handler);
  // httplib calls this once the header is read and before the body. hangUp cuts every accepted
  // connection, not just this request's, and Handled keeps the handler from running.
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    if (!hangsUpOnRequests_) return httplib::Server::HandlerResponse::Unhandled;
    hangUp();
    return httplib::Server::HandlerResponse::Handled;
  });
  server_->set_tcp_nodelay(true).set_keep_alive_max_count(SIZE_MAX).set_keep_alive_timeout(600);
  server_->set_socket_options([this](int socket) { listener_ = socket; });
  std::promise<void> listening;
  // httplib makes its task queue when it begins to accept, so this tells the constructor that the
  // loop has started. Without that wait, a destructor that came at once could call stop too early
  // and then join for ever.
  server_->new_task_queue = [&listening] {
    auto* threads = new httplib::ThreadPool(kThreads);
    listening.set_value();
    return threads;
  };

  port_ = server_->bind_to_any_port(kAddress);
  origin_ = (certificate.empty() ? "http://" : "https://") + std::string(kAddress) + ":" + std::to_string(port_);
  listen(listener_, SOMAXCONN);  // httplib's own backlog is five.
  thread_ = std::thread([this] {
    blockBrokenPipeSignal();
    server_->listen_after_bind();
  });
  listening.get_future().wait();
}

LoopbackServer::~LoopbackServer() {
  server_->stop();
  hangUp();  // httplib would wait for the client to close them.
  thread_.join();
}

void LoopbackServer::hangUp() const {
  for (int socket = 0; socket < kMaxDescriptor; ++socket) {
    // Shutting down wakes a blocked read but leaves the descriptor to httplib, which still has to
    // close it.
    if (socket != listener_ && localPort(socket) == port_) shutdown(socket, SHUT_RDWR);
  }
}

CannedServer::CannedServer(std::string answer) : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
  // The port is left at zero, so the system picks a free one.
  const sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1) != 0) {
    throw std::runtime_error("Cannot listen on loopback");
  }
  thread_ = std::thread([this, answer = std::move(answer)] {
    const int client = accept(listener_, nullptr, nullptr);
    std::string request;
    // Reads up to the blank line that ends the header, or until the client closes. A body is left
    // unread.
    for (char c = 0; !request.ends_with("\r\n\r\n") && read(client, &c, 1) == 1;) request += c;
    send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(client);
  });
}

CannedServer::~CannedServer() {
  // Wakes an accept that no client ever answered. The thread's later calls then fail and it ends.
  // The listener is closed only after the join, while nothing uses it.
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

std::string CannedServer::url() const {
  return "http://" + std::string(kAddress) + ":" + std::to_string(localPort(listener_));
}

}  // namespace test
