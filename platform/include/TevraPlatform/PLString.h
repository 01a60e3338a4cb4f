/// Unicode strings and the formatter. The conventions are in Plinth.h.
///
/// Text goes in and out as UTF-8. Lengths and ranges count UTF-16 units.
#ifndef TEVRA_PLATFORM_PLSTRING_H
#define TEVRA_PLATFORM_PLSTRING_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

typedef struct {
  PLIndex location;
  PLIndex length;
} PLRange;

PL_EXPORT PLTypeID PLStringGetTypeID(void);

/// The one immortal string with this text: it need not be released, and costs nothing to retain.
PL_EXPORT PLStringRef PLStringMakeConstant(const char* text);

/// The constant string of a literal.
#ifdef __cplusplus
#define PLSTR(literal)                                                        \
  ([] {                                                                       \
    static const PLStringRef plLiteral = PLStringMakeConstant("" literal ""); \
    return plLiteral;                                                         \
  }())
#else
#define PLSTR(literal) PLStringMakeConstant("" literal "")
#endif

/// NULL when the text is not valid UTF-8.
PL_EXPORT PLStringRef PLStringCreateWithCString(const char* text);
PL_EXPORT PLStringRef PLStringCreateWithBytes(const void* bytes, PLIndex length);

/// Takes any units. A string with a lone surrogate keeps it, but has no UTF-8 form.
PL_EXPORT PLStringRef PLStringCreateWithCharacters(const uint16_t* units, PLIndex count);

/// An immutable string with the same text, which may be the argument itself.
PL_EXPORT PLStringRef PLStringCreateCopy(PLStringRef string);
PL_EXPORT PLMutableStringRef PLStringCreateMutableCopy(PLStringRef string);
PL_EXPORT void PLStringAppend(PLMutableStringRef string, PLStringRef suffix);

PL_EXPORT PLIndex PLStringGetLength(PLStringRef string);

/// Copies units into `buffer`. False, with nothing copied, when the range is not inside the string.
PL_EXPORT bool PLStringGetCharacters(PLStringRef string, PLRange range, uint16_t* buffer);

/// The zero-terminated UTF-8 text, valid while the string lives unchanged; NULL when it has no UTF-8 form.
/// `length` receives the number of bytes, which matters when the text itself holds U+0000.
PL_EXPORT const char* PLStringGetCString(PLStringRef string, PLIndex* length);

/// Negative, zero or positive, in the order of code points. `ignoreCase` folds ASCII letters only.
/// NULL comes before every string.
PL_EXPORT int32_t PLStringCompare(PLStringRef a, PLStringRef b, bool ignoreCase);

/// The decimal number at the start of the string, after any white space, the same in every locale; 0 when
/// there is none.
PL_EXPORT double PLStringGetDoubleValue(PLStringRef string);

/// Formats as printf does, but the same in every locale, and with "%@" for an object's description.
/// Knows the conversions d i u x X c f e g s p @ and %, with flags, width, precision and length.
/// From any other conversion on, the format is copied as it stands. The flag "#" applies to x and X only.
/// Bytes that are not valid UTF-8 come out as U+FFFD.
PL_EXPORT PLStringRef PLStringCreateWithFormat(const char* format, ...);

typedef enum {
  kPLFormatSigned,
  kPLFormatUnsigned,
  kPLFormatDouble,
  kPLFormatCString,
  kPLFormatObject,
  kPLFormatPointer
} PLFormatValueKind;

/// One argument of a format that knows its own type.
typedef struct {
  PLFormatValueKind kind;
  union {
    int64_t signedValue;
    uint64_t unsignedValue;
    double doubleValue;
    const char* cString;
    PLTypeRef object;
    const void* pointer;
  } as;
} PLFormatValue;

/// The same formatter for arguments that carry their types, so that no format can misread them. Length
/// modifiers are ignored, and a number is converted to suit a numeric conversion. Any other value that does
/// not suit its conversion is printed in its own default way; a conversion without a value prints "(null)".
PL_EXPORT PLStringRef PLStringCreateWithFormatAndArguments(const char* format, const PLFormatValue* values,
                                                           PLIndex count);

PL_END_DECLS

#endif
