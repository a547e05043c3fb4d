// The built-in self-test: where it looks for its file, its registration at start-up, and a
// run over a real WAV through the audio file importer.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "Importer/ImporterPluginReport.h"
#include "Importer/Ostravin.h"
#include "MLFoundation/MLTests.h"
#include "Support/AudioFiles.h"
#include "Support/TestEnvironment.h"
#include "TestCode/ImporterTests.h"
#include "Win/Threads.h"

namespace {

using ML::ImporterTests;

TEST(ImporterTests, TestFileLiesTwoLevelsAboveTheProgramsFolder) {
  const struct {
    const char16_t* mProgram;
    const char16_t* mFile;
  } cases[] = {
      {u"/opt/app/build/bin/ostravin", u"/opt/app/TestFiles/Test.wav"},
      {u"/x/y/z", u"/TestFiles/Test.wav"},
      // Too close to the root: the program's own folder.
      {u"/bin/ostravin", u"/bin/TestFiles/Test.wav"},
      {u"ostravin", u"TestFiles/Test.wav"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImporterTests::TestFilePathFor(c.mProgram), c.mFile) << Pilvart::UTF16to8(c.mProgram);
}

TEST(ImporterTests, SettingPointsAtAnotherFolderWhenAbsolute) {
  setenv("OSTRAVIN_TEST_FILES", "/data/files", 1);
  EXPECT_EQ(ImporterTests::GetTestFilePath(), u"/data/files/Test.wav");
  setenv("OSTRAVIN_TEST_FILES", "relative/files", 1);
  EXPECT_EQ(ImporterTests::GetTestFilePath().find(u"relative"), Pilvart::UTF16String::npos);
  EXPECT_NE(ImporterTests::GetTestFilePath().find(u"/TestFiles/Test.wav"),
            Pilvart::UTF16String::npos);
}

TEST(ImporterTests, StartUpRegistersTheSuiteOnce) {
  ASSERT_EQ(ML::Ostravin::Initialize(), 0);
  ASSERT_EQ(ML::Ostravin::Shutdown(), 0);
  ASSERT_EQ(ML::Ostravin::Initialize(), 0);
  const auto suites = ML::MLTests::GetTests();
  ASSERT_EQ(suites.size(), 1u);
  EXPECT_EQ(suites[0]->GetName(), "importer");
  EXPECT_EQ(suites[0]->GetCaseNames(), std::vector<std::string>{"AudioRender"});
  EXPECT_EQ(ML::Ostravin::Shutdown(), 0);
}

class AudioRender : public testing::Test {
 protected:
  void SetUp() override {
    mFolder = OstravinTest::MakeTempDir("testfiles");
    setenv("OSTRAVIN_TEST_FILES", mFolder.c_str(), 1);
    ASSERT_EQ(ML::Ostravin::Initialize(), 0);
    // The importers are known once the plug-ins are loaded, as the host application does.
    ML::DescribeImporterPlugins();
  }
  void TearDown() override { ML::Ostravin::Shutdown(); }

  std::vector<ZNK::TestOutcome> Run(std::string& outTrace) {
    std::ostringstream trace;
    ZNK::TestContext context(trace);
    auto outcomes = ImporterTests::GetTestSuite()->Run(context);
    outTrace = trace.str();
    return outcomes;
  }

  std::filesystem::path mFolder;
};

TEST_F(AudioRender, ReadsTheWholeFileAndReportsEveryRead) {
  ASSERT_TRUE(ImporterTests::WriteTestFile((mFolder / "Test.wav").string()));
  // What was written is what libsndfile reads back.
  const auto written = OstravinTest::ReadPlanar(mFolder / "Test.wav");
  ASSERT_EQ(written.size(), 2u);
  ASSERT_EQ(written[0].size(), 96000u);

  std::string trace;
  const auto outcomes = Run(trace);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].mPassed) << outcomes[0].mMessage;
  EXPECT_EQ(Win::GetThreadPriority(Win::GetCurrentThread()), Win::kThreadPriorityNormal);

  // Nine measured passes over 2 s in 64-frame reads at the source's rate: 1000 reads at the
  // project's 32 kHz, 1500 when the importer's own 48 kHz stream is read.
  size_t counted = 0;
  for (const char* label :
       {"The count without outliers was ", "The high count was ", "The low count was "}) {
    const size_t at = trace.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    counted += std::stoul(trace.substr(at + std::string(label).size()));
  }
  EXPECT_TRUE(counted == 9 * 1000u || counted == 9 * 1500u) << counted;
  size_t line = 0;
  for (const char* label :
       {"The average search time was ", "The average time without outliers was ",
        "The high average time was ", "The low average time was ", "The max time was ",
        "The min time was ", "The count without outliers was ", "The high count was ",
        "The low count was "}) {
    const size_t at = trace.find(label, line);
    ASSERT_NE(at, std::string::npos) << label << " in order";
    line = at;
  }
}

TEST_F(AudioRender, MissingFileEndsQuietly) {
  std::string trace;
  const auto outcomes = Run(trace);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].mPassed) << outcomes[0].mMessage;
  EXPECT_NE(trace.find("could not be imported"), std::string::npos);
  EXPECT_EQ(trace.find("The average"), std::string::npos);
}

}  // namespace
