#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "Audio/AudioWaveform.h"
#include "Audio/SignalSource.h"
#include "Source/AudioPeakFile.h"
#include "ZNK/Object.h"

using namespace WaveformTest;

namespace {

constexpr double kRate = 44100.0;
const ZNK::FrameRate kSampleRate(kRate);

ZNK::Time Frames(int64_t inFrames) { return ZNK::Time(inFrames, kSampleRate); }

// A ramp that differs per channel and stays inside [-1, 1].
float Ramp(uint32_t inChannel, int64_t inFrame) {
  return float(((inFrame * 13 + inChannel * 977) % 8192) - 4096) / 4096.0f;
}

// The entry of frames [inFirst, inLast] of one channel, the way points are quantised.
AR::PeakEntry Expected(const Signal& inSignal, uint32_t inChannel, int64_t inFirst,
                       int64_t inLast) {
  float hi = -1.0f, lo = 1.0f;
  for (int64_t f = std::max<int64_t>(inFirst, 0); f <= inLast; ++f) {
    hi = std::max(hi, inSignal(inChannel, f));
    lo = std::min(lo, inSignal(inChannel, f));
  }
  return {ML::QuantizePeakValue(std::clamp(hi, -1.0f, 1.0f)),
          ML::QuantizePeakValue(std::clamp(lo, -1.0f, 1.0f))};
}

struct Outcome {
  ZNK::Result mResult = 0;
  AR::AudioWaveformBufferRef mBuffer;
  ZNK::Time mRetry;
};

Outcome Generate(const ML::AudioWaveformRef& inWaveform, int64_t inFirstFrame, int64_t inEndFrame,
                 uint32_t inPoints, bool inCacheOnly = false) {
  Outcome run;
  inWaveform->CreateBuffer(run.mBuffer, inPoints, 0);
  run.mResult = inWaveform->Generate(Frames(inFirstFrame), Frames(inEndFrame), inPoints,
                                     run.mBuffer, inCacheOnly, {}, run.mRetry);
  return run;
}

ML::AudioWaveformRef WaveformOf(const SignalSourceRef& inSource) {
  auto waveform = ML::AudioWaveform::Create();
  waveform->SetSource(inSource);
  return waveform;
}

}  // namespace

// At 256 frames per point each point is one peak entry; at 512 two, folded.
TEST(AudioWaveform, PeakModePointsComeFromPeakEntries) {
  for (int64_t perPoint : {256, 512}) {
    SCOPED_TRACE(perPoint);
    auto source = MakeSignalSource(1, kRate, 1000000, Ramp);
    source->MakePeaks();
    auto waveform = WaveformOf(source);
    const uint32_t n = 300;                 // crosses two block boundaries
    const int64_t first = 1000 * perPoint;  // a later block, not at a block start
    Outcome run = Generate(waveform, first, first + n * perPoint, n);
    ASSERT_EQ(run.mResult, 0);
    EXPECT_EQ(source->mReads.load(), 0) << "peak mode reads no samples";
    EXPECT_EQ(run.mBuffer->GetFilledPointCount(), n);
    auto& lists = run.mBuffer->GetPeakLists();
    ASSERT_EQ(lists.size(), 2u);
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t k = 0; k < n; ++k) {
        const int64_t from = first + int64_t(k) * perPoint;
        ASSERT_EQ(lists[c][k], Expected(Ramp, c, from, from + perPoint - 1))
            << "channel " << c << " point " << k;
      }
  }
}

// Below 256 frames per point the samples are scanned: point 0 of block 0 is frame 0
// alone, every later point runs from the frame that closed the one before to its own last
// frame, and a later block's first point includes the pre-roll before it.
TEST(AudioWaveform, SampleModeFollowsPointRules) {
  struct Case {
    int64_t mPerPoint;
    int64_t mFirstFrame;
  };
  for (Case c : {Case{100, 0}, Case{100, 12800 * 3}, Case{7, 0}}) {
    SCOPED_TRACE(testing::Message() << c.mPerPoint << " from " << c.mFirstFrame);
    auto source = MakeSignalSource(1, kRate, 200000, Ramp);
    source->MakePeaks();
    auto waveform = WaveformOf(source);
    const uint32_t n = 256;
    Outcome run = Generate(waveform, c.mFirstFrame, c.mFirstFrame + n * c.mPerPoint, n);
    ASSERT_EQ(run.mResult, 0);
    EXPECT_TRUE(run.mBuffer->IsMultiSample());
    auto& lists = run.mBuffer->GetPeakLists();
    const int64_t p0 = c.mFirstFrame / c.mPerPoint;
    for (uint32_t ch = 0; ch < 2; ++ch)
      for (uint32_t k = 0; k < n; ++k) {
        const int64_t point = p0 + k;
        const int64_t last = point * c.mPerPoint;
        const int64_t from = point == 0 ? 0 : last - c.mPerPoint;
        ASSERT_EQ(lists[ch][k], Expected(Ramp, ch, from, last)) << "point " << point;
      }
  }
}

// A sine burst of one second in the middle of silence shows where it is.
TEST(AudioWaveform, SineBurstAppearsAtItsPosition) {
  const int64_t frames = 5 * 44100;
  auto burst = [](uint32_t, int64_t f) {
    return f >= 2 * 44100 && f < 3 * 44100 ? float(0.5 * std::sin(double(f) * 0.05)) : 0.0f;
  };
  for (uint32_t n : {500u, 2000u}) {  // 441 and 110.25 frames per point
    SCOPED_TRACE(n);
    auto source = MakeSignalSource(0, kRate, frames, burst);
    source->MakePeaks();
    Outcome run = Generate(WaveformOf(source), 0, frames, n);
    ASSERT_EQ(run.mResult, 0);
    const auto& list = run.mBuffer->GetPeakLists().at(0);
    for (uint32_t k = 0; k < n; ++k) {
      const double seconds = 5.0 * k / n;
      if (seconds > 2.01 && seconds < 2.99) {
        EXPECT_GE(list[k].mMax, 10000) << k;
        EXPECT_LE(list[k].mMin, -10000) << k;
      } else if (seconds < 1.99 || seconds > 3.01) {
        EXPECT_EQ(list[k], AR::PeakEntry{}) << k;
      }
    }
  }
}

TEST(AudioWaveform, ValuesBeyondFullScaleAreClamped) {
  auto loud = [](uint32_t, int64_t f) { return f % 2 ? 3.0f : -2.5f; };
  for (int64_t perPoint : {10, 256}) {
    auto source = MakeSignalSource(0, kRate, 100000, loud);
    source->MakePeaks();
    Outcome run = Generate(WaveformOf(source), 0, 128 * perPoint, 128);
    ASSERT_EQ(run.mResult, 0);
    const auto& list = run.mBuffer->GetPeakLists()[0];
    EXPECT_EQ(list[5], (AR::PeakEntry{32767, -32767})) << perPoint;
  }
}

// Blocks are kept per single-channel setting: switching after caching gives the channel
// asked for, and switching back gives every channel again.
TEST(AudioWaveform, SingleChannelSwitchAfterCachingGivesThatChannel) {
  for (int64_t perPoint : {100, 512}) {
    SCOPED_TRACE(perPoint);
    auto source = MakeSignalSource(1, kRate, 200000, Ramp);
    source->MakePeaks();
    auto waveform = WaveformOf(source);
    Outcome all = Generate(waveform, 0, 200 * perPoint, 200);
    ASSERT_EQ(all.mResult, 0);
    waveform->SetSingleChannel(1);
    Outcome one = Generate(waveform, 0, 200 * perPoint, 200);
    ASSERT_EQ(one.mResult, 0);
    ASSERT_EQ(one.mBuffer->GetPeakLists().size(), 1u);
    EXPECT_EQ(one.mBuffer->GetPeakLists()[0], all.mBuffer->GetPeakLists()[1]);
    waveform->SetSingleChannel(-1);
    Outcome again = Generate(waveform, 0, 200 * perPoint, 200, true);
    ASSERT_EQ(again.mResult, 0);
    EXPECT_EQ(again.mBuffer->GetPeakLists(), all.mBuffer->GetPeakLists());
  }
}

TEST(AudioWaveform, SixteenChannelSourceScansEveryChannel) {
  auto source = MakeSignalSource(3, kRate, 100000, Ramp);
  source->MakePeaks();
  auto waveform = WaveformOf(source);
  ASSERT_EQ(waveform->GetNumChannels(), 16u);
  Outcome run = Generate(waveform, 20000, 20000 + 128 * 50, 128);
  ASSERT_EQ(run.mResult, 0);
  auto& lists = run.mBuffer->GetPeakLists();
  ASSERT_EQ(lists.size(), 16u);
  EXPECT_EQ(lists[15][3], Expected(Ramp, 15, 20000 + 2 * 50, 20000 + 3 * 50));
}

TEST(AudioWaveform, CacheOnlyServesCachedBlocksWithoutReading) {
  auto source = MakeSignalSource(0, kRate, 200000, Ramp);
  source->MakePeaks();
  auto waveform = WaveformOf(source);
  Outcome miss = Generate(waveform, 0, 256 * 100, 256, true);
  EXPECT_EQ(miss.mResult, AR::kWaveformResult_NotCached);
  EXPECT_EQ(source->mReads.load(), 0);
  EXPECT_EQ(miss.mBuffer->GetFilledPointCount(), 0u);

  Outcome full = Generate(waveform, 0, 128 * 100, 128);  // caches block 0 only
  ASSERT_EQ(full.mResult, 0);
  const int reads = source->mReads.load();
  Outcome partial = Generate(waveform, 0, 256 * 100, 256, true);
  EXPECT_EQ(partial.mResult, AR::kWaveformResult_NotCached);
  EXPECT_EQ(partial.mBuffer->GetFilledPointCount(), 128u);
  EXPECT_EQ(source->mReads.load(), reads);
  const auto& got = partial.mBuffer->GetPeakLists()[0];
  const auto& want = full.mBuffer->GetPeakLists()[0];
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
}

TEST(AudioWaveform, ReadFailureAnswersItsCodeWithRetryTime) {
  auto source = MakeSignalSource(0, kRate, 200000, Ramp);
  source->MakePeaks();
  source->mFailReads = true;
  auto waveform = WaveformOf(source);
  Outcome run = Generate(waveform, 0, 128 * 100, 128);
  EXPECT_EQ(run.mResult, AR::kWaveformResult_ReadFailed);
  // Two blocks past the request's end, plus one read chunk.
  const ZNK::FrameRate pointRate(441.0);
  EXPECT_EQ(run.mRetry, ZNK::Time(3 * 128, pointRate) + Frames(16384));
  EXPECT_EQ(waveform->GetCachedBlockCount(), 0u);
}

// A source still being made answers with the code for what is missing.
TEST(AudioWaveform, PendingSourcesAnswerTheirCode) {
  struct Case {
    const char* mName;
    bool mRendered;
    int64_t mPerPoint;
    ZNK::Result mResult;
  };
  for (Case c : {Case{"peaks not made", false, 512, AR::kWaveformResult_PeaksPending},
                 Case{"samples past the peak time", false, 100, AR::kWaveformResult_NoSource},
                 Case{"rendered, unfinished", true, 512, AR::kWaveformResult_NoSource}}) {
    SCOPED_TRACE(c.mName);
    auto source = MakeSignalSource(0, kRate, 200000, Ramp);
    source->MakePeaks();
    source->mFinished = false;
    source->mRendered = c.mRendered;
    source->SetPeakTimeForTesting(Frames(1000));
    auto waveform = WaveformOf(source);
    Outcome run = Generate(waveform, 0, 128 * c.mPerPoint, 128);
    EXPECT_EQ(run.mResult, c.mResult);
    EXPECT_EQ(run.mBuffer->IsSourcePending(), c.mRendered);
    EXPECT_EQ(waveform->GetCachedBlockCount(), 0u);
  }
}

TEST(AudioWaveform, MissingSourceOrPeakFile) {
  auto source = MakeSignalSource(0, kRate, 200000, [](uint32_t, int64_t) { return 0.5f; });
  auto waveform = WaveformOf(source);  // no peak file
  Outcome zeros = Generate(waveform, 0, 128 * 100, 128);
  EXPECT_EQ(zeros.mResult, 0);
  EXPECT_EQ(zeros.mBuffer->GetPeakLists()[0], AR::IAudioWaveformBuffer::PeakList(128));
  EXPECT_EQ(source->mReads.load(), 0);

  waveform->ReleaseSources();
  Outcome none = Generate(waveform, 0, 128 * 100, 128);
  EXPECT_EQ(none.mResult, AR::kWaveformResult_NoSource);
  EXPECT_EQ(none.mBuffer->GetFilledPointCount(), 128u);
}

TEST(AudioWaveform, UnwantedBufferStops) {
  auto source = MakeSignalSource(0, kRate, 200000, Ramp);
  source->MakePeaks();
  auto waveform = WaveformOf(source);
  AR::AudioWaveformBufferRef buffer;
  waveform->CreateBuffer(buffer, 128, 7);
  EXPECT_EQ(buffer->GetCreatorValue(), 7);
  buffer->SetWanted(false);
  ZNK::Time retry;
  EXPECT_EQ(waveform->Generate(ZNK::kTime_Zero, Frames(12800), 128, buffer, false, {}, retry),
            AR::kWaveformResult_Aborted);
}

TEST(AudioWaveform, ContractsAreEnforced) {
  auto source = MakeSignalSource(1, kRate, 1000, Ramp);
  auto waveform = WaveformOf(source);
  AR::AudioWaveformBufferRef buffer;
  waveform->CreateBuffer(buffer, 10, 0);
  ZNK::Time retry;
  EXPECT_ANY_THROW(waveform->RequestWaveform(Frames(10), Frames(10), buffer));
  EXPECT_ANY_THROW(waveform->Generate(Frames(-10), Frames(10), 10, buffer, true, {}, retry));
  EXPECT_ANY_THROW(waveform->SetSpeed(0));
  EXPECT_ANY_THROW(waveform->SetSingleChannel(2));
  EXPECT_NO_THROW(waveform->SetSingleChannel(1));
  EXPECT_THROW(waveform->SetSource(nullptr), ZNK::NullInterfaceException);
}

// The request runs on the waveform queue's own thread and fills the buffer there.
TEST(AudioWaveform, RequestComputesOnTheQueueThread) {
  auto source = MakeSignalSource(1, kRate, 200000, Ramp);
  source->MakePeaks();
  auto waveform = WaveformOf(source);
  AR::AudioWaveformBufferRef buffer;
  waveform->CreateBuffer(buffer, 300, 0);
  waveform->RequestWaveform(ZNK::kTime_Zero, Frames(300 * 100), buffer);
  std::promise<void> drained;
  // The queue runs one job at a time in order: this one runs after the request.
  ASSERT_TRUE(AR::AudioWaveformQueue::QueueJob([&] { drained.set_value(); }));
  drained.get_future().wait();
  EXPECT_EQ(buffer->GetFilledPointCount(), 300u);
  EXPECT_EQ(buffer->GetPeakLists()[1][299], Expected(Ramp, 1, 298 * 100, 299 * 100));

  // Now everything is cached: the request answers at once and queues nothing.
  AR::AudioWaveformBufferRef again;
  waveform->CreateBuffer(again, 300, 0);
  const int reads = source->mReads.load();
  waveform->RequestWaveform(ZNK::kTime_Zero, Frames(300 * 100), again);
  EXPECT_EQ(AR::AudioWaveformQueue::GetPendingCount(), 0u);
  EXPECT_EQ(again->GetPeakLists(), buffer->GetPeakLists());
  EXPECT_EQ(source->mReads.load(), reads);
  AR::AudioWaveformQueue::Shutdown();
}

// One point over a whole source: its block is 128 times wider than the audio, and only
// the peaks that exist are folded.
TEST(AudioWaveform, OnePointOverTheWholeSource) {
  auto source = MakeSignalSource(1, kRate, 200000, Ramp);
  source->MakePeaks();
  Outcome outcome = Generate(WaveformOf(source), 0, 200000, 1);
  ASSERT_EQ(outcome.mResult, 0);
  const int64_t covered = int64_t(200000 / 256) * 256;  // the whole peaks of the point
  for (uint32_t c = 0; c < 2; ++c)
    EXPECT_EQ(outcome.mBuffer->GetPeakLists()[c][0], Expected(Ramp, c, 0, covered - 1));
}

namespace {

// Stands for the renderer's gate: the audio arrives while the request waits on it.
class ArrivalGate final : public ZNK::Object<AR::IAudioWaveformWaitableGateHolder> {
 public:
  explicit ArrivalGate(SignalSourceRef inSource) : mSource(std::move(inSource)) {}
  bool WaitUntil(const ZNK::Time& inTime) override {
    mWaitedFor = inTime;
    ++mWaits;
    mSource->mFailReads = false;
    return mWaits == 1;
  }
  SignalSourceRef mSource;
  ZNK::Time mWaitedFor;
  int mWaits = 0;
};

}  // namespace

// A request whose reads fail waits on its gate for the retry time and then tries again.
TEST(AudioWaveform, RequestRetriesAfterItsGateOpens) {
  auto source = MakeSignalSource(0, kRate, 200000, Ramp);
  source->MakePeaks();
  source->mFailReads = true;
  auto waveform = WaveformOf(source);
  auto gate = ZNK::MakeObject<ArrivalGate>(source);
  AR::AudioWaveformBufferRef buffer;
  waveform->CreateBuffer(buffer, 128, 0);
  waveform->RequestWaveform(ZNK::kTime_Zero, Frames(128 * 100), buffer,
                            AR::AudioWaveformGateRef(gate));
  std::promise<void> drained;
  ASSERT_TRUE(AR::AudioWaveformQueue::QueueJob([&] { drained.set_value(); }));
  drained.get_future().wait();
  EXPECT_EQ(gate->mWaits, 1);
  EXPECT_EQ(gate->mWaitedFor, ZNK::Time(3 * 128, ZNK::FrameRate(441.0)) + Frames(16384));
  EXPECT_EQ(buffer->GetFilledPointCount(), 128u);
  EXPECT_EQ(buffer->GetPeakLists()[0][7], Expected(Ramp, 0, 600, 700));
  AR::AudioWaveformQueue::Shutdown();
}
