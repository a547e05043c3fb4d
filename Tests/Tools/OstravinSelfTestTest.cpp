// `ostravin selftest` in processes of its own: it writes the file it needs, runs the
// registered cases and prints their report; selections, listing and a file it cannot write.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "Support/TestEnvironment.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using OstravinTest::Ostravin;

class OstravinSelfTest : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = OstravinTest::MakeTempDir("testfiles") / "not-yet";
    setenv("OSTRAVIN_TEST_FILES", mFolder.c_str(), 1);
  }
  fs::path mFolder;
};

TEST_F(OstravinSelfTest, WritesItsFileRunsAndReports) {
  for (int run = 0; run < 2; ++run) {  // the second run reads the file the first wrote
    const auto result = Ostravin("selftest");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::is_regular_file(mFolder / "Test.wav"));
    size_t at = 0;
    for (const char* line :
         {"The average search time was ", "The average time without outliers was ",
          "The high average time was ", "The low average time was ", "The max time was ",
          "The min time was ", "The count without outliers was ", "The high count was ",
          "The low count was ", "importer/AudioRender: passed", "1 passed, 0 failed"}) {
      at = result.output.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << " in order in:\n" << result.output;
    }
  }
}

TEST_F(OstravinSelfTest, SelectionsAndListing) {
  const auto list = Ostravin("selftest --list");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.output, "importer/AudioRender\n");
  EXPECT_FALSE(fs::exists(mFolder));  // listing runs nothing

  EXPECT_EQ(Ostravin("selftest importer/AudioRender").status, 0);
  const auto none = Ostravin("selftest importer/Nothing");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.errors.find("no test case matches"), std::string::npos);
  EXPECT_EQ(Ostravin("selftest --bogus").status, 2);
  EXPECT_NE(Ostravin("--help").output.find("selftest [--list]"), std::string::npos);
}

TEST_F(OstravinSelfTest, AFileItCannotWriteFailsTheCase) {
  // A plain file where the folder should be.
  std::ofstream(mFolder.string()) << "in the way";
  const auto result = Ostravin("selftest");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("importer/AudioRender: FAILED: cannot write the test file"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("The average"), std::string::npos);
}

}  // namespace
