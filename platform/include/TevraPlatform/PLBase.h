/// What all Plinth objects have in common. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLBASE_H
#define TEVRA_PLATFORM_PLBASE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PL_BEGIN_DECLS extern "C" {
#define PL_END_DECLS }
#else
#define PL_BEGIN_DECLS
#define PL_END_DECLS
#endif

#define PL_EXPORT extern __attribute__((visibility("default")))

PL_BEGIN_DECLS

typedef long PLIndex;
typedef unsigned long PLTypeID;

typedef const void* PLTypeRef;
typedef const struct PLArray* PLArrayRef;
typedef const struct PLBoolean* PLBooleanRef;
typedef const struct PLData* PLDataRef;
typedef const struct PLDate* PLDateRef;
typedef const struct PLDictionary* PLDictionaryRef;
typedef const struct PLError* PLErrorRef;
typedef const struct PLNull* PLNullRef;
typedef const struct PLNumber* PLNumberRef;
typedef const struct PLSet* PLSetRef;
typedef const struct PLString* PLStringRef;
typedef const struct PLURL* PLURLRef;
typedef const struct PLUUID* PLUUIDRef;

typedef struct PLArray* PLMutableArrayRef;
typedef struct PLData* PLMutableDataRef;
typedef struct PLDictionary* PLMutableDictionaryRef;
typedef struct PLSet* PLMutableSetRef;
typedef struct PLString* PLMutableStringRef;

/// Takes a reference and returns its argument.
PL_EXPORT PLTypeRef PLRetain(PLTypeRef object);
PL_EXPORT void PLRelease(PLTypeRef object);

/// The object's type, to compare with PLStringGetTypeID() and its kin. No type has the identifier 0.
PL_EXPORT PLTypeID PLGetTypeID(PLTypeRef object);

/// The name of a type, such as "PLString".
PL_EXPORT PLStringRef PLCopyTypeIDDescription(PLTypeID type);

/// Whether the object is a string, data or container that may be changed.
PL_EXPORT bool PLIsMutable(PLTypeRef object);

/// Equality of content. Numbers are compared by value, whatever their types. NULL equals only NULL.
/// Containers are compared to any depth, except that keys and set members nested over 32 deep count as unequal.
PL_EXPORT bool PLEqual(PLTypeRef a, PLTypeRef b);

/// Equal objects have equal hashes.
PL_EXPORT size_t PLHash(PLTypeRef object);

/// A text for people, on one line; what "%@" prints. A string describes itself as it stands, a URL as its
/// string, a number as the shortest decimal that reads back as the same value, NULL as "(null)".
/// Data is described by its length alone, so that a secret never reaches a log by accident.
/// Containers that are too deep or too many to show appear as "...".
PL_EXPORT PLStringRef PLCopyDescription(PLTypeRef object);

/// The object that stands for "no value" inside a container. There is only one, so compare by address.
PL_EXPORT const PLNullRef kPLNull;

PL_END_DECLS

#endif
