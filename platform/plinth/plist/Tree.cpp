#include "platform/plinth/plist/Tree.h"

#include <TevraPlatform/PLCollections.h>

#include <algorithm>
#include <string>

#include "platform/plinth/Dictionary.h"
#include "platform/plinth/Support.h"

namespace pl::plist {
namespace {

constexpr size_t kMaxDepth = 512;

PLStringRef asKey(PLTypeRef key) {
  if (PLGetTypeID(key) != PLStringGetTypeID()) throw Failure("A dictionary has a key that is not a string");
  return static_cast<PLStringRef>(key);
}

}  // namespace

void checkDepth(size_t enclosing) {
  if (enclosing >= kMaxDepth) throw Failure("Containers are nested too deeply");
}

Value makeInteger(int64_t value) {
  return ownValue(PLNumberCreate(kPLNumberSInt64Type, &value));
}

Value makeReal(double value) {
  return ownValue(PLNumberCreate(kPLNumberDoubleType, &value));
}

Value makeArray(std::span<const Value> elements, PLMutability mutability) {
  std::vector<PLTypeRef> borrowed(elements.size());
  std::ranges::transform(elements, borrowed.begin(), &Value::get);
  auto array = own(PLArrayCreate(borrowed.data(), borrowed.size()));
  return ownValue(mutability == kPLImmutable ? array.detach() : PLArrayCreateMutableCopy(array.get()));
}

Value makeDictionary(std::span<const Value> keysAndValues, PLMutability mutability) {
  if (keysAndValues.size() % 2 != 0) throw Failure("A dictionary has a key without a value");
  HashTable table;
  table.reserve(keysAndValues.size() / 2);
  for (size_t i = 0; i < keysAndValues.size(); i += 2) {
    table.set(asKey(keysAndValues[i].get()), keysAndValues[i + 1].get());
  }
  return ownValue(create<PLDictionary>(mutability == kPLImmutable ? Kind::Immutable : Kind::Mutable, std::move(table)));
}

Value finishLeaf(Value leaf, PLMutability mutability) {
  if (mutability != kPLMutableContainersAndLeaves) return leaf;
  switch (typeOf(leaf.get())) {
    case Type::String:
      return ownValue(PLStringCreateMutableCopy(static_cast<PLStringRef>(leaf.get())));
    case Type::Data:
      return ownValue(PLDataCreateMutableCopy(static_cast<PLDataRef>(leaf.get())));
    default:
      return leaf;
  }
}

Type typeOf(PLTypeRef value) {
  if (!value) throw Failure("There is no value");
  switch (const Type type = static_cast<const Object*>(value)->type()) {
    case Type::Boolean:
    case Type::Number:
    case Type::String:
    case Type::Data:
    case Type::Date:
    case Type::Array:
    case Type::Dictionary:
      return type;
    default:
      const auto name = adopt(PLCopyTypeIDDescription(PLGetTypeID(value)));
      throw Failure("It holds a value of the type " + std::string(text(name.get())));
  }
}

bool isInteger(PLNumberRef number) {
  const PLNumberType type = PLNumberGetType(number);
  return type != kPLNumberFloatType && type != kPLNumberDoubleType;
}

int64_t integerOf(PLNumberRef number) {
  int64_t value = 0;
  PLNumberGetValue(number, kPLNumberSInt64Type, &value);
  return value;
}

double realOf(PLNumberRef number) {
  double value = 0;
  PLNumberGetValue(number, kPLNumberDoubleType, &value);
  return value;
}

OpenContainer::OpenContainer(PLTypeRef container, const OpenContainer* parent)
    : container_(container), parent_(parent), depth_(parent ? parent->depth_ + 1 : 0) {
  checkDepth(depth_);
  for (const OpenContainer* outer = parent_; outer; outer = outer->parent_) {
    if (outer->container_ == container_) throw Failure("A container holds itself");
  }

  if (typeOf(container) == Type::Array) {
    collect(static_cast<PLArrayRef>(container));
  } else {
    collect(static_cast<PLDictionaryRef>(container));
  }
}

void OpenContainer::collect(PLArrayRef array) {
  values_.resize(PLArrayGetCount(array));
  for (size_t i = 0; i < values_.size(); ++i) values_[i] = PLArrayGetValueAtIndex(array, i);
}

void OpenContainer::collect(PLDictionaryRef dictionary) {
  keys_.reserve(PLDictionaryGetCount(dictionary));
  values_.reserve(PLDictionaryGetCount(dictionary));
  for (const auto& entry : dictionary->table.entries()) {
    keys_.push_back(asKey(entry.key.get()));
    values_.push_back(entry.value.get());
  }
}

}  // namespace pl::plist
