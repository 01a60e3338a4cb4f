/*
 * Turns each exported function into an Export that can be called without knowing its signature.
 * The parameter types, deduced by describe, decide which positions can have a flaw, and
 * ArgumentSource makes a sound or flawed value for each. The bits in Flaws::positions tie the two
 * together: cases picks them from the mask of possible positions, and next reads them back in the
 * same order. Results are released according to the function's name or type.
 */
#include "tests/faults/Exports.h"

#include <TevraCore/TEProtocolObjects.h>
#include <TevraCore/TevraCore.h>

#include <limits>
#include <tuple>

#include "protocol_dictionary/TEProtocolRegistry.h"
#include "tests/faults/FailingAllocation.h"

namespace test {
namespace {

template <class T, class... Others>
concept OneOf = (std::is_same_v<T, Others> || ...);

// Enumerations count as integers, so they too are tried beyond their named values. A bool has no
// such extremes.
template <class T>
concept Integer = (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;

template <class T>
bool canHave(Flaw flaw) {
  if (flaw == Flaw::Null) return std::is_pointer_v<T>;
  if (flaw == Flaw::WrongType) return TEPlatformPointer<T>;
  return std::is_floating_point_v<T> || (Integer<T> && (flaw == Flaw::Lowest || flaw == Flaw::Highest));
}

// Bit 0 stands for the first parameter. For a string, an int32_t and a double, Highest gives
// binary 110, which is 6, and Null gives 1.
template <class... Parameters>
unsigned positionsThatCanHave([[maybe_unused]] Flaw flaw) {
  unsigned positions = 0;
  [[maybe_unused]] unsigned position = 0;
  ((positions |= unsigned{canHave<Parameters>(flaw)} << position++), ...);
  return positions;
}

template <class T>
T flawed(Flaw flaw) {
  using Limits = std::numeric_limits<std::conditional_t<std::is_enum_v<T>, int32_t, T>>;
  // A real boolean object stands in for the expected type, so the call meets a wrong type and not
  // a bad address. An enumeration takes the limits of int32_t, as numeric_limits has none for it.
  if constexpr (TEPlatformPointer<T>) {
    return flaw == Flaw::Null ? nullptr : static_cast<T>(PLTypeRef{kPLBooleanTrue});
  } else if constexpr (std::is_pointer_v<T>) {
    return nullptr;
  } else {
    if (flaw == Flaw::Lowest) return static_cast<T>(Limits::lowest());
    if (flaw == Flaw::Highest) return static_cast<T>(Limits::max());
    return static_cast<T>(flaw == Flaw::Infinite ? Limits::infinity() : Limits::quiet_NaN());
  }
}

/// Gives the arguments of one call, from left to right, and owns what they point to.
class ArgumentSource {
 public:
  ArgumentSource(const Arguments& arguments, Flaws flaws) : arguments_(arguments), flaws_(flaws) {}

  template <class T>
  T next() {
    // The position moves on for every parameter, even a reference that can have no flaw, to stay
    // in step with the mask.
    const bool isFlawed = (flaws_.positions >> position_++ & 1) != 0;
    if constexpr (std::is_reference_v<T>) {
      return bytes_;
    } else {
      // Made even if a flaw replaces it, so that the strings are still counted: after a null first
      // string, the second parameter gets laterString.
      const T value = sound(T{});
      return isFlawed ? flawed<T>(flaws_.kind) : value;
    }
  }

 private:
  // The argument only chooses the type.
  PLStringRef sound(PLStringRef) { return stringCount_++ == 0 ? arguments_.firstString : arguments_.laterString; }
  PLURLRef sound(PLURLRef) { return arguments_.url; }
  PLDataRef sound(PLDataRef) { return arguments_.data; }
  PLArrayRef sound(PLArrayRef) { return arguments_.array; }
  PLDictionaryRef sound(PLDictionaryRef) { return arguments_.dictionary; }
  PLTypeRef sound(PLTypeRef) { return arguments_.dictionary; }
  PLErrorRef* sound(PLErrorRef*) { return error_.out(); }
  PLAbsoluteTime* sound(PLAbsoluteTime*) { return &time_; }
  void* sound(void*) { return this; }
  bool sound(bool) { return true; }
  // Being no template, this is preferred to the overload for integers, which would pass a token as
  // the type.
  TECreativeType sound(TECreativeType) { return kTECreativeType_Banner; }
  auto sound(Integer auto number) { return static_cast<decltype(number)>(arguments_.integer); }
  auto sound(std::floating_point auto number) { return static_cast<decltype(number)>(2.5); }

  TEMessage* sound(OneOf<TEMessage*, const TEMessage*> auto) {
    message_ = TEProtocolCreateMessage(kTERequestType_AdBatch, TEMessageRole::Request, nullptr);
    return message_.get();
  }

  template <class Result, class... Parameters>
  auto sound(Result (*)(Parameters...)) {
    return +[](Parameters...) { return Result(); };
  }

  const Arguments& arguments_;
  const Flaws flaws_;
  unsigned position_ = 0;
  int stringCount_ = 0;

  std::string bytes_;
  TEError error_;
  PLAbsoluteTime time_ = 0;
  TEMessagePointer message_;
};

template <class Result, class... Parameters, class Function>
Export makeExport(const std::string& name, Function function) {
  // By the naming rule for ownership, only these results belong to the caller. Releasing another
  // would take away a reference that the library still holds.
  const bool handsOver = name.find("Copy") != std::string::npos || name.find("Create") != std::string::npos;
  const auto call = [=](const Arguments& arguments, Flaws flaws) {
    [[maybe_unused]] ArgumentSource source(arguments, flaws);
    // The braces guarantee evaluation from left to right, on which the counting in next depends.
    // The failure is armed only afterwards, so that making the arguments uses up none of the
    // successes.
    const std::tuple<Parameters...> values{source.next<Parameters>()...};
    const FailingAllocation failure(flaws.failingAllocation);
    if constexpr (TEPlatformPointer<Result>) {
      const Result result = std::apply(function, values);
      if (handsOver) PLRelease(result);
    } else if constexpr (std::is_same_v<Result, TEMessage*>) {
      const TEMessagePointer result(std::apply(function, values));
    } else {
      std::apply(function, values);
    }
    return failure.hasHappened();
  };
  return {name, !std::is_void_v<Result>, positionsThatCanHave<Parameters...>, call};
}

template <class Result, class... Parameters>
Export describe(const char* name, Result (*function)(Parameters...)) {
  return makeExport<Result, Parameters...>(name, function);
}

/// A list of pairs, which is given one.
Export describe(const char* name, void (*function)(PLStringRef, ...)) {
  // The typed null at the end closes the list. It is not among the parameters, so it never gets a
  // flaw.
  return makeExport<void, PLStringRef, PLTypeRef, PLStringRef>(
      name, [function](auto... values) { function(values..., PLTypeRef{}); });
}

}  // namespace

std::vector<Flaws> Export::cases(Flaw kind) const {
  const unsigned all = positionsThatCanHave(kind);
  std::vector<Flaws> found;
  // With a mask of 6, this gives 2 and 4, and the line after the loop adds 6. A mask with a single
  // bit is left to that line, so no case comes twice.
  for (unsigned one = 1; one < all; one <<= 1) {
    if ((all & one) != 0) found.push_back({kind, one});
  }
  // A function without pointers is called all the same.
  if (all != 0 || kind == Flaw::Null) found.push_back({kind, all});
  return found;
}

// Built once, on the first call. The included file stands inside the braces, so it must consist of
// initializers for the list.
const std::vector<Export>& allExports() {
  static const std::vector<Export> exports{
#include "ExportedFunctions.inc"
  };
  return exports;
}

}  // namespace test
