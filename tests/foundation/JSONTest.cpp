/*
 * Checks the JSON reader against accepted and refused texts, and the writer by its exact output.
 * Where the two meet, a compact text is read and written back, and must return unchanged.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "foundation/TEJSON.h"
#include "tests/support/Values.h"

namespace test {
namespace {

std::string written(PLTypeRef value) {
  return text(TEJSONCreateString(value));
}

TEST(JSON, ReadsValuesAndForgivesALittle) {
  const std::pair<const char*, TEBoxed> cases[] = {
      {" { \"a\" : [ 1 , 2.5 ,\ttrue ,\r\nnull ] } ", dictionary({{"a", array({1, 2.5, true, kPLNull})}})},
      {"[{},[]]", array({dictionary(), array()})},
      {R"({"a":1,"a":2})", dictionary({{"a", 2}})},
      {"[TRUE,False,NULL] and more", array({true, false, kPLNull})},
      {"[+1,.5,5.,-1E2,0.1]", array({1, 0.5, 5, -100, 0.1})},
      {R"("\u00e9\n\/\\n\ud83d\uDE00")", "é\n/\\n😀"},
  };
  // Among the liberties taken: the last of two equal keys wins, words may have any case, and text
  // after the value is ignored.
  for (const auto& [input, expected] : cases) EXPECT_THAT(json(input), IsValue(expected)) << input;
  // Even a whole number is read as a double.
  EXPECT_EQ(PLNumberGetType(TECast<PLNumberRef>(json("7"))), kPLNumberDoubleType);
}

TEST(JSON, RefusesWhatItCannotRead) {
  for (const char* input : {"", "  ", "[1,]", R"({"a":1,})", "{a:1}", R"({"a" 1})", "[1 2]", "[word]", "word", "tru",
                            "[1", "{", R"("open)", R"("\x")", R"("\u12")", R"("\u12g4")", R"("\)"}) {
    EXPECT_FALSE(json(input)) << input;
  }
}

TEST(JSON, RefusesMoreThan512Levels) {
  const auto nested = [](size_t depth) { return json(std::string(depth, '[') + std::string(depth, ']')); };
  EXPECT_TRUE(nested(512));
  EXPECT_FALSE(nested(513));
  // Refusal must come from the depth limit, before nesting like this can exhaust the stack.
  EXPECT_FALSE(nested(1'000'000));
}

TEST(JSON, WritesCompactTextThatReadsBack) {
  for (const char* compact :
       {R"({"k":"a\"b\\/é\u0001\t😀","list":[1,-2.5,1e+300,true,false,null],"empty":{}})", R"("lone \ud800")"}) {
    EXPECT_EQ(written(json(compact)), compact);
  }
}

TEST(JSON, LeavesOutWhatHasNoForm) {
  // Elements without a JSON form vanish and the rest close up; no null marks their place.
  EXPECT_EQ(written(array({bytes("x"), 1, HUGE_VAL, std::nan(""), 2})), "[1,2]");
  // The key 1 is not a string, so its pair is left out as well.
  EXPECT_EQ(written(dictionary({{1, 1}, {"a", bytes("x")}, {"b", 2}})), R"({"b":2})");
  EXPECT_FALSE(TEJSONCreateString(bytes("x")));
  // The number is beyond the range of a double, so there is nothing finite to write.
  EXPECT_FALSE(TEJSONCreateString(json("1e999")));
}

}  // namespace
}  // namespace test
