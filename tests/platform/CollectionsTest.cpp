/*
 * Checks arrays, dictionaries and sets: how they treat null and bad indexes, what order they keep,
 * when they are equal and how they are described. Small helpers build each collection from a list
 * of raw pointers and return it as an owning reference. The later tests go to extremes, with very
 * deep nesting, containers that hold themselves, and several threads that read and release the
 * same objects.
 */
#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <climits>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "platform/plinth/Support.h"

namespace {

using pl::adopt;
using pl::makeString;
using testing::HasSubstr;
using Value = pl::Ref<PLTypeRef>;

std::string describe(PLTypeRef object) {
  return std::string(pl::text(adopt(PLCopyDescription(object)).get()));
}

Value number(int64_t value) {
  return adopt<PLTypeRef>(PLNumberCreate(kPLNumberSInt64Type, &value));
}

Value array(const std::vector<PLTypeRef>& values) {
  return adopt<PLTypeRef>(PLArrayCreate(values.data(), std::ssize(values)));
}

// The count comes from the keys alone, so `values` must be at least as long.
Value dictionary(const std::vector<PLTypeRef>& keys, const std::vector<PLTypeRef>& values) {
  return adopt<PLTypeRef>(PLDictionaryCreate(keys.data(), values.data(), std::ssize(keys)));
}

Value set(const std::vector<PLTypeRef>& members) {
  const PLMutableSetRef created = PLSetCreateMutable();
  for (const PLTypeRef member : members) PLSetAddValue(created, member);
  return adopt<PLTypeRef>(created);
}

TEST(Collections, AnArrayIgnoresNullAndIndexesOutOfRange) {
  const Value original = array({PLSTR("a"), nullptr, PLSTR("b")});
  const auto copy = adopt(PLArrayCreateMutableCopy(static_cast<PLArrayRef>(original.get())));
  PLArrayAppendValue(copy.get(), nullptr);
  PLArrayAppendValue(copy.get(), makeString("c").get());
  // The copy holds a, b, c here. Index -1 and index 3, just past the end, change nothing; index 0
  // then removes "a".
  for (const PLIndex index : {-1, 3, 0}) PLArrayRemoveValueAtIndex(copy.get(), index);

  EXPECT_EQ(describe(original.get()), "(a, b)");
  EXPECT_EQ(describe(copy.get()), "(b, c)");
  EXPECT_EQ(PLArrayGetValueAtIndex(copy.get(), 0), PLSTR("b"));
  EXPECT_EQ(PLArrayGetValueAtIndex(copy.get(), 2), nullptr);
  EXPECT_EQ(PLArrayGetValueAtIndex(copy.get(), -1), nullptr);
}

TEST(Collections, ADictionaryAgreesWithAMapThroughRandomChanges) {
  for (const int keyCount : {6, 20, 500}) {
    // Odd numbers become number keys and even ones string keys, so both types share one table.
    const auto keyFor = [](int n) { return n % 2 ? number(n) : Value(makeString(std::to_string(n)).get()); };
    auto actual = adopt(PLDictionaryCreateMutable());
    std::map<int, int> expected;
    // The seed is fixed, so a failing step can be reproduced.
    std::minstd_rand random(keyCount);

    for (int step = 1; step <= 5000; ++step) {
      const int n = random() % keyCount;
      if (random() % 3 == 0) {
        PLDictionaryRemoveValue(actual.get(), keyFor(n).get());
        expected.erase(n);
      } else {
        PLDictionarySetValue(actual.get(), keyFor(n).get(), number(step).get());
        expected[n] = step;
      }
      // Work goes on with a copy now and then, so a copy must bear later removals and insertions
      // as well as the original does.
      if (step % 100 == 0) actual = adopt(PLDictionaryCreateMutableCopy(actual.get()));

      const int probe = random() % keyCount;
      // For an absent key both sides are null, and PLEqual has to call two nulls equal.
      const Value value = expected.contains(probe) ? number(expected[probe]) : Value();
      ASSERT_TRUE(PLEqual(PLDictionaryGetValue(actual.get(), keyFor(probe).get()), value.get())) << step;
      ASSERT_EQ(PLDictionaryGetCount(actual.get()), std::ssize(expected));
    }
  }
}

TEST(Collections, ADictionaryIsVisitedInTheOrderOfInsertion) {
  // The capacity is a mere hint: a huge one must not lead to an allocation of that size.
  const auto letters = adopt(PLDictionaryCreateMutableWithCapacity(LONG_MAX));
  for (const char letter : std::string_view("thequickbrownfoxthe")) {
    PLDictionarySetValue(letters.get(), makeString({&letter, 1}).get(), kPLNull);
  }
  std::string order;
  const auto appendKey = [](PLTypeRef key, PLTypeRef, void* out) { *static_cast<std::string*>(out) += describe(key); };
  PLDictionaryApplyFunction(letters.get(), appendKey, &order);
  // Setting a key again leaves it in its first place: the "o" of "fox" and the final "the" add
  // nothing, so "x" follows "f".
  EXPECT_EQ(order, "thequickbrownfx");
}

TEST(Collections, ASetHoldsACopyOfEachDistinctString) {
  const auto changing = adopt(PLStringCreateMutableCopy(PLSTR("a")));
  const auto members = adopt(PLSetCreateMutable());
  for (const PLStringRef member : {PLStringRef{changing.get()}, PLSTR("a"), PLSTR("b"), PLSTR("c")}) {
    PLSetAddValue(members.get(), member);
  }
  // The set must hold a copy of the string. It was "a" when added and is "az" now, but the member
  // stays "a", and its hash still fits its place.
  PLStringAppend(changing.get(), PLSTR("z"));
  PLSetRemoveValue(members.get(), makeString("c").get());

  EXPECT_TRUE(PLSetContainsValue(members.get(), PLSTR("a")));
  EXPECT_FALSE(PLSetContainsValue(members.get(), changing.get()));
  std::vector<PLTypeRef> values(PLSetGetCount(members.get()));
  PLSetGetValues(members.get(), values.data());
  EXPECT_EQ(describe(array(values).get()), "(a, b)");
}

TEST(Collections, AreEqualByContent) {
  const PLStringRef a = PLSTR("a");
  const PLStringRef b = PLSTR("b");
  // Called twice, this makes separate collections with the same content, so equality cannot rest
  // on comparing pointers. No two entries of the list are equal, so entry i on the left may match
  // entry i on the right alone.
  const auto variants = [&] {
    return std::vector{
        array({}),
        array({a, b}),
        array({b, a}),
        array({array({a}).get()}),
        array({array({b}).get()}),
        array({set({a}).get()}),
        set({}),
        set({a}),
        set({array({a}).get()}),
        set({array({b}).get()}),
        dictionary({}, {}),
        dictionary({a}, {b}),
        dictionary({b}, {b}),
        dictionary({a}, {array({b}).get()}),
        dictionary({a, b}, {b, a}),
    };
  };
  const auto left = variants();
  const auto right = variants();
  for (size_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(PLHash(left[i].get()), PLHash(right[i].get()));
    for (size_t j = 0; j < right.size(); ++j)
      EXPECT_EQ(PLEqual(left[i].get(), right[j].get()), i == j) << i << " " << j;
  }
  EXPECT_TRUE(PLEqual(set({a, b}).get(), set({b, a}).get()));
  EXPECT_TRUE(PLEqual(dictionary({a, b}, {b, a}).get(), dictionary({b, a}, {a, b}).get()));
}

TEST(Collections, AreDescribedOnOneLine) {
  // Data is described by its length, so its content does not end up in the text.
  const Value list = array({number(1).get(), kPLBooleanFalse, kPLNull, pl::makeData("secret").get()});
  EXPECT_EQ(describe(dictionary({PLSTR("list"), PLSTR("set")}, {list.get(), set({PLSTR("x")}).get()}).get()),
            "{list = (1, false, <null>, <6 bytes>); set = {(x)}}");
}

TEST(Collections, SurviveAnyDepthOfNesting) {
  const auto nest = [](PLTypeRef core) {
    Value value(core);
    // Each round adds a dictionary and an array. Comparing, describing and finally releasing such
    // a value must not take a stack frame for each level.
    for (int depth = 0; depth < 100'000; ++depth) value = dictionary({PLSTR("k")}, {array({value.get()}).get()});
    return value;
  };
  const Value deep = nest(kPLBooleanTrue);
  EXPECT_TRUE(PLEqual(deep.get(), nest(kPLBooleanTrue).get()));
  EXPECT_FALSE(PLEqual(deep.get(), nest(kPLBooleanFalse).get()));
  EXPECT_THAT(describe(deep.get()), HasSubstr("(...)"));
}

TEST(Collections, GiveUpComparingSetsNestedWithoutEnd) {
  Value a = set({});
  Value b = set({});
  for (int depth = 0; depth < 100'000; ++depth) {
    a = set({a.get()});
    b = set({b.get()});
  }
  // The two are built alike, yet the answer is false: unlike the arrays and dictionaries above,
  // sets nested this deeply are not compared to the end.
  EXPECT_FALSE(PLEqual(a.get(), b.get()));
}

TEST(Collections, SurviveHoldingThemselves) {
  const pl::Ref<PLMutableArrayRef> arrays[] = {adopt(PLArrayCreateMutable()), adopt(PLArrayCreateMutable())};
  for (const auto& loop : arrays) {
    // Each array holds itself three times, so a comparison that followed every path would triple
    // its work at each level and not come to an end.
    for (int i = 0; i < 3; ++i) PLArrayAppendValue(loop.get(), loop.get());
  }

  EXPECT_TRUE(PLEqual(arrays[0].get(), arrays[1].get()));
  EXPECT_THAT(describe(arrays[0].get()), HasSubstr("..."));

  // An array that holds itself keeps its own count above zero, so it must be emptied to be freed.
  for (const auto& loop : arrays) {
    while (PLArrayGetCount(loop.get()) > 0) PLArrayRemoveValueAtIndex(loop.get(), 0);
  }
}

TEST(Collections, MayBeReadAndReleasedByManyThreads) {
  std::vector<std::jthread> readers;
  const auto key = makeString("never hashed yet");
  // The dictionary's key is equal to `key` but made separately. `key` itself is first looked up
  // inside the threads, so whatever a string stores on first use would be written by several at
  // once.
  const Value shared = dictionary({PLSTR("never hashed yet")}, {array({makeString("é").get()}).get()});
  for (int i = 0; i < 4; ++i) {
    // Each thread has its own references. `key` and `shared` are declared after `readers` and so
    // are released before the threads are joined, which means that a reader may drop the last
    // reference.
    readers.emplace_back([key, shared] {
      const auto copy = adopt(PLDictionaryCreateMutableCopy(static_cast<PLDictionaryRef>(shared.get())));
      EXPECT_EQ(describe(PLDictionaryGetValue(copy.get(), key.get())), "(é)");
      EXPECT_TRUE(PLEqual(copy.get(), shared.get()));
    });
  }
}

}  // namespace
