#pragma once

#include <TevraPlatform/varro.h>

namespace pl::varro {

/// A function and its argument.
struct Job {
  varro_function_t function = nullptr;
  void* context = nullptr;

  /// False when the function threw. The exception goes no further: it would end the host's process.
  bool run() const {
    try {
      function(context);
      return true;
    } catch (...) {
      return false;
    }
  }
};

}  // namespace pl::varro
