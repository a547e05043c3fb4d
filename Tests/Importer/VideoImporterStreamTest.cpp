// What a video stream asks the plug-in about its video: pixel formats and preferred sizes
// (with plug-ins that never stop), roll/crawl, when the host deinterlaces, and the
// interfaces clients reach it through.

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "BE/IAsyncVideoSource.h"
#include "BE/IMediaInfo.h"
#include "BE/IRollCrawlVideoSource.h"
#include "BE/IVideoSource.h"
#include "Support/ContractCapture.h"
#include "VideoStreamFixture.h"

namespace {

using OstravinTest::VideoStreamTest;
using VideoStream = VideoStreamTest;

constexpr MF::PixelFormat kBGRA = VF::kPixelFormat_BGRA_4444_8u;
constexpr MF::PixelFormat kDeep = VF::kPixelFormat_BGRA_4444_16u;
constexpr MF::PixelFormat kCustom = VF::kPixelFormat_Custom;

TEST_F(VideoStream, PixelFormatsAndPreferredSizesComeFromThePlugin) {
  // rectCounts runs parallel to the start of formats and may be shorter: the endless case expects
  // 1024 formats but checks the sizes of the first only. That case also fixes the cut-off, 1024
  // entries for either list. With nothing scripted the stream still ends up with one format, BGRA,
  // and one size.
  const struct {
    const char* name;
    std::string script;
    std::vector<MF::PixelFormat> formats;
    std::vector<size_t> rectCounts;
  } cases[] = {
      {"'badf' at index 0", "", {kBGRA}, {1}},
      {"three formats",
       "formats = b16a,bgra,cstm\nsizes.bgra = 64x48,32x24,16x12,8x6",
       {kDeep, kBGRA, kCustom},
       {1, 4, 1}},
      {"formats the host does not know are skipped",
       "formats = zzzz,b32f,yyyy",
       {VF::kPixelFormat_BGRA_4444_32f},
       {1}},
      {"a plug-in that never ends either list",
       "formats.endless = 1\nsizes.endless = 1",
       std::vector<MF::PixelFormat>(1024, kBGRA),
       {1024}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each script begins with a reset so that the lists of one case do not carry over into the
    // next.
    Video("reset\n" + c.script);
    mPlugin.Reset();
    auto stream = Open();
    ASSERT_TRUE(stream);
    EXPECT_EQ(c.formats, stream->GetPixelFormats());
    for (size_t i = 0; i < c.rectCounts.size(); ++i)
      EXPECT_EQ(c.rectCounts[i], stream->GetPreferredFrameRectCount(c.formats[i])) << i;
  }
  Video("reset\nformats = bgra,cstm,b16a\nsizes.bgra = 64x48,32x24,16x12,8x6");
  mPlugin.Reset();
  auto stream = Open();
  // Indices start at 0, so 2 picks the third scripted size, 16x12.
  EXPECT_EQ((ML::VideoImporterStream::FrameRect(0, 0, 16, 12)),
            stream->GetPreferredFrameRect(kBGRA, 2));
  // No sizes are scripted for this format. Its list still has one entry, an empty rectangle.
  EXPECT_EQ((ML::VideoImporterStream::FrameRect(0, 0, 0, 0)),
            stream->GetPreferredFrameRect(kDeep, 0));
  std::vector<MF::PixelFormat> nonCustom, nonStandard;
  stream->GetNonCustomPixelFormats(nonCustom);
  stream->GetNonStandardPixelFormats(nonStandard);
  // Both lists keep the plug-in's order, bgra, cstm, b16a, and leave out what does not belong: the
  // first drops cstm, the second drops bgra. The 16-bit format is therefore in both.
  EXPECT_EQ((std::vector<MF::PixelFormat>{kBGRA, kDeep}), nonCustom);
  EXPECT_EQ((std::vector<MF::PixelFormat>{kCustom, kDeep}), nonStandard);
  OstravinTest::ContractCapture contracts;
  // Four sizes make 3 the last valid index, so 4 is one too many. The call after it names a format
  // the plug-in did not list. Both throw instead of returning an empty answer.
  EXPECT_ANY_THROW(stream->GetPreferredFrameRect(kBGRA, 4));
  EXPECT_ANY_THROW(stream->GetPreferredFrameRectCount(VF::kPixelFormat_ARGB_4444_8u));
}

TEST_F(VideoStream, RollCrawlInfoAndPagesPassThrough) {
  // 9 is 8 + 1, so bits 0 and 3 are set: f0 and f3 must come back true, f1 and f2 false.
  Video("rollcrawl.flags = 9\nrollcrawl.values = 1,-2,3,4,5");
  auto plain = Open();
  // Each flag starts at the opposite of its expected value, so one that is never written shows up.
  // The call takes them in the order f0, f3, f1, f2.
  bool f0 = false, f3 = false, f1 = true, f2 = true;
  int32_t v[5] = {};
  EXPECT_EQ(ML::kMLResult_ImporterGeneralError,
            plain->GetRollCrawlInfo(mNoData, f0, f3, f1, f2, v[0], v[1], v[2], v[3], v[4]));
  // A stream whose group is not marked as roll/crawl fails by itself, before the plug-in is asked.
  EXPECT_TRUE(Calls("name=GetRollCrawlInfo").empty());

  mPlugin.Reset();
  auto roll = Open("group.0.rollCrawl = 1\n");
  ASSERT_EQ(ML::kMLResult_Success,
            roll->GetRollCrawlInfo(mNoData, f0, f3, f1, f2, v[0], v[1], v[2], v[3], v[4]));
  EXPECT_TRUE(f0);
  EXPECT_TRUE(f3);
  EXPECT_FALSE(f1);
  EXPECT_FALSE(f2);
  EXPECT_EQ(-2, v[1]);
  EXPECT_EQ(5, v[4]);

  auto page = Frame(kBGRA, 20, 10);
  ASSERT_EQ(ML::kMLResult_Success, roll->GetRollCrawlPage(mNoData, page, 7));
  EXPECT_EQ("", OstravinTest::CheckDrawn(page.Get(), 7, 255));
  auto unknown = Frame(kCustom, 20, 10);  // the plug-in cannot draw it
  EXPECT_EQ(ML::kMLResult_ImporterGeneralError, roll->GetRollCrawlPage(mNoData, unknown, 7));
  // From here on the plug-in's answer makes the same call fail that succeeded above, and the
  // stream reports it as a general error.
  Script("answer.32 = 6\n");
  EXPECT_EQ(ML::kMLResult_ImporterGeneralError,
            roll->GetRollCrawlInfo(mNoData, f0, f3, f1, f2, v[0], v[1], v[2], v[3], v[4]));
}

TEST_F(VideoStream, TheHostDeinterlacesLargeOrdinaryMovies) {
  // Both limits are inclusive and both must be met: 640 x 480 passes, while one pixel less in
  // either direction fails. The last two cases are large enough at 720 x 480, so only the duration
  // mode or continuous time can turn the answer to false.
  const struct {
    const char* name;
    std::string script;
    bool expected;
  } cases[] = {
      {"640 x 480", "group.0.width = 640\ngroup.0.height = 480\n", true},
      {"639 x 480", "group.0.width = 639\ngroup.0.height = 480\n", false},
      {"640 x 479", "group.0.width = 640\ngroup.0.height = 479\n", false},
      {"open-ended", "group.0.width = 720\ngroup.0.height = 480\ngroup.0.durationMode = 2\n",
       false},
      {"continuous time", "group.0.width = 720\ngroup.0.height = 480\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mPlugin.Reset();
    // Continuous time is scripted for the importer as a whole, not for a group, so the module is
    // made anew after the script is in place. The new module is not swapped back, so a case added
    // after this one would run with it too.
    if (std::string(c.name) == "continuous time") {
      Script("info.canDoContinuousTime = 1\n");
      mModule = OstravinTest::MakeModule("TestImporter");
    }
    auto stream = Open(c.script);
    ASSERT_TRUE(stream);
    EXPECT_EQ(c.expected, stream->HostDeinterlaces());
  }
}

TEST_F(VideoStream, EachInterfaceIsAnsweredByItsOwnBaseWithAReference) {
  auto stream = Open();
  ASSERT_TRUE(stream);
  // One object seen through several bases, whose addresses can differ. The conversions are made
  // here, where the types are known, because the comparisons below work on plain void pointers.
  ML::VideoImporterStream* object = stream.Get();
  MF::ISource* primary = object;
  auto* video = static_cast<BE::IVideoSource*>(object);
  auto* rollCrawl = static_cast<BE::IRollCrawlVideoSource*>(object);
  auto* async = static_cast<BE::IAsyncVideoSource*>(object);
  EXPECT_EQ(static_cast<void*>(object), static_cast<void*>(primary));
  // Reads the reference count without changing it: with one reference, AddRef makes it 2 and
  // Release returns 1.
  auto count = [&] {
    object->AddRef();
    return object->Release();
  };
  const int32_t start = count();

  // answer holds the exact address expected for each id, so a pointer to the right object but the
  // wrong base fails. ZNKUnknown must give the same address whichever base is asked, as it serves
  // as the object's identity.
  const struct {
    const char* name;
    ZNK::Guid iid;
    void* answer;
  } cases[] = {
      {"MF::ISource", MF::ISource::kIID, primary},
      {"BE::IVideoSource", BE::IVideoSource::kIID, video},
      {"BE::IRollCrawlVideoSource", BE::IRollCrawlVideoSource::kIID, rollCrawl},
      {"BE::IAsyncVideoSource", BE::IAsyncVideoSource::kIID, async},
      {"the class", ML::VideoImporterStream::kClassID, object},
      {"ZNKUnknown", ZNKUnknown::kIID, static_cast<ZNKUnknown*>(primary)},
      {"an interface it lacks", BE::IMediaInfo::kIID, nullptr},
  };
  // The answers do not depend on the base that is asked.
  ZNKUnknown* const asked[] = {primary, video, rollCrawl, async};
  for (size_t base = 0; base < std::size(asked); ++base)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " asked of base " + std::to_string(base));
      const int32_t before = count();
      void* out = &out;  // a failure must clear it
      const ZNK::Result result = asked[base]->QueryInterface(c.iid, &out);
      EXPECT_EQ(c.answer, out);
      if (c.answer) {
        EXPECT_EQ(ZNK::kSuccess, result);
        EXPECT_EQ(before + 1, count());
        // Returns the reference the query added, or the counts would drift. It goes through
        // primary because out is untyped and stands for a different base in each case.
        static_cast<ZNKUnknown*>(primary)->Release();
      } else {
        EXPECT_EQ(ZNK::kInterfaceNotSupported, result);
        EXPECT_EQ(before, count());
      }
    }
  EXPECT_EQ(start, count());
  // The interface is supported, but with nowhere to put the answer the query must fail and not
  // write through the null pointer.
  EXPECT_EQ(ZNK::kInterfaceNotSupported, object->QueryInterface(BE::IVideoSource::kIID, nullptr));
}

TEST_F(VideoStream, TheInterfacesReachTheStreamsPluginCalls) {
  Video("rollcrawl.flags = 2\nrollcrawl.values = 1,2,3,4,-5");
  Open("group.0.syncSourceVideo = 1\ngroup.0.rollCrawl = 1\n");
  // Only a plain source reference is taken, so the typed references below have to get their
  // interfaces from the object itself.
  const MF::SourceRef source = mImporter->GetStream(BE::kMediaType_Video, 0);

  BE::VideoSourceRef video(source);
  ASSERT_TRUE(video);
  EXPECT_EQ((BE::IVideoSource::FrameRect(0, 0, 64, 48)), video->GetFrameRect());
  MF::VideoFrameRef frame;
  ASSERT_EQ(ML::kMLResult_Success,
            video->GetFrame(At(3), {{kBGRA, {}}}, 4, 0, mNoData, false, frame));
  EXPECT_EQ("", OstravinTest::CheckDrawn(frame.Get(), 3, 255));

  ZNK::InterfaceRef<BE::IRollCrawlVideoSource> rollCrawl(source);
  ASSERT_TRUE(rollCrawl);
  // Flags of 2 set bit 1 only, so f1 must turn true and the others false, each from the opposite
  // start.
  bool f0 = true, f3 = true, f1 = false, f2 = true;
  int32_t v[5] = {};
  ASSERT_EQ(ML::kMLResult_Success,
            rollCrawl->GetRollCrawlInfo(mNoData, f0, f3, f1, f2, v[0], v[1], v[2], v[3], v[4]));
  EXPECT_TRUE(f1);
  EXPECT_FALSE(f0 || f3 || f2);
  EXPECT_EQ(-5, v[4]);

  mPlugin.Reset();
  // The stream has to be fetched again after this call. source and the references made from it
  // still belong to the stream opened with the earlier settings.
  Open("group.0.asyncFrames = 1\n");
  ZNK::InterfaceRef<BE::IAsyncVideoSource> async(mImporter->GetStream(BE::kMediaType_Video, 0));
  ASSERT_TRUE(async);
  ASSERT_TRUE(async->SupportsAsyncIO());
  // 0 means the request was accepted. The call log then has to show that it reached the plug-in
  // exactly once.
  EXPECT_EQ(0, async->RequestFrameAsync(At(2), {{kBGRA, {}}}, 0, 0, mNoData));
  EXPECT_EQ(1u, Calls("async=0").size());
}

}  // namespace
