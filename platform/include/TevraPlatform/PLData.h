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

PL_END_DECLS

#endif
