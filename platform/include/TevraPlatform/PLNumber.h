/// Numbers that remember their type, and the two booleans. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLNUMBER_H
#define TEVRA_PLATFORM_PLNUMBER_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

typedef enum {
  kPLNumberSInt32Type = 3,   ///< int32_t
  kPLNumberSInt64Type = 4,   ///< int64_t
  kPLNumberFloatType = 12,   ///< float
  kPLNumberDoubleType = 13,  ///< double
  kPLNumberIndexType = 14    ///< PLIndex
} PLNumberType;

PL_EXPORT PLTypeID PLNumberGetTypeID(void);

/// `value` points to a variable of the C type that `type` names.
PL_EXPORT PLNumberRef PLNumberCreate(PLNumberType type, const void* value);
PL_EXPORT PLNumberType PLNumberGetType(PLNumberRef number);

/// Stores the number as `type` and answers whether that lost nothing. Towards an integer, a fraction is cut
/// off, a value out of range saturates and NaN gives 0.
PL_EXPORT bool PLNumberGetValue(PLNumberRef number, PLNumberType type, void* value);

/// The number for people to read: no exponent, no grouping and at most six decimals, in every locale.
PL_EXPORT PLStringRef PLNumberFormatterCreateStringWithNumber(PLNumberRef number);

/// The only two booleans there are, so they may be compared by address. A boolean is not a number.
PL_EXPORT const PLBooleanRef kPLBooleanTrue;
PL_EXPORT const PLBooleanRef kPLBooleanFalse;

PL_EXPORT PLTypeID PLBooleanGetTypeID(void);
PL_EXPORT bool PLBooleanGetValue(PLBooleanRef boolean);

PL_END_DECLS

#endif
