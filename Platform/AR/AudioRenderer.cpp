/*
 * Plays an audio source as a generator: each call reads the next frames into a scratch buffer,
 * applies the gain and spreads them over the output channels. The factory checks the rates and
 * settles the end frame once, so the renderer itself only counts frames. Its position moves by the
 * full output buffer, even through silence, and a failed read leaves it in place.
 */
#include "AR/AudioRenderer.h"

#include <algorithm>
#include <limits>

#include "MF/ISource.h"
#include "ZNK/Object.h"

namespace AR {

namespace {

class AudioStreamRenderer final : public ZNK::Object<IAudioGenerator> {
 public:
  // mSourceChannels is read through mSource, since inSource has already been moved from. This
  // relies on mSource being declared before mSourceChannels.
  AudioStreamRenderer(ZNK::InterfaceRef<IAudioSource> inSource, const ZNK::FrameRate& inRate,
                      int64_t inEndFrame, float inGain, ZNK::InterfaceRef<ZNKUnknown> inOwner)
      : mSource(std::move(inSource)),
        mRate(inRate),
        mSourceChannels(ChannelCountOfType(mSource->GetChannelType())),
        mEndFrame(inEndFrame),
        mGain(inGain),
        mOwner(std::move(inOwner)) {}

  ZNK::Result Generate(AudioBuffer& ioBuffer) override {
    // With the end at 1,000, the position at 900 and a 256-frame buffer, 100 frames are read and
    // 156 stay silent. The position then becomes 1,156 and IsDone holds. Past the end the
    // difference is negative and clamps to 0.
    const int64_t frames =
        std::clamp<int64_t>(mEndFrame - mFrame, 0, int64_t(ioBuffer.GetFrameCount()));
    if (frames == 0 || mSourceChannels == 0) {
      ioBuffer.Zero();
      mFrame += ioBuffer.GetFrameCount();
      return ZNK::kSuccess;
    }
    mScratch.Init(mSourceChannels, uint32_t(frames));
    const ZNK::Result read =
        mSource->Read(MF::BinaryData(), mScratch, ZNK::Time(mFrame, mRate), false);
    // Zeroed before the result is checked, so a failed read gives silence and not old samples. The
    // next call then tries the same frames again.
    ioBuffer.Zero();
    if (ZNK::Failed(read)) return read;
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c) {
      const uint32_t from = mSourceChannels == 1 ? 0 : c;
      if (from >= mSourceChannels) continue;
      const float* in = mScratch.GetChannel(from);
      float* out = ioBuffer.GetChannel(c);
      for (int64_t f = 0; f < frames; ++f) out[f] = in[f] * mGain;
    }
    mFrame += ioBuffer.GetFrameCount();
    return ZNK::kSuccess;
  }

  // Negative times go to frame 0. A position past the end is accepted and plays as silence.
  void SetPosition(const ZNK::Time& inPosition) override {
    mFrame = std::max<int64_t>(0, inPosition.ToFrame64(mRate));
  }
  ZNK::Time GetPosition() override { return ZNK::Time(mFrame, mRate); }
  bool IsDone() override { return mFrame >= mEndFrame; }

 private:
  const ZNK::InterfaceRef<IAudioSource> mSource;
  const ZNK::FrameRate mRate;
  const uint32_t mSourceChannels;
  const int64_t mEndFrame;
  const float mGain;
  const ZNK::InterfaceRef<ZNKUnknown> mOwner;
  // A member so that its storage can be reused from one call to the next.
  AudioBuffer mScratch;
  int64_t mFrame = 0;
};

}  // namespace

namespace AudioRendererFactory {

ZNK::Result CreateAudioStreamRenderer(const ZNK::InterfaceRef<IAudioRenderContext>& inContext,
                                      const ZNK::FrameRate& inRate,
                                      ZNK::InterfaceRef<IAudioSource> inSource,
                                      int64_t inFrameCount, double inGain,
                                      ZNK::InterfaceRef<ZNKUnknown> inOwner,
                                      ZNK::InterfaceRef<IAudioGenerator>* outGenerator) {
  if (!outGenerator) return ZNK::kGenericFailure;
  *outGenerator = nullptr;
  if (!inContext || !inSource || inRate <= ZNK::kFrameRate_Zero || inFrameCount < kPlayWholeSource)
    return ZNK::kGenericFailure;
  // This renderer does not convert rates: a source at another rate would play at the wrong
  // speed.
  if (!(inSource->GetFrameRate() == inRate) || !(inContext->GetFrameRate() == inRate))
    return ZNK::kGenericFailure;
  int64_t end = inFrameCount;
  if (end == kPlayWholeSource) {
    // The source has to be queried before it is moved into the renderer below. One without a
    // duration gets the largest int64_t as its end.
    auto timed = ZNK::InterfaceRef<MF::ISource>::Query(inSource.Get());
    end = timed ? std::max<int64_t>(0, timed->GetDuration().ToFrame64(inRate))
                : std::numeric_limits<int64_t>::max();
  }
  *outGenerator = ZNK::InterfaceRef<IAudioGenerator>(ZNK::MakeObject<AudioStreamRenderer>(
      std::move(inSource), inRate, end, float(inGain), std::move(inOwner)));
  return ZNK::kSuccess;
}

}  // namespace AudioRendererFactory

}  // namespace AR
