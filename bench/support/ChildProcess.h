#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace bench {

/// Runs a function in a copy of this process, which must not have started a thread yet.
class ChildProcess {
 public:
  /// What the function throws is printed, and fails the child.
  explicit ChildProcess(const std::function<void()>& function) : identifier_(fork()) {
    // Without the exit handlers, which are the parent's.
    if (identifier_ == 0) _exit(run(function));
  }

  /// Gives whether the function returned.
  bool wait() const {
    int status = 0;
    return identifier_ > 0 && waitpid(identifier_, &status, 0) == identifier_ && status == 0;
  }

 private:
  static int run(const std::function<void()>& function) try {
    function();
    return EXIT_SUCCESS;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return EXIT_FAILURE;
  }

  const pid_t identifier_;
};

}  // namespace bench
