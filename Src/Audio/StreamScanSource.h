#pragma once
// An audio stream as a source a waveform can scan: reads go to the stream every time
// (nothing is kept), and peaks come from a peak file when there is one, else are folded
// from the samples, a block of 65,536 frames per read. The stream answers MF::ISource for
// its duration. Keeps no state between calls: any thread, as the stream allows.

#include <algorithm>

#include "AR/IAudioSource.h"
#include "AR/IPeakAudioSource.h"
#include "MF/ISource.h"
#include "Source/AudioPeakFile.h"
#include "Source/AudioSourceImpl.h"
#include "ZNK/Exception.h"
#include "ZNK/Object.h"

namespace ML {

class StreamScanSource final : public ZNK::Object<AR::IAudioSource, MF::ISource,
                                                  AR::IAsyncAudioSource, AR::IPeakAudioSource> {
 public:
  StreamScanSource(ZNK::InterfaceRef<AR::IAudioSource> inStream, AudioPeakFileRef inPeakFile)
      : mStream(std::move(inStream)), mPeakFile(std::move(inPeakFile)) {
    auto source = ZNK::InterfaceRef<MF::ISource>::Query(mStream.Get());
    if (!source) throw ZNK::NullInterfaceException();
    mDuration = source->GetDuration();
  }

  ZNK::FrameRate GetFrameRate() override { return mStream->GetFrameRate(); }
  int32_t GetChannelType() override { return mStream->GetChannelType(); }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  ZNK::Result Read(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                   const ZNK::Time& inStart, bool inNoCache) override {
    return mStream->Read(inPrivateData, ioBuffer, inStart, inNoCache);
  }

  ZNK::Time GetDuration() override { return mDuration; }
  int32_t GetMediaKind() override { return MF::kMediaKind_Ordinary; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
  }

  void PrefetchRange(const ZNK::Time&, uint32_t) override {}
  ZNK::Result ReadCached(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override {
    return ReadCachedVariant(inStart, ioBuffer);
  }
  ZNK::Result ReadCachedVariant(const ZNK::Time& inStart, AR::AudioBuffer& ioBuffer) override {
    return mStream->Read({}, ioBuffer, inStart, true);
  }

  void GetPeaks(ZNK::InterfaceRef<AR::IAudioWaveformBuffer>& outPeaks, const MF::BinaryData&,
                const ZNK::Time& inStart, const ZNK::FrameRate& inPeakRate,
                uint32_t inPeakCount) override {
    const int64_t first = std::max<int64_t>(inStart.ToFrame64(inPeakRate), 0);
    if (mPeakFile) {
      outPeaks = mPeakFile->GetPeaks(uint32_t(std::min<int64_t>(first, UINT32_MAX)), inPeakCount);
      return;
    }
    outPeaks = AR::AudioWaveformQueue::CreateAudioWaveformBuffer();
    const uint32_t channels = uint32_t(std::max(0, int32_t(ChannelCount())));
    auto& lists = outPeaks->GetPeakLists();
    lists.assign(channels, AR::IAudioWaveformBuffer::PeakList(inPeakCount));
    // Whole blocks of peaks per read, so a long stretch is read once, in order.
    constexpr uint32_t kPeaksPerRead = kAudioBlockFrames / kSamplesPerPeak;
    AR::AudioBuffer buffer(16, true);
    buffer.Init(channels, kAudioBlockFrames);
    const ZNK::FrameRate sampleRate = GetFrameRate();
    for (uint32_t done = 0; done < inPeakCount; done += kPeaksPerRead) {
      const uint32_t count = std::min(kPeaksPerRead, inPeakCount - done);
      const int64_t frame = (first + done) * int64_t(kSamplesPerPeak);
      if (ZNK::Failed(mStream->Read({}, buffer, ZNK::Time(frame, sampleRate), true))) return;
      for (uint32_t c = 0; c < channels; ++c) {
        const float* s = buffer.GetChannel(c);
        for (uint32_t p = 0; p < count; ++p) {
          const auto [lo, hi] =
              std::minmax_element(s + p * kSamplesPerPeak, s + (p + 1) * kSamplesPerPeak);
          lists[c][done + p] = {QuantizePeakValue(std::clamp(*hi, -1.0f, 1.0f)),
                                QuantizePeakValue(std::clamp(*lo, -1.0f, 1.0f))};
        }
      }
    }
  }

 private:
  uint32_t ChannelCount() { return AR::ChannelCountOfType(GetChannelType()); }

  ZNK::InterfaceRef<AR::IAudioSource> mStream;
  ZNK::Time mDuration;
  AudioPeakFileRef mPeakFile;
};

using StreamScanSourceRef = ZNK::InterfaceRef<StreamScanSource>;

}  // namespace ML
