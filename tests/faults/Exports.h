// Calling any exported function with arguments that are made from its parameter types.
#pragma once

#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TEDictionary.h"

namespace test {

/// What can be wrong with an argument. The first is for pointers, the second for objects, the rest for numbers.
enum class Flaw { Null, WrongType, Lowest, Highest, Infinite, NotANumber };

/// What is wrong with one call.
struct Flaws {
  Flaw kind = Flaw::Null;
  unsigned positions = 0;                                   ///< A bit for each parameter that has the flaw.
  int failingAllocation = std::numeric_limits<int>::max();  ///< On the calling thread, counted from 0.
};

/// The arguments that have no flaw. Callbacks do nothing, and the remaining types need no choice.
struct Arguments {
  TEString firstString;
  TEString laterString;
  TEURL url;
  TEData data;
  TEArray array;
  TEDictionary dictionary;
  int32_t integer = 1;
};

struct Export {
  /// For each parameter that can have the flaw, that one alone; and then all at once.
  std::vector<Flaws> cases(Flaw kind) const;

  bool isNamed(std::string_view part) const { return name.find(part) != std::string::npos; }

  std::string name;
  bool hasResult;
  unsigned (*positionsThatCanHave)(Flaw);

  /// Releases what the function hands over, and tells whether it came to the failing allocation.
  std::function<bool(const Arguments&, Flaws)> call;
};

/// Every function that the shared library exports.
const std::vector<Export>& allExports();

}  // namespace test
