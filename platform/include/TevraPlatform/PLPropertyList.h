/// Property lists: trees of dictionaries with string keys, arrays, strings, data, numbers, booleans and
/// dates, in binary format 1.0 and XML 1.0. Any of them may be the root. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLPROPERTYLIST_H
#define TEVRA_PLATFORM_PLPROPERTYLIST_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

typedef int32_t PLMutability;
enum { kPLImmutable = 0, kPLMutableContainers = 1, kPLMutableContainersAndLeaves = 2 };

typedef int32_t PLPropertyListFormat;
enum { kPLPropertyListXMLFormat = 100, kPLPropertyListBinaryFormat = 200 };

/// Reads either format. Damaged or hostile input gives NULL and an error that the caller releases, in time
/// and memory bounded by the size of the input.
///
/// Containers may be nested 512 deep. No mutable object occurs twice in the result. An integer beyond int64_t
/// is read as a double. A DOCTYPE is ignored, so the use of an entity that it declares is an error.
PL_EXPORT PLTypeRef PLPropertyListCreateWithData(PLDataRef data, PLMutability mutability, PLErrorRef* error);

/// NULL, and an error that the caller releases, when the value holds anything that the format cannot,
/// holds itself, or is nested too deeply to be read back.
///
/// The binary format keeps every value exactly. XML keeps dates to the second and only in the years 1 to 9999,
/// and cannot hold lone surrogates or control characters other than tabs and line ends.
PL_EXPORT PLDataRef PLPropertyListCreateData(PLTypeRef value, PLPropertyListFormat format, PLErrorRef* error);

PL_END_DECLS

#endif
