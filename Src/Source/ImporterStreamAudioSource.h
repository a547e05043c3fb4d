#pragma once
// An importer's audio stream seen as an audio source of the renderer: its format, random
// reads into planar float buffers and its plug-in peaks. The synthetic audio source and
// the waveform of a file read the importer through it. Holds the stream; no state of its
// own, so any thread may call it as the stream allows.

#include "AR/IAudioSource.h"
#include "AR/IPeakAudioSource.h"
#include "Importer/AudioImporterStream.h"
#include "MF/ISource.h"
#include "ZNK/Object.h"

namespace ML {

class ImporterStreamAudioSource final
    : public ZNK::Object<AR::IAudioSource, MF::ISource, AR::IPeakAudioSource> {
 public:
  static ZNK::InterfaceRef<AR::IAudioSource> Create(AudioImporterStreamRef inStream);

  ZNK::FrameRate GetFrameRate() override { return mStream->GetFrameRate(); }
  int32_t GetChannelType() override { return mStream->GetChannelType(); }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  // The stream's answer; what it cannot read is silence.
  ZNK::Result Read(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                   const ZNK::Time& inStart, bool inNoCache) override;

  ZNK::Time GetDuration() override { return mStream->GetDuration(); }
  int32_t GetMediaKind() override { return MF::kMediaKind_Ordinary; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  void GetPeaks(ZNK::InterfaceRef<AR::IAudioWaveformBuffer>& outPeaks,
                const MF::BinaryData& inPrivateData, const ZNK::Time& inStart,
                const ZNK::FrameRate& inPeakRate, uint32_t inPeakCount) override;

  const AudioImporterStreamRef& GetStream() const { return mStream; }

 private:
  explicit ImporterStreamAudioSource(AudioImporterStreamRef inStream)
      : mStream(std::move(inStream)) {}
  template <class T, class... Args>
  friend ZNK::InterfaceRef<T> ZNK::MakeObject(Args&&...);

  AudioImporterStreamRef mStream;
};

}  // namespace ML
