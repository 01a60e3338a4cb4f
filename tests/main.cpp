#include <gmock/gmock.h>

#include "tests/support/Sandbox.h"

// The system's httplib is not built for ThreadSanitizer, which sees its copies of memory but not the guards of its
// static variables, and so would report races that are not there.
extern "C" [[gnu::visibility("default")]] const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so";
}

// The C library loses its copy of LOCPATH whenever a locale is made.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep";
}

int main(int argc, char** argv) {
  test::sandbox();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
