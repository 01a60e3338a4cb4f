#include "platform/plinth/String.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/plinth/Unicode.h"
#include "platform/varro/Memory.h"

namespace {

using pl::Kind;

PLString::Shape shapeOf(std::string_view looseText, size_t length) {
  return {length, !pl::unicode::measure(looseText)};
}

class MutableString final : public PLString {
 public:
  explicit MutableString(const PLString& original) : PLString(Kind::Mutable, {}), storage_(original.bytes()) {
    setText(storage_, original.shape());
  }

  void append(const PLString& suffix) {
    const size_t length = shape().length + suffix.shape().length;
    if (shape().hasLoneSurrogate && suffix.shape().hasLoneSurrogate) {
      // The halves of a pair may meet at the seam, and must then be stored as one code point.
      std::vector<uint16_t> units(length);
      pl::unicode::copyUnits(bytes(), 0, std::span(units).first(shape().length));
      pl::unicode::copyUnits(suffix.bytes(), 0, std::span(units).last(suffix.shape().length));
      storage_ = pl::unicode::fromUnits(units);
      setText(storage_, shapeOf(storage_, length));
    } else {
      storage_ += suffix.bytes();
      setText(storage_, {length, shape().hasLoneSurrogate || suffix.shape().hasLoneSurrogate});
    }
  }

 private:
  std::string storage_;
};

PLStringRef createFromUTF8(Kind kind, std::string_view text) {
  const auto length = pl::unicode::measure(text);
  return length ? PLString::createInline<PLString>(kind, text, PLString::Shape{*length, false}) : nullptr;
}

PLStringRef intern(std::string_view text) {
  static auto* const mutex = new std::mutex;
  static auto* const constants = new std::unordered_map<std::string_view, PLStringRef>;

  const std::lock_guard lock(*mutex);
  if (const auto found = constants->find(text); found != constants->end()) return found->second;
  if (!pl::unicode::measure(text)) return nullptr;
  const PLStringRef constant = createFromUTF8(Kind::Immortal, text);
  if (!constant) throw std::bad_alloc();
  // Nothing can free the constant, so it must not be left out.
  pl::onceThereIsMemory([&] { constants->emplace(constant->bytes(), constant); });
  return constant;
}

uint8_t foldCase(char byte) {
  return static_cast<uint8_t>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
}

std::strong_ordering compareIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) { return foldCase(x) <=> foldCase(y); });
}

/// `text` is followed by a zero.
double parseMagnitude(std::string_view text) {
  // from_chars would also take a second sign, "inf" and "nan".
  if (text.find_first_of("0123456789.") != 0) return 0;

  double magnitude = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec == std::errc::result_out_of_range) {
    // from_chars does not tell an overflow from an underflow.
    static const locale_t neutral = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.data(), nullptr, neutral);
  }
  return magnitude;
}

}  // namespace

PLTypeID PLStringGetTypeID() {
  return static_cast<PLTypeID>(PLString::kType);
}

PLStringRef PLStringMakeConstant(const char* text) {
  // PLSTR keeps the answer for good, so a passing lack of memory must not make it NULL.
  return text ? pl::onceThereIsMemory([&] { return intern(text); }) : nullptr;
}

PLStringRef PLStringCreateWithCString(const char* text) {
  return text ? createFromUTF8(Kind::Immutable, text) : nullptr;
}

PLStringRef PLStringCreateWithBytes(const void* bytes, PLIndex length) {
  if (!pl::isRun(bytes, length)) return nullptr;
  return createFromUTF8(Kind::Immutable, {static_cast<const char*>(bytes), static_cast<size_t>(length)});
}

PLStringRef PLStringCreateWithCharacters(const uint16_t* units, PLIndex count) {
  if (!pl::isRun(units, count)) return nullptr;
  return pl::unlessOutOfMemory([&] {
    const std::string text = pl::unicode::fromUnits({units, static_cast<size_t>(count)});
    return PLString::createInline<PLString>(Kind::Immutable, text, shapeOf(text, count));
  });
}

PLStringRef PLStringCreateCopy(PLStringRef string) {
  if (!pl::as<PLString>(string)) return nullptr;
  if (string->isMutable()) return PLString::createInline<PLString>(Kind::Immutable, string->bytes(), string->shape());
  string->retain();
  return string;
}

PLMutableStringRef PLStringCreateMutableCopy(PLStringRef string) {
  return pl::as<PLString>(string) ? pl::create<MutableString>(*string) : nullptr;
}

void PLStringAppend(PLMutableStringRef string, PLStringRef suffix) {
  auto* target = pl::asMutable<MutableString>(string);
  if (target && pl::as<PLString>(suffix)) pl::unlessOutOfMemory([&] { target->append(*suffix); });
}

PLIndex PLStringGetLength(PLStringRef string) {
  return pl::as<PLString>(string) ? static_cast<PLIndex>(string->shape().length) : 0;
}

bool PLStringGetCharacters(PLStringRef string, PLRange range, uint16_t* buffer) {
  if (!pl::as<PLString>(string) || !pl::isRun(buffer, range.length)) return false;
  if (range.location < 0 || range.location > PLStringGetLength(string) - range.length) return false;

  const std::string_view bytes = string->bytes();
  if (const bool isASCII = bytes.size() == string->shape().length; isASCII) {
    std::copy_n(bytes.begin() + range.location, range.length, buffer);
  } else {
    pl::unicode::copyUnits(bytes, range.location, {buffer, static_cast<size_t>(range.length)});
  }
  return true;
}

const char* PLStringGetCString(PLStringRef string, PLIndex* length) {
  const bool hasUTF8 = pl::as<PLString>(string) && !string->shape().hasLoneSurrogate;
  const std::string_view bytes = hasUTF8 ? string->bytes() : std::string_view();
  if (length) *length = static_cast<PLIndex>(bytes.size());
  return bytes.data();
}

int32_t PLStringCompare(PLStringRef a, PLStringRef b, bool ignoreCase) {
  a = pl::as<PLString>(a);
  b = pl::as<PLString>(b);
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  const auto order = ignoreCase ? compareIgnoringCase(a->bytes(), b->bytes()) : a->bytes() <=> b->bytes();
  return std::is_gt(order) - std::is_lt(order);
}

double PLStringGetDoubleValue(PLStringRef string) {
  if (!pl::as<PLString>(string)) return 0;
  std::string_view text = string->bytes();
  text.remove_prefix(std::min(text.find_first_not_of(" \t\n\r"), text.size()));

  const bool isNegative = text.starts_with('-');
  if (isNegative || text.starts_with('+')) text.remove_prefix(1);
  const double magnitude = parseMagnitude(text);
  return isNegative ? -magnitude : magnitude;
}
