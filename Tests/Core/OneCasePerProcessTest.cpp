// This suite needs one case per process: its binary, run on several cases, refuses with a
// message, and still runs one case or lists them all (as test discovery does).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Support/CommandRun.h"

namespace {

TEST(OneCasePerProcess, SeveralCasesAreRefusedOneRunsAndAllAreListed) {
  const std::string self = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "'";
  const auto several = OstravinTest::RunCommand(self + " --gtest_filter='ChannelType.*' 2>&1");
  EXPECT_EQ(2, several.status) << several.output;
  EXPECT_NE(std::string::npos, several.output.find("Refusing to run 2 test cases in one process"))
      << several.output;

  const auto one =
      OstravinTest::RunCommand(self + " --gtest_filter=ChannelType.CountsOfChannelTypes 2>&1");
  EXPECT_EQ(0, one.status) << one.output;

  const auto listed = OstravinTest::RunCommand(self + " --gtest_list_tests 2>&1");
  EXPECT_EQ(0, listed.status) << listed.output;
  EXPECT_NE(std::string::npos, listed.output.find("OneCasePerProcess."));
}

}  // namespace
