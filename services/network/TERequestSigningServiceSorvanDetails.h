#pragma once

#include <TevraPlatform/PavaneVek.h>

#include "foundation/TEPLRetainedPointer.h"

/// Owns one session of the signing primitive, and speaks to it in platform data. An error code of 0 is a success.
class TERequestSigningServiceSorvanDetails {
 public:
  struct Step {
    PavaneVekStatus status;
    int32_t errorCode;
    TEData output;  ///< For the server, while the status is "continue".
  };

  struct Signature {
    int32_t errorCode;
    TEData bytes;
  };

  /// A session that cannot be set up shows when its exchange fails.
  TERequestSigningServiceSorvanDetails();
  TERequestSigningServiceSorvanDetails(const TERequestSigningServiceSorvanDetails&) = delete;
  TERequestSigningServiceSorvanDetails& operator=(const TERequestSigningServiceSorvanDetails&) = delete;
  ~TERequestSigningServiceSorvanDetails() { PavaneVekTearDown(session_); }

  Step exchange(PLDataRef input);
  Signature sign(PLDataRef body);
  int32_t verify(PLDataRef signature, PLDataRef body);

 private:
  PavaneVekSessionRef session_ = nullptr;
};
