/*
 * Computes the waveform of a media's first audio stream in one blocking call. ComputeMediaWaveform
 * wraps the stream as an audio source, adds a peak file when a matching one is found, and gives
 * the result to a new AudioWaveform as its synthetic source. Generate then fills a buffer on the
 * calling thread, and the points are copied into plain vectors. Nothing is kept here between
 * calls.
 */
#include "Importer/MediaWaveform.h"

#include <algorithm>
#include <vector>

#include "AR/IPeakAudioSource.h"
#include "Audio/AudioWaveform.h"
#include "Audio/StreamScanSource.h"
#include "BE/IMediaFile.h"
#include "Importer/AudioImporterStream.h"
#include "Importer/FileImporter.h"
#include "Importer/ResultCodes.h"
#include "Source/AudioPeakFile.h"
#include "Source/AudioSourceImpl.h"
#include "Source/ImporterStreamAudioSource.h"
#include "Source/PeakFileLookup.h"
#include "ZNK/Object.h"

namespace ML {

namespace {

// The stream's valid, complete peak file: the one at inPath when given, else the one the host
// last saw; null when none.
AudioPeakFileRef FindPeakFile(const BE::MediaInfoRef& inMediaInfo,
                              const AudioImporterStreamRef& inStream, uint32_t inChannels,
                              const Pilvart::UTF16String& inPath) {
  auto file = ZNK::InterfaceRef<BE::IMediaFile>::Query(inMediaInfo.Get());
  if (!file) return {};
  const ZNK::Guid content = file->GetContentStateID();
  const Pilvart::UTF16String path =
      inPath.empty() ? FindPeakPathByKey(inChannels, inStream->GetFrameRate(), 0, content) : inPath;
  // A path given by the caller must pass the same check as one looked up, and when it fails there
  // is no second try by key.
  if (path.empty() || !ValidatePeakFile(path, inChannels, inStream->GetFrameRate(), 0, content))
    return {};
  AudioPeakFileRef peaks = AudioPeakFile::Create();
  peaks->Start(path, inChannels, inStream->GetFrameRate(), 0, content);
  uint32_t channels = 0, index = 0;
  ZNK::FrameRate rate;
  ZNK::Guid guid;
  if (!peaks->ReadAndCheck(true, true, channels, rate, index, guid) || channels != inChannels)
    return {};
  return peaks;
}

AudioImporterStreamRef FirstAudioStream(const BE::MediaInfoRef& inMediaInfo) {
  if (!inMediaInfo || inMediaInfo->GetStreamCount(BE::kMediaType_Audio) <= 0) return {};
  return StreamOfSource<AudioImporterStream>(inMediaInfo->GetStream(BE::kMediaType_Audio, 0));
}

}  // namespace

// Gives the sample rate, not a point rate; outRate stays untouched when there is no audio stream.
bool GetMediaWaveformRate(const BE::MediaInfoRef& inMediaInfo, ZNK::FrameRate& outRate) {
  AudioImporterStreamRef stream = FirstAudioStream(inMediaInfo);
  if (!stream) return false;
  outRate = stream->GetFrameRate();
  return true;
}

ZNK::Result ComputeMediaWaveform(const BE::MediaInfoRef& inMediaInfo, uint32_t inPoints,
                                 int32_t inChannel, MediaWaveform& outWaveform,
                                 const Pilvart::UTF16String& inPeakFilePath) {
  // Cleared before the checks, so a failed call leaves an empty waveform and no earlier points.
  outWaveform = MediaWaveform();
  AudioImporterStreamRef stream = FirstAudioStream(inMediaInfo);
  if (!stream) return kMLResult_UnsupportedFileType;
  ZNK::InterfaceRef<AR::IAudioSource> streamSource = ImporterStreamAudioSource::Create(stream);
  const uint32_t channels = [&] {
    switch (stream->GetChannelType()) {
      case 0:
        return 1u;
      case 1:
        return 2u;
      case 2:
        return 6u;
      case 3:
        return 16u;
      default:
        return 0u;
    }
  }();
  const ZNK::Time duration = stream->GetDuration();
  // An inChannel of -1 asks for all channels. The cast matters: compared as unsigned, -1 would
  // become 4294967295 and be refused as too large. For stereo, -1, 0 and 1 pass.
  if (inPoints == 0 || channels == 0 || inChannel >= int32_t(channels) || inChannel < -1 ||
      duration <= ZNK::kTime_Zero)
    return kMLResult_Failed;

  // A null peak file is no failure: StreamScanSource then folds its peaks from the samples.
  AudioPeakFileRef peakFile = FindPeakFile(inMediaInfo, stream, channels, inPeakFilePath);
  auto source = ZNK::MakeObject<StreamScanSource>(streamSource, peakFile);
  AudioWaveformRef waveform = AudioWaveform::Create();
  waveform->SetSyntheticSource(
      ZNK::InterfaceRef<AR::IAudioSource>(static_cast<AR::IAudioSource*>(source.Get())));
  waveform->SetSingleChannel(inChannel);
  AR::AudioWaveformBufferRef buffer;
  waveform->CreateBuffer(buffer, inPoints, 0);
  ZNK::Time retry;
  const ZNK::Result result =
      waveform->Generate(ZNK::kTime_Zero, duration, inPoints, buffer, false, {}, retry);
  if (ZNK::Failed(result)) return result;

  for (const auto& list : buffer->GetPeakLists()) {
    std::vector<MediaWaveformPoint> points(list.size());
    for (size_t i = 0; i < list.size(); ++i) points[i] = {list[i].mMax, list[i].mMin};
    outWaveform.mChannels.push_back(std::move(points));
  }
  // The stream's own count, whatever inChannel was; the number of lists comes from the buffer.
  outWaveform.mChannelCount = channels;
  outWaveform.mDurationSeconds = duration.GetSeconds();
  outWaveform.mFromPeakFile = bool(peakFile);
  return result;
}

}  // namespace ML
