#pragma once

#include <chrono>
#include <new>
#include <thread>

namespace pl {

/// Runs `step` until it finds the memory that it needs. This is for the functions that can neither report a failure
/// nor throw, and whose work must not be lost. It must be harmless to repeat a step that has failed.
template <class Step>
decltype(auto) onceThereIsMemory(Step step) {
  while (true) {
    try {
      return step();
    } catch (const std::bad_alloc&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace pl
