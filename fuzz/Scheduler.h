// Runs the library's queues on the fuzzer's own thread, under a clock that stands still until it is moved. An input
// so takes the same course each time, and no time is spent on waking threads.
#pragma once

#include <chrono>
#include <functional>

namespace fuzz {

/// Call it before the library is first used.
void freezeClock();

/// Has `work` take its turn among the queues.
void post(std::function<void()> work);

/// Runs all that is waiting, and all that it causes.
void settle();

/// Moves the clock on, and settles before that and at each timer.
void wait(std::chrono::seconds duration);

}  // namespace fuzz
