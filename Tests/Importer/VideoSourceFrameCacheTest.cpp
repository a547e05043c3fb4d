// The stream's keys into the shared frame cache: what is in a key, and what is not shared.

#include <gtest/gtest.h>

#include "Importer/Ostravin.h"
#include "Importer/VideoSourceFrameCache.h"
#include "VF/SharedVideoFrameCache.h"
#include "VF/VideoFrame.h"
#include "ZNK/Exception.h"

namespace {

using ML::VideoSourceFrameCache;
constexpr MF::PixelFormat kP = VF::kPixelFormat_BGRA_4444_8u;

MF::VideoFrameRef Frame(int32_t inWidth, int32_t inHeight) {
  MF::VideoFrameRef frame;
  EXPECT_EQ(ZNK::kSuccess, VF::CreateVideoFrame(kP, inWidth, inHeight, MF::PixelAspectRatio(1, 1),
                                                false, false, frame));
  return frame;
}

// The last four bytes of a key hold, most significant first, the count of the bytes that were
// hashed: 0, 0, 0, 61 reads as 61.
uint32_t ByteCount(const ZNK::Guid& inKey) {
  const auto bytes = inKey.GetGUID();
  return uint32_t(bytes[12]) << 24 | uint32_t(bytes[13]) << 16 | uint32_t(bytes[14]) << 8 |
         bytes[15];
}

class VideoSourceFrameCacheTest : public testing::Test {
 protected:
  // The frame cache and the hook are static state that outlives a test. Left in place, they would
  // spoil the entry count and the "no hook" step of a later test.
  void TearDown() override {
    VF::SharedVideoFrameCache::Clear();
    ML::Ostravin::SetNotificationForImporterFrameCaching(nullptr);
  }
  ZNK::InterfaceRef<VideoSourceFrameCache> mCache = ZNK::MakeObject<VideoSourceFrameCache>();
  ZNK::Guid mStream = ZNK::Guid::CreateUnique();
};

TEST_F(VideoSourceFrameCacheTest, KeysHashEveryPiece) {
  const BE::FrameFormat format{kP, {0, 0, 1920, 1080}};
  const MF::BinaryData none, some("abcde", 5), other("abcdf", 5);
  const ZNK::Guid key = VideoSourceFrameCache::MakeKey(mStream, format, 7, none);
  EXPECT_EQ(61u, ByteCount(key));
  // Five bytes of private data raise the count from 61 to exactly 66, so they are hashed without
  // padding.
  EXPECT_EQ(66u, ByteCount(VideoSourceFrameCache::MakeKey(mStream, format, 7, some)));
  EXPECT_EQ(key, VideoSourceFrameCache::MakeKey(mStream, format, 7, none));
  // Each entry changes a single input of the key above, so a piece left out of the hash would show
  // up as an equal key.
  const ZNK::Guid differing[] = {
      VideoSourceFrameCache::MakeKey(ZNK::Guid::CreateUnique(), format, 7, none),
      VideoSourceFrameCache::MakeKey(mStream, {kP + 1, format.mFrameRect}, 7, none),
      VideoSourceFrameCache::MakeKey(mStream, {kP, {0, 0, 1920, 1081}}, 7, none),
      VideoSourceFrameCache::MakeKey(mStream, {kP, {1, 0, 1920, 1080}}, 7, none),
      VideoSourceFrameCache::MakeKey(mStream, format, 8, none),
      VideoSourceFrameCache::MakeKey(mStream, format, 7, some),
  };
  for (const ZNK::Guid& k : differing) EXPECT_NE(key, k);
  // Both texts have five bytes, so the counts agree and the difference must come from the hash
  // itself.
  EXPECT_NE(VideoSourceFrameCache::MakeKey(mStream, format, 7, some),
            VideoSourceFrameCache::MakeKey(mStream, format, 7, other));
}

TEST_F(VideoSourceFrameCacheTest, FramesAreFoundByStreamRectangleAndPrivateData) {
  auto frame = Frame(1920, 1080);
  const MF::BinaryData data("xy", 2);
  mCache->CacheFrame(3, frame, u"clip.mov", data, mStream);
  const BE::FrameFormat small{kP, {0, 0, 1280, 720}}, full{kP, {0, 0, 1920, 1080}},
      any{kP, {0, 0, 0, 0}};
  // A miss on the small format does not end the search; the next one in the list is tried.
  EXPECT_EQ(frame.Get(), mCache->FindFrame(3, {small, full}, data, mStream).Get());
  // A zero rectangle is no wildcard; it is matched as given.
  EXPECT_FALSE(mCache->FindFrame(3, {any}, data, mStream));
  EXPECT_FALSE(mCache->FindFrame(3, {}, data, mStream));
  EXPECT_FALSE(mCache->FindFrame(4, {full}, data, mStream));
  EXPECT_FALSE(mCache->FindFrame(3, {full}, MF::BinaryData(), mStream));
  // Another stream's cache object with its own Guid never sees the frame.
  auto otherCache = ZNK::MakeObject<VideoSourceFrameCache>();
  EXPECT_NE(mCache->GetUniqueID(), otherCache->GetUniqueID());
  EXPECT_FALSE(otherCache->FindFrame(3, {full}, data, ZNK::Guid::CreateUnique()));
  // Both objects look in one store, so the stream Guid passed in decides what is found, not the
  // object asked.
  EXPECT_EQ(frame.Get(), otherCache->FindFrame(3, {full}, data, mStream).Get());
  // The first format of the list that is cached wins.
  auto smallFrame = Frame(1280, 720);
  mCache->CacheFrame(3, smallFrame, u"", data, mStream);
  EXPECT_EQ(smallFrame.Get(), mCache->FindFrame(3, {small, full}, data, mStream).Get());
  EXPECT_EQ(frame.Get(), mCache->FindFrame(3, {full, small}, data, mStream).Get());
}

int sHookCalls = 0;

TEST_F(VideoSourceFrameCacheTest, TheHostIsToldOfEveryInsertion) {
  mCache->CacheFrame(0, Frame(8, 8), u"", MF::BinaryData(), mStream);  // no hook: only stored
  ML::Ostravin::SetNotificationForImporterFrameCaching([] { ++sHookCalls; });
  mCache->CacheFrame(1, Frame(8, 8), u"", MF::BinaryData(), mStream);
  // The key is that of the line before: the hook runs again, but no entry is added. Three
  // insertions thus give two hook calls, as the first had no hook, and two entries.
  mCache->CacheFrame(1, Frame(8, 8), u"", MF::BinaryData(), mStream);
  EXPECT_EQ(2, sHookCalls);
  EXPECT_EQ(2, VF::SharedVideoFrameCache::GetEntryCount());
  // A null frame throws before the hook is reached, so the count stays at 2.
  EXPECT_THROW(mCache->CacheFrame(2, nullptr, u"", MF::BinaryData(), mStream),
               ZNK::NullInterfaceException);
  EXPECT_EQ(2, sHookCalls);
}

}  // namespace
