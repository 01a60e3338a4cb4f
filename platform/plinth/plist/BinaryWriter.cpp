#include <TevraPlatform/PLTime.h>

#include <algorithm>
#include <bit>
#include <optional>

#include "platform/plinth/Support.h"
#include "platform/plinth/Unicode.h"
#include "platform/plinth/plist/Binary.h"

namespace pl::plist::binary {
namespace {

constexpr size_t kRecentLeafCount = 1024;

/// The least of 1, 2, 4 and 8 bytes that holds the value.
size_t widthFor(uint64_t value) {
  return std::bit_ceil<size_t>((std::bit_width(value) + 7) / 8);
}

/// Leaves are written as they are met. Containers wait until all objects are counted, because the count decides
/// how wide a reference is.
class Writer {
 public:
  std::string write(PLTypeRef root) && {
    const size_t rootIndex = addObject(root, nullptr);
    const size_t referenceWidth = widthFor(offsets_.size());
    for (const Container& container : containers_) putContainer(container, referenceWidth);

    const size_t tableOffset = out_.size();
    const size_t offsetWidth = widthFor(tableOffset);
    for (const size_t offset : offsets_) put(offset, offsetWidth);

    put(0, kTrailerPadding);
    put(offsetWidth, 1);
    put(referenceWidth, 1);
    for (const size_t field : {offsets_.size(), rootIndex, tableOffset}) put(field, kLongField);
    return std::move(out_);
  }

 private:
  struct Container {
    size_t index;
    Tag tag;
    size_t count;
    std::vector<size_t> references;
  };

  /// Returns the object's index.
  size_t addObject(PLTypeRef value, const OpenContainer* parent) {
    const size_t offset = out_.size();
    switch (typeOf(value)) {
      case Type::Array:
        return addContainer(Tag::Array, OpenContainer(value, parent));
      case Type::Dictionary:
        return addContainer(Tag::Dictionary, OpenContainer(value, parent));
      case Type::String:
        putString(static_cast<PLStringRef>(value));
        break;
      case Type::Data:
        putBytes(Tag::Data, bytes(static_cast<PLDataRef>(value)));
        break;
      case Type::Number:
        putNumber(static_cast<PLNumberRef>(value));
        break;
      case Type::Date:
        putScalar(Tag::Date, std::bit_cast<uint64_t>(PLDateGetAbsoluteTime(static_cast<PLDateRef>(value))),
                  sizeof(double));
        break;
      default:
        putMarker(Tag::Simple, value == kPLBooleanTrue ? kTrue : kFalse);
    }
    return addLeafWrittenAt(offset);
  }

  size_t addContainer(Tag tag, const OpenContainer& open) {
    const size_t index = offsets_.size();
    offsets_.emplace_back();

    std::vector<size_t> references;
    references.reserve(open.keys().size() + open.values().size());
    for (const PLStringRef key : open.keys()) references.push_back(addObject(key, &open));
    for (const PLTypeRef value : open.values()) references.push_back(addObject(value, &open));
    containers_.push_back({index, tag, open.values().size(), std::move(references)});
    return index;
  }

  /// Takes the leaf back if the same bytes were written recently. Comparing bytes keeps 1 apart from 1.0.
  size_t addLeafWrittenAt(size_t offset) {
    const std::string_view written = out_;
    if (const std::string_view leaf = written.substr(offset); leaf.size() <= kLargestSharedObject) {
      auto& recent = recentLeaves_[std::hash<std::string_view>()(leaf) % kRecentLeafCount];
      if (recent && written.substr(offsets_[*recent]).starts_with(leaf)) {
        out_.resize(offset);
        return *recent;
      }
      recent = offsets_.size();
    }
    offsets_.push_back(offset);
    return offsets_.size() - 1;
  }

  void putContainer(const Container& container, size_t referenceWidth) {
    offsets_[container.index] = out_.size();
    putCount(container.tag, container.count);
    for (const size_t reference : container.references) put(reference, referenceWidth);
  }

  void putString(PLStringRef string) {
    if (PLStringGetCString(string, nullptr) && unicode::isASCII(text(string))) {
      return putBytes(Tag::ASCIIString, text(string));
    }

    const PLIndex length = PLStringGetLength(string);
    std::vector<uint16_t> units(length);
    PLStringGetCharacters(string, {0, length}, units.data());
    putCount(Tag::UTF16String, units.size());
    for (const uint16_t unit : units) put(unit, sizeof(unit));
  }

  void putBytes(Tag tag, std::string_view bytes) {
    putCount(tag, bytes.size());
    out_ += bytes;
  }

  void putNumber(PLNumberRef number) {
    if (isInteger(number)) {
      putInteger(integerOf(number));
    } else if (PLNumberGetType(number) == kPLNumberFloatType) {
      putScalar(Tag::Real, std::bit_cast<uint32_t>(static_cast<float>(realOf(number))), sizeof(float));
    } else {
      putScalar(Tag::Real, std::bit_cast<uint64_t>(realOf(number)), sizeof(double));
    }
  }

  /// A negative value has its top bit set, and so gets the one width that is signed.
  void putInteger(uint64_t bits) { putScalar(Tag::Integer, bits, widthFor(bits)); }

  void putScalar(Tag tag, uint64_t bits, size_t width) {
    putMarker(tag, std::countr_zero(width));
    put(bits, width);
  }

  void putCount(Tag tag, size_t count) {
    putMarker(tag, std::min<size_t>(count, kCountFollows));
    if (count >= kCountFollows) putInteger(count);
  }

  void putMarker(Tag tag, uint8_t size) { put(static_cast<uint8_t>(tag) << 4 | size, 1); }

  void put(uint64_t value, size_t width) {
    while (width-- > 0) out_ += static_cast<char>(value >> 8 * width);
  }

  std::string out_{kHeader};
  std::vector<size_t> offsets_;
  std::vector<Container> containers_;
  /// For each hash, the index of the last leaf that had it. What repeats often is nearly always found here.
  std::vector<std::optional<size_t>> recentLeaves_ = decltype(recentLeaves_)(kRecentLeafCount);
};

}  // namespace

std::string write(PLTypeRef root) {
  return Writer().write(root);
}

}  // namespace pl::plist::binary
