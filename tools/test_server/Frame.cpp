#include "tools/test_server/Frame.h"

#include <arpa/inet.h>

#include <cstring>

namespace test {
namespace {

struct Header {
  uint32_t type;
  uint32_t length;
};

}  // namespace

std::optional<Frame> Frame::parse(std::string_view body) {
  Header header{};
  if (body.size() < sizeof header) return std::nullopt;
  std::memcpy(&header, body.data(), sizeof header);
  body.remove_prefix(sizeof header);
  if (body.size() != ntohl(header.length)) return std::nullopt;
  return Frame{.type = ntohl(header.type), .message = body};
}

std::string Frame::bytes() const {
  const Header header{.type = htonl(type), .length = htonl(message.size())};
  return std::string(reinterpret_cast<const char*>(&header), sizeof header).append(message);
}

}  // namespace test
