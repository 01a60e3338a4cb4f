#include <TevraPlatform/PLCollections.h>

#include <algorithm>

#include "platform/plinth/Container.h"
#include "platform/plinth/HashTable.h"

struct PLSet final : pl::Container {
  static constexpr pl::Type kType = pl::Type::Set;

  PLSet() : Container(kType, pl::Kind::Mutable) {}

  size_t hash() const override { return members.size(); }

  pl::HashTable members;  ///< Keys without values.

 private:
  bool compareContents(const Container& other, Comparison& /*comparison*/) const override {
    const pl::HashTable& theirs = static_cast<const PLSet&>(other).members;
    const auto isShared = [&](const auto& member) { return theirs.find(member.key.get()) != nullptr; };
    return members.size() == theirs.size() && std::ranges::all_of(members.entries(), isShared);
  }

  void describeContents(Description& description) const override {
    description.addText("{(");
    for (const auto& member : members.entries()) {
      if (&member != &members.entries().front()) description.addText(", ");
      description.addObject(member.key.get());
    }
    description.addText(")}");
  }
};

PLTypeID PLSetGetTypeID() {
  return static_cast<PLTypeID>(PLSet::kType);
}

PLMutableSetRef PLSetCreateMutable() {
  return pl::create<PLSet>();
}

PLIndex PLSetGetCount(PLSetRef set) {
  return pl::as<PLSet>(set) ? std::ssize(set->members) : 0;
}

bool PLSetContainsValue(PLSetRef set, PLTypeRef value) {
  return pl::as<PLSet>(set) && value && set->members.find(value);
}

void PLSetAddValue(PLMutableSetRef set, PLTypeRef value) {
  if (pl::asMutable<PLSet>(set) && value) pl::unlessOutOfMemory([&] { set->members.set(value, nullptr); });
}

void PLSetRemoveValue(PLMutableSetRef set, PLTypeRef value) {
  if (pl::asMutable<PLSet>(set) && value) set->members.remove(value);
}

void PLSetGetValues(PLSetRef set, PLTypeRef* values) {
  if (!pl::as<PLSet>(set) || !values) return;
  std::ranges::transform(set->members.entries(), values, [](const auto& member) { return member.key.get(); });
}
