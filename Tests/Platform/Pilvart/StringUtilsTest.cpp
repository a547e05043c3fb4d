#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Pilvart/Config.h"
#include "Pilvart/StringUtils.h"
#include "Support/LocaleSupport.h"

using namespace Pilvart;
using namespace Pilvart::utility;

namespace {

// A locale that upper-cases 'i' to U+0130 and writes ',' as the decimal separator: what
// the host's texts must not follow.
class InTurkishLocale : public testing::Test {
 protected:
  void SetUp() override {
    if (!OstravinTest::ActivateLocale("tr_TR.UTF-8")) GTEST_SKIP() << "no tr_TR.UTF-8 locale";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    ASSERT_STREQ(text, "1,5") << "the locale did not take effect";
  }
};

TEST_F(InTurkishLocale, CaseMappingIgnoresTheProcessLocale) {
  struct Case {
    std::u16string text, folded, upper;
  } cases[] = {
      {u"Movie.AVI", u"movie.avi", u"MOVIE.AVI"},
      {u"i", u"i", u"I"},  // never U+0130
      {u"I", u"i", u"I"},
      {u"\u00e9t\u00c9", u"\u00e9t\u00e9", u"\u00c9T\u00c9"},
      {u"\u03a3\u03c3", u"\u03c3\u03c3", u"\u03a3\u03a3"},
      {u"stra\u00dfe", u"stra\u00dfe", u"STRA\u00dfE"},  // no single upper-case code point
      {u"\U00010428x\U00010400", u"\U00010428x\U00010428", u"\U00010400X\U00010400"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldCase(c.text), c.folded) << UTF16to8(c.text);
    EXPECT_EQ(ToUpperCase(c.text), c.upper) << UTF16to8(c.text);
  }
  // An unpaired surrogate has no code point to map and stays where it was.
  const char16_t lone[] = {u'a', char16_t(0xDC01), u'b', char16_t(0xD801), 0};
  const char16_t loneUpper[] = {u'A', char16_t(0xDC01), u'B', char16_t(0xD801), 0};
  EXPECT_EQ(ToUpperCase(lone), loneUpper);
}

TEST_F(InTurkishLocale, NumberTextIgnoresTheProcessLocale) {
  struct Case {
    double value;
    int32_t minDigits, maxDigits;
    std::u16string text;
  } cases[] = {
      {24000.0 / 1001.0, 1, 3, u"23.976"},
      {30000.0 / 1001.0, 1, 2, u"29.97"},
      {25.0, 1, 2, u"25.0"},
      {25.0, 0, 2, u"25"},
      {59.94, 1, 3, u"59.94"},
      {1e6 + 0.25, 2, 2, u"1000000.25"},
      {-0.0001, 0, 2, u"0"},
      {-12.5, 1, 1, u"-12.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberToString(c.value, c.minDigits, c.maxDigits, 0), c.text) << c.value;

  EXPECT_EQ(NumberToString(-42), u"-42");
  EXPECT_EQ(NumberToString(uint32_t(4294967295u)), u"4294967295");
  EXPECT_EQ(NumberToString(int64_t(INT64_MIN)), u"-9223372036854775808");

  EXPECT_EQ(FormatDouble(48000.0, 6, false), u"48000");
  EXPECT_EQ(FormatDouble(0.1, 6, false), u"0.1");
  EXPECT_EQ(FormatDouble(1234567.0, 6, false), u"1.23457e+06");
  EXPECT_EQ(FormatDouble(3.14159, 2, true), u"3.14");

  double parsed = 0;
  EXPECT_TRUE(ParseNumber(u"1.5", parsed));
  EXPECT_EQ(parsed, 1.5);  // '.' is read as the separator
}

TEST(ParseNumber, ReadsAPrefixAsAStreamWould) {
  struct IntCase {
    std::u16string text;
    bool ok;
    int32_t value;
  } ints[] = {
      {u"42", true, 42},
      {u"  -17 frames", true, -17},
      {u"+7", true, 7},
      {u"0012", true, 12},
      {u"abc", false, 0},
      {u"", false, 0},
      {u"- 5", false, 0},
      {u"+-5", false, 0},
      {u"2147483647", true, INT32_MAX},
      {u"2147483648", false, 0},
      {u"-2147483648", true, INT32_MIN},
  };
  for (const auto& c : ints) {
    int32_t value = 99;
    EXPECT_EQ(ParseNumber(c.text, value), c.ok) << UTF16to8(c.text);
    EXPECT_EQ(value, c.ok ? c.value : 99) << UTF16to8(c.text);  // untouched on failure
  }

  uint32_t u = 5;
  EXPECT_FALSE(ParseNumber(u"-1", u));  // no wrap-around to the maximum
  EXPECT_TRUE(ParseNumber(u"4294967295", u));
  EXPECT_EQ(u, 4294967295u);
  int16_t s = 0;
  EXPECT_FALSE(ParseNumber(u"40000", s));

  struct DoubleCase {
    std::u16string text;
    bool ok;
    double value;
  } doubles[] = {
      {u" -3.5e2x", true, -350.0}, {u".5", true, 0.5},          {u"48000", true, 48000.0},
      {u"inf", false, 0},          {u"nan", false, 0},          {u".", false, 0},
      {u"1e999", false, 0},        {u"29.97 fps", true, 29.97},
  };
  for (const auto& c : doubles) {
    double value = -1;
    EXPECT_EQ(ParseNumber(c.text, value), c.ok) << UTF16to8(c.text);
    if (c.ok) {
      EXPECT_EQ(value, c.value) << UTF16to8(c.text);
    }
  }
}

TEST(Localizer, FillsEachPlaceholderAtItsFirstOccurrence) {
  using config::FillPlaceholders;
  using config::Localizer;
  struct Case {
    std::u16string text;
    std::vector<std::u16string> values;
    std::u16string filled;
  } cases[] = {
      {u"Image Size: ^0 x ^1", {u"640", u"480"}, u"Image Size: 640 x 480"},
      {u"^1 before ^0", {u"a", u"b"}, u"b before a"},
      {u"^0 and ^0", {u"x"}, u"x and ^0"},
      {u"Frame Rate: ^0", {u"25.0", u" (24p)"}, u"Frame Rate: 25.0 (24p)"},  // ^1 missing
      {u"^0", {u"^1"}, u"^1"},  // inserted text is not filled again
      {u"^10 ^1",
       {u"a", u"b"},
       u"^10 b"
       u"a"},  // "^10" is not "^1"; ^0 missing
      {u"no placeholder", {}, u"no placeholder"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FillPlaceholders(c.text, c.values), c.filled) << UTF16to8(c.text);

  EXPECT_EQ(Localizer::Get(u"$$$/A/B/Duration=Total Duration: ^0", {u"00:01"}),
            u"Total Duration: 00:01");
  EXPECT_EQ(Localizer::Get(u"plain ^0 text"), u"plain ^0 text");

  try {
    config::ThrowError(u"$$$/A/Busy=File ^0 is busy", 0, 1, 2, {u"x.wav"});
  } catch (const config::Error& e) {
    EXPECT_STREQ(e.what(), "File x.wav is busy");
    EXPECT_EQ(e.Replacements().size(), 1u);
  }
}

TEST(Config, ClientNameDefaultsToTheProgramAndCanBeSet) {
  EXPECT_FALSE(config::GetClientName().empty());
  config::SetClientName(u"Lumbrix ImporterProcess");
  EXPECT_EQ(config::GetClientName(), u"Lumbrix ImporterProcess");
}

}  // namespace
