/// Runs of bytes. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLDATA_H
#define TEVRA_PLATFORM_PLDATA_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

PL_EXPORT PLTypeID PLDataGetTypeID(void);

/// Copies the bytes. `bytes` may be NULL when `length` is 0.
PL_EXPORT PLDataRef PLDataCreate(const void* bytes, PLIndex length);

/// Immutable data with the same bytes, which may be the argument itself.
PL_EXPORT PLDataRef PLDataCreateCopy(PLDataRef data);
PL_EXPORT PLMutableDataRef PLDataCreateMutableCopy(PLDataRef data);
PL_EXPORT void PLDataAppendBytes(PLMutableDataRef data, const void* bytes, PLIndex length);

/// Valid while the data lives unchanged. Not NULL for empty data.
PL_EXPORT const uint8_t* PLDataGetBytePtr(PLDataRef data);
PL_EXPORT PLIndex PLDataGetLength(PLDataRef data);

/// The base64 of RFC 4648, padded and without line breaks.
PL_EXPORT PLStringRef PLDataCreateBase64String(PLDataRef data);

/// NULL when the length is not a multiple of four, or a character is neither in the alphabet nor "="; white
/// space is no exception. A "=" counts as the digit 0, and takes a byte off the end if it is one of the last two.
PL_EXPORT PLDataRef PLDataCreateWithBase64String(PLStringRef string);

PL_END_DECLS

#endif
