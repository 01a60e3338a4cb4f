#pragma once

#include <cstdint>

/// What a client of the ad server is. An account has one advertising identifier for each kind.
enum class TEAdServerClientKind : int32_t {
  Default = 0,
  Ruvo = 1,  ///< Internet radio.
};
