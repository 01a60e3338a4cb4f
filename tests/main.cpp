#include <gmock/gmock.h>

#include "tests/support/Sandbox.h"

int main(int argc, char** argv) {
  test::sandbox();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
