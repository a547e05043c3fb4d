// Audio reads of an importer's audio stream over the scripted test importer: which
// selectors go out with which positions, what a failing or short read leaves in the
// buffer, buffers with other channel counts than the stream, and peaks.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Importer/AudioImporterStream.h"
#include "Importer/UnquietPeriodGuard.h"
#include "ImporterTestSupport.h"
#include "PlanarBuffer.h"
#include "ZNK/Exception.h"

namespace {

using OstravinTest::ImporterTest;
using OstravinTest::PlanarBuffer;
using OstravinTest::TestFileImporterRef;

// The test importer's sample f of channel c.
float Sample(int32_t inChannel, int64_t inFrame) { return float(inChannel * 100000LL + inFrame); }

// Length given to each scripted stream, in frames at 48000 Hz. It stays below 100000, the step
// between channels in Sample, so no two channels share a value: channel 0 ends at 9999 and channel
// 1 starts at 100000.
constexpr int64_t kFrames = 10000;

// The tests script the plug-in, take a stream of group 0 from MakeStream, read into a buffer and
// compare single samples with Sample. Since a sample's value names its channel and frame, a
// swapped channel or a shift by one frame shows up as a wrong number.
class AudioImporterStreamReads : public ImporterTest {
 protected:
  // inMore is appended after the group's own lines and is where a test scripts failures, short
  // reads or peaks. The set-up is checked with EXPECT_TRUE because gtest's ASSERT macros need a
  // function returning void; a failed set-up is reported and the code still goes on to GetStream.
  ML::AudioImporterStreamRef MakeStream(int32_t inChannels, uint32_t inAudioFlags = 0,
                                        const std::string& inMore = "") {
    Script("group.0.hasAudio = 1\ngroup.0.sampleRate = 48000\ngroup.0.channels = " +
           std::to_string(inChannels) + "\ngroup.0.audioDuration = " + std::to_string(kFrames) +
           "\ngroup.0.audioValue = " + std::to_string(inAudioFlags) + "\n" + inMore);
    mImporter = MakeImporter();
    bool more = false, multiple = false;
    MF::BinaryData privateData;
    EXPECT_TRUE(ZNK::Succeeded(mImporter->SetUpGroup(0, more, multiple, privateData)));
    return ML::AudioImporterStreamRef(mImporter->GetStream(BE::kMediaType_Audio, 0));
  }
  // Frame numbers stay exact because the rate is that of the scripted stream: At(1234) is frame
  // 1234 without rounding, and At(-100) lies 100 frames before the start.
  static ZNK::Time At(int64_t inFrame) { return ZNK::Time(inFrame, ZNK::kFrameRate_Audio48000); }

  // "Name position" of every audio read the plug-in saw, in order.
  std::vector<std::string> AudioCalls() {
    std::vector<std::string> calls;
    std::istringstream log(mPlugin.Query("log"));
    for (std::string line; std::getline(log, line);) {
      const std::string name = Field(line, "name");
      // Whole names are compared, so other calls in the log, GetPeaks among them, do not disturb
      // the tests that match the entire list.
      if (name == "ImportAudio" || name == "ImportAudioSequential" || name == "ImportAudioNext")
        calls.push_back(name + " " + Field(line, "position"));
    }
    return calls;
  }

  const MF::BinaryData mNoData;
  TestFileImporterRef mImporter;
};

TEST_F(AudioImporterStreamReads, RandomReadsGiveTheFramesAtTheStart) {
  auto stream = MakeStream(2);
  ASSERT_TRUE(stream);
  PlanarBuffer buffer(2, 300);
  // 300 frames from 1234 run up to 1533, so the first and last samples check both ends of the
  // range.
  EXPECT_EQ(0, stream->Read(mNoData, buffer.View(), At(1234)));
  for (int32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(Sample(c, 1234), buffer.At(c, 0));
    EXPECT_EQ(Sample(c, 1533), buffer.At(c, 299));
  }
  EXPECT_EQ(std::vector<std::string>{"ImportAudio 1234"}, AudioCalls());
  const auto lines = Calls("name=ImportAudio");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("300", Field(lines[0], "frames"));
  // The caller passed the empty mNoData, and the logged priv must be 1 even so.
  EXPECT_EQ("1", Field(lines[0], "priv"));
}

TEST_F(AudioImporterStreamReads, SequentialReadsChooseTheirSelectors) {
  struct Case {
    const char* mName;
    uint32_t mFlags;
    std::vector<bool> mRestarts;
    std::vector<std::string> mCalls;
  };
  // With the flag set, one restarting ReadNext takes two calls, ImportAudioSequential and then
  // ImportAudioNext at 0, and a continuing one takes a single ImportAudioNext at -1. Without the
  // flag both go out as ImportAudio, again with 0 and -1.
  const Case cases[] = {
      {"sequential selectors, restart then next",
       ML::AudioImporterStream::kAudioFlagHasSequentialReads,
       {true, false},
       {"ImportAudioSequential 0", "ImportAudioNext 0", "ImportAudioNext -1"}},
      {"random access only", 0, {true, false}, {"ImportAudio 0", "ImportAudio -1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    // The comparison below covers the whole log, so the calls of the case before must be gone
    // first.
    mPlugin.Reset();
    auto stream = MakeStream(2, c.mFlags);
    PlanarBuffer buffer(2, 100);
    int64_t expectedStart = 0;
    for (bool restart : c.mRestarts) {
      EXPECT_EQ(0, stream->ReadNext(mNoData, buffer.View(), restart));
      // A position of -1 carries on where the last read stopped: the second read of 100 frames has
      // to begin with frame 100.
      EXPECT_EQ(Sample(1, expectedStart), buffer.At(1, 0));
      expectedStart += 100;
    }
    EXPECT_EQ(c.mCalls, AudioCalls());
  }
}

TEST_F(AudioImporterStreamReads, FailedReadsGiveZerosAndTheCode) {
  struct Case {
    const char* mName;
    const char* mScript;
    int mRead;  // 0 Read, 1 ReadNext restart, 2 ReadNext
  };
  // The plug-in's answer of 2 has to come back as kMLResult_UnsupportedFileType on each path. The
  // last case calls ReadNext without a restart on a new stream, so no earlier read has prepared
  // anything.
  const Case cases[] = {
      {"random read", "answer.25 = 2", 0},
      {"sequential restart", "answer.30 = 2", 1},
      {"sequential next", "answer.30 = 2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    mPlugin.Reset();
    auto stream = MakeStream(2, ML::AudioImporterStream::kAudioFlagHasSequentialReads, c.mScript);
    PlanarBuffer buffer(2, 64);
    const auto view = buffer.View();
    const ZNK::Result result = c.mRead == 0 ? stream->Read(mNoData, view, At(10))
                                            : stream->ReadNext(mNoData, view, c.mRead == 1);
    EXPECT_EQ(ML::kMLResult_UnsupportedFileType, result);
    EXPECT_TRUE(buffer.AllZero());
  }
}

TEST_F(AudioImporterStreamReads, AFileThatCannotBeReopenedIsNotReadAndGivesZeros) {
  auto stream = MakeStream(2);
  auto instance = mImporter->GetInstance(0);
  // The instance is quieted while the plug-in still answers normally; the script line after it
  // makes the attempt to use the file again fail. Each of the reads below must then give up on its
  // own.
  ASSERT_TRUE(ZNK::Succeeded(instance->QuietSynchronous(0, 1000)));
  Script("answer.39 = 2");
  PlanarBuffer buffer(2, 64);
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, stream->Read(mNoData, buffer.View(), At(0)));
  EXPECT_TRUE(buffer.AllZero());
  EXPECT_EQ(ML::kMLResult_UnsupportedFileType, stream->ReadNext(mNoData, buffer.View(), true));
  // GetPeaks returns no result code, so a failure shows only in the values. The shape is kept, two
  // channels of four default peaks, and a caller can still index by channel and position.
  const auto peaks = stream->GetPeaks(mNoData, At(0), ZNK::FrameRate(100.0), 4);
  ASSERT_EQ(2u, peaks.mChannels.size());
  EXPECT_EQ(std::vector<ML::AudioPeak>(4), peaks.mChannels[1]);
  EXPECT_TRUE(AudioCalls().empty());
  EXPECT_TRUE(Calls("name=GetPeaks").empty());
}

TEST_F(AudioImporterStreamReads, FileUseIsDeclaredBeforeTheLockAndEndsWithTheRead) {
  auto stream = MakeStream(1);
  // Created after MakeStream so that file use during the set-up is not recorded; the read alone
  // must account for exactly two events.
  OstravinTest::FileUseRecorder recorder;
  PlanarBuffer buffer(1, 16);
  EXPECT_EQ(0, stream->Read(mNoData, buffer.View(), At(0)));
  const auto events = recorder.Events();
  ASSERT_EQ(2u, events.size());
  EXPECT_TRUE(events[0].mBegan);
  EXPECT_TRUE(events[0].mLockFree);
  EXPECT_FALSE(events[1].mBegan);
}

// The plug-in writes as many channels as it reported, the buffer has as many as its owner
// wanted: the stream's own channels it lacks are dropped, those it adds are silent.
TEST_F(AudioImporterStreamReads, BuffersWithOtherChannelCountsAreNeverOverrun) {
  struct Case {
    int32_t mStreamChannels;
    int32_t mBufferChannels;
  };
  // Two cases drop channels, one adds four silent ones and one matches exactly.
  for (const Case c : {Case{6, 2}, Case{16, 1}, Case{2, 6}, Case{6, 6}}) {
    SCOPED_TRACE(std::to_string(c.mStreamChannels) + " into " + std::to_string(c.mBufferChannels));
    mPlugin.Reset();
    auto stream =
        MakeStream(c.mStreamChannels, ML::AudioImporterStream::kAudioFlagHasSequentialReads);
    for (int read = 0; read < 2; ++read) {
      // A new buffer for each read keeps the samples of the first from passing as the result of
      // the second.
      PlanarBuffer buffer(c.mBufferChannels, 128);
      EXPECT_EQ(0, read == 0 ? stream->Read(mNoData, buffer.View(), At(500))
                             : stream->ReadNext(mNoData, buffer.View(), true));
      // Read starts at 500 and the restarted ReadNext at 0, so the last of the 128 frames is 627
      // for the one and 127 for the other.
      const int64_t first = read == 0 ? 500 : 0;
      for (int32_t ch = 0; ch < c.mBufferChannels; ++ch) {
        const bool inStream = ch < c.mStreamChannels;
        EXPECT_EQ(inStream ? Sample(ch, first) : 0.0f, buffer.At(ch, 0));
        EXPECT_EQ(inStream ? Sample(ch, first + 127) : 0.0f, buffer.At(ch, 127));
      }
    }
  }
}

TEST_F(AudioImporterStreamReads, StartsBeforeZeroReadSilenceUpToZero) {
  auto stream = MakeStream(2);
  PlanarBuffer buffer(2, 1000);
  // Of the 1000 frames from -100, the first 100 are silence. Frame 0 lands at index 100 and frame
  // 899 at index 999, so the plug-in is asked for 900 frames from position 0 and never sees a
  // negative start.
  EXPECT_EQ(0, stream->Read(mNoData, buffer.View(), At(-100)));
  EXPECT_EQ(0.0f, buffer.At(1, 0));
  EXPECT_EQ(0.0f, buffer.At(1, 99));
  EXPECT_EQ(Sample(1, 0), buffer.At(1, 100));
  EXPECT_EQ(Sample(1, 899), buffer.At(1, 999));
  const auto lines = Calls("name=ImportAudio");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("0", Field(lines[0], "position"));
  EXPECT_EQ("900", Field(lines[0], "frames"));

  // Wholly before zero: nothing to ask the plug-in.
  PlanarBuffer early(2, 50);
  // This one still crosses zero by a little: index 0 is frame -1 and silent, index 1 is frame 0.
  EXPECT_EQ(0, stream->Read(mNoData, early.View(), At(-1)));
  PlanarBuffer before(2, 50);
  // 50 frames from -50 end just short of frame 0, the boundary case in which nothing is left to
  // request. The count of two calls below is the long read plus the early one.
  EXPECT_EQ(0, stream->Read(mNoData, before.View(), At(-50)));
  EXPECT_TRUE(before.AllZero());
  EXPECT_EQ(Sample(0, 0), early.At(0, 1));
  EXPECT_EQ(2u, Calls("name=ImportAudio").size());
}

TEST_F(AudioImporterStreamReads, ShortReadsAndTheEndOfTheMediaLeaveSilence) {
  auto stream = MakeStream(2, 0, "audio.shortBy = 10\n");
  PlanarBuffer buffer(2, 100);
  // Frames 9950 to 9999 exist and fill indexes 0 to 49; the other half lies past the end and must
  // be zero. The read still returns 0, and the scripted shortfall of 10 must not cost any of the
  // 50 real frames.
  EXPECT_EQ(0, stream->Read(mNoData, buffer.View(), At(kFrames - 50)));
  EXPECT_EQ(Sample(1, kFrames - 50), buffer.At(1, 0));
  EXPECT_EQ(Sample(1, kFrames - 1), buffer.At(1, 49));
  for (int32_t f = 50; f < 100; ++f) EXPECT_EQ(0.0f, buffer.At(1, f)) << f;
}

TEST_F(AudioImporterStreamReads, PeaksAreScaledRoundedAndClamped) {
  struct Case {
    float mMax, mMin;
    int16_t mWantMax, mWantMin;
  };
  // The factor is 32767, as -1.0 gives -32767 and not -32768. 0.5 gives 16383.5, which rounds away
  // from zero to 16384. Values beyond the range of int16_t stop at 32767 and -32768, and 1e30
  // shows that the limit must be applied before the conversion to an integer, which could not hold
  // it.
  const Case cases[] = {
      {1.0f, -1.0f, 32767, -32767},   {2.0f, -2.0f, 32767, -32768}, {0.5f, -0.5f, 16384, -16384},
      {1e30f, -1e30f, 32767, -32768}, {0.0f, -0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mMax);
    mPlugin.Reset();
    auto stream = MakeStream(2, 0,
                             "audio.peakMax = " + std::to_string(c.mMax) +
                                 "\naudio.peakMin = " + std::to_string(c.mMin) + "\n");
    const auto peaks = stream->GetPeaks(mNoData, At(480), ZNK::FrameRate(100.0), 3);
    ASSERT_EQ(2u, peaks.mChannels.size());
    for (const auto& channel : peaks.mChannels)
      EXPECT_EQ(std::vector<ML::AudioPeak>(3, ML::AudioPeak{c.mWantMax, c.mWantMin}), channel);
  }
  // The request is the same for each case, so looking at the last one is enough. The start time
  // reaches the plug-in as a frame number of the stream, 480.
  const auto lines = Calls("name=GetPeaks");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("480", Field(lines.back(), "start"));
  EXPECT_EQ("100", Field(lines.back(), "rate"));
  EXPECT_EQ("3", Field(lines.back(), "count"));
}

TEST_F(AudioImporterStreamReads, FailedPeaksAreAllZero) {
  // A peak of 0.9 is scripted along with the failure, so that zeros can come only from the failed
  // call and not from a silent plug-in.
  auto stream = MakeStream(6, 0, "audio.peakMax = 0.9\nanswer.49 = 3\n");
  const auto peaks = stream->GetPeaks(mNoData, At(0), ZNK::FrameRate(10.0), 5);
  ASSERT_EQ(6u, peaks.mChannels.size());
  for (const auto& channel : peaks.mChannels) EXPECT_EQ(std::vector<ML::AudioPeak>(5), channel);
}

TEST_F(AudioImporterStreamReads, AStreamWithoutAnInstanceCannotRead) {
  // Create gives a stream tied to no importer. That is reported by an exception, unlike a file or
  // plug-in failure, which comes back as a result code.
  auto stream = ML::AudioImporterStream::Create();
  PlanarBuffer buffer(2, 8);
  EXPECT_THROW(stream->Read(mNoData, buffer.View(), At(0)), ZNK::NullInterfaceException);
  EXPECT_THROW(stream->ReadNext(mNoData, buffer.View(), true), ZNK::NullInterfaceException);
}

}  // namespace

namespace {

// The stream as the audio sources see it: through AR::IAudioSource, into an AR buffer.
TEST_F(AudioImporterStreamReads, AudioSourceInterfaceReadsIntoTheRendererBuffer) {
  auto stream = MakeStream(2, ML::AudioImporterStream::kAudioFlagHasSequentialReads);
  ZNK::InterfaceRef<AR::IAudioSource> source(stream);
  ASSERT_TRUE(source);
  ZNK::InterfaceRef<MF::ISource> asSource(source);
  // Going through AR::IAudioSource has to end at the same MF::ISource pointer as the direct cast,
  // so that sources can be compared by address.
  EXPECT_EQ(static_cast<MF::ISource*>(stream.Get()), asSource.Get());
  EXPECT_EQ(ZNK::kFrameRate_Audio48000, source->GetFrameRate());
  EXPECT_EQ(1, source->GetChannelType());

  // A buffer of more channels than the stream: the extra one reads as silence.
  AR::AudioBuffer buffer;
  buffer.Init(3, 200);
  // The value 7 stands in the extra channel beforehand, so the zero found later proves that the
  // read wrote silence there.
  std::fill_n(buffer.GetChannel(2), 200, 7.0f);
  // 50 of the 200 frames lie before zero: index 49 is the last silent one, index 50 is frame 0 and
  // index 199 is frame 149.
  EXPECT_EQ(0, source->Read(mNoData, buffer, At(-50), false));
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(0.0f, buffer.GetChannel(c)[49]);
    EXPECT_EQ(Sample(int32_t(c), 0), buffer.GetChannel(c)[50]);
    EXPECT_EQ(Sample(int32_t(c), 149), buffer.GetChannel(c)[199]);
  }
  EXPECT_EQ(0.0f, buffer.GetChannel(2)[100]);

  // The restart ignores the position of the Read before it and delivers frames 0 to 199; the next
  // call goes on at 200.
  EXPECT_EQ(0, stream->ReadNext(mNoData, buffer, true));
  EXPECT_EQ(Sample(1, 199), buffer.GetChannel(1)[199]);
  EXPECT_EQ(0, stream->ReadNext(mNoData, buffer, false));
  EXPECT_EQ(Sample(0, 200), buffer.GetChannel(0)[0]);
}

}  // namespace
