/*
 * Checks that numbers and booleans stored as XMP text are written and read in one fixed notation,
 * whatever locale the process uses. Values go through the typed setters and getters of a shared
 * metadata tree, and the raw text is read back in between to show what was stored. Bad input must
 * raise an error and leave the caller's variable alone.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iostream>
#include <locale>

#include "Metadata/TXMPMeta.h"
#include "Support/LocaleSupport.h"
#include "Support/XMPTestSupport.h"

namespace {

using OstravinTest::XMPErrorNumber;

// A locale that writes numbers with a decimal comma and groups thousands with dots.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds the number 3 as a character code, not the digit. With this grouping a stream
  // would print 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

class XMPNumbers : public OstravinTest::XMPToolkitTest {
 protected:
  // Both locales are global to the process, so a decimal comma left behind would leak into later
  // tests.
  void TearDown() override {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
  }
  // The process's locale uses a decimal comma, in the C library and in C++ (there at least
  // through a facet of our own where no such locale can be had).
  void UseCommaLocale() {
    // Activating the locale is not enough. The decimal point is checked too, so the test really
    // runs with a comma.
    if (OstravinTest::ActivateLocale("de_DE.UTF-8") && *localeconv()->decimal_point == ',') return;
    // The new locale owns the facet and deletes it. As a locale built this way has no name, making
    // it global leaves the C library's locale unchanged.
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    std::cout << "[ NOTE     ] no C locale with a decimal comma: the C++ locale only\n";
  }
  std::string Text(const char* inName) {
    std::string text;
    EXPECT_TRUE(mMeta.GetProperty(XMPSchema::DynamicMedia(), inName, &text, nullptr));
    return text;
  }
  SXMPMeta mMeta;
};

TEST_F(XMPNumbers, FloatsAndIntsKeepTheClassicNotationInAnyLocale) {
  UseCommaLocale();
  const char* dm = XMPSchema::DynamicMedia();
  struct Case {
    double value;
    const char* text;
  } floats[] = {{48000, "48000"},
                {29.97, "29.97"},
                {-0.5, "-0.5"},
                {1234567.125, "1234567.125"},
                {0.0001, "0.0001"}};
  for (const Case& c : floats) {
    mMeta.SetProperty_Float(dm, "audioSampleRate", c.value);
    EXPECT_EQ(Text("audioSampleRate"), c.text);
    double back = 0;
    ASSERT_TRUE(mMeta.GetProperty_Float(dm, "audioSampleRate", &back, nullptr));
    // Exact equality is intended: the text must hold enough digits to restore the same double. The
    // expected 0.0001 also rules out exponent notation.
    EXPECT_EQ(back, c.value);
  }
  mMeta.SetProperty_Int(dm, "startTimeScale", 1234567);
  EXPECT_EQ(Text("startTimeScale"), "1234567");
  mMeta.SetProperty_Int(dm, "startTimeScale", -42);
  EXPECT_EQ(Text("startTimeScale"), "-42");

  // Texts other programs wrote read the same way.
  mMeta.SetProperty(dm, "videoFrameRate", std::string(" +23.976 "));
  double rate = 0;
  ASSERT_TRUE(mMeta.GetProperty_Float(dm, "videoFrameRate", &rate, nullptr));
  EXPECT_DOUBLE_EQ(rate, 23.976);
}

TEST_F(XMPNumbers, TypedReadsOfText) {
  const char* dm = XMPSchema::DynamicMedia();
  struct IntCase {
    const char* text;
    int32_t value;
  } ints[] = {{"17", 17}, {" 17 ", 17}, {"-2147483648", INT32_MIN}, {"0x1F", 31}, {"+5", 5}};
  // The limits are those of a signed 32-bit integer, whose lowest value must still fit.
  // Hexadecimal is read as well: 0x1F is 16 + 15 = 31.
  for (const IntCase& c : ints) {
    mMeta.SetProperty(dm, "n", std::string(c.text));
    int32_t value = 0;
    ASSERT_TRUE(mMeta.GetProperty_Int(dm, "n", &value, nullptr)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  struct BoolCase {
    const char* text;
    bool value;
  } bools[] = {{"True", true},   {"true", true},   {"1", true},
               {"False", false}, {"false", false}, {"0", false}};
  for (const BoolCase& c : bools) {
    mMeta.SetProperty(dm, "b", std::string(c.text));
    // Starting from the opposite value makes a getter that reports success without writing its
    // output fail.
    bool value = !c.value;
    ASSERT_TRUE(mMeta.GetProperty_Bool(dm, "b", &value, nullptr)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(XMPNumbers, BadNumbersAreErrorsAndLeaveTheOutput) {
  const char* dm = XMPSchema::DynamicMedia();
  for (const char* text : {"", "12abc", "2147483648", "1,5", "nan", "inf", "yes"}) {
    SCOPED_TRACE(text);
    mMeta.SetProperty(dm, "x", std::string(text));
    int32_t i = 7;
    double d = 7;
    EXPECT_EQ(XMPErrorNumber([&] { mMeta.GetProperty_Int(dm, "x", &i, nullptr); }),
              XMPToolkit::kErrBadValue);
    EXPECT_EQ(i, 7);
    // 2147483648 is one above the largest 32-bit integer, so it fails as an integer but is a valid
    // double. The other texts must fail as both.
    if (std::string_view(text) != "2147483648") {
      EXPECT_EQ(XMPErrorNumber([&] { mMeta.GetProperty_Float(dm, "x", &d, nullptr); }),
                XMPToolkit::kErrBadValue);
      EXPECT_EQ(d, 7);
    }
  }
  bool b = false;
  mMeta.SetProperty(dm, "x", std::string("yes"));
  EXPECT_EQ(XMPErrorNumber([&] { mMeta.GetProperty_Bool(dm, "x", &b, nullptr); }),
            XMPToolkit::kErrBadValue);
  // NaN and infinity are refused when set, as a bad parameter. Unusable text already in the tree
  // gives a bad value when it is read.
  EXPECT_EQ(XMPErrorNumber([&] { mMeta.SetProperty_Float(dm, "x", std::nan("")); }),
            XMPToolkit::kErrBadParam);
  EXPECT_EQ(XMPErrorNumber([&] { mMeta.SetProperty_Float(dm, "x", INFINITY); }),
            XMPToolkit::kErrBadParam);
}

}  // namespace
