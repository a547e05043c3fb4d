// Interpretation rules: the rule text and its normalisation, the first rule winning, and
// the rules file read from the "plugins.localized" folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Importer/InterpretationRules.h"
#include "Support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using ML::InterpretationRules;

struct Expected {
  long mWidth, mHeight;
  unsigned long mNumerator, mDenominator;
};

void ExpectRules(const std::string& inText, const std::vector<Expected>& inExpected) {
  const auto rules = InterpretationRules::ParseRuleText(inText.data(), inText.size());
  ASSERT_EQ(inExpected.size(), rules.size()) << inText;
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(inExpected[i].mWidth, rules[i].mWidth) << inText;
    EXPECT_EQ(inExpected[i].mHeight, rules[i].mHeight) << inText;
    EXPECT_EQ(inExpected[i].mNumerator, rules[i].mNumerator) << inText;
    EXPECT_EQ(inExpected[i].mDenominator, rules[i].mDenominator) << inText;
  }
}

TEST(InterpretationRules, LinesAndRatios) {
  struct Case {
    const char* mText;
    std::vector<Expected> mRules;
  };
  const Case cases[] = {
      {"720, 480 (NTSC DV) = 10/11/\"D1\"", {{720, 480, 10, 11}}},
      {"720, 480 = 10/11/\"D1\"", {{720, 480, 10, 11}}},  // nothing before the equals sign
      {"  \t720,480 x= 10/11/", {{720, 480, 10, 11}}},    // leading space; no name
      {"#720, 480 = 10/11/\"D1\"", {}},
      {"1,2=1/", {}},                           // six characters or fewer
      {"720, 480 = 10/", {}},                   // no denominator
      {"720 480 = 10/11/", {}},                 // no comma
      {"720, 480 = 40/3/", {}},                 // above 10
      {"720, 480 = 1/20/", {}},                 // below 0.1
      {"720, 480 = 0/1/", {}},                  // no numerator
      {"720, 480 = 2/-1/", {}},                 // a negative denominator
      {"720, 480 = 2/0/", {{720, 480, 2, 1}}},  // 0 is read as 1
      {"720, 480 = nan/1/", {}},
      {"720, 480 = inf/inf/", {}},
      // Whole numbers are halved until both fit in 16 bits; 131072/131071 takes two.
      {"720, 480 = 131072/131071/", {{720, 480, 32768, 32767}}},
      {"720, 480 = 1e300/1e300/", {{720, 480, 48929, 48929}}},  // no overflow on the way
      // Fractions: above 1 the denominator is 65535 / ratio, below 1 the numerator.
      {"720, 480 = 1.5/1/", {{720, 480, 65535, 43690}}},
      {"720, 480 = 0.5/1/", {{720, 480, 32767, 65534}}},
      {"720, 480 = 1.5/1.5/", {{720, 480, 1, 1}}},
      {"-5, 480 = 1/1/", {{-5, 480, 1, 1}}},
  };
  for (const Case& c : cases) ExpectRules(c.mText, c.mRules);
}

TEST(InterpretationRules, LineEndsAndBadBytes) {
  ExpectRules("720, 480 = 10/11/\r\n720, 576 = 16/15/\n1440, 1080 = 4/3/\r",
              {{720, 480, 10, 11}, {720, 576, 16, 15}, {1440, 1080, 4, 3}});
  // A line feed ends a line even when a carriage return comes later in the text.
  ExpectRules("720, 480 = 10/11/\n720, 576 = 16/15/\r\n", {{720, 480, 10, 11}, {720, 576, 16, 15}});
  // A NUL ends the text; bytes of 128 and above in the comment part are kept as text.
  const char withNulText[] =
      "720, 480 = 10/11/\n\0"
      "720, 576 = 16/15/\n";
  const std::string withNul(withNulText, sizeof withNulText - 1);
  ExpectRules(withNul, {{720, 480, 10, 11}});
  ExpectRules("720, 480 (\xff\xfe) = 10/11/\"\x80\"\n", {{720, 480, 10, 11}});
  // Bytes that are not NUL-terminated are read only as far as their size.
  const char unterminated[] = {'7', '2', '0', ',', '4', '8', '0', '=', '1', '/', '1', '/'};
  EXPECT_EQ(1u, InterpretationRules::ParseRuleText(unterminated, sizeof unterminated).size());
  EXPECT_TRUE(InterpretationRules::ParseRuleText(nullptr, 10).empty());
}

class InterpretationRulesFile : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = OstravinTest::MakeTempDir("localized");
    setenv("OSTRAVIN_PLUGINS_LOCALIZED_DIR", mFolder.c_str(), 1);
  }
  void TearDown() override { unsetenv("OSTRAVIN_PLUGINS_LOCALIZED_DIR"); }
  void Write(const std::string& inText) {
    std::ofstream(mFolder / "Interpretation Rules.txt", std::ios::binary) << inText;
  }
  fs::path mFolder;
};

TEST_F(InterpretationRulesFile, TheFirstRuleForASizeWinsAndEachObjectReadsTheFileAgain) {
  Write(
      "# comments\r\n720, 480 (DV) = 10/11/\"a\"\r\nbad line here\r\n"
      "720, 480 (again) = 40/33/\"b\"\r\n720, 576 = 16/15/\r\n");
  unsigned long n = 7, d = 9;
  EXPECT_TRUE(InterpretationRules().LookupAspect(720, 480, n, d));
  EXPECT_EQ(10u, n);
  EXPECT_EQ(11u, d);
  n = 7, d = 9;
  EXPECT_FALSE(InterpretationRules().LookupAspect(640, 480, n, d));
  EXPECT_EQ(7u, n);  // untouched
  EXPECT_EQ(9u, d);

  Write("720, 480 = 8/9/\n");
  EXPECT_TRUE(InterpretationRules().LookupAspect(720, 480, n, d));
  EXPECT_EQ(8u, n);
  EXPECT_EQ(1u, InterpretationRules().GetRules().size());
}

TEST_F(InterpretationRulesFile, AMissingOrEmptyFileGivesNoRules) {
  EXPECT_TRUE(InterpretationRules().GetRules().empty());
  Write("");
  EXPECT_TRUE(InterpretationRules().GetRules().empty());
  fs::remove(mFolder / "Interpretation Rules.txt");
  fs::create_directory(mFolder / "Interpretation Rules.txt");  // not a file
  EXPECT_TRUE(InterpretationRules().GetRules().empty());
}

TEST(InterpretationRulesDefault, TheInstalledFileKnowsTheCommonStandards) {
  unsetenv("OSTRAVIN_PLUGINS_LOCALIZED_DIR");
  setenv("OSTRAVIN_PLUGIN_PATH", OstravinTest::ImporterPluginDir().c_str(), 1);
  InterpretationRules rules;
  unsigned long n = 0, d = 0;
  ASSERT_TRUE(rules.LookupAspect(720, 480, n, d));
  EXPECT_EQ(10u, n);
  EXPECT_EQ(11u, d);
  ASSERT_TRUE(rules.LookupAspect(1440, 1080, n, d));
  EXPECT_EQ(4u, n);
  EXPECT_EQ(3u, d);
  EXPECT_FALSE(rules.LookupAspect(1920, 1080, n, d));
}

}  // namespace
