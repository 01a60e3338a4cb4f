// Binary format 1.0: the header, the objects, a table of their offsets, and the trailer.
//
// An object starts with a marker byte, whose high half is its tag and whose low half is a size. Containers name
// their members by index into the table; a dictionary lists its keys, then its values. Numbers are big-endian.
#pragma once

#include <string>
#include <string_view>

#include "platform/plinth/plist/Tree.h"

namespace pl::plist::binary {

inline constexpr std::string_view kHeader = "bplist00";

/// After the padding come two bytes, the widths of an offset and of a reference, and three long fields: the
/// number of objects, the index of the root and the offset of the table.
inline constexpr size_t kTrailerPadding = 6;
inline constexpr size_t kLongField = 8;
inline constexpr size_t kTrailerSize = kTrailerPadding + 2 + 3 * kLongField;

enum class Tag : uint8_t {
  Simple = 0x0,
  Integer = 0x1,
  Real = 0x2,
  Date = 0x3,
  Data = 0x4,
  ASCIIString = 0x5,
  UTF16String = 0x6,
  Array = 0xA,
  Dictionary = 0xD,
};

/// Low halves of a marker: the two simple values, and the size which says that an integer with the count follows.
inline constexpr uint8_t kFalse = 0x8;
inline constexpr uint8_t kTrue = 0x9;
inline constexpr uint8_t kCountFollows = 0xF;

/// Many references may name one object, so a small file can stand for a huge value. The reader charges for each
/// reference that it follows and for each byte of the string or data it finds there, against an allowance for
/// each byte of the file. The writer shares only what the reference's own byte pays for.
inline constexpr size_t kAllowancePerByte = 128;
inline constexpr size_t kReferenceCost = 64;
inline constexpr size_t kLargestSharedObject = kAllowancePerByte - kReferenceCost;

/// `file` starts with the header.
Value read(std::string_view file, PLMutability mutability);
std::string write(PLTypeRef root);

}  // namespace pl::plist::binary
