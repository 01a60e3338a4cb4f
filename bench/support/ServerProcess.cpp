#include "bench/support/ServerProcess.h"

#include <sys/socket.h>

#include "bench/support/Measurement.h"

namespace bench {
namespace {

enum End { kHostEnd, kServerEnd };

std::array<int, 2> makeChannel() {
  std::array<int, 2> ends{};
  require(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends.data()) == 0, "No channel to the server could be made");
  return ends;
}

/// Empty once the other end is shut.
std::string receive(int end) {
  std::array<char, 256> text{};
  const ssize_t length = read(end, text.data(), text.size());
  return {text.data(), length > 0 ? static_cast<size_t>(length) : 0};
}

void serve(const std::array<int, 2>& channel, ServerProcess::Step prepare, ServerProcess::Step verify) {
  close(channel[kHostEnd]);
  test::AdServer server;
  server.stopRecording();
  prepare(server);
  send(channel[kServerEnd], server.url().data(), server.url().size(), 0);
  receive(channel[kServerEnd]);
  verify(server);
}

std::string awaitURL(const std::array<int, 2>& channel) {
  close(channel[kServerEnd]);
  std::string url = receive(channel[kHostEnd]);
  require(!url.empty(), "The server did not start");
  return url;
}

}  // namespace

ServerProcess::ServerProcess(Step prepare, Step verify)
    : channel_(makeChannel()), process_([&] { serve(channel_, prepare, verify); }), url_(awaitURL(channel_)) {}

void ServerProcess::finish() const {
  close(channel_[kHostEnd]);
  require(process_.wait(), "The server did not get what it expected");
}

}  // namespace bench
