// Frames and raw frames a plug-in pushes into an importer: routed to the stream group's
// video stream, or kept in the importer's raw-frame cache.

#include <gtest/gtest.h>

#include "VideoStreamFixture.h"

namespace {

using OstravinTest::VideoStreamTest;
using ImporterCaches = VideoStreamTest;

constexpr MF::PixelFormat kBGRA = VF::kPixelFormat_BGRA_4444_8u;

// Claims whatever size it is given but stores a single byte, so a test can book megabytes without
// allocating them. Nothing may read past the first byte of GetData, whatever GetSize says.
class RawBlock final : public ZNK::Object<VF::IVideoFrameMemoryAccess> {
 public:
  RawBlock(uint8_t inByte, uint64_t inSize) : mByte(inByte), mSize(inSize) {}
  const uint8_t* GetData() override { return &mByte; }
  uint64_t GetSize() override { return mSize; }

 private:
  uint8_t mByte;
  uint64_t mSize;
};

// The local reference goes away on return, so the returned one has to keep the block alive by
// itself.
VF::VideoFrameMemoryRef Raw(uint8_t inByte, uint64_t inSize = 1) {
  auto block = ZNK::MakeObject<RawBlock>(inByte, inSize);
  return VF::VideoFrameMemoryRef(static_cast<VF::IVideoFrameMemoryAccess*>(block.Get()));
}

TEST_F(ImporterCaches, PushedFramesReachTheGroupsVideoStream) {
  auto stream = Open("group.0.syncSourceVideo = 1\ngroup.0.fieldType = 0\n");
  auto frame = Frame(kBGRA, 64, 48);
  OstravinTest::Draw(frame.Get(), 9);
  // The frame starts out lower field first while the group is scripted with field type 0, so the
  // progressive value checked below can only come from the insertion.
  frame->SetFieldTypes(MF::kFieldType_LowerFirst, MF::kFieldType_LowerFirst);
  // The private data is part of the lookup: the same frame number and format are found with it and
  // missed with mNoData.
  const MF::BinaryData data("p", 1);
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddFrameToCache(frame, 0, 9, data));
  EXPECT_TRUE(frame->GetHostProcessed());
  EXPECT_EQ(MF::kFieldType_Progressive, frame->GetSecondFieldType());
  EXPECT_EQ(stream->GetPixelAspectRatio(), frame->GetPixelAspectRatio());

  MF::VideoFrameRef found;
  const BE::FrameFormat format{kBGRA, {0, 0, 64, 48}};
  ASSERT_EQ(ML::kMLResult_Success, mImporter->GetFrameFromCache(found, 0, 9, {format}, data));
  EXPECT_EQ(frame.Get(), found.Get());
  // A group that has a stream answers a failed lookup with a cache miss. FrameNotCached, further
  // down, is the answer for a group without one.
  EXPECT_EQ(ML::kMLResult_ImporterFrameCacheMiss,
            mImporter->GetFrameFromCache(found, 0, 9, {format}, mNoData));
  // The stream serves it without asking the plug-in.
  MF::VideoFrameRef read;
  ASSERT_EQ(ML::kMLResult_Success, stream->GetFrame(At(9), {format}, 4, 0, data, false, read));
  EXPECT_EQ(0u, CallCount("GetSourceVideo"));
  EXPECT_EQ("", OstravinTest::CheckDrawn(read.Get(), 9, 255));

  // Only group 0 exists. 1 is the first index past the end and 1000 lies far beyond it.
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
  // The group is set up by hand because Open hands back a video stream, which this group does not
  // have.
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
  // Success does not mean the block was stored. A key already in use keeps its first block, which
  // the pointer comparison below confirms.
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddRawFrameToCache(Raw(2), -5));
  VF::VideoFrameMemoryRef found;
  ASSERT_EQ(ML::kMLResult_Success, mImporter->GetRawFrameFromCache(found, -5));
  EXPECT_EQ(first.Get(), found.Get());
  EXPECT_EQ(mImporter->GetInstanceString(0) + u" raw data with the key -5",
            mImporter->GetRawFrameCache().GetLabel(-5));

  // Every insertion took an id, the refused one too.
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddRawFrameToCache(Raw(3), 7));
  // Ids count insertions from 1: key -5 took 1, the refused duplicate took 2, so key 7 gets 3.
  EXPECT_EQ(3u, mImporter->GetRawFrameCache().GetID(7));
  // Purge takes an insertion id, not a key, hence the GetID lookup, which gives 1 for key -5.
  mImporter->GetRawFrameCache().Purge(mImporter->GetRawFrameCache().GetID(-5));
  // No insertion was given id 99. Purging it must leave key 7 in place, as the lookup below shows.
  mImporter->GetRawFrameCache().Purge(99);
  // Preset to a known block to show that a failed lookup leaves the caller's reference as it was.
  VF::VideoFrameMemoryRef untouched = first;
  EXPECT_EQ(ML::kMLResult_FrameNotCached, mImporter->GetRawFrameFromCache(untouched, -5));
  EXPECT_EQ(first.Get(), untouched.Get());
  EXPECT_EQ(ML::kMLResult_Success, mImporter->GetRawFrameFromCache(found, 7));

  mImporter->ClearRawFrameCache();
  EXPECT_EQ(ML::kMLResult_FrameNotCached, mImporter->GetRawFrameFromCache(found, 7));
  EXPECT_EQ(0u, mImporter->GetRawFrameCache().GetEntryCount());
}

// The media manager's budget drops the least recently used raw frames; a cleared cache
// leaves nothing on the manager's books.
TEST_F(ImporterCaches, RawFramesAreKeptWithinTheMediaManagersBudget) {
  Open();
  auto manager = MF::GetMediaManager();
  const uint64_t budget = manager->GetByteBudget();
  const uint64_t booked = manager->GetBookedBytes();
  // A failed ASSERT returns from the test early, so the budget is put back by a destructor.
  // Otherwise the reduced budget would stay on the manager for later tests.
  struct RestoreBudget {
    ZNK::InterfaceRef<MF::IMediaManager> mManager;
    uint64_t mBudget;
    ~RestoreBudget() { mManager->SetByteBudget(mBudget); }
  } restore{manager, budget};
  constexpr uint64_t kBlock = 1 << 20;
  // Counted from what is already booked, so exactly three more blocks of 1048576 bytes fit,
  // whatever else the manager holds.
  manager->SetByteBudget(booked + 3 * kBlock);

  for (int32_t key = 0; key < 3; ++key)
    ASSERT_EQ(ML::kMLResult_Success, mImporter->AddRawFrameToCache(Raw(1, kBlock), key));
  EXPECT_EQ(booked + 3 * kBlock, manager->GetBookedBytes());
  VF::VideoFrameMemoryRef found;
  // The lookup itself counts as a use: the order from oldest to newest goes from 0, 1, 2 to 1, 2,
  // 0.
  ASSERT_EQ(ML::kMLResult_Success, mImporter->GetRawFrameFromCache(found, 0));  // 1 is oldest now
  // Gives up the test's own hold on block 0, so that its survival rests on the cache alone.
  found = nullptr;
  // A fourth block would exceed the budget by one block, so one entry has to go, and key 1 is the
  // oldest.
  ASSERT_EQ(ML::kMLResult_Success, mImporter->AddRawFrameToCache(Raw(2, kBlock), 3));

  EXPECT_EQ(ML::kMLResult_FrameNotCached, mImporter->GetRawFrameFromCache(found, 1));
  for (int32_t key : {0, 2, 3})
    EXPECT_EQ(ML::kMLResult_Success, mImporter->GetRawFrameFromCache(found, key)) << key;
  EXPECT_EQ(booked + 3 * kBlock, manager->GetBookedBytes());

  mImporter->ClearRawFrameCache();
  // The last lookup left found holding block 3, yet the total is back at its start: the booking
  // follows the cache entry, not the block's lifetime.
  EXPECT_EQ(booked, manager->GetBookedBytes());
}

TEST_F(ImporterCaches, FileCountsGoToTheGroupsInstance) {
  Open();
  EXPECT_EQ(0, mImporter->SetStreamFileCount(0, 5));
  EXPECT_EQ(5, mImporter->GetInstance(0)->GetFileCount());
  EXPECT_EQ(-1, mImporter->SetStreamFileCount(1, 5));
  EXPECT_EQ(-1, mImporter->SetStreamFileCount(-1, 5));
  // The group is valid here and the count is what gets refused. The 5 set earlier must survive all
  // three refusals.
  EXPECT_EQ(-1, mImporter->SetStreamFileCount(0, 1001));
  EXPECT_EQ(5, mImporter->GetInstance(0)->GetFileCount());
}

}  // namespace
