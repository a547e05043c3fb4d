/*
 * Checks conversion between multi-byte and UTF-16 text, and the fallback of the native locale. A
 * byte that is not part of valid UTF-8 becomes the lone surrogate 0xDC00 plus its value, so 0xE9
 * gives 0xDCE9 and converting back restores the exact bytes. Lone surrogates outside those escapes
 * have no byte to return to and become a question mark.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ZNK/Locale.h"
#include "ZNK/StringUtils.h"

namespace {

using ZNK::StringUtils::CodePageMultiByteToUnicode16;
using ZNK::StringUtils::ToMultiByte;

TEST(StringUtils, MultiByteTextSurvivesARoundTrip) {
  struct Case {
    std::string mBytes;
    Pilvart::UTF16String mText;
  };
  const Case kCases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"caf\xc3\xa9 \xf0\x9f\x8e\xac", u"caf\u00e9 \U0001F3AC"},
      {std::string("a\0b", 3), Pilvart::UTF16String(u"a\0b", 3)},
      // Latin-1 and broken sequences from a plug-in: kept as escaped bytes.
      {"caf\xe9", u"caf\xdce9"},
      {"\xc3", u"\xdcc3"},
      {"\xed\xa0\x80x", u"\xdced\xdca0\xdc80x"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CodePageMultiByteToUnicode16(c.mBytes), c.mText) << c.mBytes;
    EXPECT_EQ(ZNK::MakeString(c.mBytes), c.mText) << c.mBytes;
    // The way back must give the same bytes even for broken input, embedded zeros included.
    EXPECT_EQ(ToMultiByte(c.mText), c.mBytes) << c.mBytes;
  }
}

TEST(StringUtils, TextWithoutAMultiByteFormAndNullText) {
  // Unpaired surrogates that stand for no byte.
  EXPECT_EQ(ToMultiByte(u"a\xd800z"), "a?z");
  EXPECT_EQ(ToMultiByte(u"\xdc00\xdfff"), "??");
  EXPECT_EQ(ToMultiByte(u"\xd83d"), "?");
  // A pair is one character, never two escapes.
  EXPECT_EQ(ToMultiByte(u"\xd83c\xdfac"), "\xf0\x9f\x8e\xac");
  EXPECT_EQ(ZNK::MakeString(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(ZNK::MakeString("Format"), u"Format");
}

TEST(Locale, AnUninstalledEnvironmentLocaleFallsBackToClassic) {
  ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_EQ(ZNK::Locale::Native(), std::locale::classic());
  // Both calls return the same object by reference, so the environment is set before the first of
  // them.
  EXPECT_EQ(&ZNK::Locale::Native(), &ZNK::Locale::Native());
}

}  // namespace
