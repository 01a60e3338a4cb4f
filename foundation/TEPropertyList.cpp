#include "foundation/TEPropertyList.h"

#include "foundation/TEDescriptions.h"
#include "foundation/TELog.h"
#include "foundation/TENesting.h"

namespace {

auto typeName(PLTypeRef value) {
  return [value] { return TEAdopt(PLCopyTypeIDDescription(PLGetTypeID(value))); };
}

struct Sanitizer {
  TEValue copy(PLTypeRef value, const TENesting& nesting) const {
    if (!value) return nullptr;
    if (const auto string = TECast<PLStringRef>(value)) {
      return copyLeaf(string, PLStringCreateCopy, PLStringCreateMutableCopy);
    }
    if (TECast<PLNumberRef>(value) || TECast<PLBooleanRef>(value) || TECast<PLDateRef>(value)) return value;
    if (const auto data = TECast<PLDataRef>(value)) return copyLeaf(data, PLDataCreateCopy, PLDataCreateMutableCopy);
    if (TECast<PLArrayRef>(value) || TECast<PLDictionaryRef>(value)) return copyContainer(value, nesting);

    TELog(TELogCategory::Internal, "Dropping invalid property list value of type '%@': %@,", typeName(value),
          TEDescribed(value));
    return nullptr;
  }

  TEValue copyLeaf(auto leaf, auto createCopy, auto createMutableCopy) const {
    if (!copyLeaves) return leaf;
    return TEAdopt<PLTypeRef>(mutableLeaves ? createMutableCopy(leaf) : createCopy(leaf));
  }

  TEValue copyContainer(PLTypeRef container, const TENesting& outer) const {
    if (!outer.admits(container)) {
      TELog(TELogCategory::Internal, "Dropping a property list container that holds itself or is nested too deeply.");
      return nullptr;
    }
    const TENesting nesting(outer, container);
    if (const TEArray array = TEArray::from(container)) return copyArray(array, nesting);
    return copyDictionary(TEDictionary::from(container), nesting);
  }

  TEValue copyArray(const TEArray& array, const TENesting& nesting) const {
    TEMutableArray result = TEPLArrayCreateMutable();
    for (const PLTypeRef element : array) result.append(copy(element, nesting));
    return result;
  }

  TEValue copyDictionary(const TEDictionary& dictionary, const TENesting& nesting) const {
    auto result = TEAdopt(PLDictionaryCreateMutableWithCapacity(dictionary.size()));
    for (const auto& [key, value] : TEPLDictionaryToMap(dictionary)) {
      if (!TECast<PLStringRef>(key)) {
        TELog(TELogCategory::Internal, "Property list keys must be strings; dropping key with invalid type '%@': %@",
              typeName(key), TEDescribed(key));
      } else if (const TEValue sanitized = copy(value, nesting)) {
        PLDictionarySetValue(result, key, sanitized);
      } else {
        TELog(TELogCategory::Internal, "Value for key '%@' is not a valid property list and will be dropped.", key);
      }
    }
    return result;
  }

  bool mutableLeaves;
  bool copyLeaves;
};

}  // namespace

TEValue TEPLPropertyListCreateWithData(PLDataRef data, PLMutability mutability, TEError* error) {
  return TEAdopt(PLPropertyListCreateWithData(data, mutability, error ? error->out() : nullptr));
}

TEData TEPLPropertyListCreateData(PLTypeRef value, TEError* error) {
  return TEAdopt(PLPropertyListCreateData(value, kPLPropertyListBinaryFormat, error ? error->out() : nullptr));
}

TEValue TEPLPropertyListCreateSanitizedCopy(PLTypeRef value, bool mutableLeaves, bool copyLeaves) {
  return Sanitizer{mutableLeaves, copyLeaves}.copy(value, {});
}
