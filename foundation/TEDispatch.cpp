#include "foundation/TEDispatch.h"

#include <exception>

void dispatch_detail::reportCurrentException() {
  try {
    throw;
  } catch (const std::exception& exception) {
    TEAssert(false, "Queued work was abandoned after an exception: %s", exception.what());
  } catch (...) {
    TEAssert(false, "Queued work was abandoned after an unknown exception.");
  }
}
