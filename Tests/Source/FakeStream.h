#pragma once
// An importer's audio stream as the conformed source sees it: frame-index-encoded samples
// (RampSample) up to its length and silence after, at any rate and channel count, with a
// hook that may fail or throw a read.

#include <atomic>
#include <functional>

#include "AR/IAudioSource.h"
#include "MF/ISource.h"
#include "SourceTestSupport.h"
#include "ZNK/Object.h"

namespace SourceTest {

class FakeStream final
    : public ZNK::Object<MF::ISource, AR::IAudioSource, AR::ISequentialAudioSource> {
 public:
  FakeStream(double inRate, uint32_t inChannels, int64_t inFrames)
      : mRate(inRate), mChannels(inChannels), mFrames(inFrames) {}

  ZNK::Time GetDuration() override { return ZNK::Time(mFrames, mRate); }
  int32_t GetMediaKind() override { return 0; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
  }
  ZNK::FrameRate GetFrameRate() override { return mRate; }
  int32_t GetChannelType() override { return mChannels == 1 ? 0 : mChannels == 2 ? 1 : 2; }
  int32_t GetSampleType() override { return 3; }
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart,
                   bool) override {
    return Fill(ioBuffer, inStart.ToFrame64(mRate));
  }
  bool IsSequential() override { return mSequential; }
  bool CanReadThrough() override { return mReadThrough; }
  ZNK::Result ReadNext(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, bool inRestart) override {
    if (inRestart) mNext = 0;
    const ZNK::Result r = Fill(ioBuffer, mNext);
    mNext += ioBuffer.GetFrameCount();
    return r;
  }

  // The frame number of the read; a negative answer fails it.
  std::function<ZNK::Result(int64_t)> mOnRead;
  bool mSequential = false;
  bool mReadThrough = false;
  std::atomic<int> mReads{0};

 private:
  ZNK::Result Fill(AR::AudioBuffer& ioBuffer, int64_t inFirst) {
    ++mReads;
    if (mOnRead) {
      const ZNK::Result r = mOnRead(inFirst);
      if (r < 0) {
        ioBuffer.Zero();
        return r;
      }
    }
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c)
      for (uint32_t f = 0; f < ioBuffer.GetFrameCount(); ++f) {
        const int64_t frame = inFirst + f;
        ioBuffer.GetChannel(c)[f] =
            c < mChannels && frame >= 0 && frame < mFrames ? RampSample(c, frame) : 0.0f;
      }
    return 0;
  }

  ZNK::FrameRate mRate;
  uint32_t mChannels;
  int64_t mFrames;
  int64_t mNext = 0;
};

using FakeStreamRef = ZNK::InterfaceRef<FakeStream>;

}  // namespace SourceTest
