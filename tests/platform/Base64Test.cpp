/*
 * Checks Base64 in both directions, with inputs whose last group holds one, two or three bytes.
 * The helper turns a null result into the word "refused", so that failure can be compared like
 * text.
 */
#include <TevraPlatform/Plinth.h>
#include <gtest/gtest.h>

#include "platform/plinth/Support.h"

namespace {

using namespace std::literals;

std::string decoded(std::string_view text) {
  const auto data = pl::adopt(PLDataCreateWithBase64String(pl::makeString(text).get()));
  return data ? std::string(pl::bytes(data.get())) : "refused";
}

TEST(Base64, EncodesAndDecodesEveryLengthOfTail) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"\xFB\xEF\xFF\0"sv, "++//AA=="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(pl::text(pl::adopt(PLDataCreateBase64String(pl::makeData(bytes).get())).get()), text);
    EXPECT_EQ(decoded(text), bytes);
  }
}

TEST(Base64, TakesPaddingAnywhereAsZero) {
  // Padding counts as zero bits and shortens the last group alone: "QQ==" in front still yields
  // three bytes, "QQ=D" loses one, and "====" loses two of three.
  EXPECT_EQ(decoded("QQ==QUJD"), "A\0\0ABC"sv);
  EXPECT_EQ(decoded("QQ=D"), "A\0"sv);
  EXPECT_EQ(decoded("===="), "\0"sv);
}

TEST(Base64, RefusesOtherLengthsAndCharacters) {
  for (const char* text : {"QQ", "QUJDQ", "QUJ\n", "QU-_", "QUé"}) EXPECT_EQ(decoded(text), "refused") << text;
  EXPECT_EQ(PLDataCreateWithBase64String(nullptr), nullptr);
  EXPECT_EQ(PLDataCreateBase64String(nullptr), nullptr);
}

}  // namespace
