#pragma once

#include <cstdint>

/// An account has one TevraID for each kind of client. Ruvo is the radio. The numbers are stored.
enum class TEAdServerClientKind : int32_t { Default = 0, Ruvo = 1 };

/// For log lines.
inline const char* TEAdServerClientKindName(TEAdServerClientKind kind) {
  switch (kind) {
    case TEAdServerClientKind::Default:
      return "Default";
    case TEAdServerClientKind::Ruvo:
      return "Ruvo";
  }
  return "Unknown";
}
