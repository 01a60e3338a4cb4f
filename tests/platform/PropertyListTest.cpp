#include <TevraPlatform/Plinth.h>
#include <gmock/gmock.h>

#include <cmath>

#include "platform/plinth/Support.h"
#include "platform/plinth/plist/Tree.h"

namespace {

using namespace std::literals;
using pl::adopt;
using pl::plist::makeInteger;
using pl::plist::makeReal;
using pl::plist::Value;
using testing::HasSubstr;

constexpr PLPropertyListFormat kXML = kPLPropertyListXMLFormat;
constexpr PLPropertyListFormat kBinary = kPLPropertyListBinaryFormat;

Value string(std::string_view text) {
  return Value(pl::makeString(text).get());
}

Value utf16(std::vector<uint16_t> units) {
  return Value::adopt(PLStringCreateWithCharacters(units.data(), units.size()));
}

Value blob(std::string_view bytes) {
  return Value(pl::makeData(bytes).get());
}

Value date(PLAbsoluteTime time) {
  return Value::adopt(PLDateCreate(time));
}

Value array(const std::vector<Value>& elements) {
  return pl::plist::makeArray(elements, kPLImmutable);
}

Value dictionary(const std::vector<Value>& keysAndValues) {
  return pl::plist::makeDictionary(keysAndValues, kPLImmutable);
}

Value nestedArrays(int depth) {
  return depth == 1 ? array({}) : array({nestedArrays(depth - 1)});
}

PLTypeRef at(PLTypeRef container, PLIndex index) {
  return PLArrayGetValueAtIndex(static_cast<PLArrayRef>(container), index);
}

Value read(std::string_view bytes, PLMutability mutability = kPLImmutable) {
  PLErrorRef error = nullptr;
  Value value = adopt(PLPropertyListCreateWithData(pl::makeData(bytes).get(), mutability, &error));
  EXPECT_NE(bool(value), bool(adopt(error)));
  return value;
}

std::string whyUnreadable(std::string_view bytes) {
  PLErrorRef error = nullptr;
  EXPECT_FALSE(adopt(PLPropertyListCreateWithData(pl::makeData(bytes).get(), kPLMutableContainersAndLeaves, &error)));
  return std::string(pl::text(adopt(PLErrorCopyDescription(adopt(error).get())).get()));
}

/// Empty when the value is refused.
std::string write(const Value& value, PLPropertyListFormat format) {
  PLErrorRef error = nullptr;
  const auto written = adopt(PLPropertyListCreateData(value.get(), format, &error));
  EXPECT_NE(bool(written), bool(adopt(error)));
  return std::string(pl::bytes(written.get()));
}

MATCHER_P(Is, expected, "") {
  *result_listener << pl::text(adopt(PLCopyDescription(arg.get())).get()).substr(0, 500);
  return PLEqual(arg.get(), expected.get());
}

std::string hex(std::string digits) {
  std::erase(digits, ' ');
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string bigEndian(uint64_t value, int width) {
  std::string bytes;
  while (width-- > 0) bytes += static_cast<char>(value >> 8 * width);
  return bytes;
}

/// A binary file of these objects, with the first as its root, offsets of three bytes and references of one.
std::string binaryFile(const std::vector<std::string>& objects) {
  std::string file = "bplist00";
  std::string table;
  for (const std::string& object : objects) {
    table += bigEndian(file.size(), 3);
    file += object;
  }
  return file + table + hex("000000000000 03 01") + bigEndian(objects.size(), 8) + bigEndian(0, 8) +
         bigEndian(file.size(), 8);
}

std::string xmlFile(const std::string& content) {
  return "<plist>" + content + "</plist>";
}

std::string repeated(const std::string& text, int count) {
  std::string result;
  while (count-- > 0) result += text;
  return result;
}

Value sample() {
  return dictionary({string("a&b"), array({makeInteger(-7), makeReal(0.1), Value(kPLBooleanTrue), dictionary({})}),
                     string("é"), string(" <\r\n> "), string("data"), blob("AB"), string("date"), date(-86'401)});
}

TEST(PropertyList, WritesTheBinaryFormat) {
  const Value value = dictionary({string("a"), array({makeInteger(300), string("a"), string("é")})});
  EXPECT_EQ(write(value, kBinary), "bplist00" + hex("5161 11012C 6100E9 A3030104 D10102"
                                                    "14 08 10 0A 0D"
                                                    "000000000000 01 01"
                                                    "0000000000000005 0000000000000000 0000000000000017"));
}

TEST(PropertyList, ReadsBinaryFilesLaidOutOtherwise) {
  const std::string file = "bplist00" + hex("09 516B D1 000001 000000"
                                            "0008 0009 000B"
                                            "000000000000 02 03"
                                            "0000000000000003 0000000000000002 0000000000000012");
  EXPECT_THAT(read(file), Is(dictionary({string("k"), Value(kPLBooleanTrue)})));
}

TEST(PropertyList, KnowsEachBinaryLeafInBothDirections) {
  const float half = 0.5F;
  const std::pair<std::string, Value> cases[] = {
      {"08", Value(kPLBooleanFalse)},
      {"10 00", makeInteger(0)},
      {"10 FF", makeInteger(255)},
      {"11 0100", makeInteger(256)},
      {"12 FFFFFFFF", makeInteger(0xFFFFFFFF)},
      {"13 FFFFFFFFFFFFFFFE", makeInteger(-2)},
      {"22 3F000000", Value::adopt(PLNumberCreate(kPLNumberFloatType, &half))},
      {"23 C004000000000000", makeReal(-2.5)},
      {"33 3FF8000000000000", date(1.5)},
      {"40", blob("")},
      {"4F 10 0F" + repeated("41", 15), blob(std::string(15, 'A'))},
      {"52 6100", string("a\0"sv)},
      {"62 D83D DE00", string("\U0001F600")},
      {"61 D83D", utf16({0xD83D})},
  };
  for (const auto& [bytes, value] : cases) {
    EXPECT_THAT(read(binaryFile({hex(bytes)})), Is(value)) << bytes;
    EXPECT_THAT(write(value, kBinary), testing::StartsWith("bplist00" + hex(bytes + "08"))) << bytes;
  }
  EXPECT_THAT(read(binaryFile({hex("14 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFD")})), Is(makeInteger(-3)));
  EXPECT_THAT(read(binaryFile({hex("14 0000000000000000 8000000000000000")})), Is(makeReal(0x1p63)));
}

TEST(PropertyList, WritesTheXMLFormat) {
  EXPECT_EQ(write(sample(), kXML),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>a&amp;b</key>\n"
            "\t<array>\n"
            "\t\t<integer>-7</integer>\n"
            "\t\t<real>0.1</real>\n"
            "\t\t<true/>\n"
            "\t\t<dict/>\n"
            "\t</array>\n"
            "\t<key>é</key>\n"
            "\t<string> &lt;&#13;\n&gt; </string>\n"
            "\t<key>data</key>\n"
            "\t<data>QUI=</data>\n"
            "\t<key>date</key>\n"
            "\t<date>2000-12-30T23:59:59Z</date>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(PropertyList, ReadsXMLAsOthersMayWriteIt) {
  const std::pair<std::string, Value> cases[] = {
      {"<string>a<![CDATA[<!DOCTYPE b>]]><!-- c -->&#x1F600;&quot;</string>", string("a<!DOCTYPE b>\U0001F600\"")},
      {"<string/>", string("")},
      {"<data>\n\tQU\r\n\tJD\n</data>", blob("ABC")},
      {"<integer> +12 </integer>", makeInteger(12)},
      {"<integer>0x1F</integer>", makeInteger(31)},
      {"<integer>18446744073709551616</integer>", makeReal(0x1p64)},
      {"<real>1E3</real>", makeReal(1000)},
      {"<real>+infinity</real>", makeReal(INFINITY)},
      {"<false></false>", Value(kPLBooleanFalse)},
      {"<date>2004-02-29T00:00:01Z</date>", date(1154 * 86'400 + 1)},
      {"<dict><key>a</key><true/><key>a</key><array/></dict>", dictionary({string("a"), array({})})},
  };
  for (const auto& [content, value] : cases) EXPECT_THAT(read(xmlFile(content)), Is(value)) << content;

  std::string wide = "\xFF\xFE";
  for (const char character : "<!DOCTYPE plist SYSTEM 'a'>" + xmlFile("<string>\xE9</string>")) wide += {character, 0};
  EXPECT_THAT(read(wide), Is(string("é")));
}

TEST(PropertyList, IgnoresADoctypeAndNeverExpandsItsEntities) {
  for (const std::string doctype : {
           R"(<!DOCTYPE plist PUBLIC "-//Example//DTD List//EN" "http://localhost:1/list.dtd">)",
           R"(<!DOCTYPE plist [<!-- it's ]> --><!ENTITY e "]>'"><?pi ]>?><!ATTLIST plist v CDATA '&e;'>]>)",
           R"(<!DOCTYPE plist [<!ENTITY e SYSTEM "file:///etc/passwd"><!ENTITY % p SYSTEM "file:///dev/zero">%p;]>)",
       }) {
    const std::string prolog = "\xEF\xBB\xBF<?xml version='1.0'?><!-- <a> -->\n" + doctype;
    EXPECT_THAT(read(prolog + xmlFile("<string>a</string>")), Is(string("a"))) << doctype;
    EXPECT_FALSE(read(prolog + xmlFile("<string>&e;</string>"))) << doctype;
    EXPECT_FALSE(read(prolog + "<plist version='&e;'><true/></plist>")) << doctype;
    EXPECT_FALSE(read("<!DOCTYPE first>" + doctype + xmlFile("<string>&e;</string>"))) << doctype;
  }
}

TEST(PropertyList, RefusesDamagedXML) {
  for (const char* content : {"",
                              "<true/><true/>",
                              "<array>",
                              "<array>a</array>",
                              "<other/>",
                              "<key>a</key>",
                              "<plist><true/></plist>",
                              "<string><true/></string>",
                              "<true>a</true>",
                              "<dict><key>a</key></dict>",
                              "<dict><string>a</string><true/></dict>",
                              "<dict><key>a</key><key>b</key></dict>",
                              "<integer/>",
                              "<integer>1.5</integer>",
                              "<integer>+-1</integer>",
                              "<real>1,5</real>",
                              "<real>1e999</real>",
                              "<data>QQ</data>",
                              "<date>2001-02-29T00:00:00Z</date>",
                              "<date>2001-01-01</date>",
                              "<string>\xFF</string>"}) {
    EXPECT_FALSE(read(xmlFile(content))) << content;
  }
  for (const char* document : {"", "<true/>", "<!DOCTYPE a [ '", "<?"}) EXPECT_FALSE(read(document)) << document;
  EXPECT_THAT(whyUnreadable("<plist>" + repeated("<array>", 100'000)), HasSubstr("too deeply"));
}

TEST(PropertyList, RefusesDamagedBinaryObjects) {
  for (const char* object :
       {"", "00", "80 01", "15", "13 00", "21 0000", "32 00000000", "51 E9", "61 00", "4F 50", "A1 01", "A1 00",
        "D1 00 00", "AF 13 7FFFFFFFFFFFFFFF", "DF 13 8000000000000000", "6F 13 8000000000000000"}) {
    EXPECT_FALSE(read(binaryFile({hex(object)}))) << object;
  }
  EXPECT_THAT(whyUnreadable(binaryFile({hex("D1 01 01"), hex("09")})), HasSubstr("not a string"));
}

TEST(PropertyList, SurvivesAnyChangedByteAndAnyCut) {
  for (const PLPropertyListFormat format : {kBinary, kXML}) {
    const std::string file = write(sample(), format);
    for (size_t i = 0; i < file.size() - 1; ++i) {
      EXPECT_FALSE(read(file.substr(0, i))) << i;
      for (const char byte : "\x01\x09\x3C\x7F\xAF\xDF\xFF") read(std::string(file).replace(i, 1, 1, byte));
    }
  }
}

TEST(PropertyList, RefusesSharingThatExpandsFarBeyondTheFile) {
  std::vector<std::string> doubling;
  for (char next = 1; next < 100; ++next) doubling.push_back({'\xA2', next, next});
  doubling.push_back(hex("09"));
  EXPECT_THAT(whyUnreadable(binaryFile(doubling)), HasSubstr("expand too far"));

  const std::string manyReferences = hex("AF 11 8000") + std::string(0x8000, 1);
  const std::string longString = hex("5F 11 8000") + std::string(0x8000, 'a');
  EXPECT_THAT(whyUnreadable(binaryFile({manyReferences, longString})), HasSubstr("expand too far"));
}

TEST(PropertyList, NeverSharesMoreThanItWillReadBack) {
  for (const size_t length : {61, 200}) {
    const Value value = array(std::vector(100'000, string(std::string(length, 'a'))));
    EXPECT_THAT(read(write(value, kBinary)), Is(value));
  }
}

TEST(PropertyList, MakesMutableWhatIsAskedAndNeverAliasesIt) {
  const std::string shared = binaryFile({hex("A2 01 01"), hex("A3 02 03 04"), hex("D0"), hex("51 61"), hex("41 00")});
  for (const std::string& file : {shared, write(read(shared), kXML)}) {
    for (const PLMutability mutability : {kPLImmutable, kPLMutableContainers, kPLMutableContainersAndLeaves}) {
      const Value root = read(file, mutability);
      const auto check = [](PLTypeRef first, PLTypeRef second, bool isMutable) {
        EXPECT_TRUE(first && PLEqual(first, second));
        EXPECT_EQ(PLIsMutable(first), isMutable);
        EXPECT_FALSE(isMutable && first == second);
      };
      const PLTypeRef first = at(root.get(), 0);
      const PLTypeRef second = at(root.get(), 1);
      check(first, second, mutability != kPLImmutable);
      check(at(first, 0), at(second, 0), mutability != kPLImmutable);
      check(at(first, 1), at(second, 1), mutability == kPLMutableContainersAndLeaves);
      check(at(first, 2), at(second, 2), mutability == kPLMutableContainersAndLeaves);
    }
  }
}

TEST(PropertyList, XMLRefusesWhatItCannotHold) {
  for (const Value& value : {string("\x01"), string("a\0"sv), string("\uFFFF"), utf16({0xDC00}), date(NAN), date(1e12),
                             date(-1e11), dictionary({string("\x01"), string("")})}) {
    EXPECT_EQ(write(value, kXML), "");
    EXPECT_NE(write(value, kBinary), "");
  }
}

class PropertyListFormat : public testing::TestWithParam<PLPropertyListFormat> {
 protected:
  static Value roundTrip(const Value& value) { return read(write(value, GetParam()), kPLMutableContainersAndLeaves); }
};

INSTANTIATE_TEST_SUITE_P(Each, PropertyListFormat, testing::Values(kXML, kBinary),
                         [](const auto& test) { return test.param == kXML ? "XML" : "Binary"; });

TEST_P(PropertyListFormat, ReadsBackAnyRoot) {
  for (const Value& value : {sample(), string(""), blob(""), makeInteger(INT64_MIN), makeInteger(INT64_MAX),
                             makeReal(5e-324), makeReal(-INFINITY), date(-63'113'904'000), nestedArrays(512)}) {
    EXPECT_THAT(roundTrip(value), Is(value));
  }
  EXPECT_TRUE(std::isnan(pl::plist::realOf(static_cast<PLNumberRef>(roundTrip(makeReal(NAN)).get()))));

  const Value ones = roundTrip(array({makeInteger(1), makeReal(1)}));
  EXPECT_EQ(PLNumberGetType(static_cast<PLNumberRef>(at(ones.get(), 0))), kPLNumberSInt64Type);
  EXPECT_EQ(PLNumberGetType(static_cast<PLNumberRef>(at(ones.get(), 1))), kPLNumberDoubleType);
}

TEST_P(PropertyListFormat, ReadsBackManySimilarDictionaries) {
  const Value headers = dictionary({string("agent"), string("player"), string("body"), blob(std::string(1000, 'b'))});
  // The larger count makes more objects than references of two bytes can name.
  const int count = GetParam() == kBinary ? 20'000 : 2000;
  std::vector<Value> events;
  for (int i = 0; i < count; ++i) events.push_back(dictionary({string("n"), makeInteger(i), string("h"), headers}));
  EXPECT_THAT(roundTrip(array(events)), Is(array(events)));
}

TEST_P(PropertyListFormat, RefusesToWriteWhatIsNoPropertyList) {
  const auto cycle = adopt(PLArrayCreateMutable());
  PLArrayAppendValue(cycle.get(), dictionary({string("back"), Value(cycle.get())}).get());
  const auto numberAsKey = adopt(PLDictionaryCreateMutable());
  PLDictionarySetValue(numberAsKey.get(), makeInteger(1).get(), kPLBooleanTrue);

  for (const Value& value : {Value(), array({Value(kPLNull)}), Value::adopt(PLSetCreateMutable()),
                             Value(numberAsKey.get()), Value(cycle.get()), nestedArrays(513)}) {
    EXPECT_EQ(write(value, GetParam()), "");
  }
  EXPECT_EQ(write(sample(), GetParam() + 1), "");
  PLArrayRemoveValueAtIndex(cycle.get(), 0);
}

}  // namespace
