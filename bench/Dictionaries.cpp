/*
 * Compares finding a key in the library's dictionary with finding it in a std::unordered_map. Both
 * hold the same 30 keys, from six subjects times five properties, such as "campaignDuration", and
 * one iteration is one look-up. The keys are made before the clock starts, so neither side pays
 * for building strings.
 */
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/Comparison.h"
#include "foundation/TEDictionary.h"

namespace bench {
namespace {

/// As many keys, and as long, as an ad's dictionary has.
std::vector<std::string> keyNames() {
  std::vector<std::string> names;
  for (const char* subject : {"ad", "line", "campaign", "creative", "impression", "transition"}) {
    for (const char* property : {"ID", "URL", "Type", "Duration", "Identifier"}) {
      names.push_back(std::string(subject) + property);
    }
  }
  return names;
}

void lookUpInDictionary(benchmark::State& state) {
  const TEMutableDictionary dictionary = TEPLDictionaryCreateMutable();
  std::vector<PLStringRef> keys;
  for (const std::string& name : keyNames()) {
    // The same references serve for setting and for looking up, so the timed loop creates no
    // string.
    keys.push_back(PLStringMakeConstant(name.c_str()));
    dictionary.set(keys.back(), kPLNull);
  }
  while (state.KeepRunningBatch(std::ssize(keys))) {
    // DoNotOptimize keeps the compiler from dropping a look-up whose result is not used.
    for (const PLStringRef key : keys) benchmark::DoNotOptimize(PLDictionaryGetValue(dictionary, key));
  }
}

void lookUpInUnorderedMap(benchmark::State& state) {
  const std::vector<std::string> keys = keyNames();
  std::unordered_map<std::string, PLTypeRef> map;
  for (const std::string& key : keys) map.emplace(key, kPLNull);
  while (state.KeepRunningBatch(std::ssize(keys))) {
    // Each key was put in above, so find() never returns end() and its result can be dereferenced.
    for (const std::string& key : keys) benchmark::DoNotOptimize(map.find(key)->second);
  }
}

const Declared kLookUp(timed({.name = "dictionary look-up by constant string / std::unordered_map::find",
                              .figure = lookUpInDictionary,
                              .baseline = lookUpInUnorderedMap,
                              .target = costAtMost(1)}));

}  // namespace
}  // namespace bench
