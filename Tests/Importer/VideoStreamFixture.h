#pragma once
// Video streams over the test importer: its file-info record and its video script, and
// frames read back pixel by pixel as the test importer draws them (TestImporterVideo.cpp).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Importer/ResultCodes.h"
#include "Importer/VideoImporterStream.h"
#include "ImporterTestSupport.h"
#include "VF/SharedVideoFrameCache.h"
#include "VF/VideoFrame.h"

namespace OstravinTest {

// What one pixel of a test importer frame says.
struct DrawnPixel {
  int frame = -1;  // frame number (low 15 bits)
  bool oddRow = false;
  int tag = -1;
  int alpha = -1;
  friend bool operator==(const DrawnPixel&, const DrawnPixel&) = default;
};

inline int DrawnTag(MF::PixelFormat inFormat, int32_t inWidth, int32_t inHeight) {
  return int((inFormat ^ uint32_t(inWidth) ^ (uint32_t(inHeight) << 3)) & 0x7f);
}

inline DrawnPixel ReadPixel(MF::IVideoFrame* inFrame, int32_t inX, int32_t inY) {
  VF::PixelView view;
  if (!VF::GetPixelView(inFrame, view)) return {};
  const int size = view.info->bytesPerPixel / view.info->componentCount;
  const uint8_t* p = view.Row(inY) + int64_t(inX) * view.info->bytesPerPixel;
  auto component = [&](int c) {
    if (view.info->componentType == VF::ComponentType::kFloat32) {
      float v;
      std::memcpy(&v, p + c * size, 4);
      return int(v);
    }
    if (size == 2) {
      uint16_t v;
      std::memcpy(&v, p + c * 2, 2);
      return int(v);
    }
    return int(p[c]);
  };
  DrawnPixel pixel;
  if (view.info->componentCount == 2) {
    pixel.frame = component(0);
    pixel.tag = component(1);
    return pixel;
  }
  const int high = component(1);
  pixel.frame = component(0) | ((high & 0x7f) << 8);
  pixel.oddRow = high >= 128;
  pixel.tag = component(2);
  pixel.alpha = component(3);
  return pixel;
}

// Whether every pixel of the frame is frame inFrame as drawn at the frame's own format and
// size with inAlpha (and the row parity marks): "" or the first pixel that is not.
// Draws an 8-bit BGRA frame as the test importer would (opaque).
inline void Draw(MF::IVideoFrame* ioFrame, int inFrameNumber) {
  VF::PixelView view;
  ASSERT_TRUE(VF::GetPixelView(ioFrame, view));
  ASSERT_EQ(VF::kPixelFormat_BGRA_4444_8u, view.info->format);
  const int tag = DrawnTag(view.info->format, view.width, view.height);
  for (int32_t y = 0; y < view.height; ++y)
    for (int32_t x = 0; x < view.width; ++x) {
      uint8_t* p = view.Row(y) + x * 4;
      p[0] = uint8_t(inFrameNumber), p[1] = uint8_t(((inFrameNumber >> 8) & 0x7f) + (y & 1) * 128);
      p[2] = uint8_t(tag), p[3] = 255;
    }
}

inline std::string CheckDrawn(MF::IVideoFrame* inFrame, int inFrameNumber, int inAlpha) {
  VF::PixelView view;
  if (!VF::GetPixelView(inFrame, view)) return "no pixels";
  const int tag = DrawnTag(inFrame->GetPixelFormat(), view.width, view.height);
  const bool two = view.info->componentCount == 2;
  for (int32_t y = 0; y < view.height; ++y)
    for (int32_t x = 0; x < view.width; ++x) {
      const DrawnPixel p = ReadPixel(inFrame, x, y);
      const DrawnPixel expected =
          two ? DrawnPixel{inFrameNumber & 0xff, false, tag, -1}
              : DrawnPixel{inFrameNumber & 0x7fff, (y & 1) != 0, tag, inAlpha};
      if (!(p == expected))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is frame " +
               std::to_string(p.frame) + " tag " + std::to_string(p.tag) + " alpha " +
               std::to_string(p.alpha);
    }
  return "";
}

class VideoStreamTest : public ImporterTest {
 protected:
  using StreamRef = ML::VideoImporterStreamRef;

  void SetUp() override {
    ImporterTest::SetUp();
    void* library = dlopen(mPlugin.Path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library);
    mVideoScript = reinterpret_cast<int32_t (*)(const char*)>(dlsym(library, "TestImporter_Video"));
    ASSERT_TRUE(mVideoScript);
    mVideoScript("reset");
  }
  void TearDown() override {
    mImporter = nullptr;
    VF::SharedVideoFrameCache::Clear();
    ImporterTest::TearDown();
  }

  void Video(const std::string& inText) { ASSERT_EQ(0, mVideoScript(inText.c_str())) << inText; }

  // A movie of inFrames frames at 25 fps (plus inMore record lines); its video stream.
  StreamRef Open(const std::string& inMore = "", HostAnswers inAnswers = {},
                 const std::string& inName = "clip.mov") {
    Script(
        "group.0.hasVideo = 1\ngroup.0.width = 64\ngroup.0.height = 48\n"
        "group.0.timeScale = 25\ngroup.0.sampleSize = 1\ngroup.0.videoDuration = 300\n" +
        inMore);
    mImporter = MakeImporter(inAnswers, inName);
    bool more = false, multiple = false;
    MF::BinaryData privateData;
    EXPECT_EQ(ML::kMLResult_Success, mImporter->SetUpGroup(0, more, multiple, privateData));
    return StreamRef(mImporter->GetStream(BE::kMediaType_Video, 0));
  }

  static MF::VideoFrameRef Frame(MF::PixelFormat inFormat, int32_t inWidth, int32_t inHeight) {
    MF::VideoFrameRef frame;
    EXPECT_EQ(ZNK::kSuccess, VF::CreateVideoFrame(inFormat, inWidth, inHeight,
                                                  MF::PixelAspectRatio(1, 1), false, false, frame));
    return frame;
  }

  size_t CallCount(const std::string& inName) { return Calls("name=" + inName).size(); }

  static ZNK::Time At(int64_t inFrame, ZNK::FrameRate inRate = ZNK::kFrameRate_VideoPAL) {
    return ZNK::Time(inFrame, inRate);
  }

  int32_t (*mVideoScript)(const char*) = nullptr;
  TestFileImporterRef mImporter;
  const MF::BinaryData mNoData;
};

}  // namespace OstravinTest
