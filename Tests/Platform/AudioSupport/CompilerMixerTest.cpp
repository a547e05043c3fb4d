// The mixer against sources whose every sample is known: sums, in points, gains, mute,
// nesting, resampling, block edges, abort and failed reads.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "AR/IAudioSource.h"
#include "AudioSupport/CompilerMixer.h"
#include "MF/ISource.h"
#include "ZNK/Object.h"

namespace {

using Samples = std::function<float(uint32_t inChannel, int64_t inFrame)>;

// Frames [0, duration) from a formula; silence outside, as every source reads.
class FormulaSource final : public ZNK::Object<AR::IAudioSource, MF::ISource> {
 public:
  FormulaSource(ZNK::FrameRate inRate, int32_t inChannelType, int64_t inFrames, Samples inSamples)
      : mRate(inRate),
        mChannelType(inChannelType),
        mFrames(inFrames),
        mSamples(std::move(inSamples)) {}

  ZNK::FrameRate GetFrameRate() override { return mRate; }
  int32_t GetChannelType() override { return mChannelType; }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  // Turns the start time into a frame number at this source's own rate and fills every channel
  // from there. Frames outside the source are silent and the read still succeeds: with 1000
  // frames, a read from frame 900 has samples up to 999 and zeros after.
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart,
                   bool) override {
    ++mReads;
    // A failed read still clears the buffer, so the caller gets silence along with the error code.
    // AbortFailedReadsAndMisuse expects this same code back from the mixer.
    if (mFail) {
      ioBuffer.Zero();
      return static_cast<ZNK::Result>(0xa00700cau);
    }
    const int64_t first = inStart.GetTicks() / mRate.GetTicksPerFrame();
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c)
      for (uint32_t f = 0; f < ioBuffer.GetFrameCount(); ++f) {
        const int64_t at = first + f;
        ioBuffer.GetChannel(c)[f] = at >= 0 && at < mFrames ? mSamples(c, at) : 0.0f;
      }
    return 0;
  }
  ZNK::Time GetDuration() override {
    return ZNK::Time::FromTicks(mFrames * mRate.GetTicksPerFrame());
  }
  int32_t GetMediaKind() override { return 0; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(static_cast<AR::IAudioSource*>(this));
  }

  bool mFail = false;
  int mReads = 0;

 private:
  const ZNK::FrameRate mRate;
  const int32_t mChannelType;
  const int64_t mFrames;
  const Samples mSamples;
};

constexpr ZNK::FrameRate kRate = ZNK::kFrameRate_Audio48000;
const int64_t kTpf = kRate.GetTicksPerFrame();

// Counts in frames of the mix rate, 48000 a second, even where the time is used on a source of
// another rate.
ZNK::Time Frames(int64_t inFrames) { return ZNK::Time::FromTicks(inFrames * kTpf); }

ZNK::InterfaceRef<FormulaSource> MakeSource(int32_t inChannelType, int64_t inFrames,
                                            Samples inSamples, ZNK::FrameRate inRate = kRate) {
  return ZNK::MakeObject<FormulaSource>(inRate, inChannelType, inFrames, std::move(inSamples));
}

// Wraps the source as the one entry in the first stream list of a file media and cuts a clip from
// it. The in and out points are times within the source, the out point exclusive; AddClip later
// decides where the clip lies in the sequence.
BE::ClipRef ClipOf(const ZNK::InterfaceRef<FormulaSource>& inSource, ZNK::Time inIn,
                   ZNK::Time inOut, float inGain = 1.0f) {
  auto media = ZNK::MakeObject<BE::FileMedia>(
      nullptr, u"generated",
      std::vector<ZNK::InterfaceRef<ZNKUnknown>>{
          ZNK::InterfaceRef<ZNKUnknown>(static_cast<AR::IAudioSource*>(inSource.Get()))},
      std::vector<ZNK::InterfaceRef<ZNKUnknown>>{});
  return BE::ClipRef(ZNK::MakeObject<BE::Clip>(
      BE::kMediaType_Audio, ZNK::InterfaceRef<ZNKUnknown>(media.Get()), inIn, inOut, inGain));
}

BE::AudioRenderableRef RenderableOf(const ZNK::InterfaceRef<BE::Sequence>& inSequence) {
  ZNK::InterfaceRef<ZNKUnknown> renderable;
  inSequence->GetRenderable(renderable, BE::kMediaType_Audio);
  return BE::AudioRenderableRef::Query(renderable.Get());
}

// Every block of the mix, one vector per channel.
std::vector<std::vector<float>> MixAll(const ZNK::InterfaceRef<BE::Sequence>& inSequence,
                                       int64_t inFrames, ZNK::Time inStart = {}) {
  // Starts one mixer and pulls blocks until inFrames are covered. Frame 0 of the result is the
  // sequence at inStart, not at its beginning.
  ML::CompilerMixer mixer(RenderableOf(inSequence));
  EXPECT_EQ(mixer.Start(inFrames, nullptr, ZNK::ImmutableString(), inStart), 0);
  std::vector<std::vector<float>> out(mixer.GetChannelCount());
  for (int64_t done = 0; done < inFrames; done += ML::CompilerMixer::kBlockFrames) {
    AR::AudioBuffer block;
    EXPECT_EQ(mixer.GetNextBuffer(block), 0);
    // Blocks come at full length even when fewer frames remain, which is why the loop can step by
    // kBlockFrames and the surplus is cut off below.
    EXPECT_EQ(block.GetFrameCount(), ML::CompilerMixer::kBlockFrames);
    for (uint32_t c = 0; c < out.size(); ++c)
      out[c].insert(out[c].end(), block.GetChannel(c), block.GetChannel(c) + block.GetFrameCount());
  }
  for (auto& channel : out) channel.resize(size_t(inFrames));
  return out;
}

// Gives each channel its own slope, so swapped channels or a shifted in point change the values.
// Frame 100 is 300 / 1000 - 0.5 = -0.2 in channel 0 and 400 / 1000 - 0.5 = -0.1 in channel 1.
float Ramp(uint32_t inChannel, int64_t inFrame) {
  return float((inFrame * (inChannel + 3)) % 1000) / 1000.0f - 0.5f;
}

TEST(CompilerMixer, SumsClipsOfTracksWithInPointsGainsAndMute) {
  auto sequence = ZNK::MakeObject<BE::Sequence>(u"Mix", ZNK::kFrameRate_VideoPAL, kRate, 1);
  auto stereo = MakeSource(1, 200000, Ramp);
  auto mono =
      MakeSource(0, 90000, [](uint32_t, int64_t inFrame) { return float(inFrame % 7) * 0.1f; });
  auto muted = MakeSource(0, 200000, [](uint32_t, int64_t) { return 0.75f; });

  auto first = sequence->AddTrack(BE::kMediaType_Audio);
  // The track's gain multiplies the gain of each of its clips: the stereo clip below plays at 0.5
  // and the mono clip at 0.5 * 2.0 = 1.0.
  first->SetGain(0.5f);
  // 70000 frames of the stereo file from its frame 1000, placed at frame 500.
  first->AddClip(Frames(500), ClipOf(stereo, Frames(1000), Frames(71000)));
  // The mono file from its start at frame 60000, over the block edge, at gain 2.
  first->AddClip(Frames(60000), ClipOf(mono, Frames(0), Frames(90000), 2.0f));
  auto second = sequence->AddTrack(BE::kMediaType_Audio);
  second->AddClip(Frames(0), ClipOf(stereo, Frames(0), Frames(30000), 0.25f));
  auto silent = sequence->AddTrack(BE::kMediaType_Audio);
  // The clip on this track covers the whole mix at a constant 0.75, so a mute without effect would
  // show in every frame compared.
  silent->SetMuted(true);
  silent->AddClip(Frames(0), ClipOf(muted, Frames(0), Frames(200000)));

  const int64_t total = 160000;
  const auto mixed = MixAll(sequence, total);
  ASSERT_EQ(mixed.size(), 2u);
  for (uint32_t c = 0; c < 2; ++c)
    for (int64_t f = 0; f < total; ++f) {
      // Rebuilds the expected sum clip by clip, with the mono file going equally to both channels.
      // At frame 65000 the stereo clip is at its frame 65500 and the mono one at 5000: channel 0
      // gets 0.5 * 0.0 + 0.2 = 0.2, channel 1 gets 0.5 * -0.5 + 0.2 = -0.05.
      float want = 0.0f;
      if (f >= 500 && f < 70500) want += 0.5f * Ramp(c, f - 500 + 1000);
      if (f >= 60000 && f < 150000) want += 0.5f * 2.0f * float((f - 60000) % 7) * 0.1f;
      if (f < 30000) want += 0.25f * Ramp(c, f);
      ASSERT_NEAR(mixed[c][size_t(f)], want, 1e-6) << "channel " << c << " frame " << f;
    }
}

TEST(CompilerMixer, StartsAtAGivenSequenceTime) {
  auto sequence = ZNK::MakeObject<BE::Sequence>(u"Late", ZNK::kFrameRate_VideoPAL, kRate, 0);
  sequence->AddTrack(BE::kMediaType_Audio)
      ->AddClip(Frames(100), ClipOf(MakeSource(0, 5000, Ramp), Frames(0), Frames(5000)));
  const auto mixed = MixAll(sequence, 2000, Frames(1000));
  // Frame f of the mix is sequence frame f + 1000, and the clip starts at 100, so the source is
  // read at f + 900.
  for (int64_t f = 0; f < 2000; ++f) ASSERT_FLOAT_EQ(mixed[0][size_t(f)], Ramp(0, f + 900));
}

TEST(CompilerMixer, NestedSequencesMixOnceEvenWhenNestedInThemselves) {
  auto inner = ZNK::MakeObject<BE::Sequence>(u"Inner", ZNK::kFrameRate_VideoPAL, kRate, 0);
  auto innerTrack = inner->AddTrack(BE::kMediaType_Audio);
  innerTrack->AddClip(Frames(0), ClipOf(MakeSource(0, 4000, Ramp), Frames(0), Frames(4000)));
  auto innerMedia = ZNK::InterfaceRef<ZNKUnknown>(
      ZNK::MakeObject<BE::SequenceMedia>(BE::SequenceRef(inner)).Get());
  // The inner sequence placed inside itself: the cycle adds nothing.
  innerTrack->AddClip(Frames(0), BE::ClipRef(ZNK::MakeObject<BE::Clip>(
                                     BE::kMediaType_Audio, innerMedia, Frames(0), Frames(4000))));

  auto outer = ZNK::MakeObject<BE::Sequence>(u"Outer", ZNK::kFrameRate_VideoPAL, kRate, 0);
  outer->AddTrack(BE::kMediaType_Audio)
      ->AddClip(Frames(1000),
                BE::ClipRef(ZNK::MakeObject<BE::Clip>(BE::kMediaType_Audio, innerMedia, Frames(500),
                                                      Frames(4000), 0.5f)));
  const auto mixed = MixAll(outer, 6000);
  for (int64_t f = 0; f < 6000; ++f) {
    // The clip has 4000 - 500 = 3500 frames and so ends at 4500. At frame 1100 the inner source is
    // at 600, where Ramp gives 0.3, and the outer gain makes it 0.15; mixing the inner clip twice
    // would give 0.3.
    const float want = f >= 1000 && f < 4500 ? 0.5f * Ramp(0, f - 1000 + 500) : 0.0f;
    ASSERT_FLOAT_EQ(mixed[0][size_t(f)], want) << f;
  }
  innerTrack->Clear();  // frees the cycle
}

TEST(CompilerMixer, ResamplesASourceAtAnotherRate) {
  const double hz = 440.0;
  // The formula runs in the file's own frames at 44100 a second. The clip's 100000 frames at 48000
  // a second take up 91875 of the file's 100000, so the file does not run out during the mix.
  auto sine = MakeSource(
      0, 100000,
      [hz](uint32_t, int64_t inFrame) {
        return float(0.5 * std::sin(2 * M_PI * hz * double(inFrame) / 44100.0));
      },
      ZNK::kFrameRate_Audio44100);
  auto sequence = ZNK::MakeObject<BE::Sequence>(u"Rates", ZNK::kFrameRate_VideoPAL, kRate, 0);
  sequence->AddTrack(BE::kMediaType_Audio)
      ->AddClip(Frames(0), ClipOf(sine, Frames(0), Frames(100000)));
  const auto mixed = MixAll(sequence, 100000);
  // Away from the file's start and end, every frame (across block edges too) is the sine.
  for (int64_t f = 2000; f < 98000; ++f)
    ASSERT_NEAR(mixed[0][size_t(f)], 0.5 * std::sin(2 * M_PI * hz * double(f) / 48000.0), 2e-3)
        << f;
}

TEST(CompilerMixer, AbortFailedReadsAndMisuse) {
  auto sequence = ZNK::MakeObject<BE::Sequence>(u"Errors", ZNK::kFrameRate_VideoPAL, kRate, 1);
  auto source = MakeSource(1, 1000, Ramp);
  sequence->AddTrack(BE::kMediaType_Audio)
      ->AddClip(Frames(0), ClipOf(source, Frames(0), Frames(1000)));

  ML::CompilerMixer mixer(RenderableOf(sequence));
  AR::AudioBuffer block;
  EXPECT_LT(mixer.GetNextBuffer(block), 0);  // not started

  struct Abort final : ZNK::Object<MF::IAbort> {
    bool mAborted = false;
    bool IsAborted() override { return mAborted; }
  };
  // The test and the mixer share this object, so setting mAborted after Start reaches the running
  // mixer.
  auto abort = ZNK::MakeObject<Abort>();
  ASSERT_EQ(mixer.Start(1000, ZNK::InterfaceRef<MF::IAbort>(abort), ZNK::ImmutableString()), 0);
  // Failing begins after Start has succeeded, so the error has to surface from GetNextBuffer,
  // unchanged and with a silent block.
  source->mFail = true;
  EXPECT_EQ(mixer.GetNextBuffer(block), static_cast<ZNK::Result>(0xa00700cau));
  for (uint32_t f = 0; f < block.GetFrameCount(); ++f) ASSERT_EQ(block.GetChannel(0)[f], 0.0f);
  // The source still fails here, yet the answer is kCancelled: an abort comes before a read error.
  abort->mAborted = true;
  EXPECT_EQ(mixer.GetNextBuffer(block), ML::CompilerMixer::kCancelled);

  // A renderable whose channel type has no channels cannot be mixed.
  auto odd = ZNK::MakeObject<BE::Sequence>(u"Odd", ZNK::kFrameRate_VideoPAL, kRate, 9);
  // Building the mixer is allowed with such a renderable; the refusal comes from Start.
  ML::CompilerMixer oddMixer(RenderableOf(odd));
  EXPECT_LT(oddMixer.Start(10, nullptr, ZNK::ImmutableString()), 0);
}

}  // namespace
