#pragma once

#include <map>
#include <string>
#include <string_view>

/// The text with each $name$ replaced by its value. Throws std::out_of_range for a name that has none.
inline std::string expand(std::string_view text, const std::map<std::string_view, std::string>& values) {
  std::string result;
  for (size_t open = text.find('$'); open != std::string_view::npos; open = text.find('$')) {
    const size_t close = text.find('$', open + 1);
    result += text.substr(0, open);
    result += values.at(text.substr(open + 1, close - open - 1));
    text.remove_prefix(close + 1);
  }
  return result += text;
}
