// Frames and raw frames a plug-in pushes into an importer: routed to the stream group's
// video stream, or kept in the importer's raw-frame cache.

#include <gtest/gtest.h>

#include "VideoStreamFixture.h"

namespace {

using OstravinTest::VideoStreamTest;
using ImporterCaches = VideoStreamTest;

constexpr MF::PixelFormat kBGRA = VF::kPixelFormat_BGRA_4444_8u;

class RawBlock final : public ZNK::Object<VF::IVideoFrameMemoryAccess> {
 public:
  explicit RawBlock(uint8_t inByte) : mByte(inByte) {}
  const uint8_t* GetData() override { return &mByte; }
  uint64_t GetSize() override { return 1; }

 private:
  uint8_t mByte;
};

VF::VideoFrameMemoryRef Raw(uint8_t inByte) {
  auto block = ZNK::MakeObject<RawBlock>(inByte);
  return VF::VideoFrameMemoryRef(static_cast<VF::IVideoFrameMemoryAccess*>(block.Get()));
}

TEST_F(ImporterCaches, PushedFramesReachTheGroupsVideoStream) {
  auto stream = Open("group.0.syncSourceVideo = 1\ngroup.0.fieldType = 0\n");
  auto frame = Frame(kBGRA, 64, 48);
  OstravinTest::Draw(frame.Get(), 9);
  frame->SetFieldTypes(MF::kFieldType_LowerFirst, MF::kFieldType_LowerFirst);
  const MF::BinaryData data("p", 1);
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddFrameToCache(frame, 0, 9, data));
  EXPECT_TRUE(frame->GetHostProcessed());
  EXPECT_EQ(MF::kFieldType_Progressive, frame->GetSecondFieldType());
  EXPECT_EQ(stream->GetPixelAspectRatio(), frame->GetPixelAspectRatio());

  MF::VideoFrameRef found;
  const BE::FrameFormat format{kBGRA, {0, 0, 64, 48}};
  ASSERT_EQ(ML::kMLResult_Success, mImporter->GetFrameFromCache(found, 0, 9, {format}, data));
  EXPECT_EQ(frame.Get(), found.Get());
  EXPECT_EQ(ML::kMLResult_ImporterFrameCacheMiss,
            mImporter->GetFrameFromCache(found, 0, 9, {format}, mNoData));
  // The stream serves it without asking the plug-in.
  MF::VideoFrameRef read;
  ASSERT_EQ(ML::kMLResult_Success, stream->GetFrame(At(9), {format}, 4, 0, data, false, read));
  EXPECT_EQ(0u, CallCount("GetSourceVideo"));
  EXPECT_EQ("", OstravinTest::CheckDrawn(read.Get(), 9, 255));

  for (uint32_t group : {1u, 1000u}) {
    EXPECT_EQ(ML::kMLResult_FrameNotCached, mImporter->AddFrameToCache(frame, group, 9, data));
    EXPECT_EQ(ML::kMLResult_FrameNotCached,
              mImporter->GetFrameFromCache(found, group, 9, {format}, data));
  }
}

TEST_F(ImporterCaches, AnAudioOnlyGroupHasNoFrameCache) {
  Script(
      "group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = 2\n"
      "group.0.audioDuration = 480000\n");
  mImporter = MakeImporter();
  bool more = false, multiple = false;
  MF::BinaryData privateData;
  ASSERT_EQ(ML::kMLResult_Success, mImporter->SetUpGroup(0, more, multiple, privateData));
  EXPECT_EQ(ML::kMLResult_FrameNotCached,
            mImporter->AddFrameToCache(Frame(kBGRA, 8, 8), 0, 0, mNoData));
}

TEST_F(ImporterCaches, RawFramesKeepTheFirstFrameOfAKeyUntilPurged) {
  Open();
  auto first = Raw(1);
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddRawFrameToCache(first, -5));
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddRawFrameToCache(Raw(2), -5));
  VF::VideoFrameMemoryRef found;
  ASSERT_EQ(ML::kMLResult_Success, mImporter->GetRawFrameFromCache(found, -5));
  EXPECT_EQ(first.Get(), found.Get());
  EXPECT_EQ(mImporter->GetInstanceString(0) + u" raw data with the key -5",
            mImporter->GetRawFrameCache().GetLabel(-5));

  // Every insertion took an id, the refused one too.
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddRawFrameToCache(Raw(3), 7));
  EXPECT_EQ(3u, mImporter->GetRawFrameCache().GetID(7));
  mImporter->GetRawFrameCache().Purge(mImporter->GetRawFrameCache().GetID(-5));
  mImporter->GetRawFrameCache().Purge(99);
  VF::VideoFrameMemoryRef untouched = first;
  EXPECT_EQ(ML::kMLResult_FrameNotCached, mImporter->GetRawFrameFromCache(untouched, -5));
  EXPECT_EQ(first.Get(), untouched.Get());
  EXPECT_EQ(ML::kMLResult_Success, mImporter->GetRawFrameFromCache(found, 7));

  mImporter->ClearRawFrameCache();
  EXPECT_EQ(ML::kMLResult_FrameNotCached, mImporter->GetRawFrameFromCache(found, 7));
  EXPECT_EQ(0u, mImporter->GetRawFrameCache().GetEntryCount());
}

TEST_F(ImporterCaches, FileCountsGoToTheGroupsInstance) {
  Open();
  EXPECT_EQ(0, mImporter->SetStreamFileCount(0, 5));
  EXPECT_EQ(5, mImporter->GetInstance(0)->GetFileCount());
  EXPECT_EQ(-1, mImporter->SetStreamFileCount(1, 5));
  EXPECT_EQ(-1, mImporter->SetStreamFileCount(-1, 5));
  EXPECT_EQ(-1, mImporter->SetStreamFileCount(0, 1001));
  EXPECT_EQ(5, mImporter->GetInstance(0)->GetFileCount());
}

}  // namespace
