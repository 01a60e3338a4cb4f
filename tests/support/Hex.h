#pragma once

#include <string>
#include <string_view>

namespace test {

/// The bytes of a text such as "0A 01 6D".
inline std::string fromHex(std::string_view hex) {
  std::string result;
  for (size_t i = 0; i < hex.size(); i += 3) {
    result += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return result;
}

}  // namespace test
