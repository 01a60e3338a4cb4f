#include <TevraPlatform/PLTime.h>

#include <bit>

#include "platform/plinth/Support.h"
#include "platform/plinth/Unicode.h"
#include "platform/plinth/plist/Binary.h"

namespace pl::plist::binary {
namespace {

/// Lets a small file from another writer share more than its size pays for.
constexpr size_t kBaseAllowance = 8 << 20;

struct Marker {
  Tag tag;
  uint8_t size;
};

/// Reads forwards, and never past the end.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes, uint64_t offset = 0) : rest_(bytes) { take(offset); }

  std::string_view take(uint64_t count, size_t width = 1) {
    if (count > rest_.size() / width) throw Failure("An offset or a count is out of range");
    const std::string_view taken = rest_.substr(0, count * width);
    rest_.remove_prefix(taken.size());
    return taken;
  }

  /// `width` is at most 8.
  uint64_t number(size_t width) {
    uint64_t value = 0;
    for (const uint8_t byte : take(width)) value = value << 8 | byte;
    return value;
  }

  /// A byte that gives the width of other numbers.
  size_t width() {
    const size_t value = number(1);
    if (value == 0 || value > sizeof(uint64_t)) throw Failure("The trailer is damaged");
    return value;
  }

  Marker marker() {
    const uint8_t byte = number(1);
    return {static_cast<Tag>(byte >> 4), static_cast<uint8_t>(byte & 0xF)};
  }

  /// The count of the object that starts with `object`.
  uint64_t count(Marker object) {
    if (object.size != kCountFollows) return object.size;
    const Marker integer = marker();
    if (integer.tag != Tag::Integer || widthOf(integer) > sizeof(uint64_t)) throw Failure("A count is damaged");
    return number(widthOf(integer));
  }

  static size_t widthOf(Marker number) { return size_t{1} << number.size; }

 private:
  std::string_view rest_;
};

/// Integers of 8 and 16 bytes are signed, shorter ones are not.
Value readInteger(Cursor& cursor, size_t width) {
  if (width <= sizeof(int64_t)) return makeInteger(static_cast<int64_t>(cursor.number(width)));
  if (width != 2 * sizeof(int64_t)) throw Failure("An integer has an unknown width");

  const auto high = static_cast<int64_t>(cursor.number(sizeof(int64_t)));
  const uint64_t low = cursor.number(sizeof(uint64_t));
  const bool fits = high == (static_cast<int64_t>(low) < 0 ? -1 : 0);
  return fits ? makeInteger(static_cast<int64_t>(low)) : makeReal(high * 0x1p64 + low);
}

double readDouble(Cursor& cursor, size_t width) {
  if (width != sizeof(double)) throw Failure("A real or a date has an unknown width");
  return std::bit_cast<double>(cursor.number(width));
}

Value readReal(Cursor& cursor, size_t width) {
  if (width != sizeof(float)) return makeReal(readDouble(cursor, width));
  const auto value = std::bit_cast<float>(static_cast<uint32_t>(cursor.number(width)));
  return ownValue(PLNumberCreate(kPLNumberFloatType, &value));
}

Value readScalar(Cursor& cursor, Marker marker) {
  const size_t width = Cursor::widthOf(marker);
  if (marker.tag == Tag::Integer) return readInteger(cursor, width);
  if (marker.tag == Tag::Real) return readReal(cursor, width);
  if (marker.tag == Tag::Date) return ownValue(PLDateCreate(readDouble(cursor, width)));
  if (marker.tag == Tag::Simple && marker.size == kTrue) return Value(kPLBooleanTrue);
  if (marker.tag == Tag::Simple && marker.size == kFalse) return Value(kPLBooleanFalse);
  throw Failure("An object has an unknown type");
}

Value makeDataOrString(Tag tag, std::string_view bytes) {
  if (tag == Tag::Data) return ownValue(makeData(bytes).detach());
  if (tag == Tag::ASCIIString) {
    if (!unicode::isASCII(bytes)) throw Failure("A string is damaged");
    return ownValue(makeString(bytes).detach());
  }
  Cursor cursor(bytes);
  std::vector<uint16_t> units(bytes.size() / sizeof(uint16_t));
  for (uint16_t& unit : units) unit = cursor.number(sizeof(uint16_t));
  return ownValue(PLStringCreateWithCharacters(units.data(), units.size()));
}

class Reader {
 public:
  Reader(std::string_view file, PLMutability mutability)
      : mutability_(mutability), allowance_(kBaseAllowance + file.size() * kAllowancePerByte) {
    if (file.size() < kHeader.size() + kTrailerSize) throw Failure("The trailer is missing");
    const std::string_view body = file.substr(0, file.size() - kTrailerSize);

    Cursor trailer(file, body.size() + kTrailerPadding);
    offsetWidth_ = trailer.width();
    referenceWidth_ = trailer.width();
    const uint64_t objectCount = trailer.number(kLongField);
    root_ = trailer.number(kLongField);
    const uint64_t tableOffset = trailer.number(kLongField);

    offsets_ = Cursor(body, tableOffset).take(objectCount, offsetWidth_);
    objects_ = body.substr(0, tableOffset);
    leaves_.resize(objectCount);
  }

  Value readRoot() { return readObject(root_, 0, mutability_); }

 private:
  /// A container is built anew for each reference to it, so that changing it in one place changes no other.
  Value readObject(uint64_t index, size_t depth, PLMutability mutability) {
    Cursor cursor = locate(index);
    const Marker marker = cursor.marker();
    if (marker.tag == Tag::Array) return readArray(cursor, marker, depth);
    if (marker.tag == Tag::Dictionary) return readDictionary(cursor, marker, depth);
    return finishLeaf(readLeaf(cursor, marker, leaves_[index]), mutability);
  }

  Value readArray(Cursor& cursor, Marker marker, size_t depth) {
    checkDepth(depth);
    const uint64_t count = cursor.count(marker);
    Cursor references = takeReferences(cursor, count);

    std::vector<Value> elements(count);
    for (Value& element : elements) element = readObject(references.number(referenceWidth_), depth + 1, mutability_);
    return makeArray(elements, mutability_);
  }

  Value readDictionary(Cursor& cursor, Marker marker, size_t depth) {
    checkDepth(depth);
    const uint64_t count = cursor.count(marker);
    Cursor keys = takeReferences(cursor, count);
    Cursor values = takeReferences(cursor, count);

    std::vector<Value> entries(2 * count);
    for (size_t i = 0; i < entries.size(); i += 2) {
      entries[i] = readObject(keys.number(referenceWidth_), depth + 1, kPLImmutable);
      entries[i + 1] = readObject(values.number(referenceWidth_), depth + 1, mutability_);
    }
    return makeDictionary(entries, mutability_);
  }

  Value readLeaf(Cursor& cursor, Marker marker, Value& known) {
    if (marker.tag == Tag::Data || marker.tag == Tag::ASCIIString || marker.tag == Tag::UTF16String) {
      const size_t unitWidth = marker.tag == Tag::UTF16String ? sizeof(uint16_t) : 1;
      const std::string_view bytes = cursor.take(cursor.count(marker), unitWidth);
      // Charged even when it is shared here: whoever copies or writes the value pays for every occurrence.
      charge(bytes.size());
      if (!known) known = makeDataOrString(marker.tag, bytes);
    } else if (!known) {
      known = readScalar(cursor, marker);
    }
    return known;
  }

  Cursor locate(uint64_t index) const {
    if (index >= leaves_.size()) throw Failure("A reference is out of range");
    const uint64_t offset = Cursor(offsets_, index * offsetWidth_).number(offsetWidth_);
    if (offset < kHeader.size()) throw Failure("An offset points into the header");
    return Cursor(objects_, offset);
  }

  Cursor takeReferences(Cursor& cursor, uint64_t count) {
    const Cursor references(cursor.take(count, referenceWidth_));
    charge(count * kReferenceCost);
    return references;
  }

  void charge(size_t cost) {
    if (cost > allowance_) throw Failure("Shared references expand too far");
    allowance_ -= cost;
  }

  const PLMutability mutability_;
  size_t allowance_;
  size_t offsetWidth_ = 0;
  size_t referenceWidth_ = 0;
  uint64_t root_ = 0;
  std::string_view objects_;
  std::string_view offsets_;
  /// For each object that has been read as a leaf, its immutable value.
  std::vector<Value> leaves_;
};

}  // namespace

Value read(std::string_view file, PLMutability mutability) {
  return Reader(file, mutability).readRoot();
}

}  // namespace pl::plist::binary
