#pragma once

#include <TevraCore/TevraCore.h>

#include <string_view>

#include "foundation/TEDictionary.h"
#include "fuzz/Scheduler.h"

namespace fuzz {

using namespace std::chrono_literals;

inline constinit const TEKey kUser{"1001"};

/// The library's host for the length of one input.
///
/// The library starts once in a process and never stops. So each input gets a client that the library has not met,
/// whose state it loads as it would at a launch, and an account that is removed afterwards.
class Host {
 public:
  explicit Host(std::string_view script);
  ~Host();

  PLStringRef client() const { return client_; }

  /// What the script says that an earlier launch has left.
  PLTypeRef stored() const { return script_.value(PLSTR("stored")); }

  /// Of the key-value store and the resource cache.
  static TEURL directory();

  static void signIn(PLStringRef tarn);

 private:
  TEString client_;
  TEDictionary script_;
};

}  // namespace fuzz
