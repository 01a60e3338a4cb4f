/*
 * Pins the protobuf bytes that dictionaries turn into and the dictionaries that bytes turn back
 * into. A round trip over all schemas shows that no field is lost; tables of hex then fix the
 * details that a round trip cannot show, such as field order, clamping and text that is not UTF-8.
 * The parsing tests separate malformed bytes, which give no dictionary, from messages that merely
 * lack a required field. The last groups cover size and memory limits and the number type of each
 * decoded field.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <TevraCore/TEProtocolObjects.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "protocol_dictionary/TEMessageConversion.h"
#include "protocol_dictionary/TEMessageValidation.h"
#include "protocol_dictionary/TEProtocolRegistry.h"
#include "tests/support/Hex.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using enum TEMessageRole;
using enum TEParseResult;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// Makes dictionaries with every key, in which neighbouring values differ.
class FullDictionaries {
 public:
  // Calls itself through `valueOf` for nested messages, so it ends only if no schema contains
  // itself. Repeated fields get two different elements, which makes a lost or swapped element
  // visible.
  TEMutableDictionary of(const TEMessageSchema& schema) {
    const TEMutableDictionary full = dictionary();
    for (const TEFieldSchema& field : schema.fields) {
      full.set(field.key, field.isRepeated() ? array({valueOf(field), valueOf(field)}) : valueOf(field));
    }
    return full;
  }

 private:
  // Walks down from 1000 to the first number that has a name. The enum must name some value at or
  // below 1000, or the loop has no proper end. A valid number is needed because parsing drops
  // unnamed ones.
  static int32_t highestValueOf(PLStringRef (*enumName)(int32_t)) {
    int32_t value = 1000;
    while (PLEqual(enumName(value), PLSTR("<BADVALUE>"))) --value;
    return value;
  }

  TEBoxed valueOf(const TEFieldSchema& field) {
    // The counter runs on through nested dictionaries, so a value that lands in the wrong field or
    // level differs from the expected one.
    const int32_t n = ++counter_;
    switch (field.type) {
      case TEFieldType::String:
        // Two- and three-byte UTF-8 characters, so a mix-up of characters and bytes in a length
        // shows.
        return "é€" + std::to_string(n);
      case TEFieldType::Bytes:
        // A zero byte and one that UTF-8 does not allow: bytes handled as a string would be cut or
        // refused.
        return bytes(fromHex("00 FF") + std::to_string(n));
      case TEFieldType::Bool:
        return n % 2 == 0;
      case TEFieldType::Int32:
        return field.enumName ? highestValueOf(field.enumName) : -n;
      case TEFieldType::Int64:
        // Near the lowest 64-bit number a double has steps of 1024, so a detour through double
        // would lose the small `n`.
        return std::numeric_limits<int64_t>::min() + n;
      case TEFieldType::UInt32:
        // Above the range of a signed 32-bit number, where a signed conversion would come out
        // negative.
        return std::numeric_limits<uint32_t>::max() - n;
      case TEFieldType::Float:
        return static_cast<float>(n) + 0.1F;
      case TEFieldType::Double:
        // Not exact as a float, so a double that was narrowed on the way would no longer be equal.
        return n + 0.1;
      case TEFieldType::Message:
        return of(*field.message);
    }
    return nullptr;
  }

  int32_t counter_ = 0;
};

TEST(WireFormat, CarriesEveryFieldOfEveryMessageThereAndBack) {
  size_t fieldCount = 0;
  for (const TEMessageSchema* schema : TEGetMessageSchemas()) {
    SCOPED_TRACE(text(schema->name));
    // Wire-only fields have no dictionary key and take no part in the round trip, but they do
    // count in the total below.
    fieldCount += schema->fields.size() + schema->wireOnlyFields.size();
    const TEDictionary original = FullDictionaries().of(*schema);
    EXPECT_TRUE(TEMessageValidate(*schema, original, nullptr));

    const TEMessagePointer sent = TEMessageCreateWithDictionary(*schema, original);
    ASSERT_TRUE(sent);
    std::string bytes;
    ASSERT_TRUE(TEMessageSerialize(*sent, bytes));
    const TEMessagePointer received = TEMessageCreateWithDictionary(*schema, nullptr);
    // The original has every key of `fields`, so what Merchant still lacks has no key there. Its
    // dictionary must come back whole all the same.
    EXPECT_EQ(TEMessageParse(*received, bytes), schema->name == PLSTR("Merchant") ? MissingRequiredField : Complete);
    EXPECT_THAT(TEMessageCopyDictionary(*schema, *received), IsValue(original));
  }
  // The loop would pass on an empty or shortened list; the totals catch a schema or field that has
  // gone missing.
  EXPECT_EQ(TEGetMessageSchemas().size(), 67U);
  EXPECT_EQ(fieldCount, 357U);
}

TEST(WireFormat, EncodesDictionariesAsTheServerExpects) {
  // Half of a surrogate pair is a legal string of one UTF-16 unit but has no UTF-8 form.
  const uint16_t loneSurrogate = 0xD800;
  const TEString noUTF8 = TEAdopt(PLStringCreateWithCharacters(&loneSurrogate, 1));
  const auto count = [](TEBoxed value) { return dictionary({{"prefetchThreshold", value}}); };
  const auto details = [](TEBoxed value) { return dictionary({{"errorDetails", value}}); };
  // A tag is the field number times 8 plus the wire type. In the first row 10, 22 and 2A are
  // fields 2, 4 and 5, so the bytes follow the numbers and not the order of the keys. A2 06 is
  // 802, which is field 100 with a length. Numbers out of range for int32 or int64 stop at the
  // nearest limit: 1 << 40 becomes 2147483647, or FF FF FF FF 07. Negative int32 values take ten
  // bytes, as protobuf extends their sign to 64 bits.
  const struct {
    const char* what;
    TEProtocolRequestType type;
    TEMessageRole role;
    TEDictionary dictionary;
    const char* hex;
  } cases[] = {
      {"number order", kTERequestType_ServerError, Request,
       dictionary({{"errorCode", 2}, {"errorDetails", "x"}, {"failingURLs", array({"u"})}}), "10 02 22 01 75 2A 01 78"},
      {"fixed widths", kTERequestType_AdBatch, Request,
       dictionary({{"cachedAds", array({dictionary({{"priority", -2}, {"remainingImpressionCount", 1}})})}}),
       "3A 0E 25 01 00 00 00 29 FE FF FF FF FF FF FF FF"},
      {"unpacked enums, valid or not", kTERequestType_AdBatch, Request,
       dictionary({{"unfilledAdSpaces", array({dictionary({{"creativeTypes", array({0, 3, 8})}})})}}),
       "32 06 48 00 48 03 48 08"},
      {"an invalid enum value", kTERequestType_LogSysEvent, Request, dictionary({{"eventType", 37}}), "10 25"},
      {"long tags", kTERequestType_AdBatch, Response,
       dictionary({{"clearCache", true}, {"specification", dictionary()}}), "A2 06 00 C0 0C 01"},
      {"an integer as a double", kTERequestType_LogListeningEvents, Response,
       dictionary({{"maxSecondsBetweenReports", 300}}), "09 00 00 00 00 00 C0 72 40"},
      {"without a required field", kTERequestType_RewardsCodeResult, Request, dictionary({{"redeemed", false}}),
       "10 00"},
      {"foreign keys", kTERequestType_AdBatch, Response,
       dictionary({{"ad", array({dictionary({{"adType", 1}, {"merchant", 1}})})}}), "1A 00"},
      {"odd strings", kTERequestType_AdBatch, Request,
       dictionary({{"tags", array({noUTF8, "", std::string("a\0b", 3)})}}), "42 00 42 01 61"},
      {"a required string that is not UTF-8", kTERequestType_RewardsCodeResult, Request,
       dictionary({{"rewardMetadata", noUTF8}, {"redeemed", true}}), "10 01"},
      {"a fraction", kTERequestType_AdBatch, Response, count(2.9), "70 02"},
      {"NaN", kTERequestType_AdBatch, Response, count(std::nan("")), "70 00"},
      {"too large for int32", kTERequestType_AdBatch, Response, count(int64_t{1} << 40), "70 FF FF FF FF 07"},
      {"too small for int32", kTERequestType_AdBatch, Response, count(-kInfinity), "70 80 80 80 80 F8 FF FF FF FF 01"},
      {"too large for 64 bits", kTERequestType_AdBatch, Request,
       dictionary({{"cachedAds", array({dictionary({{"priority", kInfinity}})})}}), "3A 09 29 FF FF FF FF FF FF FF 7F"},
      {"the largest fixed32", kTERequestType_AdBatch, Response, details(4294967295U), "35 FF FF FF FF"},
      {"too large for fixed32", kTERequestType_AdBatch, Response, details(int64_t{1} << 32), "35 00 00 00 00"},
      {"a fixed32 written as signed", kTERequestType_AdBatch, Response, details(-256), "35 00 FF FF FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(TEProtocolEncode(c.type, c.role, c.dictionary), fromHex(c.hex)) << c.what;
}

// A fixed32 takes the low 32 bits of the number, so a host may write it signed or unsigned.
TEST(WireFormat, KeepsTheLow32BitsOfAFixed32) {
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  // Fractions lose their decimals towards zero first, so -2.5 becomes -2, or FFFFFFFE. Numbers
  // beyond 64 bits stop at the limit before the low half is taken: 1e300 becomes the highest
  // int64, whose low half is all ones, and minus infinity the lowest, whose low half is zero.
  const struct {
    const char* what;
    TEBoxed value;
    uint32_t stored;
  } cases[] = {
      {"minus one", -1, 0xFFFFFFFF},
      {"the largest", 4294967295U, 0xFFFFFFFF},
      {"one past the largest", int64_t{1} << 32, 0},
      {"further past it", (int64_t{3} << 32) + 5, 5},
      {"the lowest 64-bit number", kLowest, 0},
      {"a fraction", 2.9, 2},
      {"a negative fraction", -2.5, 0xFFFFFFFE},
      {"a fraction past the largest", 4294967296.5, 0},
      {"beyond 64 bits", 1e300, 0xFFFFFFFF},
      {"below 64 bits", -kInfinity, 0},
      {"NaN", std::nan(""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sent = "\x35";
    // Appends the lowest byte first, as the wire format wants: FFFFFFFE becomes FE FF FF FF.
    for (int shift = 0; shift < 32; shift += 8) sent += static_cast<char>(c.stored >> shift);
    const TEData data =
        TEAdopt(TEProtocolResponseCopyData(kTERequestType_AdBatch, dictionary({{"errorDetails", c.value}})));
    ASSERT_TRUE(data);
    EXPECT_EQ(TEPLDataBytes(data), sent);

    // The same number takes the other route, through a message object and back, without being
    // serialised.
    const TEMessagePointer request(TEProtocolRequestCreateForType(
        kTERequestType_AdBatch,
        dictionary({{"cachedAds", array({dictionary({{"remainingImpressionCount", c.value}})})}})));
    ASSERT_TRUE(request);
    const TEDictionary back = TEAdopt(TEProtocolRequestCopyDictionary(kTERequestType_AdBatch, request.get()));
    // The sign is not kept: -1 comes back as 4294967295.
    EXPECT_THAT(back, HasEntry("cachedAds", array({dictionary({{"remainingImpressionCount", int64_t{c.stored}}})})));
  }
}

TEST(WireFormat, KeepsOnlyWhatTheSchemaKnowsAndTellsMalformedFromIncomplete) {
  // In "packed enums" 4A 03 holds 0, 3 and 8 in one block; the unnamed 3 is dropped and the others
  // are written back one by one under tag 48. In "deep inside" the dropped pair 60 03 shortens
  // both enclosing messages, from 6 to 4 and from 4 to 2 bytes. "cut short" announces five bytes
  // and has one.
  const struct {
    const char* what;
    TEProtocolRequestType type;
    TEMessageRole role;
    const char* received;
    TEParseResult result;
    const char* kept;
  } cases[] = {
      {"nothing", kTERequestType_AdBatch, Response, "", Complete, ""},
      {"an undeclared field", kTERequestType_SegmentUpdate, Response, "0A 01 61 12 01 62", Complete, "12 01 62"},
      {"a message without fields", kTERequestType_OptOut, Response, "08 01", Complete, ""},
      {"a foreign wire type", kTERequestType_SegmentUpdate, Response, "10 01", Complete, ""},
      {"an invalid enum value", kTERequestType_LogSysEvent, Request, "10 03", Complete, ""},
      {"packed enums", kTERequestType_AdBatch, Request, "32 05 4A 03 00 03 08", Complete, "32 04 48 00 48 08"},
      {"deep inside", kTERequestType_AdSlot, Response, "0A 06 1A 04 30 01 60 03", Complete, "0A 04 1A 02 30 01"},
      {"inside a merchant", kTERequestType_AdBatch, Response, "1A 09 30 01 82 19 04 18 04 18 03", MissingRequiredField,
       "1A 07 30 01 82 19 02 18 03"},
      {"no required field", kTERequestType_RewardsCodeResult, Request, "0A 01 6D", MissingRequiredField, "0A 01 6D"},
      {"cut short", kTERequestType_AdBatch, Response, "08 01 12 05 61", Malformed, ""},
      {"cut short inside", kTERequestType_AdBatch, Response, "1A 04 30 01", Malformed, ""},
      {"an end of group", kTERequestType_AdBatch, Response, "08 01 0C", Malformed, ""},
      {"a zero tag", kTERequestType_OptOut, Response, "00 00", Malformed, ""},
  };
  // Protobuf can write its own complaints about incomplete messages to stderr, which belongs to
  // the host, so all rows together must leave it empty.
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    const TEMessagePointer message = TEProtocolCreateMessage(c.type, c.role, nullptr);
    EXPECT_EQ(TEMessageParse(*message, fromHex(c.received)), c.result) << c.what;
    std::string kept;
    // For malformed rows `kept` is empty, which shows that fields read before the damage, such as
    // 08 01 in "cut short", do not stay in the message.
    TEMessageSerialize(*message, kept);
    EXPECT_EQ(kept, fromHex(c.kept)) << c.what;
    // A missing required field does not stop decoding; only malformed bytes do.
    EXPECT_EQ(!TEProtocolDecode(c.type, c.role, fromHex(c.received)), c.result == Malformed) << c.what;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WireFormat, ParsesUpTo64MiB) {
  const TEMessagePointer message = TEProtocolCreateMessage(kTERequestType_HeartbeatToken, Response, nullptr);
  // The length in this header is 67108859, which with the five header bytes makes exactly 64 MiB.
  std::string bytes = fromHex("0A FB FF FF 1F");
  bytes.resize(size_t{64} << 20);
  EXPECT_EQ(TEMessageParse(*message, bytes), Complete);
  // Raises the length by one to match the byte added next, so the message is still well formed and
  // is refused for its size alone.
  bytes[1] = '\xFC';
  bytes += '\0';
  EXPECT_EQ(TEMessageParse(*message, bytes), Malformed);
}

// A sanitizer ends the process when its memory runs out.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(WireFormat, RefusesBytesThatUnfoldIntoMoreThanTheMemory) {
  std::string emptyAds;
  // Each pair is an empty ad in field 3, so two megabytes of input ask for a million message
  // objects.
  for (int i = 0; i < 1'000'000; ++i) emptyAds += {'\x1A', '\0'};

  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
  rlim_t pagesInUse = 0;
  std::ifstream("/proc/self/statm") >> pagesInUse;
  // Allows 32 MiB on top of the address space already in use; the first number in statm is that
  // size in pages. The hard limit stays as it was, so the soft one can be raised again.
  const rlimit tight{pagesInUse * getpagesize() + (rlim_t{32} << 20), original.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const TEDictionary response = TEProtocolDecode(kTERequestType_AdBatch, Response, emptyAds);
  // Comes before the check, so that a failure can still be reported with memory to spare.
  setrlimit(RLIMIT_AS, &original);
  EXPECT_FALSE(response);
}
#endif

TEST(WireFormat, DecodesSetRequiredAndRepeatedFieldsOnly) {
  // Unset repeated fields appear as empty arrays and unset required ones as empty values, while
  // unset optional ones are left out. A string ends at its first zero byte, so the FF after it
  // does no harm in 61 00 FF. Of the two strings that are not UTF-8, the required one turns into
  // "" and the other disappears, as does a repeated element.
  const struct {
    const char* what;
    TEProtocolRequestType type;
    TEMessageRole role;
    const char* hex;
    TEDictionary dictionary;
  } cases[] = {
      {"an optional field with a default", kTERequestType_AdSlot, Response, "",
       dictionary({{"responses", array()}, {"tags", array()}})},
      {"required fields", kTERequestType_Reward, Request, "",
       dictionary({{"metaData", dictionary({{"ruvoTrackBlob", array()}})}, {"rewardToken", ""}})},
      {"empty bytes", kTERequestType_HeartbeatToken, Response, "0A 00", dictionary({{"heartbeatToken", bytes("")}})},
      {"a zero byte in a string", kTERequestType_SegmentUpdate, Response, "12 03 61 00 FF",
       dictionary({{"idDebug", "a"}})},
      {"strings that are not UTF-8", kTERequestType_RewardsCodeResult, Request, "0A 01 FF 10 01 1A 01 FF",
       dictionary({{"rewardMetadata", ""}, {"redeemed", true}})},
      {"an element that is not UTF-8", kTERequestType_ServerError, Request, "22 01 FF 22 01 75",
       dictionary({{"failingURLs", array({"u"})}})},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(TEProtocolDecode(c.type, c.role, fromHex(c.hex)), IsValue(c.dictionary)) << c.what;
  }
}

TEST(WireFormat, DecodesEachNumberInItsFieldsType) {
  // Fields 1, 5, 6 and 8 in turn: the int32 2, the float 1, the largest fixed32 and the double 1.
  const TEDictionary response = TEProtocolDecode(
      kTERequestType_AdBatch, Response, fromHex("08 02 2D 00 00 80 3F 35 FF FF FF FF 41 00 00 00 00 00 00 F0 3F"));
  const auto typeOf = [&](PLStringRef key) { return PLNumberGetType(TECast<PLNumberRef>(response.value(key))); };
  EXPECT_EQ(typeOf(PLSTR("error")), kPLNumberSInt32Type);
  EXPECT_EQ(typeOf(PLSTR("locationGridSpacing")), kPLNumberFloatType);
  // The highest fixed32 does not fit in a signed 32-bit number, so the field comes back as 64
  // bits.
  EXPECT_EQ(typeOf(PLSTR("errorDetails")), kPLNumberSInt64Type);
  EXPECT_EQ(typeOf(PLSTR("minimumIntervalBeforeNextRequest")), kPLNumberDoubleType);
  EXPECT_EQ(response.integer(PLSTR("errorDetails")), 4294967295);
}

}  // namespace
}  // namespace test
