#include "platform/plinth/plist/Tree.h"

#include <TevraPlatform/PLCollections.h>

#include <string>

#include "platform/plinth/Support.h"

namespace pl::plist {
namespace {

constexpr size_t kMaxDepth = 512;

/// Every `stride`-th of the values, from the one at `first` on.
std::vector<PLTypeRef> borrow(std::span<const Value> values, size_t first, size_t stride) {
  std::vector<PLTypeRef> borrowed;
  borrowed.reserve(values.size() / stride);
  for (size_t i = first; i < values.size(); i += stride) borrowed.push_back(values[i].get());
  return borrowed;
}

void checkKey(PLTypeRef key) {
  if (PLGetTypeID(key) != PLStringGetTypeID()) throw Failure("A dictionary has a key that is not a string");
}

}  // namespace

void checkDepth(size_t enclosing) {
  if (enclosing >= kMaxDepth) throw Failure("Containers are nested too deeply");
}

Value makeInteger(int64_t value) {
  return Value::adopt(PLNumberCreate(kPLNumberSInt64Type, &value));
}

Value makeReal(double value) {
  return Value::adopt(PLNumberCreate(kPLNumberDoubleType, &value));
}

Value makeArray(std::span<const Value> elements, PLMutability mutability) {
  if (mutability == kPLImmutable) return Value::adopt(PLArrayCreate(borrow(elements, 0, 1).data(), elements.size()));

  auto array = adopt(PLArrayCreateMutable());
  for (const Value& element : elements) PLArrayAppendValue(array.get(), element.get());
  return Value::adopt(array.detach());
}

Value makeDictionary(std::span<const Value> keysAndValues, PLMutability mutability) {
  if (keysAndValues.size() % 2 != 0) throw Failure("A dictionary has a key without a value");
  const auto keys = borrow(keysAndValues, 0, 2);
  const auto values = borrow(keysAndValues, 1, 2);
  for (const PLTypeRef key : keys) checkKey(key);
  if (mutability == kPLImmutable) return Value::adopt(PLDictionaryCreate(keys.data(), values.data(), keys.size()));

  auto dictionary = adopt(PLDictionaryCreateMutableWithCapacity(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) PLDictionarySetValue(dictionary.get(), keys[i], values[i]);
  return Value::adopt(dictionary.detach());
}

Value finishLeaf(Value leaf, PLMutability mutability) {
  if (mutability != kPLMutableContainersAndLeaves) return leaf;
  switch (typeOf(leaf.get())) {
    case Type::String:
      return Value::adopt(PLStringCreateMutableCopy(static_cast<PLStringRef>(leaf.get())));
    case Type::Data:
      return Value::adopt(PLDataCreateMutableCopy(static_cast<PLDataRef>(leaf.get())));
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
  const auto add = [](PLTypeRef key, PLTypeRef value, void* context) {
    auto* self = static_cast<OpenContainer*>(context);
    self->keys_.push_back(static_cast<PLStringRef>(key));
    self->values_.push_back(value);
  };
  PLDictionaryApplyFunction(dictionary, add, this);
  for (const PLStringRef key : keys_) checkKey(key);
}

}  // namespace pl::plist
