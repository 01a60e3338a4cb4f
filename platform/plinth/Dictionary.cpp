/*
 * Offers dictionaries through plain functions over an object that wraps one hash table. Functions
 * that take a dictionary first check its type, and those that change it also check that it is
 * mutable, so an unsuitable argument gives null, zero or no effect. Lookups, changes and iteration
 * then go straight to the table, which keeps the keys unique.
 */
#include "platform/plinth/Dictionary.h"

#include <algorithm>

// Keys are unique within a table, so with equal sizes it is enough to find each of our keys in the
// other table. The order of insertion plays no part. The cast relies on the caller having matched
// the types.
bool PLDictionary::compareContents(const Container& other, Comparison& comparison) const {
  const pl::HashTable& theirs = static_cast<const PLDictionary&>(other).table;
  return table.size() == theirs.size() && std::ranges::all_of(table.entries(), [&](const auto& entry) {
           const auto* match = theirs.find(entry.key.get());
           return match && comparison.require(entry.value.get(), match->value.get());
         });
}

void PLDictionary::describeContents(Description& description) const {
  description.addText("{");
  for (const auto& entry : table.entries()) {
    if (&entry != &table.entries().front()) description.addText("; ");
    description.addObject(entry.key.get());
    description.addText(" = ");
    description.addObject(entry.value.get());
  }
  description.addText("}");
}

PLTypeID PLDictionaryGetTypeID() {
  return static_cast<PLTypeID>(PLDictionary::kType);
}

PLDictionaryRef PLDictionaryCreate(const PLTypeRef* keys, const PLTypeRef* values, PLIndex count) {
  if (!pl::isRun(keys, count) || !pl::isRun(values, count)) return nullptr;
  return pl::unlessOutOfMemory([&] {
    pl::HashTable table;
    table.reserve(count);
    for (PLIndex i = 0; i < count; ++i) {
      // A pair with a null on either side is left out. A repeated key keeps its first place but
      // takes the last value: keys a, b, a with values 1, 2, 3 give a = 3, b = 2.
      if (keys[i] && values[i]) table.set(keys[i], values[i]);
    }
    return new PLDictionary(pl::Kind::Immutable, std::move(table));
  });
}

PLMutableDictionaryRef PLDictionaryCreateMutable() {
  return pl::create<PLDictionary>(pl::Kind::Mutable);
}

PLMutableDictionaryRef PLDictionaryCreateMutableWithCapacity(PLIndex capacity) {
  // The capacity is only a hint, and may come from a count in damaged input.
  constexpr PLIndex kMaxCapacity = 1 << 16;
  return pl::unlessOutOfMemory([&] {
    pl::HashTable table;
    // A negative capacity becomes 0 and a huge one 65536. The table still grows past that as
    // entries arrive.
    table.reserve(std::clamp<PLIndex>(capacity, 0, kMaxCapacity));
    return new PLDictionary(pl::Kind::Mutable, std::move(table));
  });
}

PLMutableDictionaryRef PLDictionaryCreateMutableCopy(PLDictionaryRef dictionary) {
  return pl::as<PLDictionary>(dictionary) ? pl::create<PLDictionary>(pl::Kind::Mutable, dictionary->table) : nullptr;
}

PLIndex PLDictionaryGetCount(PLDictionaryRef dictionary) {
  return pl::as<PLDictionary>(dictionary) ? std::ssize(dictionary->table) : 0;
}

PLTypeRef PLDictionaryGetValue(PLDictionaryRef dictionary, PLTypeRef key) {
  if (!pl::as<PLDictionary>(dictionary) || !key) return nullptr;
  const auto* entry = dictionary->table.find(key);
  return entry ? entry->value.get() : nullptr;
}

void PLDictionarySetValue(PLMutableDictionaryRef dictionary, PLTypeRef key, PLTypeRef value) {
  if (!pl::asMutable<PLDictionary>(dictionary) || !key || !value) return;
  pl::unlessOutOfMemory([&] { dictionary->table.set(key, value); });
}

void PLDictionaryRemoveValue(PLMutableDictionaryRef dictionary, PLTypeRef key) {
  if (pl::asMutable<PLDictionary>(dictionary) && key) dictionary->table.remove(key);
}

void PLDictionaryApplyFunction(PLDictionaryRef dictionary, PLDictionaryApplier applier, void* context) {
  if (!pl::as<PLDictionary>(dictionary) || !applier) return;
  // The loop walks the table's own storage, so the applier must not add or remove entries of this
  // dictionary.
  for (const auto& entry : dictionary->table.entries()) applier(entry.key.get(), entry.value.get(), context);
}
