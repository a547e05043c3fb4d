/*
 * Checks UTF-8 and UTF-16 conversion in both directions, and that malformed input is rejected by
 * the validators yet still converts to well-formed text.
 */
#include <gtest/gtest.h>

#include "Pilvart/Strings.h"

using namespace Pilvart;

TEST(Strings, UTF8RoundTripKeepsEveryPlane) {
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC";  // e-acute, euro, clapper
  UTF16String wide = UTF8to16(text);
  EXPECT_EQ(wide, u"caf\u00e9 \u20ac \U0001F3AC");
  EXPECT_EQ(UTF16to8(wide), text);
}

TEST(Strings, InvalidInputIsDetectedAndDroppedOnConversion) {
  // In the first case the literal is split after \x80 because b is a hex digit and would join the
  // escape.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"lone continuation", "a\x80" "b"},
      {"truncated sequence", "a\xE2\x82"},
      {"overlong slash", "\xC0\xAF"},
      {"surrogate encoded", "\xED\xA0\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(IsValidUTF8(c.bytes)) << c.name;
    // Conversion never throws and never yields a lone surrogate.
    EXPECT_TRUE(IsValidUTF16(UTF8to16(c.bytes))) << c.name;
  }
  EXPECT_TRUE(IsValidUTF8("plain"));
  const char16_t lone[] = {u'a', char16_t(0xD800), u'b', 0};
  EXPECT_FALSE(IsValidUTF16(lone));
  // C3 would open a two-byte sequence in UTF-8; here it alone becomes '?' and the z after it is
  // kept.
  EXPECT_EQ(AsciiToUTF16("a\xC3z"), u"a?z");
}
