// Frames a video stream delivers, checked pixel by pixel against what the test importer
// draws: requests through selector 47, renders through selector 5 with pulldown, fields,
// deinterlacing and alpha, the cache in front of both, and plug-ins that answer badly.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "Importer/IMediaInfoFactory.h"
#include "Support/ContractCapture.h"
#include "VF/RPix.h"
#include "VF/VideoFrameManipulators.h"
#include "VideoStreamFixture.h"
#include "Win/Threads.h"

namespace {

using OstravinTest::CheckDrawn;
using OstravinTest::ReadPixel;
using OstravinTest::VideoStreamTest;
using FrameDelivery = VideoStreamTest;
using Formats = ML::VideoImporterStream::FormatList;

// The format most tests ask for; an empty rectangle beside it in a format list leaves the size
// open.
constexpr MF::PixelFormat kBGRA = VF::kPixelFormat_BGRA_4444_8u;
constexpr MF::PixelFormat kAny = VF::kSDKPixelFormat_Bad;
// What the host makes of the plug-in's 0.
const ZNK::Result kPluginDone = ML::ImporterErrorToZNKResult(0);
// Makes the stream read its frames through selector 47, logged as GetSourceVideo. Streams opened
// without it are rendered through selector 5, logged as GetFrame.
constexpr const char* kSync = "group.0.syncSourceVideo = 1\n";

// Asks for one frame in many ways and checks format, size and the number drawn into the picture,
// so a right-looking frame from the wrong time fails too.
TEST_F(FrameDelivery, SourceVideoRequestsGiveTheFramesAsked) {
  // The stream has 300 frames, so a request for frame 1000 is answered with frame 299. When the
  // plug-in delivers a size that is not in the list, the frame is still handed over, but with the
  // converted plug-in result and not kMLResult_Success. In the last case the delivered 640x480
  // matches the second entry, and the result is plain success again.
  const struct {
    const char* name;
    std::string video;
    Formats formats;
    int64_t frame;  // asked
    ZNK::Result result;
    MF::PixelFormat format;  // delivered, with the drawn frame number below
    int32_t width, height;
    int drawn;
  } cases[] = {
      {"the native size", "", {{kBGRA, {}}}, 3, ML::kMLResult_Success, kBGRA, 64, 48, 3},
      {"a size and a deep format",
       "",
       {{VF::kPixelFormat_BGRA_4444_16u, {0, 0, 32, 16}}},
       4,
       ML::kMLResult_Success,
       VF::kPixelFormat_BGRA_4444_16u,
       32,
       16,
       4},
      {"4:2:2",
       "",
       {{VF::kPixelFormat_YUYV_422_8u, {0, 0, 10, 4}}},
       9,
       ML::kMLResult_Success,
       VF::kPixelFormat_YUYV_422_8u,
       10,
       4,
       9},
      {"any format ('badf')", "", {{kAny, {}}}, 5, ML::kMLResult_Success, kBGRA, 64, 48, 5},
      {"no formats at all", "", {}, 6, ML::kMLResult_Success, kBGRA, 64, 48, 6},
      {"past the end: the last frame",
       "",
       {{kBGRA, {}}},
       1000,
       ML::kMLResult_Success,
       kBGRA,
       64,
       48,
       299},
      {"a size the plug-in does not offer",
       "deliver = 640x480:bgra",
       {{kBGRA, {0, 0, 720, 480}}},
       1,
       ML::ImporterErrorToZNKResult(0),
       kBGRA,
       640,
       480,
       1},
      {"the second format of the list",
       "deliver = 640x480:bgra",
       {{kBGRA, {0, 0, 720, 480}}, {kBGRA, {0, 0, 640, 480}}},
       1,
       ML::kMLResult_Success,
       kBGRA,
       640,
       480,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The leading reset line clears the drawing settings of the previous case, which would
    // otherwise still apply.
    Video("reset\n" + c.video);
    mPlugin.Reset();
    auto stream = Open(kSync);
    MF::VideoFrameRef frame;
    ASSERT_EQ(c.result, stream->GetFrame(At(c.frame), c.formats, 4, 0, mNoData, false, frame));
    // A frame is expected in every case of this table, including the one whose result is not
    // kMLResult_Success.
    ASSERT_TRUE(frame);
    EXPECT_EQ(c.format, frame->GetPixelFormat());
    EXPECT_EQ((ZNK::CRect{0, 0, c.width, c.height}), frame->GetBounds());
    // The stream has no alpha: delivered frames are opaque.
    const int opaque = c.format == VF::kPixelFormat_BGRA_4444_16u ? 0xffff : 0xff;
    EXPECT_EQ("", CheckDrawn(frame.Get(), c.drawn, opaque));
    // Corrected to the stream's field type and pixel aspect ratio.
    EXPECT_EQ(stream->GetFieldType(), frame->GetSecondFieldType());
    EXPECT_EQ(stream->GetPixelAspectRatio(), frame->GetPixelAspectRatio());
  }
  // By now the streams and frames of the loop are gone, so any remaining handle would be one that
  // the host failed to give back.
  EXPECT_EQ(0, VF::GetLiveRPixCount());
}

// A frame the host cannot describe has to be turned into an error before anyone reads its pixels.
// The second half covers streams that have no way to read, or whose way fails.
TEST_F(FrameDelivery, PluginFramesThatCannotBeUsedGiveAClearResult) {
  // For the short rows, 64 pixels of 4 bytes need 256 bytes, but the plug-in states 100. Using
  // that layout would make the rows overlap and the last one run past the buffer.
  const struct {
    const char* name;
    std::string video;
    ZNK::Result result;
  } cases[] = {
      {"success without a frame", "deliver.null = 1", ML::kMLResult_ImporterGeneralError},
      {"rows shorter than a row", "deliver = 64x48:bgra\ndeliver.rowBytes = 100",
       ML::kMLResult_ImporterGeneralError},
      {"a pixel format the host does not know", "deliver = 64x48:zzzz",
       ML::kMLResult_ImporterGeneralError},
      {"negative size", "deliver = -64x48:bgra", ML::kMLResult_ImporterGeneralError},
      {"absurd size", "deliver = 40000x2:bgra", ML::kMLResult_ImporterGeneralError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Video("reset\n" + c.video);
    mPlugin.Reset();
    auto stream = Open(kSync);
    MF::VideoFrameRef frame;
    EXPECT_EQ(c.result, stream->GetFrame(At(2), {{kBGRA, {}}}, 4, 0, mNoData, false, frame));
    // A failure hands over no frame, so a caller that looks only at the reference is not misled.
    EXPECT_FALSE(frame);
  }
  // Without a way to read frames, or told to skip the one it has.
  Video("reset");
  mPlugin.Reset();
  // Neither a synchronous nor an asynchronous way to read is scripted, and the reset above removed
  // any drawing settings.
  auto unreadable = Open();
  MF::VideoFrameRef frame;
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported,
            unreadable->GetFrame(At(2), {{kBGRA, {}}}, 4, 0, mNoData, false, frame));
  mPlugin.Reset();
  auto sync = Open(kSync);
  EXPECT_EQ(ML::kMLResult_ImporterUnsupported,
            sync->GetFrame(At(2), {{kBGRA, {}}}, 4, 0, mNoData, true, frame));
  // The request that was told to skip the synchronous read must not reach the plug-in at all.
  EXPECT_EQ(0u, CallCount("GetSourceVideo"));
  // A failed asynchronous read falls back to selector 47.
  mPlugin.Reset();
  auto async = Open(std::string(kSync) + "group.0.asyncFrames = 1\n");
  EXPECT_EQ(ML::kMLResult_Success,
            async->GetFrame(At(2), {{kBGRA, {}}}, 4, 0, mNoData, false, frame));
  // Exactly one asynchronous read was tried. The picture checked next therefore came from the
  // fallback, not from a second attempt.
  EXPECT_EQ(1u, Calls("async=3").size());
  EXPECT_EQ("", CheckDrawn(frame.Get(), 2, 255));
}

// A still has no end to run past: whichever time is asked, the picture is the one drawn for frame
// 0.
TEST_F(FrameDelivery, AStillAlwaysDeliversItsFirstFrame) {
  auto still = Open(std::string(kSync) + "group.0.isStill = 1\n");
  EXPECT_EQ(MF::kMediaKind_Still, still->GetMediaKind());
  for (int64_t frame : {0, 1, 17, 100000}) {
    MF::VideoFrameRef delivered;
    ASSERT_EQ(ML::kMLResult_Success,
              still->GetFrame(At(frame), {{kBGRA, {}}}, 4, 0, mNoData, false, delivered));
    EXPECT_EQ("", CheckDrawn(delivered.Get(), 0, 255));
  }
}

// Opens each file of a sequence as an importer of its own, and remembers which.
class StillFactory final : public ZNK::Object<ML::IMediaInfoFactory> {
 public:
  using Opener = std::function<OstravinTest::TestFileImporterRef(const Pilvart::UTF16String&)>;
  explicit StillFactory(Opener inOpener) : mOpener(std::move(inOpener)) {}
  // Ignores the rates, size and ratio it is offered and opens the file with the test's own opener.
  // A file that cannot be opened becomes kMLResult_Failed.
  ZNK::Result CreateMediaInfo(const Pilvart::UTF16String& inPath, ZNK::FrameRate, ZNK::FrameRate,
                              const ZNK::ParamRect<ZNK::CRect>&, const MF::PixelAspectRatio&, bool,
                              bool&, BE::MediaInfoRef& outMediaInfo, MF::BinaryData&,
                              ML::ImporterPreferences&, bool) override {
    // The path is noted before the file is opened, so mPaths also shows attempts that failed.
    mPaths.push_back(Pilvart::UTF16to8(inPath));
    auto importer = mOpener(inPath);
    if (!importer) return ML::kMLResult_Failed;
    outMediaInfo = BE::MediaInfoRef(static_cast<BE::IMediaInfo*>(importer.Get()));
    return ML::kMLResult_Success;
  }
  std::vector<std::string> mPaths;

 private:
  Opener mOpener;
};

// Gives the stream under test a factory that opens sequence files as test importers, so the tests
// can see which file stood behind a frame.
class StillSequence : public VideoStreamTest {
 public:
  // Returns a finished importer, or null when its group cannot be set up, which StillFactory turns
  // into a failure result.
  OstravinTest::TestFileImporterRef OpenFile(const Pilvart::UTF16String& inPath) {
    auto importer = OstravinTest::TestFileImporter::Create(mModule, inPath);
    bool more = false, multiple = false;
    MF::BinaryData privateData;
    if (importer->SetUpGroup(0, more, multiple, privateData) != ML::kMLResult_Success)
      return nullptr;
    // The fixture holds a reference to each opened importer until TearDown.
    mOpened.push_back(importer);
    return importer;
  }

 protected:
  void SetUp() override {
    VideoStreamTest::SetUp();
    mFactory = ZNK::MakeObject<StillFactory>(
        [this](const Pilvart::UTF16String& inPath) { return OpenFile(inPath); });
    // The factory is set through a static function and so outlives a single stream. Its opener
    // refers to this fixture, which is why TearDown has to put the previous factory back before
    // the fixture is gone.
    mPrevious = ML::VideoImporterStream::SetStillFactoryForTesting(
        ZNK::InterfaceRef<ML::IMediaInfoFactory>(mFactory.Get()));
  }
  void TearDown() override {
    ML::VideoImporterStream::SetStillFactoryForTesting(mPrevious);
    mOpened.clear();
    VideoStreamTest::TearDown();
  }
  // Creates a numbered file such as s0007.png for 7. One byte is enough because the test importer
  // draws its pictures and only the file's presence matters.
  void Touch(int inNumber) {
    char name[16];
    std::snprintf(name, sizeof name, "s%04d.png", inNumber);
    std::ofstream(mMediaDir / name) << "x";
  }

  ZNK::InterfaceRef<StillFactory> mFactory;
  ZNK::InterfaceRef<ML::IMediaInfoFactory> mPrevious;
  std::vector<OstravinTest::TestFileImporterRef> mOpened;
};

// Frame n of a sequence is the file numbered n + 1. When that file is missing, the nearest earlier
// one takes its place, so the sequence keeps its length and timing.
TEST_F(StillSequence, AMissingFileIsStoodInForByThePreviousOne) {
  // File 125 is left out, which is the file of frame 124.
  for (int i = 1; i <= 250; ++i)
    if (i != 125) Touch(i);
  OstravinTest::HostAnswers answers;
  answers.mStillCount = 250;
  auto stream = Open(std::string(kSync) + "group.0.isStill = 1\n", answers, "s0001.png");
  ASSERT_TRUE(stream);
  // The record says still, but the numbered files make the stream ordinary moving video with a
  // rate and a duration.
  EXPECT_EQ(MF::kMediaKind_Ordinary, stream->GetMediaKind());
  EXPECT_EQ(ZNK::kFrameRate_VideoPAL, stream->GetFrameRate());
  EXPECT_EQ(At(250), stream->GetDuration());
  EXPECT_TRUE(stream->IsNumberedStillSequence());

  // Frame 124 would need s0125.png and gets s0124.png, the same file as frame 123, while frame 125
  // is back on its own file. Frame 400 lies past the end, is held at frame 249 and so gives
  // s0250.png.
  const struct {
    int64_t frame;
    const char* file;
  } cases[] = {{1, "s0002.png"},   {123, "s0124.png"}, {124, "s0124.png"},
               {125, "s0126.png"}, {249, "s0250.png"}, {400, "s0250.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    // Cleared for each request, so the last path below belongs to this frame and not to an earlier
    // one.
    mFactory->mPaths.clear();
    MF::VideoFrameRef frame;
    ASSERT_EQ(ML::kMLResult_Success,
              stream->GetFrame(At(c.frame), {{kBGRA, {}}}, 4, 0, mNoData, false, frame));
    ASSERT_FALSE(mFactory->mPaths.empty());
    EXPECT_NE(std::string::npos, mFactory->mPaths.back().find(c.file));
    EXPECT_EQ("", CheckDrawn(frame.Get(), 0, 255));  // each file is a still
  }
  // Frame 0 is the sequence's own file.
  mFactory->mPaths.clear();
  MF::VideoFrameRef first;
  EXPECT_EQ(ML::kMLResult_Success,
            stream->GetFrame(At(0), {{kBGRA, {}}}, 4, 0, mNoData, false, first));
  // Frame 0 goes through the importer that is already open; opening its file a second time would
  // show up here.
  EXPECT_TRUE(mFactory->mPaths.empty());
}

// The test creates no sequence files, so the search backwards from frame 4 finds nothing. The
// result is a cache miss, and the factory is not even asked, so a missing file is recognised
// before any attempt to open it.
TEST_F(StillSequence, NoFileAtOrBeforeTheFrameIsACacheMiss) {
  OstravinTest::HostAnswers answers;
  answers.mStillCount = 10;
  auto stream = Open(std::string(kSync) + "group.0.isStill = 1\n", answers, "s0001.png");
  ASSERT_TRUE(stream);
  MF::VideoFrameRef frame;
  EXPECT_EQ(ML::kMLResult_ImporterFrameCacheMiss,
            stream->GetFrame(At(4), {{kBGRA, {}}}, 4, 0, mNoData, false, frame));
  EXPECT_TRUE(mFactory->mPaths.empty());
}

// Prefetching has to fill the cache on both paths, for streams that read frames and for those that
// render them. The later request must then be answered without the plug-in.
TEST_F(FrameDelivery, PrefetchedFramesNeedNoPluginCall) {
  for (const std::string& record : {std::string(kSync), std::string()}) {
    SCOPED_TRACE(record.empty() ? "rendered" : "read");
    // The rendered path needs a size offered by the plug-in, because the prefetch below leaves the
    // size open.
    Video("reset\nsizes.bgra = 64x48");
    mPlugin.Reset();
    // The cache is shared between streams, so frame 7 from the first pass could otherwise answer
    // the second.
    VF::SharedVideoFrameCache::Clear();
    auto stream = Open(record);
    stream->PrefetchFrame(At(7), mNoData, {kBGRA, {}}, 4, 0);
    // The log is taken after the prefetch. If it reads the same after GetFrame, the plug-in was
    // not called in between.
    const std::string calls = mPlugin.Query("calls");
    MF::VideoFrameRef frame;
    ASSERT_EQ(ML::kMLResult_Success,
              stream->GetFrame(At(7), {{kBGRA, {0, 0, 64, 48}}}, 4, 0, mNoData, false, frame));
    EXPECT_EQ(calls, mPlugin.Query("calls"));
    EXPECT_EQ("", CheckDrawn(frame.Get(), 7, 255));
    EXPECT_TRUE(frame->GetHostProcessed());
    EXPECT_EQ(ML::kMLResult_Success,
              stream->GetFrameFromCache(frame, 7, {{kBGRA, {0, 0, 64, 48}}}, mNoData));
    // Frame 8 was never prefetched. The cache must say so and not offer the neighbouring frame.
    EXPECT_EQ(ML::kMLResult_ImporterFrameCacheMiss,
              stream->GetFrameFromCache(frame, 8, {{kBGRA, {0, 0, 64, 48}}}, mNoData));
  }
}

// A cached frame can be handed to several callers, so correcting its field type in place would
// change it for all of them. The stream has to correct a copy and leave the cached one as it was.
TEST_F(FrameDelivery, CachedFramesAreCorrectedOnACopy) {
  auto stream = Open(std::string(kSync) + "group.0.fieldType = 0\n");
  ASSERT_EQ(MF::kFieldType_Progressive, stream->GetFieldType());
  auto cached = Frame(kBGRA, 64, 48);
  cached->SetFieldTypes(MF::kFieldType_LowerFirst, MF::kFieldType_LowerFirst);
  // The frame is stored under this stream's identity with the same empty private data that
  // GetFrame uses below; a different key would not be found.
  stream->GetFrameCache()->CacheFrame(5, cached, u"", mNoData, stream->GetStreamGuid());
  MF::VideoFrameRef frame;
  ASSERT_EQ(ML::kMLResult_Success,
            stream->GetFrame(At(5), {{kBGRA, {0, 0, 64, 48}}}, 4, 0, mNoData, false, frame));
  // No plug-in call means that the frame came from the cache, so the corrected field type below
  // cannot be the plug-in's.
  EXPECT_EQ(0u, CallCount("GetSourceVideo"));
  EXPECT_NE(cached.Get(), frame.Get());
  EXPECT_EQ(MF::kFieldType_Progressive, frame->GetFieldType());
  EXPECT_EQ(MF::kFieldType_Progressive, frame->GetSecondFieldType());
  EXPECT_EQ(MF::kFieldType_LowerFirst, cached->GetFieldType());
}

// The plug-in draws alpha 100 in each case. A stream without alpha raises it to 255, inversion
// gives 255 - 100 = 155, and an ordinary alpha stream leaves it alone.
TEST_F(FrameDelivery, AlphaIsMadeOpaqueOrInvertedAsTheStreamSays) {
  const struct {
    const char* name;
    std::string record;
    int alpha;
  } cases[] = {
      {"no alpha in the stream: opaque", "group.0.alphaType = 0\n", 255},
      {"inverted", "group.0.alphaType = 1\ngroup.0.invertAlpha = 1\n", 155},
      {"kept", "group.0.alphaType = 1\n", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Video("reset\nalpha = 100");
    mPlugin.Reset();
    OstravinTest::HostAnswers answers;
    answers.mAlphaAnswer = ML::kMLResult_Success;
    // The host's answer is kept in step with the record, so that the two sources of the alpha type
    // do not contradict each other.
    answers.mAlphaType = c.record.find("alphaType = 1") != std::string::npos ? 1 : 0;
    auto stream = Open(std::string(kSync) + c.record, answers);
    MF::VideoFrameRef frame;
    ASSERT_EQ(ML::kMLResult_Success,
              stream->GetFrame(At(3), {{kBGRA, {}}}, 4, 0, mNoData, false, frame));
    EXPECT_EQ("", CheckDrawn(frame.Get(), 3, c.alpha));
    // Alpha bounds: none known, or the whole frame.
    ZNK::CRect bounds = frame->GetBounds();
    // The rectangle already holds the whole frame, so a call that knows no bounds and leaves it
    // untouched passes as well.
    frame->GetAlphaBounds(bounds);
    EXPECT_EQ(frame->GetBounds(), bounds);
  }
}

// The priority has to be restored on both ways out: after a delivered frame, and after a plug-in
// that answers without one.
TEST_F(FrameDelivery, TheCallersPriorityIsRaisedAndRestored) {
  auto stream = Open(kSync);
  for (const char* video : {"", "deliver.null = 1"}) {
    Video(std::string("reset\n") + video);
    // The lowest priority is set first because a forgotten restore would then be visible. The
    // result of GetFrame is not looked at, since only the thread's state matters here.
    ASSERT_TRUE(Win::SetThreadPriority(Win::GetCurrentThread(), Win::kThreadPriorityLowest));
    MF::VideoFrameRef frame;
    stream->GetFrame(At(1), {{kBGRA, {}}}, 4, 0, mNoData, false, frame);
    EXPECT_EQ(Win::kThreadPriorityLowest, Win::GetThreadPriority(Win::GetCurrentThread()));
  }
}

// --- rendering through selector 5 ---

class Render : public VideoStreamTest {
 protected:
  // Returns the logged render request with this index, or an empty string when there were fewer. A
  // missing request then shows up as a failed comparison and not as an access past the end.
  std::string Request(size_t inIndex = 0) {
    const auto calls = Calls("name=GetFrame");
    return inIndex < calls.size() ? calls[inIndex] : "";
  }
};

// Reads back the request as the plug-in saw it. Positions are in frames at the scale of 25, and
// the out point of 400 is cut to 299, the last frame of the stream. Of the three qualities only 2
// sets a flag, the value 8.
TEST_F(Render, TheRequestDescribesTimeQualityAndTheBuffer) {
  auto stream = Open();
  const struct {
    int32_t quality;
    const char* flags;
  } qualities[] = {{2, "8"}, {3, "0"}, {4, "0"}};
  for (const auto& q : qualities) {
    mPlugin.Reset();
    auto frame = Frame(kBGRA, 64, 48);
    ASSERT_EQ(kPluginDone, stream->RenderFrame(At(12), mNoData, At(2), At(400), frame, q.quality,
                                               false, false, false, false, 0.0));
    EXPECT_EQ(q.flags, Field(Request(), "flags"));
    EXPECT_EQ("12", Field(Request(), "position"));
    EXPECT_EQ("2", Field(Request(), "in"));
    EXPECT_EQ("299", Field(Request(), "out"));
    EXPECT_EQ("25", Field(Request(), "scale"));
    EXPECT_EQ("64x48", Field(Request(), "size"));
    EXPECT_EQ("0", Field(Request(), "transform"));
    EXPECT_EQ("set", Field(Request(), "rpix"));
    EXPECT_EQ("", CheckDrawn(frame.Get(), 12, 255));
  }
  mPlugin.Reset();
  auto frame = Frame(kBGRA, 64, 48);
  // The matrix is the identity, yet the request is marked as transformed: the mark follows the
  // function that was called, not the content of the matrix.
  ASSERT_EQ(kPluginDone, stream->RenderFrameTransformed(
                             At(1), mNoData, At(0), At(1), frame, 4, false, false, false, false,
                             0.0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 64, 48}));
  EXPECT_EQ("1", Field(Request(), "transform"));
  EXPECT_EQ(0, VF::GetLiveRPixCount());
}

// Positions are counted in units of the time scale and not in frames, so they grow quickly at NTSC
// rates. The test checks the normal conversion first and then a position too large for the
// request.
TEST_F(Render, NtscRatesAndLongPositionsAreNotTruncated) {
  // 30000/1001 with a sample size of 1001: the scale is 30000.
  auto ntsc = Open(
      "group.0.timeScale = 30000\ngroup.0.sampleSize = 1001\n"
      "group.0.videoDuration = 300300\n");
  ASSERT_EQ(ZNK::kFrameRate_VideoNTSC, ntsc->GetFrameRate());
  auto frame = Frame(kBGRA, 64, 48);
  ASSERT_EQ(kPluginDone,
            ntsc->RenderFrame(At(10, ZNK::kFrameRate_VideoNTSC), mNoData, ZNK::kTime_Zero,
                              ZNK::kTime_Zero, frame, 4, false, false, false, false, 0.0));
  EXPECT_EQ("30000", Field(Request(), "scale"));
  // Frame 10 times the sample size of 1001 gives 10010.
  EXPECT_EQ("10010", Field(Request(), "position"));

  // Field rendering doubles positions: past 2^31 the request cannot carry them.
  mPlugin.Reset();
  Script("info.canDoContinuousTime = 1\n");
  // The module is made again after the script, so that the new capability is in place when the
  // module is created.
  mModule = OstravinTest::MakeModule("TestImporter");
  auto open = Open(
      "group.0.timeScale = 30000\ngroup.0.sampleSize = 1001\n"
      "group.0.durationMode = 2\n");
  auto fields = Frame(kBGRA, 64, 48);
  // Field types 1 make this a field render, which doubles the position.
  fields->SetFieldTypes(1, 1);
  // 1,200,000 x 1001 = 1,201,200,000 still fits in a signed 32-bit number, but doubled it is
  // 2,402,400,000 and exceeds 2,147,483,647.
  const ZNK::Time late = At(1200000, ZNK::kFrameRate_VideoNTSC);
  EXPECT_EQ(
      ML::kMLResult_ImporterGeneralError,
      open->RenderFrame(late, mNoData, late, late, fields, 4, false, false, false, false, 0.0));
  // The overflow has to be found before the call. A truncated position would give a valid-looking
  // picture from the wrong time.
  EXPECT_TRUE(Calls("name=GetFrame").empty());
  EXPECT_EQ(0, VF::GetLiveRPixCount());
}

// A render target that states its own layout, with a small real buffer behind it.
class LyingFrame final
    : public ZNK::Object<MF::IVideoFrame, VF::IVideoFrameLayout, VF::IVideoFrameBuffer> {
 public:
  // Takes any layout as given, without checking it, so that a test can state sizes that no real
  // frame would have.
  LyingFrame(int32_t inWidth, int32_t inHeight, int64_t inRowBytes)
      : mWidth(inWidth), mHeight(inHeight), mRowBytes(inRowBytes) {}
  ZNK::CRect GetBounds() override { return {0, 0, mWidth, mHeight}; }
  MF::PixelAspectRatio GetPixelAspectRatio() override { return {1, 1}; }
  void SetPixelAspectRatio(const MF::PixelAspectRatio&) override {}
  MF::PixelFormat GetPixelFormat() override { return kBGRA; }
  bool GetHostProcessed() override { return false; }
  void SetHostProcessed(bool) override {}
  int32_t GetFieldType() override { return 0; }
  void SetFieldTypes(int32_t, int32_t) override {}
  int32_t GetSecondFieldType() override { return 0; }
  int32_t GetAlphaType() override { return 0; }
  void SetAlphaType(int32_t) override {}
  bool HasAlpha() override { return true; }
  void GetSecondFrame(MF::VideoFrameRef& outFrame) override { outFrame = nullptr; }
  bool GetAlphaBounds(ZNK::CRect&) override { return false; }
  void SetAlphaBounds(const ZNK::CRect&) override {}
  bool IsReadOnly() override { return false; }
  void SetReadOnly() override {}
  int32_t GetBytesPerPixel() override { return 4; }
  int64_t GetRowBytes() override { return mRowBytes; }
  // Only 64 bytes stand behind the stated layout, so the host must refuse the target before anyone
  // writes a picture into it.
  uint8_t* GetPixels() override { return mPixels; }

 private:
  int32_t mWidth, mHeight;
  int64_t mRowBytes;
  uint8_t mPixels[64] = {};
};

// Each target has a layout that the plug-in's request cannot express. All of them must fail before
// the plug-in is called and without leaving a pixel handle.
TEST_F(Render, TargetsARequestCannotDescribeAreRefused) {
  auto stream = Open();
  // In the first case each number is fine alone, but 65536 x 32768 is exactly 2^31, one more than
  // a signed 32-bit size can hold. The second breaks the limit with a single row of 2^32 bytes. In
  // the third, 64 pixels of 4 bytes need 256 bytes and only 255 are stated.
  const struct {
    const char* name;
    int32_t width, height;
    int64_t rowBytes;
  } cases[] = {
      {"row bytes x height past 2^31", 16384, 32768, 65536},
      {"row bytes past 2^31", 4, 1, int64_t(1) << 32},
      {"rows shorter than a row", 64, 48, 255},
      {"no rows", 0, 48, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = ZNK::MakeObject<LyingFrame>(c.width, c.height, c.rowBytes);
    EXPECT_EQ(ML::kMLResult_Failed,
              stream->RenderFrame(At(1), mNoData, At(0), At(1),
                                  MF::VideoFrameRef(static_cast<MF::IVideoFrame*>(target.Get())), 4,
                                  false, false, false, false, 0.0));
  }
  EXPECT_TRUE(Calls("name=GetFrame").empty());
  EXPECT_EQ(0, VF::GetLiveRPixCount());
}

// Four film frames at 24000/1001 are spread over five video frames at 29.97 per second by
// repeating fields. Film frame 1, for example, fills both fields of video frame 1 and the lower
// field of frame 2, three fields in all, while film frame 0 fills only two. Video frames 2 and 3
// therefore mix two film frames each.
TEST_F(Render, PulldownShowsTheCadenceOverTenFrames) {
  auto stream = Open(
      "group.0.timeScale = 24000\ngroup.0.sampleSize = 1001\n"
      "group.0.videoDuration = 300300\ngroup.0.hasPulldown = 1\n"
      "group.0.pulldownCadence = 0\n");
  ASSERT_TRUE(stream->HasPulldown());
  // Film frame of the upper and the lower field of each 29.97 frame (3:2).
  const int upper[10] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 7};
  const int lower[10] = {0, 1, 1, 2, 3, 4, 5, 5, 6, 7};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    auto frame = Frame(kBGRA, 64, 48);
    // The last flag is true only in this test; it asks for the pulldown to be applied to the
    // output.
    ASSERT_EQ(kPluginDone,
              stream->RenderFrame(At(i, ZNK::kFrameRate_VideoNTSC), mNoData, ZNK::kTime_Zero,
                                  stream->GetDuration(), frame, 4, false, false, false, true, 0.0));
    // Row 2 belongs to the upper field and row 3 to the lower, so two neighbouring rows are enough
    // to see both film frames.
    EXPECT_EQ(upper[i], ReadPixel(frame.Get(), 5, 2).frame);
    EXPECT_EQ(lower[i], ReadPixel(frame.Get(), 5, 3).frame);
  }
}

// An interlaced target at full quality takes two renders at twice the frame rate, one for each
// field, which are then woven into one picture.
TEST_F(Render, FieldsAreRenderedSeparatelyAndInterleaved) {
  Script("info.canDoContinuousTime = 1\n");
  mModule = OstravinTest::MakeModule("TestImporter");
  auto stream = Open();
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    mPlugin.Reset();
    auto frame = Frame(kBGRA, 64, 48);
    // The field type of the target, not that of the stream, asks for field rendering; the draft
    // render below shows that the quality has a say as well.
    frame->SetFieldTypes(MF::kFieldType_UpperFirst, MF::kFieldType_UpperFirst);
    ASSERT_EQ(kPluginDone, stream->RenderFrame(At(n), mNoData, ZNK::kTime_Zero, At(300), frame, 4,
                                               false, false, false, false, 0.0));
    ASSERT_EQ(2u, Calls("name=GetFrame").size());
    // Frame n becomes positions 2n and 2n + 1 at scale 50. For n = 3 the plug-in is asked for 6
    // and 7; row 0 of the result then shows 7 and row 1 shows 6.
    EXPECT_EQ(std::to_string(2 * n), Field(Request(0), "position"));
    EXPECT_EQ(std::to_string(2 * n + 1), Field(Request(1), "position"));
    EXPECT_EQ("50", Field(Request(0), "scale"));
    EXPECT_EQ("16", Field(Request(0), "flags"));
    EXPECT_EQ("1", Field(Request(0), "fieldOrder"));
    // An even height with the upper field first: even rows from the second render.
    EXPECT_EQ(2 * n + 1, ReadPixel(frame.Get(), 3, 0).frame);
    EXPECT_EQ(2 * n, ReadPixel(frame.Get(), 3, 1).frame);
    EXPECT_EQ(2 * n + 1, ReadPixel(frame.Get(), 3, 46).frame);
  }
  // Draft quality renders whole frames.
  mPlugin.Reset();
  auto draft = Frame(kBGRA, 64, 48);
  draft->SetFieldTypes(1, 1);
  // Quality 3 overrides the field type of the target: one call, one whole frame.
  ASSERT_EQ(kPluginDone, stream->RenderFrame(At(3), mNoData, ZNK::kTime_Zero, At(300), draft, 3,
                                             false, false, false, false, 0.0));
  EXPECT_EQ(1u, Calls("name=GetFrame").size());
  EXPECT_EQ(0, VF::GetLiveRPixCount());
}

// Checks three repairs that the host makes after the plug-in has drawn. The first render leaves
// them all off and serves as the reference, with odd rows still present and alpha at the plug-in's
// 100.
TEST_F(Render, TheHostDeinterlacesAndFixesAlphaOnRequest) {
  Video("alpha = 100");
  auto stream = Open("group.0.width = 640\ngroup.0.height = 480\ngroup.0.alphaType = 1\n");
  // The rest of the test relies on the host doing the deinterlacing for this stream, so it stops
  // here if that is not the case.
  ASSERT_TRUE(stream->HostDeinterlaces());
  auto interlaced = Frame(kBGRA, 640, 480);
  ASSERT_EQ(kPluginDone, stream->RenderFrame(At(4), mNoData, At(0), At(4), interlaced, 4, false,
                                             false, false, false, 0.0));
  EXPECT_TRUE(ReadPixel(interlaced.Get(), 9, 7).oddRow);
  EXPECT_EQ(100, ReadPixel(interlaced.Get(), 9, 7).alpha);

  auto deinterlaced = Frame(kBGRA, 640, 480);
  // Deinterlacing and alpha inversion are asked for together, so each pixel below must show both
  // effects: no odd-row content, and alpha 255 - 100 = 155.
  ASSERT_EQ(kPluginDone, stream->RenderFrame(At(4), mNoData, At(0), At(4), deinterlaced, 4, true,
                                             false, true, false, 0.0));
  // The first and last rows are included because an odd row at the edge has a neighbour on one
  // side only.
  for (int32_t y : {0, 1, 2, 479}) {
    const auto pixel = ReadPixel(deinterlaced.Get(), 9, y);
    EXPECT_FALSE(pixel.oddRow) << y;
    EXPECT_EQ(4, pixel.frame) << y;
    EXPECT_EQ(155, pixel.alpha) << y;
  }
  auto opaque = Frame(kBGRA, 640, 480);
  // Here the second flag is set alone, which makes the result opaque whatever alpha the plug-in
  // drew.
  ASSERT_EQ(kPluginDone, stream->RenderFrame(At(4), mNoData, At(0), At(4), opaque, 4, false, true,
                                             false, false, 0.0));
  EXPECT_EQ(255, ReadPixel(opaque.Get(), 600, 400).alpha);
}

}  // namespace

namespace {

// A request and its cancellation each reach the plug-in once, logged as async=0 and async=1. A
// stream without asynchronous reading treats the request as a caller's error, and the plug-in
// hears nothing of it.
TEST_F(FrameDelivery, AsynchronousRequestsGoToTheAsynchronousImporter) {
  auto async = Open("group.0.asyncFrames = 1\n");
  ASSERT_TRUE(async->SupportsAsyncIO());
  EXPECT_EQ(0, async->RequestFrameAsync(At(1000), {{kBGRA, {}}}, 0, 0, mNoData));
  EXPECT_EQ(0, async->CancelFrameRequestAsync(At(1000), {{kBGRA, {}}}, 0, 0, mNoData));
  EXPECT_EQ(1u, Calls("async=0").size());
  EXPECT_EQ(1u, Calls("async=1").size());

  mPlugin.Reset();
  auto plain = Open();
  OstravinTest::ContractCapture contracts;
  // Callers have to ask SupportsAsyncIO first; the report names exactly that condition.
  contracts.ExpectInputContract([&] { plain->RequestFrameAsync(At(1), {}, 0, 0, mNoData); },
                                "SupportsAsyncIO()", "VideoImporterStream");
  EXPECT_TRUE(Calls("async=0").empty());
}

}  // namespace

namespace {

// A caller's frame that wants to know when a render into it failed.
class WatchedFrame final : public ZNK::Object<MF::IVideoFrame, VF::IVideoFrameLayout,
                                              VF::IVideoFrameBuffer, VF::IRenderFailureSink> {
 public:
  // Takes over the reference to the inner frame and reads its pixel layout once. mView points into
  // the inner frame's memory, so mInner has to stay alive as long as this object does.
  explicit WatchedFrame(MF::VideoFrameRef inInner) : mInner(std::move(inInner)) {
    VF::GetPixelView(mInner.Get(), mView);
  }
  ZNK::CRect GetBounds() override { return mInner->GetBounds(); }
  MF::PixelAspectRatio GetPixelAspectRatio() override { return mInner->GetPixelAspectRatio(); }
  void SetPixelAspectRatio(const MF::PixelAspectRatio& inRatio) override {
    mInner->SetPixelAspectRatio(inRatio);
  }
  MF::PixelFormat GetPixelFormat() override { return mInner->GetPixelFormat(); }
  bool GetHostProcessed() override { return false; }
  void SetHostProcessed(bool) override {}
  int32_t GetFieldType() override { return mInner->GetFieldType(); }
  void SetFieldTypes(int32_t inFirst, int32_t inSecond) override {
    mInner->SetFieldTypes(inFirst, inSecond);
  }
  int32_t GetSecondFieldType() override { return mInner->GetSecondFieldType(); }
  int32_t GetAlphaType() override { return mInner->GetAlphaType(); }
  void SetAlphaType(int32_t inType) override { mInner->SetAlphaType(inType); }
  bool HasAlpha() override { return mInner->HasAlpha(); }
  void GetSecondFrame(MF::VideoFrameRef& outFrame) override { mInner->GetSecondFrame(outFrame); }
  bool GetAlphaBounds(ZNK::CRect& outBounds) override { return mInner->GetAlphaBounds(outBounds); }
  void SetAlphaBounds(const ZNK::CRect& inBounds) override { mInner->SetAlphaBounds(inBounds); }
  bool IsReadOnly() override { return false; }
  void SetReadOnly() override {}
  int32_t GetBytesPerPixel() override { return mView.info->bytesPerPixel; }
  int64_t GetRowBytes() override { return mView.rowBytes; }
  uint8_t* GetPixels() override { return mView.pixels; }
  // Called by the host when a render into this frame fails. It only counts, so the test can tell
  // one report from several.
  void RenderFailed() override { ++mFailures; }

  int mFailures = 0;

 private:
  MF::VideoFrameRef mInner;
  VF::PixelView mView;
};

// Renders the same target twice, first with success and then with a plug-in error. The success
// must not be reported as a failure, and the error must be reported once.
TEST_F(FrameDelivery, AFailedRenderIsReportedToTheFrameAndLeavesNoHandles) {
  Script("info.canDoContinuousTime = 1\n");
  mModule = OstravinTest::MakeModule("TestImporter");
  auto stream = Open();
  auto inner = Frame(kBGRA, 64, 48);
  inner->SetFieldTypes(1, 1);  // rendered as two fields, with a buffer for each
  auto watched = ZNK::MakeObject<WatchedFrame>(inner);
  const MF::VideoFrameRef target(static_cast<MF::IVideoFrame*>(watched.Get()));
  ASSERT_EQ(kPluginDone, stream->RenderFrame(At(2), mNoData, At(0), At(2), target, 4, false, false,
                                             false, false, 0.0));
  EXPECT_EQ(0, watched->mFailures);
  EXPECT_EQ(2u, CallCount("GetFrame"));

  // Selector 5 now answers with error 6. The script is added without a reset, so the stream and
  // its module stay as they are.
  Script("answer.5 = 6\n");
  EXPECT_EQ(ML::ImporterErrorToZNKResult(6),
            stream->RenderFrame(At(2), mNoData, At(0), At(2), target, 4, false, false, false, false,
                                0.0));
  // The frame is rendered as two fields, but the caller hears of the failure once for the whole
  // frame.
  EXPECT_EQ(1, watched->mFailures);
  // Handles made for the field buffers have to be released on the failing path as well.
  EXPECT_EQ(0, VF::GetLiveRPixCount());
}

}  // namespace

namespace {

using RenderAtSpeed = VideoStreamTest;

// The speed changes the rate at which source positions are counted, and its sign changes which way
// the second field lies from the first.
TEST_F(RenderAtSpeed, FieldPositionsFollowSpeedAndDirection) {
  Script("info.canDoContinuousTime = 1\n");
  mModule = OstravinTest::MakeModule("TestImporter");
  auto stream = Open();
  // At speed 1 frame 7 gives 14 and then 15; backwards the second field is the earlier one, so 13
  // follows 14. At speed 2 the rate is 12.5 per second: frame 7 is at 0.28 seconds, which is 3.5
  // frames, so whole frame 3 gives 6 and 7. At -0.5 the rate is 50, and the same time is frame 14,
  // which gives 28 and then 27.
  const struct {
    double speed;
    int64_t frame;
    const char* first;
    const char* second;
    const char* scale;
  } cases[] = {
      {1.0, 7, "14", "15", "50"},
      {-1.0, 7, "14", "13", "50"},
      {2.0, 7, "6", "7", "24"},      // 12.5 fps: time of frame 7 is frame 3
      {-0.5, 7, "28", "27", "100"},  // 50 fps: frame 14
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    mPlugin.Reset();
    auto frame = Frame(kBGRA, 64, 48);
    frame->SetFieldTypes(1, 1);
    // The in and out points span the whole stream, so none of the expected positions is cut at
    // either end.
    ASSERT_EQ(kPluginDone, stream->RenderFrame(At(c.frame), mNoData, ZNK::kTime_Zero, At(300),
                                               frame, 4, false, false, false, false, c.speed));
    const auto calls = Calls("name=GetFrame");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(c.first, Field(calls[0], "position"));
    EXPECT_EQ(c.second, Field(calls[1], "position"));
    EXPECT_EQ(c.scale, Field(calls[0], "scale"));
  }
}

}  // namespace
