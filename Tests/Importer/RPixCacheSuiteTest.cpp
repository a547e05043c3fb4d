// The RPix cache suites as a plug-in reaches them: frames it pushes land in the stream
// group's video cache, where the host's own frame requests find them; raw frames in the
// importer's raw-frame cache; every handle the host hands back is the plug-in's own block.

#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HostSuites.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PluginSuites.h"
#include "SDK/MemoryShell.h"
#include "VF/RPix.h"
#include "VideoStreamFixture.h"

namespace {

constexpr MF::PixelFormat kBGRA = VF::kPixelFormat_BGRA_4444_8u;
constexpr int32_t kUnknownID = 0x7ffffff0;

struct Nothing final : ZNK::Object<ZNKUnknown> {};

struct BlockDeleter {
  void operator()(void* inBlock) const { DyDisposePtr(inBlock); }
};
using Block = std::unique_ptr<void, BlockDeleter>;

class RPixCacheSuite : public OstravinTest::VideoStreamTest {
 protected:
  void SetUp() override {
    VideoStreamTest::SetUp();
    ASSERT_EQ(0, ML::HostSuites::RegisterSuites());
    const piSuites* suites = ML::GetPluginSuitePtr();
    mV1 = static_cast<const ImpRPixCacheSuite1*>(
        suites->acquireSuite(kImpRPixCacheSuiteName, kImpRPixCacheSuiteVersion1));
    mV2 = static_cast<const ImpRPixCacheSuite2*>(
        suites->acquireSuite(kImpRPixCacheSuiteName, kImpRPixCacheSuiteVersion2));
    ASSERT_TRUE(mV1 && mV2);
    mOtherID = ML::CreateUniqueCallbackInstanceID(ZNK::MakeObject<Nothing>());
  }
  void TearDown() override {
    ML::RemoveIDFromInstanceIDMap(mOtherID);
    if (mID) ML::RemoveIDFromInstanceIDMap(mID);
    VideoStreamTest::TearDown();
  }

  StreamRef OpenWithID() {
    StreamRef stream = Open("group.0.syncSourceVideo = 1\ngroup.0.fieldType = 0\n");
    mID = ML::CreateUniqueCallbackInstanceID(ZNK::InterfaceRef<ZNKUnknown>::Query(mImporter.Get()));
    return stream;
  }

  // A plug-in's frame block of a 64 x 48 frame drawn with the frame number.
  static Block DrawnBlock(int32_t inFrameNumber) {
    MF::VideoFrameRef frame = Frame(kBGRA, 64, 48);
    OstravinTest::Draw(frame.Get(), inFrameNumber);
    return Block(VF::NewRPixBlockFromVideoFrame(frame));
  }
  static Block RawBlock(const std::string& inBytes) {
    Block block(DyNewPtr(inBytes.size()));
    std::memcpy(block.get(), inBytes.data(), inBytes.size());
    return block;
  }
  static std::string BytesOf(void* inBlock) {
    return std::string(static_cast<const char*>(inBlock), DyGetPtrSize(inBlock));
  }
  // What a block the host handed back shows, or why it shows nothing.
  static std::string Drawn(void* inBlock, int32_t inFrameNumber) {
    MF::VideoFrameRef frame;
    if (ZNK::Failed(VF::GetVideoFrameFromRPix(inBlock, frame))) return "not a frame block";
    return OstravinTest::CheckDrawn(frame.Get(), inFrameNumber, 255);
  }

  const ImpRPixCacheSuite1* mV1 = nullptr;
  const ImpRPixCacheSuite2* mV2 = nullptr;
  int32_t mID = 0;
  int32_t mOtherID = 0;
  const ImpRPixFrameFormat mFormat{64, 48, int32_t(kBGRA)};
  const BE::FrameFormat mHostFormat{kBGRA, {0, 0, 64, 48}};
};

TEST_F(RPixCacheSuite, APushedFrameIsFoundByTheSuiteAndByTheStreamWithoutAPluginCall) {
  StreamRef stream = OpenWithID();
  ASSERT_EQ(kImpSuiteErrorNone, mV1->AddFrameToCache(mID, 0, DrawnBlock(9).get(), 9));

  ImpRPixHand out = nullptr;
  ASSERT_EQ(kImpSuiteErrorNone, mV1->GetFrameFromCache(mID, 0, 9, 1, &mFormat, &out));
  EXPECT_EQ("", Drawn(Block(out).get(), 9));
  MF::VideoFrameRef read;
  ASSERT_EQ(ML::kMLResult_Success,
            stream->GetFrame(At(9), {mHostFormat}, 4, 0, mNoData, false, read));
  EXPECT_EQ("", OstravinTest::CheckDrawn(read.Get(), 9, 255));
  EXPECT_EQ(0u, CallCount("GetSourceVideo"));

  // The first of several forms that is cached.
  const ImpRPixFrameFormat forms[] = {{32, 24, int32_t(kBGRA)}, mFormat};
  ASSERT_EQ(kImpSuiteErrorNone, mV1->GetFrameFromCache(mID, 0, 9, 2, forms, &out));
  EXPECT_EQ("", Drawn(Block(out).get(), 9));
  out = nullptr;
  EXPECT_EQ(kImpSuiteErrorFailed, mV1->GetFrameFromCache(mID, 0, 9, 1, forms, &out));
  EXPECT_EQ(kImpSuiteErrorFailed, mV1->GetFrameFromCache(mID, 0, 10, 1, &mFormat, &out));
  EXPECT_EQ(nullptr, out);

  // A handle the host lent the plug-in is cached as the host's frame.
  MF::VideoFrameRef lent = Frame(kBGRA, 64, 48);
  OstravinTest::Draw(lent.Get(), 11);
  VF::RPixHandle handle = VF::NewRPixFromVideoFrame(lent, false, 0);
  EXPECT_EQ(kImpSuiteErrorNone, mV1->AddFrameToCache(mID, 0, handle, 11));
  VF::DisposeRPixFromVideoFrame(handle);
  ASSERT_EQ(ML::kMLResult_Success,
            stream->GetFrame(At(11), {mHostFormat}, 4, 0, mNoData, false, read));
  EXPECT_EQ(lent.Get(), read.Get());
  EXPECT_EQ(0u, CallCount("GetSourceVideo"));

  // A group without video, or none at all.
  for (uint32_t group : {1u, 1000u}) {
    EXPECT_EQ(kImpSuiteErrorFailed, mV1->AddFrameToCache(mID, group, DrawnBlock(9).get(), 9));
    EXPECT_EQ(kImpSuiteErrorFailed, mV1->GetFrameFromCache(mID, group, 9, 1, &mFormat, &out));
  }
}

TEST_F(RPixCacheSuite, VersionTwoCachesFramesPerPrivateData) {
  StreamRef stream = OpenWithID();
  ASSERT_EQ(kImpSuiteErrorNone, mV2->AddFrameToCache(mID, 0, DrawnBlock(4).get(), 4, "p", 1));
  ImpRPixHand out = nullptr;
  EXPECT_EQ(kImpSuiteErrorFailed, mV1->GetFrameFromCache(mID, 0, 4, 1, &mFormat, &out));
  EXPECT_EQ(kImpSuiteErrorFailed, mV2->GetFrameFromCache(mID, 0, 4, 1, &mFormat, &out, "q", 1));
  EXPECT_EQ(kImpSuiteErrorFailed, mV2->GetFrameFromCache(mID, 0, 4, 1, &mFormat, &out, nullptr, 0));
  ASSERT_EQ(kImpSuiteErrorNone, mV2->GetFrameFromCache(mID, 0, 4, 1, &mFormat, &out, "p", 1));
  EXPECT_EQ("", Drawn(Block(out).get(), 4));
  MF::VideoFrameRef read;
  ASSERT_EQ(ML::kMLResult_Success,
            stream->GetFrame(At(4), {mHostFormat}, 4, 0, MF::BinaryData("p", 1), false, read));
  EXPECT_EQ(0u, CallCount("GetSourceVideo"));
  // Raw frames are the same functions in both versions.
  EXPECT_EQ(mV1->AddRawFrameToCache, mV2->AddRawFrameToCache);
  EXPECT_EQ(mV1->GetRawFrameFromCache, mV2->GetRawFrameFromCache);
}

TEST_F(RPixCacheSuite, NullArgumentsIdsAndHandlesTheHostCannotReadAreRefused) {
  OpenWithID();
  Block frame = DrawnBlock(1);
  Block notAFrame = RawBlock("raw");
  ImpRPixHand out = nullptr;
  const int32_t bad = kImpSuiteErrorBadArgument;
  const struct {
    const char* what;
    int32_t answer;
  } cases[] = {
      {"add, null handle", mV1->AddFrameToCache(mID, 0, nullptr, 1)},
      {"add, id 0", mV1->AddFrameToCache(0, 0, frame.get(), 1)},
      {"add, unknown id", mV1->AddFrameToCache(kUnknownID, 0, frame.get(), 1)},
      {"add, not an importer", mV1->AddFrameToCache(mOtherID, 0, frame.get(), 1)},
      {"add, not a frame block", mV1->AddFrameToCache(mID, 0, notAFrame.get(), 1)},
      {"get, null out", mV1->GetFrameFromCache(mID, 0, 1, 1, &mFormat, nullptr)},
      {"get, null formats", mV1->GetFrameFromCache(mID, 0, 1, 1, nullptr, &out)},
      {"get, count 0", mV1->GetFrameFromCache(mID, 0, 1, 0, &mFormat, &out)},
      {"get, count -1", mV1->GetFrameFromCache(mID, 0, 1, -1, &mFormat, &out)},
      {"get, unknown id", mV1->GetFrameFromCache(kUnknownID, 0, 1, 1, &mFormat, &out)},
      {"get, not an importer", mV1->GetFrameFromCache(mOtherID, 0, 1, 1, &mFormat, &out)},
      {"add 2, negative length", mV2->AddFrameToCache(mID, 0, frame.get(), 1, "p", -1)},
      {"add 2, null data", mV2->AddFrameToCache(mID, 0, frame.get(), 1, nullptr, 3)},
      {"get 2, negative length", mV2->GetFrameFromCache(mID, 0, 1, 1, &mFormat, &out, "p", -1)},
      {"get 2, null data", mV2->GetFrameFromCache(mID, 0, 1, 1, &mFormat, &out, nullptr, 3)},
      {"get 2, count 0", mV2->GetFrameFromCache(mID, 0, 1, 0, &mFormat, &out, "p", 1)},
      {"add raw, null handle", mV1->AddRawFrameToCache(mID, nullptr, 1)},
      {"add raw, unknown id", mV1->AddRawFrameToCache(kUnknownID, notAFrame.get(), 1)},
      {"add raw, not an importer", mV1->AddRawFrameToCache(mOtherID, notAFrame.get(), 1)},
      {"get raw, null out", mV1->GetRawFrameFromCache(mID, 1, nullptr)},
      {"get raw, unknown id", mV1->GetRawFrameFromCache(kUnknownID, 1, &out)},
  };
  for (const auto& c : cases) EXPECT_EQ(bad, c.answer) << c.what;
  EXPECT_EQ(kImpSuiteErrorFailed, mV1->GetRawFrameFromCache(mID, 1, &out));
  EXPECT_EQ(nullptr, out);
  // Nothing of the refused calls was cached.
  MF::VideoFrameRef found;
  EXPECT_EQ(ML::kMLResult_ImporterFrameCacheMiss,
            mImporter->GetFrameFromCache(found, 0, 1, {mHostFormat}, mNoData));
}

TEST_F(RPixCacheSuite, RawFramesKeepTheFirstOfAKeyAlsoFromManyThreads) {
  OpenWithID();
  ASSERT_EQ(kImpSuiteErrorNone, mV1->AddRawFrameToCache(mID, RawBlock("first").get(), -5));
  ASSERT_EQ(kImpSuiteErrorNone, mV1->AddRawFrameToCache(mID, RawBlock("second").get(), -5));
  ImpRPixHand out = nullptr;
  ASSERT_EQ(kImpSuiteErrorNone, mV1->GetRawFrameFromCache(mID, -5, &out));
  EXPECT_EQ("first", BytesOf(Block(out).get()));

  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int32_t round = 0; round < 20; ++round) {
        const int32_t key = i * 100 + round;
        const std::string bytes = "raw " + std::to_string(key);
        EXPECT_EQ(kImpSuiteErrorNone, mV1->AddRawFrameToCache(mID, RawBlock(bytes).get(), key));
        EXPECT_EQ(kImpSuiteErrorNone, mV2->AddRawFrameToCache(mID, RawBlock("late").get(), key));
        ImpRPixHand raw = nullptr;
        ASSERT_EQ(kImpSuiteErrorNone, mV2->GetRawFrameFromCache(mID, key, &raw));
        EXPECT_EQ(bytes, BytesOf(Block(raw).get()));
        // All threads push and fetch the same few frame numbers.
        const int32_t number = round % 4;
        EXPECT_EQ(kImpSuiteErrorNone,
                  mV1->AddFrameToCache(mID, 0, DrawnBlock(number).get(), number));
        ImpRPixHand frame = nullptr;
        ASSERT_EQ(kImpSuiteErrorNone, mV1->GetFrameFromCache(mID, 0, number, 1, &mFormat, &frame));
        EXPECT_EQ("", Drawn(Block(frame).get(), number));
      }
    });
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
