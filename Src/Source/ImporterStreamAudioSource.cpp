/*
 * Adapts an importer stream to the renderer's audio source interfaces. Reads and peak requests go
 * straight to the held stream and only the buffers are reshaped: samples through a view over the
 * caller's channels, peaks by copying into a new waveform buffer.
 */
#include "Source/ImporterStreamAudioSource.h"

#include <vector>

#include "ZNK/Exception.h"

namespace ML {

ZNK::InterfaceRef<AR::IAudioSource> ImporterStreamAudioSource::Create(
    AudioImporterStreamRef inStream) {
  // Refused here because the other methods dereference the stream without a check.
  if (!inStream) throw ZNK::NullInterfaceException();
  auto source = ZNK::MakeObject<ImporterStreamAudioSource>(std::move(inStream));
  return ZNK::InterfaceRef<AR::IAudioSource>(static_cast<AR::IAudioSource*>(source.Get()));
}

ZNK::Result ImporterStreamAudioSource::Read(const MF::BinaryData& inPrivateData,
                                            AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart,
                                            bool) {
  // The view borrows this pointer array, so it must outlive the stream's read; two channels of 480
  // frames give two pointers and the counts 2 and 480.
  std::vector<float*> channels(ioBuffer.GetChannelCount());
  for (uint32_t c = 0; c < channels.size(); ++c) channels[c] = ioBuffer.GetChannel(c);
  const AudioBufferView view{channels.data(), int32_t(channels.size()),
                             int32_t(ioBuffer.GetFrameCount())};
  return mStream->Read(inPrivateData, view, inStart);
}

void ImporterStreamAudioSource::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
}

void ImporterStreamAudioSource::GetPeaks(ZNK::InterfaceRef<AR::IAudioWaveformBuffer>& outPeaks,
                                         const MF::BinaryData& inPrivateData,
                                         const ZNK::Time& inStart, const ZNK::FrameRate& inPeakRate,
                                         uint32_t inPeakCount) {
  const AudioPeaks peaks = mStream->GetPeaks(inPrivateData, inStart, inPeakRate, inPeakCount);
  outPeaks = AR::AudioWaveformQueue::CreateAudioWaveformBuffer();
  auto& lists = outPeaks->GetPeakLists();
  // Sized by what the stream returned, not by inPeakCount; channels may differ in length, and no
  // channels leaves no lists.
  lists.resize(peaks.mChannels.size());
  for (size_t c = 0; c < peaks.mChannels.size(); ++c) {
    lists[c].resize(peaks.mChannels[c].size());
    // The maximum goes first in each pair.
    for (size_t i = 0; i < peaks.mChannels[c].size(); ++i)
      lists[c][i] = {peaks.mChannels[c][i].mMax, peaks.mChannels[c][i].mMin};
  }
}

}  // namespace ML
