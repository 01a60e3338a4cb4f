/// Arrays, dictionaries and sets. The conventions are in Plinth.h.
///
/// A container never holds NULL: adding it is ignored. Keys and members are compared with PLEqual, and a
/// mutable string is copied when it becomes one. Copies are shallow.
#ifndef TEVRA_PLATFORM_PLCOLLECTIONS_H
#define TEVRA_PLATFORM_PLCOLLECTIONS_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

PL_EXPORT PLTypeID PLArrayGetTypeID(void);
PL_EXPORT PLArrayRef PLArrayCreate(const PLTypeRef* values, PLIndex count);
PL_EXPORT PLMutableArrayRef PLArrayCreateMutable(void);
PL_EXPORT PLMutableArrayRef PLArrayCreateMutableCopy(PLArrayRef array);
PL_EXPORT PLIndex PLArrayGetCount(PLArrayRef array);

/// NULL when the index is out of range.
PL_EXPORT PLTypeRef PLArrayGetValueAtIndex(PLArrayRef array, PLIndex index);
PL_EXPORT void PLArrayAppendValue(PLMutableArrayRef array, PLTypeRef value);

/// An index out of range is ignored.
PL_EXPORT void PLArrayRemoveValueAtIndex(PLMutableArrayRef array, PLIndex index);

PL_EXPORT PLTypeID PLDictionaryGetTypeID(void);
PL_EXPORT PLDictionaryRef PLDictionaryCreate(const PLTypeRef* keys, const PLTypeRef* values, PLIndex count);
PL_EXPORT PLMutableDictionaryRef PLDictionaryCreateMutable(void);

/// The same, with room for `capacity` entries before it has to grow.
PL_EXPORT PLMutableDictionaryRef PLDictionaryCreateMutableWithCapacity(PLIndex capacity);
PL_EXPORT PLMutableDictionaryRef PLDictionaryCreateMutableCopy(PLDictionaryRef dictionary);
PL_EXPORT PLIndex PLDictionaryGetCount(PLDictionaryRef dictionary);
PL_EXPORT PLTypeRef PLDictionaryGetValue(PLDictionaryRef dictionary, PLTypeRef key);
PL_EXPORT void PLDictionarySetValue(PLMutableDictionaryRef dictionary, PLTypeRef key, PLTypeRef value);
PL_EXPORT void PLDictionaryRemoveValue(PLMutableDictionaryRef dictionary, PLTypeRef key);

typedef void (*PLDictionaryApplier)(PLTypeRef key, PLTypeRef value, void* context);

/// Calls `applier`, which must not change the dictionary, for each entry. The order is that of insertion
/// until an entry is removed, and never depends on addresses.
PL_EXPORT void PLDictionaryApplyFunction(PLDictionaryRef dictionary, PLDictionaryApplier applier, void* context);

PL_EXPORT PLTypeID PLSetGetTypeID(void);
PL_EXPORT PLMutableSetRef PLSetCreateMutable(void);
PL_EXPORT PLIndex PLSetGetCount(PLSetRef set);
PL_EXPORT bool PLSetContainsValue(PLSetRef set, PLTypeRef value);
PL_EXPORT void PLSetAddValue(PLMutableSetRef set, PLTypeRef value);
PL_EXPORT void PLSetRemoveValue(PLMutableSetRef set, PLTypeRef value);

/// Fills `values`, which has room for the set's count, in the order that a dictionary has.
PL_EXPORT void PLSetGetValues(PLSetRef set, PLTypeRef* values);

PL_END_DECLS

#endif
