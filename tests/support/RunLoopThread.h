#pragma once

#include <TevraPlatform/PLRunLoop.h>

#include <thread>

namespace test {

/// Runs the main run loop on a thread of its own for as long as it lives, as a host does.
class RunLoopThread {
 public:
  RunLoopThread() : thread_(PLRunLoopRun, PLRunLoopGetMain()) {}

  ~RunLoopThread() {
    PLRunLoopStop(PLRunLoopGetMain());
    thread_.join();
  }

  std::thread::id id() const { return thread_.get_id(); }

 private:
  std::thread thread_;
};

}  // namespace test
