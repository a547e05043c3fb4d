// The test importer's audio selectors called directly: what its script makes it write, so
// that host tests built on it can trust the samples they compare.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDK/ImporterSDK.h"
#include "Support/TestImporterClient.h"

namespace {

using OstravinTest::TestImporterClient;

class TestImporterAudio : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mPlugin.IsLoaded()) << mPlugin.LoadError();
    mPlugin.Reset();
  }
  // Reads inFrames frames into inArrays arrays pre-filled with 7.
  int32_t Read(int32_t inSelector, int64_t inPosition, int32_t inArrays, int32_t inFrames) {
    mData.assign(size_t(inArrays), std::vector<float>(size_t(inFrames), 7.0f));
    std::vector<float*> channels;
    for (auto& channel : mData) channels.push_back(channel.data());
    ImporterAudioRequest request{};
    request.position = inPosition;
    request.frameCount = inFrames;
    request.channels = channels.data();
    request.privateData = &mInstance;
    return mPlugin.Call(inSelector, nullptr, &request);
  }

  TestImporterClient mPlugin;
  std::vector<std::vector<float>> mData;
  int mInstance = 0;
};

TEST_F(TestImporterAudio, WritesItsOwnChannelsAndSilencePastTheEnd) {
  ASSERT_EQ(0, mPlugin.Script("group.0.channels = 3\ngroup.0.audioDuration = 100\n"));
  ASSERT_EQ(0, Read(kImporterSelectorImportAudio, 95, 3, 10));
  EXPECT_EQ(95.0f, mData[0][0]);
  EXPECT_EQ(200099.0f, mData[2][4]);
  EXPECT_EQ(0.0f, mData[2][5]);
  // Continues where it ended; sequential reads keep their own place from a restart.
  ASSERT_EQ(0, Read(kImporterSelectorImportAudio, kImporterAudioPositionContinue, 3, 1));
  EXPECT_EQ(0.0f, mData[1][0]);
  ASSERT_EQ(0, Read(kImporterSelectorImportAudioSequential, 0, 3, 4));
  EXPECT_EQ(7.0f, mData[0][0]);
  ASSERT_EQ(0, Read(kImporterSelectorImportAudioNext, kImporterAudioPositionContinue, 3, 4));
  EXPECT_EQ(100000.0f, mData[1][0]);
  ASSERT_EQ(0, Read(kImporterSelectorImportAudioNext, kImporterAudioPositionContinue, 3, 4));
  EXPECT_EQ(100004.0f, mData[1][0]);
}

TEST_F(TestImporterAudio, ShortReadsAndFailuresAreScripted) {
  ASSERT_EQ(0, mPlugin.Script("audio.channels = 1\naudio.shortBy = 3\nanswer.30 = 2\n"));
  ASSERT_EQ(0, Read(kImporterSelectorImportAudio, 10, 1, 5));
  EXPECT_EQ((std::vector<float>{10, 11, 7, 7, 7}), mData[0]);
  EXPECT_EQ(2, Read(kImporterSelectorImportAudioNext, 0, 1, 5));
}

TEST_F(TestImporterAudio, BadAudioKeysAreRefused) {
  for (const char* line : {"audio.channels = 65", "audio.channels = -1", "audio.duration = x",
                           "audio.shortBy = -2", "audio.peakMax = high", "audio.loud = 1"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(1, mPlugin.Script(line));
  }
}

}  // namespace
