#include <TevraPlatform/PLCollections.h>

#include <algorithm>
#include <vector>

#include "platform/plinth/Container.h"

struct PLArray final : pl::Container {
  static constexpr pl::Type kType = pl::Type::Array;

  using Values = std::vector<pl::Ref<PLTypeRef>>;

  explicit PLArray(pl::Kind kind, Values initial = {}) : Container(kType, kind), values(std::move(initial)) {}

  bool has(PLIndex index) const { return index >= 0 && index < std::ssize(values); }

  size_t hash() const override { return values.size(); }

  Values values;

 private:
  bool compareContents(const Container& other, Comparison& comparison) const override {
    return std::ranges::equal(values, static_cast<const PLArray&>(other).values,
                              [&](const auto& a, const auto& b) { return comparison.require(a.get(), b.get()); });
  }

  void describeContents(Description& description) const override {
    description.addText("(");
    for (const auto& value : values) {
      if (&value != &values.front()) description.addText(", ");
      description.addObject(value.get());
    }
    description.addText(")");
  }
};

PLTypeID PLArrayGetTypeID() {
  return static_cast<PLTypeID>(PLArray::kType);
}

PLArrayRef PLArrayCreate(const PLTypeRef* values, PLIndex count) {
  if (!pl::isRun(values, count)) return nullptr;
  return pl::unlessOutOfMemory([&] {
    PLArray::Values kept;
    kept.reserve(count);
    for (PLIndex i = 0; i < count; ++i) {
      if (values[i]) kept.emplace_back(values[i]);
    }
    return new PLArray(pl::Kind::Immutable, std::move(kept));
  });
}

PLMutableArrayRef PLArrayCreateMutable() {
  return pl::create<PLArray>(pl::Kind::Mutable);
}

PLMutableArrayRef PLArrayCreateMutableCopy(PLArrayRef array) {
  return pl::as<PLArray>(array) ? pl::create<PLArray>(pl::Kind::Mutable, array->values) : nullptr;
}

PLIndex PLArrayGetCount(PLArrayRef array) {
  return pl::as<PLArray>(array) ? std::ssize(array->values) : 0;
}

PLTypeRef PLArrayGetValueAtIndex(PLArrayRef array, PLIndex index) {
  return pl::as<PLArray>(array) && array->has(index) ? array->values[index].get() : nullptr;
}

void PLArrayAppendValue(PLMutableArrayRef array, PLTypeRef value) {
  if (pl::asMutable<PLArray>(array) && value) pl::unlessOutOfMemory([&] { array->values.emplace_back(value); });
}

void PLArrayRemoveValueAtIndex(PLMutableArrayRef array, PLIndex index) {
  if (!pl::asMutable<PLArray>(array) || !array->has(index)) return;
  // Released only once the array is whole again, since the value may be what keeps the array alive.
  const auto removed = std::move(array->values[index]);
  array->values.erase(array->values.begin() + index);
}
