// Frames, the pixel-format maps, plug-in frame blocks and RPix handles, the shared frame
// cache and the manipulators, checked on real pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SDK/ImporterVideo.h"
#include "SDK/MemoryShell.h"
#include "VF/RPix.h"
#include "VF/SharedVideoFrameCache.h"
#include "VF/VideoFrame.h"
#include "VF/VideoFrameManipulators.h"

namespace {

using namespace VF;
namespace Manip = VF::VideoFrameManipulators;

MF::VideoFrameRef Make(MF::PixelFormat inFormat, int32_t inWidth, int32_t inHeight) {
  MF::VideoFrameRef frame;
  EXPECT_EQ(ZNK::kSuccess, CreateVideoFrame(inFormat, inWidth, inHeight, MF::PixelAspectRatio(1, 1),
                                            false, false, frame));
  return frame;
}

PixelView View(const MF::VideoFrameRef& inFrame) {
  PixelView view;
  EXPECT_TRUE(GetPixelView(inFrame.Get(), view));
  return view;
}

// 8-bit BGRA whose pixel (x, y) is {x, y, seed, alpha}.
MF::VideoFrameRef Pattern(int32_t inWidth, int32_t inHeight, uint8_t inSeed, uint8_t inAlpha) {
  auto frame = Make(kPixelFormat_BGRA_4444_8u, inWidth, inHeight);
  PixelView view = View(frame);
  for (int32_t y = 0; y < inHeight; ++y)
    for (int32_t x = 0; x < inWidth; ++x) {
      uint8_t* p = view.Row(y) + x * 4;
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = inSeed, p[3] = inAlpha;
    }
  return frame;
}

TEST(PixelFormats, MapsKeepKnownCodesAndNameTheRestBad) {
  const struct {
    uint32_t code;
    bool known, standard, custom;
  } cases[] = {
      {kPixelFormat_BGRA_4444_8u, true, true, false},
      {kPixelFormat_ARGB_4444_8u, true, true, false},
      {kPixelFormat_VUYA_4444_8u, true, true, false},
      {kPixelFormat_YUYV_422_8u, true, true, false},
      {kPixelFormat_BGRA_4444_16u, true, false, false},
      {kPixelFormat_BGRA_4444_32f, true, false, false},
      {kPixelFormat_Custom, true, false, true},
      {FourCC("zzzz"), false, false, false},
      {kSDKPixelFormat_Bad, false, false, false},
      {0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.known ? c.code : kPixelFormat_Invalid, SDKToBEPixelFormat(c.code));
    EXPECT_EQ(c.known ? c.code : kSDKPixelFormat_Bad, BEToSDKPixelFormat(c.code));
    EXPECT_EQ(c.standard, IsStandardBEPixelFormat(c.code));
    EXPECT_EQ(c.custom, IsCustomBEPixelFormat(c.code));
  }
  EXPECT_EQ(0x61726762u, kPixelFormat_BGRA_4444_8u);
}

TEST(VideoFrame, CreationChecksFormatAndSize) {
  const struct {
    const char* name;
    MF::PixelFormat format;
    int32_t width, height;
    ZNK::Result result;
  } cases[] = {
      {"bgra", kPixelFormat_BGRA_4444_8u, 7, 3, ZNK::kSuccess},
      {"float", kPixelFormat_BGRA_4444_32f, 3, 2, ZNK::kSuccess},
      {"4:2:2 even", kPixelFormat_YUYV_422_8u, 720, 2, ZNK::kSuccess},
      {"4:2:2 odd width", kPixelFormat_YUYV_422_8u, 719, 2, kVFResult_BadParameter},
      {"zero width", kPixelFormat_BGRA_4444_8u, 0, 2, kVFResult_BadParameter},
      {"negative height", kPixelFormat_BGRA_4444_8u, 2, -2, kVFResult_BadParameter},
      {"absurd", kPixelFormat_BGRA_4444_32f, 32768, 32768, kVFResult_BadParameter},
      {"past the dimension", kPixelFormat_BGRA_4444_8u, 32769, 1, kVFResult_BadParameter},
      {"unknown format", FourCC("zzzz"), 2, 2, kVFResult_BadParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MF::VideoFrameRef frame;
    EXPECT_EQ(c.result, CreateVideoFrame(c.format, c.width, c.height, MF::PixelAspectRatio(10, 11),
                                         false, false, frame));
    EXPECT_EQ(ZNK::Succeeded(c.result), bool(frame));
    if (!frame) continue;
    PixelView view = View(frame);
    EXPECT_GE(view.rowBytes, view.RowLength());
    EXPECT_EQ(c.width, frame->GetBounds().Width());
    EXPECT_EQ(MF::PixelAspectRatio(10, 11), frame->GetPixelAspectRatio());
  }
}

TEST(VideoFrame, ReadOnlyFramesAreCopiedBeforeAChange) {
  auto frame = Pattern(4, 3, 9, 200);
  frame->SetFieldTypes(1, 2);
  frame->SetAlphaType(1);
  frame->SetAlphaBounds({1, 1, 2, 2});
  MF::VideoFrameRef same = frame;
  ASSERT_EQ(ZNK::kSuccess, MakeWriteableVideoFrame(same));
  EXPECT_EQ(frame.Get(), same.Get());

  frame->SetReadOnly();
  MF::VideoFrameRef copy = frame;
  ASSERT_EQ(ZNK::kSuccess, MakeWriteableVideoFrame(copy));
  ASSERT_NE(frame.Get(), copy.Get());
  EXPECT_FALSE(copy->IsReadOnly());
  EXPECT_EQ(2, copy->GetSecondFieldType());
  EXPECT_EQ(1, copy->GetAlphaType());
  ZNK::CRect bounds;
  ASSERT_TRUE(copy->GetAlphaBounds(bounds));
  EXPECT_EQ((ZNK::CRect{1, 1, 2, 2}), bounds);
  ASSERT_EQ(ZNK::kSuccess, Manip::InvertAlpha(copy.Get()));
  EXPECT_EQ(55, View(copy).Row(2)[3 * 4 + 3]);
  EXPECT_EQ(200, View(frame).Row(2)[3 * 4 + 3]);
  EXPECT_EQ(3, View(copy).Row(2)[3 * 4 + 0]);
}

// A plug-in's frame block: header, then rows of inRowBytes filled with the row number.
void* Block(int32_t inWidth, int32_t inHeight, int32_t inRowBytes, uint32_t inFormat,
            size_t inBytes = 0, int32_t inOffset = int32_t(sizeof(ImporterFrameBuffer))) {
  const int64_t pixelBytes = int64_t(inRowBytes) * (inHeight > 0 ? inHeight : 0);
  const size_t size = inBytes ? inBytes : size_t(sizeof(ImporterFrameBuffer) + pixelBytes);
  void* block = DyNewPtr(size);
  std::memset(block, 0, size);
  ImporterFrameBuffer header = {};
  header.width = inWidth;
  header.height = inHeight;
  header.rowBytes = inRowBytes;
  header.pixelFormat = int32_t(inFormat);
  header.fieldType = 2;
  header.pixelOffset = inOffset;
  std::memcpy(block, &header, std::min(size, sizeof header));
  auto* pixels = static_cast<uint8_t*>(block) + sizeof header;
  for (int64_t row = 0; row < inHeight && inRowBytes > 0; ++row) {
    const int64_t start = int64_t(sizeof header) + row * inRowBytes;
    if (start >= int64_t(size)) break;
    std::memset(pixels + row * inRowBytes, int(row + 1),
                size_t(std::min<int64_t>(inRowBytes, int64_t(size) - start)));
  }
  return block;
}

// Both ways in, the copy and the take-over, check a block alike.
TEST(RPix, PluginFrameBlocksAreCheckedBeforeTheyAreRead) {
  const uint32_t bgra = kPixelFormat_BGRA_4444_8u;
  const size_t header = sizeof(ImporterFrameBuffer);
  const struct {
    const char* name;
    std::function<void*()> block;
    ZNK::Result result;
  } cases[] = {
      {"padded rows", [=] { return Block(3, 4, 16, bgra); }, ZNK::kSuccess},
      {"last row without padding", [=] { return Block(3, 4, 16, bgra, header + 16 * 3 + 12); },
       ZNK::kSuccess},
      {"rows shorter than a row", [=] { return Block(3, 4, 11, bgra); }, kVFResult_BadParameter},
      {"block too short", [=] { return Block(3, 4, 16, bgra, header + 16 * 3 + 11); },
       kVFResult_BadParameter},
      {"pixels inside the header", [=] { return Block(3, 4, 16, bgra, 0, 8); },
       kVFResult_BadParameter},
      {"unknown format", [=] { return Block(3, 4, 16, FourCC("zzzz")); }, kVFResult_BadParameter},
      {"negative width", [=] { return Block(-3, 4, 16, bgra); }, kVFResult_BadParameter},
      {"absurd height", [=] { return Block(3, 1 << 30, 16, bgra, header + 64); },
       kVFResult_BadParameter},
      {"header cut short", [=] { return Block(3, 4, 16, bgra, 12); }, kVFResult_BadParameter},
  };
  for (const bool take : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (take ? " (taken)" : " (copied)"));
      void* block = c.block();
      MF::VideoFrameRef frame;
      EXPECT_EQ(c.result,
                take ? TakeVideoFrameFromRPix(block, frame) : GetVideoFrameFromRPix(block, frame));
      if (ZNK::Succeeded(c.result)) {
        ASSERT_TRUE(frame);
        PixelView view = View(frame);
        for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(row + 1, view.Row(row)[11]);
        EXPECT_EQ(2, frame->GetFieldType());
      } else {
        EXPECT_FALSE(frame);
        EXPECT_TRUE(block);  // a refused block stays the caller's
      }
      rpixDispose(block);
    }
  }
  MF::VideoFrameRef none;
  EXPECT_EQ(kVFResult_BadParameter, GetVideoFrameFromRPix(nullptr, none));
  void* nothing = nullptr;
  EXPECT_EQ(kVFResult_BadParameter, TakeVideoFrameFromRPix(nothing, none));
}

// Aligned rows are used where they lie; others are copied, and the block stays the caller's.
TEST(RPix, TakenBlocksKeepTheirPixelsOnlyWhenTheRowsAreAligned) {
  const uint32_t bgra = kPixelFormat_BGRA_4444_8u;
  const size_t header = sizeof(ImporterFrameBuffer);
  const struct {
    const char* name;
    void* block;
    bool taken;
  } cases[] = {
      {"aligned rows", Block(3, 4, 16, bgra), true},
      {"rows of 20 bytes", Block(3, 4, 20, bgra), false},
      {"last row without padding", Block(3, 4, 16, bgra, header + 16 * 3 + 12), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* block = c.block;
    const uint8_t* pixels = static_cast<const uint8_t*>(c.block) + header;
    MF::VideoFrameRef frame;
    ASSERT_EQ(ZNK::kSuccess, TakeVideoFrameFromRPix(block, frame));
    EXPECT_EQ(c.taken, block == nullptr);
    EXPECT_EQ(c.taken, View(frame).pixels == pixels);
    for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(row + 1, View(frame).Row(row)[11]);
    EXPECT_FALSE(frame->IsReadOnly());
    rpixDispose(block);
    frame = nullptr;  // a taken block goes with its frame
  }
}

TEST(RPix, HandlesOverHostFramesLiveUntilDisposed) {
  auto frame = Pattern(4, 2, 0, 0);
  RPixHandle rpix = NewRPixFromVideoFrame(frame, false, 0);
  ASSERT_TRUE(rpix);
  EXPECT_EQ(View(frame).pixels, rpixGetPixels(rpix));
  EXPECT_EQ(View(frame).rowBytes, rpixGetRowbytes(rpix));
  const int16_t world = pwNew(rpix);
  ASSERT_NE(0, world);
  EXPECT_EQ(rpix, pwGetRPix(world));
  EXPECT_EQ(View(frame).pixels, rpixLockPixels(pwGetRPix(world)));
  pwDispose(world, 1);
  EXPECT_EQ(nullptr, pwGetRPix(world));
  DisposeRPixFromVideoFrame(rpix);
  EXPECT_EQ(nullptr, rpixGetPixels(rpix));
  EXPECT_EQ(0, pwNew(rpix));
  EXPECT_EQ(0, GetLiveRPixCount());
}

TEST(SharedVideoFrameCache, KeepsFramesReadOnlyUnderItsCap) {
  namespace Cache = VF::SharedVideoFrameCache;
  const int64_t frameBytes = View(Pattern(16, 16, 0, 0)).rowBytes * 16;
  Cache::SetByteCap(frameBytes * 3);
  const ZNK::Guid a = ZNK::Guid::CreateUnique(), b = ZNK::Guid::CreateUnique(),
                  c = ZNK::Guid::CreateUnique(), d = ZNK::Guid::CreateUnique();
  auto frameA = Pattern(16, 16, 1, 0);
  Cache::InsertIntoCache(frameA, a, 4);
  EXPECT_TRUE(frameA->IsReadOnly());
  Cache::InsertIntoCache(Pattern(16, 16, 2, 0), b, 4);
  Cache::InsertIntoCache(Pattern(16, 16, 3, 0), c, 9);
  EXPECT_EQ(frameA.Get(), Cache::RetrieveFromCache(a).Get());  // a is now newer than b
  Cache::InsertIntoCache(Pattern(16, 16, 4, 0), d, 4);
  EXPECT_FALSE(Cache::RetrieveFromCache(b));
  EXPECT_TRUE(Cache::RetrieveFromCache(a));
  EXPECT_TRUE(Cache::RetrieveFromCache(c));
  EXPECT_EQ(frameBytes * 3, Cache::GetByteCount());

  Cache::InsertIntoCache(Pattern(64, 64, 5, 0), ZNK::Guid::CreateUnique(), 99);  // > cap
  EXPECT_EQ(3, Cache::GetEntryCount());
  Cache::InsertIntoCache(nullptr, b, 4);
  EXPECT_FALSE(Cache::RetrieveFromCache(b));
  Cache::SetByteCap(frameBytes);
  EXPECT_EQ(1, Cache::GetEntryCount());
  EXPECT_TRUE(Cache::RetrieveFromCache(c));  // the highest priority stays
  Cache::Clear();
  EXPECT_EQ(0, Cache::GetByteCount());
}

TEST(Manipulators, DeinterlaceAveragesTheLowerField) {
  auto frame = Make(kPixelFormat_BGRA_4444_16u, 1, 5);
  PixelView view = View(frame);
  const uint16_t rows[5] = {100, 7, 300, 7, 1001};
  for (int32_t y = 0; y < 5; ++y)
    for (int i = 0; i < 4; ++i) std::memcpy(view.Row(y) + 2 * i, &rows[y], 2);
  ASSERT_EQ(ZNK::kSuccess, Manip::DeinterlaceVideoFrame(frame.Get(), 0));
  const uint16_t expected[5] = {100, 200, 300, 651, 1001};
  for (int32_t y = 0; y < 5; ++y) {
    uint16_t v;
    std::memcpy(&v, view.Row(y) + 6, 2);
    EXPECT_EQ(expected[y], v) << y;
  }
}

TEST(Manipulators, AlphaIsMadeOpaqueInvertedAndBounded) {
  for (MF::PixelFormat format : {kPixelFormat_BGRA_4444_8u, kPixelFormat_ARGB_4444_8u,
                                 kPixelFormat_BGRA_4444_16u, kPixelFormat_BGRA_4444_32f}) {
    SCOPED_TRACE(format);
    auto frame = Make(format, 5, 4);
    PixelView view = View(frame);
    for (int32_t y = 0; y < 4; ++y) std::memset(view.Row(y), 0, size_t(view.rowBytes));
    const int32_t componentBytes = view.info->bytesPerPixel / 4;
    auto alphaAt = [&](int32_t x, int32_t y) {
      return view.Row(y) + x * view.info->bytesPerPixel + view.info->alphaIndex * componentBytes;
    };
    ZNK::CRect bounds{9, 9, 9, 9};
    ASSERT_EQ(ZNK::kSuccess, Manip::CalculateAlphaBounds(frame.Get(), bounds));
    EXPECT_EQ(ZNK::CRect{}, bounds);
    alphaAt(1, 2)[0] = 1;
    alphaAt(3, 1)[componentBytes - 1] = 0x40;
    ASSERT_EQ(ZNK::kSuccess, Manip::CalculateAlphaBounds(frame.Get(), bounds));
    EXPECT_EQ((ZNK::CRect{1, 1, 4, 3}), bounds);

    ASSERT_EQ(ZNK::kSuccess, Manip::OpaqueAlpha(frame.Get()));
    ASSERT_EQ(ZNK::kSuccess, Manip::InvertAlpha(frame.Get()));
    ASSERT_EQ(ZNK::kSuccess, Manip::CalculateAlphaBounds(frame.Get(), bounds));
    EXPECT_EQ(ZNK::CRect{}, bounds);  // opaque, inverted: transparent everywhere
    ASSERT_EQ(ZNK::kSuccess, Manip::InvertAlpha(frame.Get()));
    std::vector<uint8_t> opaque(size_t(componentBytes), 0xff);
    if (format == kPixelFormat_BGRA_4444_32f) {
      const float one = 1.0f;
      std::memcpy(opaque.data(), &one, 4);
    }
    EXPECT_EQ(0, std::memcmp(alphaAt(4, 3), opaque.data(), opaque.size()));
    EXPECT_EQ(
        0,
        view.Row(3)[4 * view.info->bytesPerPixel + (view.info->alphaIndex ? 0 : componentBytes)]);
  }
}

// Rows already opaque are left as they are; a single transparent pixel anywhere in a row,
// first or last, is still made opaque, and the colour beside the alpha is never touched.
TEST(Manipulators, OpaqueAlphaReachesEveryPixelOfPartlyOpaqueRows) {
  auto frame = Pattern(5, 4, 7, 0xff);
  PixelView view = View(frame);
  view.Row(1)[0 * 4 + 3] = 0;
  view.Row(2)[4 * 4 + 3] = 0xfe;
  view.Row(3)[2 * 4 + 3] = 0x80;
  ASSERT_EQ(ZNK::kSuccess, Manip::OpaqueAlpha(frame.Get()));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const uint8_t* p = view.Row(y) + x * 4;
      EXPECT_EQ(0xff, p[3]);
      EXPECT_EQ(x, p[0]);
      EXPECT_EQ(y, p[1]);
      EXPECT_EQ(7, p[2]);
    }
}

TEST(Manipulators, FieldsInterleaveAndPulldownFramesMerge) {
  auto a = Pattern(3, 5, 1, 255), b = Pattern(3, 5, 2, 255);
  ASSERT_EQ(ZNK::kSuccess, Manip::MergePulldownFrames(a.Get(), b.Get()));
  for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(y % 2 ? 2 : 1, View(a).Row(y)[2]) << y;
  ASSERT_EQ(ZNK::kSuccess, Manip::InterleaveFields(a.Get(), Pattern(3, 5, 7, 0).Get(), 0));
  for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(y % 2 ? 2 : 7, View(a).Row(y)[2]) << y;
  EXPECT_EQ(kVFResult_BadParameter, Manip::InterleaveFields(a.Get(), Pattern(3, 4, 7, 0).Get(), 0));
}

TEST(Manipulators, CopiesConvertAndScaleThroughTheConverter) {
  auto source = Pattern(8, 6, 77, 200);
  // Same format and size: rows as they are.
  auto same = Make(kPixelFormat_BGRA_4444_8u, 8, 6);
  ASSERT_EQ(ZNK::kSuccess, Manip::CopyFrame(source.Get(), same.Get(), 4));
  for (int32_t y = 0; y < 6; ++y)
    EXPECT_EQ(0, std::memcmp(View(source).Row(y), View(same).Row(y), 32)) << y;
  // Another channel order: every pixel's components move, unchanged.
  auto argb = Make(kPixelFormat_ARGB_4444_8u, 8, 6);
  ASSERT_EQ(ZNK::kSuccess, Manip::CopyFrame(source.Get(), argb.Get(), 4));
  const uint8_t* p = View(argb).Row(5) + 7 * 4;
  EXPECT_EQ((std::vector<uint8_t>{200, 77, 5, 7}), std::vector<uint8_t>(p, p + 4));
  // Scaled: a single colour stays that colour.
  auto solid = Make(kPixelFormat_BGRA_4444_8u, 4, 4);
  for (int32_t y = 0; y < 4; ++y) std::memset(View(solid).Row(y), 0x80, 16);
  auto large = Make(kPixelFormat_BGRA_4444_8u, 16, 8);
  ASSERT_EQ(ZNK::kSuccess, Manip::CopyFrame(solid.Get(), large.Get(), 4));
  EXPECT_EQ(0x80, View(large).Row(7)[15 * 4 + 1]);
  // A rectangle into a rectangle.
  auto target = Make(kPixelFormat_BGRA_4444_8u, 8, 6);
  ASSERT_EQ(ZNK::kSuccess,
            Manip::CopyRect(source.Get(), {2, 1, 4, 3}, target.Get(), {5, 3, 7, 5}, 4, 3));
  EXPECT_EQ(3, View(target).Row(4)[6 * 4 + 0]);
  EXPECT_EQ(2, View(target).Row(4)[6 * 4 + 1]);

  EXPECT_EQ(kVFResult_BadParameter,
            Manip::CopyRect(source.Get(), {2, 1, 9, 3}, target.Get(), {0, 0, 7, 2}, 4, 3));
  EXPECT_EQ(kVFResult_BadParameter,
            Manip::CopyRect(source.Get(), {0, 0, 0, 0}, target.Get(), {0, 0, 0, 0}, 4, 3));
  // 4:2:2 pixels come in pairs: half a pair is neither copied nor converted.
  auto packed = Make(kPixelFormat_YUYV_422_8u, 8, 6);
  for (int32_t y = 0; y < 6; ++y) std::memset(View(packed).Row(y), 0x80, 16);
  EXPECT_EQ(ZNK::kSuccess,
            Manip::CopyRect(packed.Get(), {2, 0, 6, 2}, target.Get(), {0, 0, 4, 2}, 4, 3));
  EXPECT_EQ(kVFResult_BadParameter,
            Manip::CopyRect(packed.Get(), {2, 0, 5, 2}, target.Get(), {0, 0, 3, 2}, 4, 3));
  EXPECT_EQ(kVFResult_BadParameter,
            Manip::CopyRect(packed.Get(), {1, 0, 5, 2}, packed.Get(), {4, 2, 8, 4}, 4, 3));
  auto deep = Make(kPixelFormat_BGRA_4444_32f, 8, 6);
  EXPECT_EQ(kVFResult_Failed, Manip::CopyFrame(deep.Get(), target.Get(), 4));
  EXPECT_EQ(kVFResult_BadParameter, Manip::CopyFrame(nullptr, target.Get(), 4));
}

}  // namespace
