/*
 * Mutates a property list by its values, so that the result can still be parsed. The input is read
 * into a tree, a walk notes where each value below the root stands, and random draws choose a
 * place and the edit made there. The edit changes the tree itself, which is then written out
 * again. The seed fixes the draws made here, while changes to bytes and bits are left to
 * libFuzzer.
 */
#include "fuzz/Mutator.h"

#include <cfloat>
#include <cmath>
#include <random>

#include "foundation/TEPropertyList.h"

namespace fuzz {
namespace {

// Mostly edges of the integer types. Among the reals, 1e19 lies just beyond INT64_MAX, which is
// about 9.2e18.
constexpr int64_t kIntegers[] = {0, 1, -1, 2, 5, 8, 100, INT32_MAX, INT32_MIN, UINT32_MAX, INT64_MAX, INT64_MIN};
constexpr double kReals[] = {0, -1, 1e-9, 0.5, 90, 180, 1e10, -1e10, 1e19, DBL_MIN, DBL_MAX, INFINITY, -INFINITY, NAN};
// Strings that readScript turns into times when the input is run: "$NOW-100" becomes 100 seconds
// before the current time.
constexpr const char* kTimes[] = {"$NOW", "$NOW-100", "$NOW+100", "$UNIX-100", "$UNIX+20", "$UNIX+100"};

/// Where a value stands.
struct Place {
  TEValue container;
  TEValue key;  ///< Null in an array.
  PLIndex index = 0;
  TEValue value;

  /// Null only removes what is there. In an array the new value goes last.
  void replace(PLTypeRef replacement) const {
    TEMutableDictionary::from(container).set(key, replacement);
    // Later elements move down, so the indices in other places of this array are out of date
    // afterwards. Collect the places anew before a second edit.
    TEMutableArray::from(container).removeAt(index);
    TEMutableArray::from(container).append(replacement);
  }
};

// The root itself gets no place, so it is never replaced, and an empty root yields no places at
// all.
void collectPlaces(PLTypeRef container, std::vector<Place>& places) {
  for (const auto& [key, value] : TEPLDictionaryToMap(TECast<PLDictionaryRef>(container))) {
    places.push_back({.container = container, .key = key, .value = value});
    collectPlaces(value, places);
  }
  for (PLIndex index = 0; const PLTypeRef value : TEArray::from(container)) {
    places.push_back({.container = container, .index = index++, .value = value});
    collectPlaces(value, places);
  }
}

std::string mutateBytes(std::string_view original) {
  constexpr size_t kRoomToGrow = 32;
  std::string bytes(original);
  // The mutator may write up to the capacity it is given, so the room must exist beforehand: 10
  // bytes get a buffer of 42. The second resize cuts it to the length returned.
  bytes.resize(original.size() + kRoomToGrow);
  bytes.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(bytes.data()), original.size(), bytes.size()));
  return bytes;
}

template <class Number>
Number mutateBits(Number number) {
  // Size and capacity are equal, so the number cannot outgrow its storage. The returned size is
  // ignored, since the number keeps its full width.
  LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(&number), sizeof number, sizeof number);
  return number;
}

class Mutator {
 public:
  Mutator(PLTypeRef root, unsigned seed) : random_(seed) { collectPlaces(root, places_); }

  bool oneIn(unsigned count) { return random_() % count == 0; }

  // Makes one edit. The tests run in order, so each chance applies to what the earlier ones left:
  // 1/8 removes, 7/64 replaces with something unrelated, and about two thirds or more reach the
  // last line. Both places may be the same.
  void mutate() {
    if (places_.empty()) return;
    const Place& place = pick(places_);
    const Place& other = pick(places_);
    if (oneIn(8)) return place.replace(nullptr);
    if (oneIn(8)) return place.replace(oneIn(2) ? anyValue() : copyOf(other));
    if (oneIn(16) && other.key) return TEMutableDictionary::from(place.container).set(other.key, copyOf(other));
    if (oneIn(16) && place.key) return rename(place);
    place.replace(ofTheSameKind(place.value));
  }

 private:
  template <class Choices>
  auto pick(const Choices& choices) -> decltype(choices[0]) {
    // The choices must not be empty, or the remainder would divide by zero; mutate checks places_
    // for that.
    return choices[random_() % std::size(choices)];
  }

  // The copy must be deep: the other place may hold a container around the target, and inserting
  // that itself would close a cycle that no writer could finish.
  static TEBoxed copyOf(const Place& place) { return TEPLPropertyListCreateDeepCopy(place.value); }

  static void rename(const Place& place) {
    // Removal comes first, because the mutated name can equal the old one, and removing afterwards
    // would then lose the value.
    place.replace(nullptr);
    const std::string name = mutateBytes(TEPLStringDescription(TECast<PLStringRef>(place.key)));
    TEMutableDictionary::from(place.container).set(TEBoxed(name), place.value);
  }

  TEBoxed anyValue() {
    const TEBoxed values[] = {pick(kIntegers),
                              pick(kReals),
                              pick(kTimes),
                              true,
                              "",
                              TEPLDataCreate(""),
                              TEPLArrayCreateMutable(),
                              TEPLDictionaryCreateMutable()};
    return pick(values);
  }

  TEBoxed ofTheSameKind(PLTypeRef value) {
    if (const auto flag = TEPLBooleanGetValue(value)) return !*flag;
    if (const auto data = TECast<PLDataRef>(value)) return TEPLDataCreate(mutateBytes(TEPLDataBytes(data)));
    if (const auto text = TEPLStringToStdString(TECast<PLStringRef>(value))) {
      // A placeholder is swapped as a whole, since changed bytes could spoil its prefix. It has no
      // number of its own, so 0 stands in.
      const bool isTime = text->starts_with("$NOW") || text->starts_with("$UNIX");
      return isTime ? anotherNumber(0) : TEBoxed(mutateBytes(*text));
    }
    if (const auto number = TEPLNumberGetDouble(value)) return anotherNumber(*number);
    // Grows the array by copies of one element, so [a, b] may become [a, b, a]; one time in 16 it
    // gets twelve copies. Empty arrays and dictionaries fall through unchanged.
    if (const auto array = TEMutableArray::from(value); !array.empty()) {
      const PLTypeRef element = array.at(random_() % array.size());
      for (int count = oneIn(16) ? 12 : 1; count > 0; --count) array.append(TEPLPropertyListCreateDeepCopy(element));
    }
    return value;
  }

  TEBoxed anotherNumber(double number) {
    const TEBoxed numbers[] = {pick(kIntegers), pick(kReals), pick(kTimes), mutateBits(number),
                               mutateBits(*TEPLNumberGetInt32(TEBoxed(number)))};
    return pick(numbers);
  }

  std::mt19937 random_;
  std::vector<Place> places_;
};

}  // namespace

TEData mutatePropertyList(std::string_view input, unsigned seed) {
  const TEValue root = TEPLPropertyListCreateWithData(TEPLDataCreate(input), kPLMutableContainers);
  Mutator mutator(root, seed);
  mutator.mutate();

  // XML can be read by whoever has to mend the fault, but cannot hold every string.
  TEData xml = TEAdopt(PLPropertyListCreateData(root, kPLPropertyListXMLFormat, nullptr));
  // The draw takes place only if XML could be written; then three in four results are XML.
  return xml && !mutator.oneIn(4) ? xml : TEPLPropertyListCreateData(root);
}

}  // namespace fuzz
