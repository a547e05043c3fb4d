/*
 * Checks the FFmpeg importer plug-in against the ffmpeg command line, which serves both to make
 * the clips and to decode them for reference. Each clip is opened through the plug-in's entry
 * function, and its frames, samples and stream description are compared with that decode or with
 * the arguments the clip was made from. Lossless clips must match byte for byte, lossy ones within
 * a small luma tolerance. OpenedMedia sends the selectors and keeps file reference and private
 * data between them, while the fixture initialises the plug-in and makes the clips. The last tests
 * feed broken and randomly changed files, where a plain error answer is the expected outcome.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Pilvart/Strings.h"
#include "SDK/ImporterMediaTypes.h"
#include "SDK/ImporterPixelFormats.h"
#include "SDK/ImporterSDK.h"
#include "SDK/ImporterVideo.h"
#include "Support/ProgramRun.h"
#include "Support/TestEnvironment.h"

namespace {

using OstravinTest::RunFFmpeg;

constexpr int64_t kTicksPerSecond = 254016000000LL;
constexpr int32_t kBGRA = 0x61726762;  // 'bgra'
constexpr int32_t kYUY2 = 0x32797579;  // 'yuy2'

// The file name is a parameter because one test loads two plug-ins side by side. RTLD_LOCAL keeps
// their symbols apart, and dlsym on the handle finds the right one of the two equally named
// entries.
ImporterEntryFunc LoadEntry(const char* inName) {
  const std::string path = (OstravinTest::ImporterPluginDir() / inName).string();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  return reinterpret_cast<ImporterEntryFunc>(dlsym(library, "xImportEntry"));
}

// Walks zero-terminated strings up to an empty one or the end of the array, whichever comes first.
std::vector<std::string> Extensions(const ImporterFormatRecord& inRecord) {
  std::vector<std::string> out;
  const char* p = inRecord.extensionList;
  const char* end = p + sizeof inRecord.extensionList;
  while (p < end && *p) {
    out.emplace_back(p, strnlen(p, size_t(end - p)));
    p += out.back().size() + 1;
  }
  return out;
}

// rowBytes keeps the stride the plug-in used, although the stored pixels no longer have it; use
// width times bytes per pixel to walk them.
struct Frame {
  int32_t width = 0, height = 0, rowBytes = 0, pixelFormat = 0;
  std::string pixels;  // rows packed, without padding
};

// One file opened through the entry as the host's instance does it.
class OpenedMedia {
 public:
  // The first open sends no private data and takes over what the plug-in put into the record, on
  // success only. Tests must look at mAnswer before any other call.
  OpenedMedia(ImporterEntryFunc inEntry, const std::filesystem::path& inPath)
      : mEntry(inEntry), mPath(Pilvart::UTF8to16(inPath.string())) {
    ImporterOpenRecord record{};
    record.filePath = mPath.c_str();
    record.fileRef = mFileRef;
    mAnswer = mEntry(kImporterSelectorOpenFile, nullptr, &mFileRef, &record);
    if (mAnswer == kImporterErrorNone) mPrivateData = record.privateData;
  }
  ~OpenedMedia() {
    if (mPrivateData) mEntry(kImporterSelectorCloseFile, nullptr, &mFileRef, mPrivateData);
  }
  // Hands the existing private data back with the reopen flag set. mPrivateData stays as it was
  // whatever the answer, so the instance is closed once, by the destructor.
  int32_t Reopen() {
    ImporterOpenRecord record{};
    record.filePath = mPath.c_str();
    record.fileRef = mFileRef;
    record.privateData = mPrivateData;
    record.reopen = 1;
    return mEntry(kImporterSelectorOpenFile, nullptr, &mFileRef, &record);
  }
  int32_t Quiet() { return mEntry(kImporterSelectorQuietFile, nullptr, &mFileRef, mPrivateData); }
  int32_t Info(SDKFileInfoRecord& outRecord) {
    ImporterFileAccessRecord access{};
    access.filePath = mPath.c_str();
    access.fileRef = mFileRef;
    outRecord = SDKFileInfoRecord{};
    outRecord.privateData = mPrivateData;
    return mEntry(kImporterSelectorGetFileInfo, nullptr, &access, &outRecord);
  }
  std::vector<int32_t> PixelFormats() {
    std::vector<int32_t> formats;
    // Ends at the first error or at a format still marked bad, and after ten entries at the
    // latest, so an endless list can't hang the test.
    for (intptr_t i = 0; i < 10; ++i) {
      ImporterPixelFormatRequest request{};
      request.privateData = mPrivateData;
      // Set beforehand, so a plug-in that answers 0 without filling in a format also ends the
      // list.
      request.pixelFormat = int32_t(kImporterBadPixelFormat);
      if (mEntry(kImporterSelectorGetIndexedPixelFormat, nullptr, reinterpret_cast<void*>(i),
                 &request) != 0 ||
          request.pixelFormat == int32_t(kImporterBadPixelFormat))
        break;
      formats.push_back(request.pixelFormat);
    }
    return formats;
  }
  // Selector 47 at frame inFrame of a clip at inRate frames per second.
  int32_t SourceFrame(int64_t inTicks, Frame& outFrame, int32_t inFormat = kBGRA,
                      int32_t inWidth = 0, int32_t inHeight = 0) {
    // Width and height default to 0, which leaves the size to the plug-in; the tests then expect
    // the clip's own size.
    ImporterFrameFormatEntry format{inWidth, inHeight, inFormat};
    void* block = nullptr;
    ImporterSourceVideoRequest request{};
    request.privateData = mPrivateData;
    request.time = inTicks;
    request.formats = &format;
    request.formatCount = 1;
    // The plug-in stores the address of a block it allocated here. After a successful call the
    // block belongs to this method, which releases it below.
    request.rpixSlot = &block;
    const int32_t answer = mEntry(kImporterSelectorGetSourceVideo, nullptr, &mFileRef, &request);
    if (answer != kImporterErrorNone) return answer;
    // Success without a block gets an answer of its own, so callers that expect kImporterErrorNone
    // fail here instead of reading a stale frame.
    if (!block) return -1;
    // The block starts with the header, and the pixels follow at the offset the header names.
    // Copying the header out avoids relying on the block's alignment.
    ImporterFrameBuffer header;
    std::memcpy(&header, block, sizeof header);
    const size_t size = DyGetPtrSize(block);
    const int bytes = header.pixelFormat == kBGRA ? 4 : 2;
    // The last row must still lie inside the allocation: offset plus stride times height may not
    // pass the size of the block.
    EXPECT_GE(size, size_t(header.pixelOffset) + size_t(header.rowBytes) * size_t(header.height));
    outFrame = Frame{header.width, header.height, header.rowBytes, header.pixelFormat, {}};
    // Copies row by row and drops the padding, so the result can be compared directly with the
    // packed frames from the command line.
    for (int32_t y = 0; y < header.height; ++y)
      outFrame.pixels.append(static_cast<const char*>(block) + header.pixelOffset +
                                 size_t(y) * size_t(header.rowBytes),
                             size_t(header.width) * size_t(bytes));
    DyDisposePtr(block);
    return kImporterErrorNone;
  }
  // Selector 5 into a BGRA buffer of the clip's size.
  int32_t Render(int32_t inPosition, int32_t inTimeScale, int32_t inSampleSize, int32_t inWidth,
                 int32_t inHeight, std::string& outPixels) {
    // The 12 extra bytes make the stride differ from the packed row: 268 instead of 256 for 64
    // pixels. A renderer that ignored rowBytes would shift every row after the first and fail the
    // comparison.
    const int32_t rowBytes = inWidth * 4 + 12;
    std::string buffer(size_t(rowBytes) * size_t(inHeight), '\0');
    ImporterRenderRequest request{};
    request.destWidth = request.srcWidth = inWidth;
    request.destHeight = request.srcHeight = inHeight;
    request.rowBytes = rowBytes;
    request.pixels = buffer.data();
    request.bufferSize = int32_t(buffer.size());
    request.pixelFormat = kBGRA;
    request.timeScale = inTimeScale;
    request.sampleSize = inSampleSize;
    request.position = inPosition;
    request.privateData = mPrivateData;
    const int32_t answer = mEntry(kImporterSelectorGetFrame, nullptr, &mFileRef, &request);
    // The rows are packed whatever the answer was, so callers must check the answer before they
    // use the pixels.
    outPixels.clear();
    for (int32_t y = 0; y < inHeight; ++y)
      outPixels.append(buffer, size_t(y) * size_t(rowBytes), size_t(inWidth) * 4);
    return answer;
  }
  int32_t Audio(int32_t inSelector, int64_t inPosition, int32_t inChannels, int32_t inFrames,
                std::vector<std::vector<float>>& outData) {
    // Filled with a value that real samples don't reach, so that silence written by the plug-in
    // differs from samples it skipped.
    outData.assign(size_t(inChannels), std::vector<float>(size_t(inFrames), 7.0f));
    std::vector<float*> channels;
    for (auto& channel : outData) channels.push_back(channel.data());
    ImporterAudioRequest request{};
    request.position = inPosition;
    request.frameCount = inFrames;
    request.channels = channels.data();
    request.privateData = mPrivateData;
    return mEntry(inSelector, nullptr, reinterpret_cast<void*>(mFileRef), &request);
  }

  int32_t mAnswer = 0;
  intptr_t mFileRef = kImporterNoFileRef;
  void* mPrivateData = nullptr;

 private:
  ImporterEntryFunc mEntry;
  std::u16string mPath;
};

class FFmpegImporterFiles : public testing::Test {
 protected:
  void SetUp() override {
    mEntry = LoadEntry("FFmpegImporter.so");
    ASSERT_NE(mEntry, nullptr) << dlerror();
    ImporterInfoRecord info{};
    // The plug-in is initialised before any test in the fixture opens a file.
    ASSERT_EQ(kImporterErrorNone, mEntry(kImporterSelectorInit, nullptr, &info, nullptr));
    mFolder = OstravinTest::MakeTempDir("media");
  }
  // A clip made by the ffmpeg command line from these arguments (inputs and options).
  std::filesystem::path Make(const std::string& inName,
                             const std::vector<std::string>& inArguments) {
    const auto path = mFolder / inName;
    std::vector<std::string> arguments = inArguments;
    // ffmpeg applies options to the file that follows them, so the output path has to be the last
    // argument.
    arguments.push_back(path.string());
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. A
    // failed run is reported here, and the test goes on with a path that may not exist.
    EXPECT_EQ(0, RunFFmpeg(arguments).status) << inName;
    return path;
  }
  // The frames the command line decodes, as packed BGRA; at the stream's nominal rate unless
  // every frame is asked for.
  std::vector<std::string> ReferenceFrames(const std::filesystem::path& inPath, int inWidth,
                                           int inHeight, bool inEveryFrame = false) {
    // At a constant rate ffmpeg repeats frames to fill gaps, so a clip of variable rate would give
    // more frames than it stores. Passthrough gives just the stored ones, which is what the
    // variable-rate test counts.
    const auto run = RunFFmpeg({"-i", inPath.string(), "-map", "0:v:0", "-vsync",
                                inEveryFrame ? "passthrough" : "cfr", "-f", "rawvideo", "-pix_fmt",
                                "bgra", "-"});
    EXPECT_EQ(0, run.status);
    // The raw output has no frame marks, so it is cut by size alone: 64 by 48 pixels make 12288
    // bytes a frame. A wrong size would cut in the wrong places, which is why callers check the
    // number of frames; an incomplete rest is dropped.
    const size_t frameBytes = size_t(inWidth) * size_t(inHeight) * 4;
    std::vector<std::string> frames;
    for (size_t at = 0; at + frameBytes <= run.output.size(); at += frameBytes)
      frames.push_back(run.output.substr(at, frameBytes));
    return frames;
  }
  ImporterEntryFunc mEntry = nullptr;
  std::filesystem::path mFolder;
};

// Frame 17 at 25 fps is 17 * 254016000000 / 25 = 172730880000 ticks. The tick rate divides evenly
// by 24 and 25, the rates used here, so the division loses nothing.
int64_t TicksOfFrame(int64_t inFrame, int64_t inRateNum, int64_t inRateDen) {
  return inFrame * kTicksPerSecond / inRateNum * inRateDen;
}

// A moving test picture lasting inFrames frames.
std::vector<std::string> TestVideo(const std::string& inSize, int inFrames,
                                   const std::string& inRate) {
  // testsrc2 runs without end; the trim filter stops it after the given number of frames, so 30
  // keeps frames 0 to 29.
  return {"-f", "lavfi", "-i",
          "testsrc2=size=" + inSize + ":rate=" + inRate +
              ",trim=end_frame=" + std::to_string(inFrames)};
}

TEST(FFmpegImporter, DescribesItsFormatsBelowTheAudioImporter) {
  ImporterEntryFunc entry = LoadEntry("FFmpegImporter.so");
  ASSERT_NE(entry, nullptr) << dlerror();
  ImporterInfoRecord info{};
  ASSERT_EQ(kImporterErrorNone, entry(kImporterSelectorInit, nullptr, &info, nullptr));
  EXPECT_NE(0, info.canOpen);
  ImporterEntryFunc audio = LoadEntry("AudioFileImporter.so");
  ASSERT_NE(audio, nullptr);
  ImporterInfoRecord audioInfo{};
  ASSERT_EQ(kImporterErrorNone, audio(kImporterSelectorInit, nullptr, &audioInfo, nullptr));
  // Both plug-ins list wav, so their priorities have to differ; this one must have the smaller
  // number.
  EXPECT_LT(info.priority, audioInfo.priority);

  std::map<std::string, int32_t> flagsOf;
  int32_t index = 0;
  for (; index < 100; ++index) {
    ImporterFormatRecord format{};
    const int32_t answer = entry(kImporterSelectorGetIndexedFileType, nullptr,
                                 reinterpret_cast<void*>(intptr_t(index)), &format);
    if (answer == kImporterErrorNoMoreFormats) break;
    ASSERT_EQ(kImporterErrorNone, answer);
    EXPECT_NE(0, format.fileType);
    // Flattens the list to one entry per extension. If two formats name the same extension, the
    // flags of the later one stay.
    for (const std::string& extension : Extensions(format)) flagsOf[extension] = format.flags;
  }
  EXPECT_LT(index, 100);
  // Looking up an extension that was not listed adds it with the value 0, so a missing one shows
  // up as wrong flags under its name.
  for (const char* movie : {"mp4", "m4v", "mov", "mkv", "webm", "avi", "ts", "mxf"})
    EXPECT_EQ(kImporterFormatFlagAudioVideo, flagsOf[movie]) << movie;
  for (const char* still : {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "dpx"})
    EXPECT_EQ(kImporterFormatFlagStill, flagsOf[still]) << still;
  EXPECT_EQ(kImporterFormatFlagAudioOnly, flagsOf["wav"]);
  // The record pointer is null, so the index has to be rejected before anything is written.
  EXPECT_EQ(kImporterErrorNoMoreFormats, entry(kImporterSelectorGetIndexedFileType, nullptr,
                                               reinterpret_cast<void*>(intptr_t(-1)), nullptr));
}

// A lossless clip: every frame the plug-in delivers is the command line's, byte for byte.
TEST_F(FFmpegImporterFiles, LosslessFramesEqualTheCommandLinesDecode) {
  auto arguments = TestVideo("64x48", 30, "25");
  // With -g 7 the key frames are 0, 7, 14, 21 and 28, so most requests fall between two of them:
  // frame 17 needs decoding from 14 on. The sine source has no end of its own and is cut to 1.2
  // seconds, the length of 30 frames at 25 fps.
  arguments.insert(arguments.end(),
                   {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1.2",
                    "-c:v", "ffv1", "-g", "7", "-pix_fmt", "bgra", "-c:a", "pcm_s16le"});
  const auto path = Make("lossless.mkv", arguments);
  const auto reference = ReferenceFrames(path, 64, 48);
  ASSERT_EQ(30u, reference.size());

  OpenedMedia media(mEntry, path);
  ASSERT_EQ(kImporterErrorNone, media.mAnswer);
  EXPECT_EQ((std::vector<int32_t>{kBGRA}), media.PixelFormats());
  Frame frame;
  // Random frame numbers, then a run in sequence, then the last frame, then back to the first.
  std::vector<int64_t> order{17, 3, 29, 8, 8, 0, 22, 21};
  for (int64_t n = 10; n < 20; ++n) order.push_back(n);
  order.push_back(29);
  order.push_back(0);
  for (int64_t n : order) {
    SCOPED_TRACE(n);
    ASSERT_EQ(kImporterErrorNone, media.SourceFrame(TicksOfFrame(n, 25, 1), frame));
    EXPECT_EQ(64, frame.width);
    EXPECT_EQ(48, frame.height);
    EXPECT_EQ(kBGRA, frame.pixelFormat);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print two binary strings of 12288 bytes
    // on a failure.
    EXPECT_TRUE(frame.pixels == reference[size_t(n)]);
  }
  // The render path draws the same frames into the host's buffer.
  std::string rendered;
  // 5 and 6 are neighbours and 28 is a jump. With a time scale of 25 and a sample size of 1, the
  // position is the frame number.
  for (int32_t n : {5, 6, 28}) {
    ASSERT_EQ(kImporterErrorNone, media.Render(n, 25, 1, 64, 48, rendered));
    EXPECT_TRUE(rendered == reference[size_t(n)]) << n;
  }
  // Past the end: the last frame.
  ASSERT_EQ(kImporterErrorNone, media.SourceFrame(TicksOfFrame(200, 25, 1), frame));
  // Frame 200 is far beyond the 30 that exist; the answer is still success, with frame 29.
  EXPECT_TRUE(frame.pixels == reference[29]);
  // A quiet file reads the same frames after its reopen.
  ASSERT_EQ(kImporterErrorNone, media.Quiet());
  ASSERT_EQ(kImporterErrorNone, media.Reopen());
  ASSERT_EQ(kImporterErrorNone, media.SourceFrame(TicksOfFrame(13, 25, 1), frame));
  EXPECT_TRUE(frame.pixels == reference[13]);
}

// Bytes 0, 1 and 2 of a pixel are blue, green and red, and alpha is left out. The weights add up
// to 1, so the result stays between 0 and 255 and a difference reads as levels.
double Luma(const std::string& inBGRA, size_t inPixel) {
  const auto* p = reinterpret_cast<const unsigned char*>(inBGRA.data()) + inPixel * 4;
  return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
}

// Lossy clips: each frame's luma within a mean of 1.5 levels and at most 16 levels at any
// pixel of the command line's decode (the same decoder; the conversion may round apart).
TEST_F(FFmpegImporterFiles, LossyFramesMatchTheCommandLinesLuma) {
  struct Case {
    const char* mName;
    std::vector<std::string> mCodec;
  };
  // Both codecs use B-frames, which are stored in another order than they are shown, so a reader
  // that counted packets instead of using time stamps would return neighbouring frames.
  const Case cases[] = {
      {"h264.mp4", {"-c:v", "libx264", "-g", "10", "-bf", "2", "-pix_fmt", "yuv420p"}},
      {"mpeg4.mp4", {"-c:v", "mpeg4", "-g", "8", "-bf", "1", "-q:v", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    auto arguments = TestVideo("160x120", 24, "24");
    arguments.insert(arguments.end(), c.mCodec.begin(), c.mCodec.end());
    const auto path = Make(c.mName, arguments);
    const auto reference = ReferenceFrames(path, 160, 120);
    ASSERT_EQ(24u, reference.size());
    OpenedMedia media(mEntry, path);
    ASSERT_EQ(kImporterErrorNone, media.mAnswer);
    // Runs forward first, then jumps to the last frame, back by different distances, forward again
    // and finally to the start, so both plain decoding and seeking are compared.
    for (int64_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 23, 15, 4, 19, 20, 21, 22, 0}) {
      SCOPED_TRACE(n);
      Frame frame;
      ASSERT_EQ(kImporterErrorNone, media.SourceFrame(TicksOfFrame(n, 24, 1), frame));
      ASSERT_EQ(reference[size_t(n)].size(), frame.pixels.size());
      double total = 0, worst = 0;
      // The mean catches a small error spread over the picture, the maximum a large one in few
      // pixels. Over 19200 pixels, a mean of 1.5 allows a total of 28800 levels.
      for (size_t i = 0; i < 160 * 120; ++i) {
        const double d = std::fabs(Luma(frame.pixels, i) - Luma(reference[size_t(n)], i));
        total += d;
        worst = std::max(worst, d);
      }
      EXPECT_LE(total / (160 * 120), 1.5);
      EXPECT_LE(worst, 16.0);
    }
  }
}

// The command line's float decode, channel by channel.
std::vector<std::vector<float>> ReferenceAudio(const std::filesystem::path& inPath,
                                               int inChannels) {
  // The channel count is not forced on the command line, so inChannels must be the stream's own
  // count, or the samples would be sorted into the wrong channels.
  const auto run = RunFFmpeg({"-i", inPath.string(), "-map", "0:a:0", "-f", "f32le", "-"});
  EXPECT_EQ(0, run.status);
  const size_t frames = run.output.size() / sizeof(float) / size_t(inChannels);
  std::vector<std::vector<float>> channels(static_cast<size_t>(inChannels),
                                           std::vector<float>(frames));
  // The samples are interleaved four-byte floats. In stereo, channel 1 of frame 2 starts at byte
  // (2 * 2 + 1) * 4 = 20.
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < size_t(inChannels); ++c)
      std::memcpy(&channels[c][f], run.output.data() + (f * size_t(inChannels) + c) * 4, 4);
  return channels;
}

TEST_F(FFmpegImporterFiles, AudioEqualsTheCommandLinesFloatDecode) {
  struct Case {
    const char* mName;
    std::vector<std::string> mCodec;
    int32_t mSampleType;
  };
  const Case cases[] = {
      {"flac.mkv", {"-c:a", "flac", "-sample_fmt", "s16"}, kSDKAudioSampleType_16BitInt},
      {"pcm.mov", {"-c:a", "pcm_s24le"}, kSDKAudioSampleType_24BitInt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    // The bar separates the two channels. They differ in pitch and loudness, so swapped or mixed
    // channels can't pass.
    std::vector<std::string> arguments{
        "-f", "lavfi", "-i", "aevalsrc=sin(440*2*PI*t)*0.5|sin(1234*2*PI*t)*0.25:s=44100:d=1.5"};
    arguments.insert(arguments.end(), c.mCodec.begin(), c.mCodec.end());
    const auto path = Make(c.mName, arguments);
    const auto reference = ReferenceAudio(path, 2);
    const int64_t total = int64_t(reference[0].size());
    // Makes sure the stream is long enough for the fixed read positions below to lie well inside
    // it.
    ASSERT_GT(total, 60000);

    OpenedMedia media(mEntry, path);
    ASSERT_EQ(kImporterErrorNone, media.mAnswer);
    SDKFileInfoRecord info;
    ASSERT_EQ(kImporterErrorNone, media.Info(info));
    EXPECT_EQ(0, int(info.hasVideo));
    EXPECT_EQ(1, int(info.hasAudio));
    EXPECT_EQ(2, int32_t(info.audioChannelCount));
    EXPECT_EQ(44100.0f, float(info.audioSampleRate));
    EXPECT_EQ(total, int64_t(info.audioDuration));
    EXPECT_EQ(c.mSampleType, int32_t(info.audioSampleType));

    // Positions outside the stream must hold zeros: a read from -100 begins with 100 of them, and
    // its index 100 is the first real sample. Stops at the first difference, so one wrong read
    // doesn't print thousands of lines.
    auto expectSame = [&](const std::vector<std::vector<float>>& inData, int64_t inFrom) {
      for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < inData[ch].size(); ++i) {
          const int64_t at = inFrom + int64_t(i);
          const float want = at >= 0 && at < total ? reference[ch][size_t(at)] : 0.0f;
          if (inData[ch][i] != want) {
            ADD_FAILURE() << "channel " << ch << " frame " << at << ": " << inData[ch][i] << " for "
                          << want;
            return;
          }
        }
    };
    std::vector<std::vector<float>> data;
    // Random reads, across the end and before the start.
    for (int64_t from : {int64_t(30000), int64_t(5), int64_t(-100), total - 1000, int64_t(12345)}) {
      SCOPED_TRACE(from);
      // The read from total - 1000 has 1000 real frames followed by 3000 of silence, and still has
      // to answer without an error.
      ASSERT_EQ(kImporterErrorNone, media.Audio(kImporterSelectorImportAudio, from, 2, 4000, data));
      expectSame(data, from);
    }
    // A sequential read through the whole stream.
    ASSERT_EQ(kImporterErrorNone,
              media.Audio(kImporterSelectorImportAudioSequential, 1000, 2, 0, data));
    // The zero-length call before the loop sets the start to 1000. The reads here pass position 0,
    // which is not used: the plug-in carries its own position on by 4096 each time. A step that
    // passes the end expects zeros for the rest.
    for (int64_t at = 1000; at < total; at += 4096) {
      ASSERT_EQ(kImporterErrorNone,
                media.Audio(kImporterSelectorImportAudioNext, 0, 2, 4096, data));
      expectSame(data, at);
    }
  }
}

TEST_F(FFmpegImporterFiles, FileInfoDescribesTheFirstVideoAndAudioStreams) {
  // The numbers are what the clip's arguments ask for. Picture values are compared only for rows
  // with video, so the zeros in the audio row are placeholders.
  struct Case {
    const char* mName;
    std::vector<std::string> mArguments;
    bool mVideo, mAudio;
    int32_t mWidth, mHeight, mTimeScale, mSampleSize, mFrames;
    uint32_t mAspectNum, mAspectDen;
    int mFieldType, mPixelDepth, mStill, mChannels;
  };
  const std::string kSine = "sine=frequency=300:sample_rate=48000:duration=0.5";
  // In the NTSC row a frame lasts 1001 units of 1/30000 second. The interlaced row stores the top
  // field first and must report the upper field. The BGRA row is the one with alpha and so the one
  // with a depth of 32. The still is described as a single frame at 25 fps.
  const Case cases[] = {
      {"ntsc.mp4",
       {"-f", "lavfi", "-i", "testsrc2=size=80x60:rate=30000/1001,trim=end_frame=12", "-c:v",
        "libx264"},
       true,
       false,
       80,
       60,
       30000,
       1001,
       12,
       1,
       1,
       kSDKFieldType_Progressive,
       24,
       0,
       0},
      {"anamorphic.mp4",
       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25,trim=end_frame=5", "-vf", "setsar=16/11",
        "-c:v", "libx264"},
       true,
       false,
       64,
       48,
       25,
       1,
       5,
       16,
       11,
       kSDKFieldType_Progressive,
       24,
       0,
       0},
      {"interlaced.ts",
       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25,trim=end_frame=10", "-c:v", "mpeg2video",
        "-flags", "+ildct+ilme", "-top", "1"},
       true,
       false,
       64,
       48,
       25,
       1,
       10,
       1,
       1,
       kSDKFieldType_UpperFirst,
       24,
       0,
       0},
      {"alpha and stereo.mkv",
       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25,trim=end_frame=6", "-f", "lavfi", "-i",
        "aevalsrc=0.1|0.2:s=48000:d=0.3", "-c:v", "ffv1", "-pix_fmt", "bgra", "-c:a", "pcm_s16le"},
       true,
       true,
       64,
       48,
       25,
       1,
       6,
       1,
       1,
       kSDKFieldType_Progressive,
       32,
       0,
       2},
      {"audio only.m4a",
       {"-f", "lavfi", "-i", kSine, "-c:a", "aac"},
       false,
       true,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       1},
      {"still.png",
       {"-f", "lavfi", "-i", "testsrc2=size=40x30", "-frames:v", "1"},
       true,
       false,
       40,
       30,
       25,
       1,
       1,
       1,
       1,
       kSDKFieldType_Progressive,
       24,
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const auto path = Make(c.mName, c.mArguments);
    OpenedMedia media(mEntry, path);
    ASSERT_EQ(kImporterErrorNone, media.mAnswer);
    SDKFileInfoRecord info;
    ASSERT_EQ(kImporterErrorNone, media.Info(info));
    EXPECT_EQ(c.mVideo, info.hasVideo != 0);
    EXPECT_EQ(c.mAudio, info.hasAudio != 0);
    EXPECT_EQ(1, int(info.canBeQuieted));
    if (c.mVideo) {
      EXPECT_EQ(c.mWidth, int32_t(info.imageWidth));
      EXPECT_EQ(c.mHeight, int32_t(info.imageHeight));
      EXPECT_EQ(c.mTimeScale, int32_t(info.videoTimeScale));
      EXPECT_EQ(c.mSampleSize, int32_t(info.videoSampleSize));
      // The duration is in time-scale units, not frames: twelve NTSC frames last 12 * 1001 = 12012
      // units, and dividing by the sample size gives 12 again.
      EXPECT_EQ(c.mFrames, int32_t(info.videoDuration) / c.mSampleSize);
      EXPECT_EQ(c.mAspectNum, uint32_t(info.pixelAspectNumerator));
      EXPECT_EQ(c.mAspectDen, uint32_t(info.pixelAspectDenominator));
      EXPECT_EQ(c.mFieldType, int(info.fieldType));
      EXPECT_EQ(c.mPixelDepth, int(info.pixelDepth));
      // Alpha follows from the depth: 32 bits carry a straight alpha channel, 24 bits none.
      EXPECT_EQ(c.mPixelDepth == 32 ? kSDKAlphaType_Straight : kSDKAlphaType_None,
                int(info.alphaType));
      EXPECT_EQ(c.mStill, int(info.isStill));
      EXPECT_NE(0, int32_t(info.syncSourceVideo));
    }
    if (c.mAudio) {
      EXPECT_EQ(c.mChannels, int32_t(info.audioChannelCount));
      // Each row with audio is made at 48000 Hz, so the rate needs no column. The length is
      // checked loosely, as AAC codes audio in blocks and may not keep the exact sample count.
      EXPECT_EQ(48000.0f, float(info.audioSampleRate));
      EXPECT_GT(int64_t(info.audioDuration), 0);
    }
  }
}

// Frames are found by their presentation time: gaps of a variable rate and a first time
// stamp other than zero.
TEST_F(FFmpegImporterFiles, FramesAreFoundByTheirPresentationTime) {
  const std::vector<std::string> lossless{"-c:v", "ffv1", "-pix_fmt", "bgra"};
  auto vfr = TestVideo("64x48", 20, "25");
  // Keeps a frame when its number modulo 5 is 0 or 1. The vfr option leaves the gaps as they are;
  // at a constant rate ffmpeg would fill them with repeated frames.
  vfr.insert(vfr.end(), {"-vf", "select='lt(mod(n,5),2)'", "-vsync", "vfr"});
  vfr.insert(vfr.end(), lossless.begin(), lossless.end());
  const auto vfrPath = Make("vfr.mkv", vfr);
  auto late = TestVideo("64x48", 10, "25");
  // Moves the clip's time stamps by ten seconds, so its first frame is not at time zero in the
  // file.
  late.insert(late.end(), {"-output_ts_offset", "10"});
  late.insert(late.end(), lossless.begin(), lossless.end());
  const auto latePath = Make("late.mkv", late);

  // Kept: frames 0, 1, 5, 6, 10, 11, 15 and 16 of 25 fps; each time shows the kept frame
  // that covers it.
  const auto reference = ReferenceFrames(vfrPath, 64, 48, true);
  ASSERT_EQ(8u, reference.size());
  OpenedMedia media(mEntry, vfrPath);
  ASSERT_EQ(kImporterErrorNone, media.mAnswer);
  SDKFileInfoRecord info;
  ASSERT_EQ(kImporterErrorNone, media.Info(info));
  ASSERT_GT(int32_t(info.videoSampleSize), 0);
  // The clip spans 17 frame times at 25 fps, but the duration must count the eight frames that are
  // stored.
  EXPECT_EQ(8, int32_t(info.videoDuration) / int32_t(info.videoSampleSize));
  Frame frame;
  struct Step {
    int64_t mTime;  // in frames of 25 fps
    size_t mKept;
  };
  // Time 4 still shows source frame 1, because the next kept one starts at 5. Time 14 shows source
  // frame 11, the sixth kept and so index 5. Time 40 is past the end and shows the last, index 7.
  // The steps back, from 16 to 14 and then to 2, need a seek.
  for (const Step& step : {Step{0, 0}, Step{1, 1}, Step{4, 1}, Step{5, 2}, Step{9, 3}, Step{10, 4},
                           Step{16, 7}, Step{14, 5}, Step{2, 1}, Step{40, 7}}) {
    SCOPED_TRACE(step.mTime);
    ASSERT_EQ(kImporterErrorNone, media.SourceFrame(TicksOfFrame(step.mTime, 25, 1), frame));
    EXPECT_TRUE(frame.pixels == reference[step.mKept]);
  }

  const auto lateReference = ReferenceFrames(latePath, 64, 48);
  ASSERT_EQ(10u, lateReference.size());
  OpenedMedia lateMedia(mEntry, latePath);
  ASSERT_EQ(kImporterErrorNone, lateMedia.mAnswer);
  ASSERT_EQ(kImporterErrorNone, lateMedia.Info(info));
  EXPECT_EQ(10, int32_t(info.videoDuration) / int32_t(info.videoSampleSize));
  // The host counts from the clip's first frame, so time 0 must give that frame and not wait for
  // the ten-second offset.
  for (int64_t n : {0, 4, 9}) {
    ASSERT_EQ(kImporterErrorNone, lateMedia.SourceFrame(TicksOfFrame(n, 25, 1), frame));
    EXPECT_TRUE(frame.pixels == lateReference[size_t(n)]) << n;
  }
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// next line can open the file. Existing content is replaced.
void WriteBytes(const std::filesystem::path& inPath, const std::string& inBytes) {
  std::ofstream(inPath, std::ios::binary).write(inBytes.data(), std::streamsize(inBytes.size()));
}

// A file that can't be opened gives an empty string, so callers check the size before they use the
// bytes.
std::string ReadBytes(const std::filesystem::path& inPath) {
  std::ifstream in(inPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A WAVE file whose one stream has a codec no decoder knows.
std::string UnknownCodecWave() {
  std::string bytes = "RIFF";
  // WAVE numbers are little-endian, so the lowest byte goes first whatever the machine: 48000 is
  // 0xBB80 and becomes 80 BB 00 00.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(char((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&](uint16_t v) {
    bytes.push_back(char(v & 0xff));
    bytes.push_back(char(v >> 8));
  };
  // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 8 + 16 for the format chunk and 8
  // for the data chunk's header make 36, and the 4000 bytes of samples follow.
  put32(36 + 4000);
  bytes += "WAVEfmt ";
  put32(16);
  put16(0x4242);  // no such codec
  put16(2);
  put32(48000);
  // Bytes per second: two channels of 16 bits make 4 bytes a frame, which is also the block size
  // written next. All fields agree with each other, so the codec number is the one reason to
  // refuse the file.
  put32(48000 * 4);
  put16(4);
  put16(16);
  bytes += "data";
  put32(4000);
  bytes += std::string(4000, '\x11');
  return bytes;
}

TEST_F(FFmpegImporterFiles, BadInputIsAClearErrorNeverACrash) {
  auto arguments = TestVideo("64x48", 10, "25");
  arguments.insert(arguments.end(), {"-c:v", "libx264"});
  const auto good = Make("good.mp4", arguments);
  const std::string clip = ReadBytes(good);
  ASSERT_GT(clip.size(), 1000u);

  WriteBytes(mFolder / "garbage.mp4", std::string(5000, '\x5a'));
  WriteBytes(mFolder / "empty.mov", "");
  // ffmpeg writes an MP4's index after the media data unless told otherwise, so the first half of
  // the file lacks what is needed to read it.
  WriteBytes(mFolder / "truncated.mp4", clip.substr(0, clip.size() / 2));
  WriteBytes(mFolder / "no decoder.wav", UnknownCodecWave());
  std::filesystem::create_directory(mFolder / "folder.mp4");
  // A container with a video stream but not a single frame: there would be nothing to show, so the
  // open must fail already.
  Make("zero frames.mkv", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "0"});
  for (const char* name : {"garbage.mp4", "empty.mov", "truncated.mp4", "no decoder.wav",
                           "folder.mp4", "zero frames.mkv", "missing.mp4"}) {
    SCOPED_TRACE(name);
    OpenedMedia media(mEntry, mFolder / name);
    EXPECT_EQ(kImporterErrorUnsupportedFileType, media.mAnswer);
    // A refused open must not hand out private data, since the destructor would then close an
    // instance that was never opened.
    EXPECT_EQ(nullptr, media.mPrivateData);
  }
  // A file that no longer reads after a quiet fails its reopen and its reads.
  const auto changing = mFolder / "changing.mp4";
  WriteBytes(changing, clip);
  OpenedMedia media(mEntry, changing);
  ASSERT_EQ(kImporterErrorNone, media.mAnswer);
  ASSERT_EQ(kImporterErrorNone, media.Quiet());
  // The path stays the same and the content becomes unreadable while the plug-in has the file
  // quiet, so the failure can show at the reopen at the earliest.
  WriteBytes(changing, std::string(3000, '\x01'));
  EXPECT_EQ(kImporterErrorUnsupportedFileType, media.Reopen());
  Frame frame;
  // The private data is still the old instance, which now has no readable file. The request must
  // come back with an error, not with a frame remembered from before.
  EXPECT_NE(kImporterErrorNone, media.SourceFrame(0, frame));
}

// Mutated copies of small clips go through open, file info, frame and audio reads: each
// read answers, none crashes or hangs (the sanitizer build checks the memory).
TEST_F(FFmpegImporterFiles, MutatedClipsAreReadSafely) {
  auto h264 = TestVideo("64x48", 8, "25");
  h264.insert(h264.end(), {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.3", "-c:v",
                           "libx264", "-g", "4", "-c:a", "aac"});
  auto ffv1 = TestVideo("32x24", 6, "25");
  ffv1.insert(ffv1.end(), {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.3", "-c:v",
                           "ffv1", "-c:a", "flac"});
  const std::vector<std::filesystem::path> clips{Make("seed.mp4", h264), Make("seed.mkv", ffv1)};
  // The fixed seed gives the same sequence of numbers on every run, so a failing round can be
  // repeated with the same clips.
  std::mt19937 random(20261231);
  int opened = 0;
  for (const auto& clip : clips) {
    const std::string original = ReadBytes(clip);
    ASSERT_FALSE(original.empty());
    for (int round = 0; round < 150; ++round) {
      std::string bytes = original;
      // The rounds take turns: kind 0 overwrites 1 to 4 bytes, kind 1 overwrites 1 to 40, and kind
      // 2 cuts the file to a random shorter length, which may be zero. 150 rounds give 50 of each
      // for either clip.
      const int kind = round % 3;
      if (kind == 2) {
        bytes.resize(random() % bytes.size());
      } else {
        const int flips = 1 + int(random() % (kind == 0 ? 4 : 40));
        for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] = char(random() & 0xff);
      }
      // The extension stays that of the seed clip. Each round overwrites the same file, which
      // works because the previous round's instance was closed at the end of its block.
      const auto path = mFolder / ("mutant" + clip.extension().string());
      WriteBytes(path, bytes);
      OpenedMedia media(mEntry, path);
      if (media.mAnswer != kImporterErrorNone) {
        // A damaged file may be refused, but with this one answer; any other error counts as a
        // failure.
        EXPECT_EQ(kImporterErrorUnsupportedFileType, media.mAnswer);
        continue;
      }
      ++opened;
      SDKFileInfoRecord info;
      ASSERT_EQ(kImporterErrorNone, media.Info(info));
      if (info.hasVideo) {
        Frame frame;
        // The answers are ignored on purpose: a damaged frame may fail or decode to something odd.
        // What counts is that each call returns.
        for (int64_t n : {3, 0, 7, 1}) media.SourceFrame(TicksOfFrame(n, 25, 1), frame);
      }
      if (info.hasAudio) {
        std::vector<std::vector<float>> data;
        // Taken from the plug-in's description and not from the seed clip, since a changed byte
        // may have altered the count and the request needs one buffer per channel.
        const int32_t channels = info.audioChannelCount;
        media.Audio(kImporterSelectorImportAudio, 1000, channels, 700, data);
        media.Audio(kImporterSelectorImportAudio, 0, channels, 300, data);
      }
    }
  }
  // If every mutant were refused at the open, the reads above would not have run at all and the
  // test would prove little.
  EXPECT_GT(opened, 0);
}

}  // namespace
