// One program for all targets: tevra_fuzz --target=<name> [libFuzzer's arguments]
#include <algorithm>
#include <filesystem>
#include <span>

#include "fuzz/Check.h"
#include "fuzz/Mutator.h"
#include "fuzz/Targets.h"

namespace {

using namespace fuzz;

struct Target {
  std::string_view name;  ///< Also that of its folder in corpus/.
  void (*run)(std::string_view input);
  unsigned treeMutationPercentage = 100;  ///< The other mutations are libFuzzer's own, of bytes.
};

template <void (*kUse)(Host&)>
void scripted(std::string_view script) {
  Host host(script);
  kUse(host);
}

constexpr Target kTargets[] = {
    {"plist", readPropertyList, 20},
    {"json", readJSON, 0},
    {"message", readMessage, 0},
    {"ads", scripted<showAds>},
    {"slots", scripted<playRadio>},
    {"store", scripted<useAccount>},
    {"ad-cache", scripted<loadAdCache>},
    {"events", scripted<loadEvents>},
    {"accounts", scripted<loadAccounts>},
    {"radio-client", scripted<loadRadioClient>},
    {"resource-index", scripted<loadResourceIndex>},
};

const Target* target = nullptr;

std::string_view bytesAt(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// SQLite makes a journal and waits for the disk at each change it stores, which took far longer than the rest of an
/// input. The store lasts only as long as the process, so it may as well be in memory. libFuzzer's own files of a
/// -fork run go there too.
void keepFilesInMemory() {
  constexpr const char* kMemory = "/dev/shm";
  if (std::filesystem::is_directory(kMemory)) setenv("TMPDIR", kMemory, 1);
}

}  // namespace

// Enough for several inputs. With the defaults, half the time goes on fresh pages and on the stacks of allocations.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options() {
  return "quarantine_size_mb=16:malloc_context_size=8";
}

extern "C" int LLVMFuzzerInitialize(int* count, char*** arguments) {
  keepFilesInMemory();
  for (const char* argument : std::span(*arguments, *count)) {
    for (const Target& candidate : kTargets) {
      if (argument == "--target=" + std::string(candidate.name)) target = &candidate;
    }
  }
  check(target, "--target= names a target");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  target->run(bytesAt(data, size));
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t capacity, unsigned seed) {
  const bool wantsTree = seed % 100 < target->treeMutationPercentage;
  const TEData mutated = wantsTree ? mutatePropertyList(bytesAt(data, size), seed) : nullptr;
  const std::string_view bytes = TEPLDataBytes(mutated);
  if (bytes.empty() || bytes.size() > capacity) return LLVMFuzzerMutate(data, size, capacity);
  std::ranges::copy(bytes, data);
  return bytes.size();
}
