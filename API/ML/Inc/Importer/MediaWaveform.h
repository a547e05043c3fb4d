#pragma once
// The waveform of an imported file's audio, for a host application that draws it: for each
// of a number of points spread over the whole audio and each channel, the largest and the
// smallest sample (1.0 = 32,767). Points come from the stream's peak file when the host
// knows a valid one (or is given one), else from the samples, read once through the importer.

#include <cstdint>
#include <vector>

#include "BE/IMediaInfo.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Result.h"

namespace ML {

struct MediaWaveformPoint {
  int16_t mMax = 0;
  int16_t mMin = 0;
};

struct MediaWaveform {
  // One list per channel, or only the channel asked for.
  std::vector<std::vector<MediaWaveformPoint>> mChannels;
  uint32_t mChannelCount = 0;
  double mDurationSeconds = 0;
  bool mFromPeakFile = false;
};

// inPoints points over audio stream 0 of the media; inChannel -1 for every channel, else
// that channel alone. kMLResult_UnsupportedFileType when the media has no audio, or is not
// one of the host's file importers; kMLResult_Failed for a channel it does not have or no
// points; otherwise the waveform's own result (0 on success). inPeakFilePath, when given,
// names the ".pek" to draw from (one just conformed); it is used only when it is valid and
// complete for that stream, else the samples are.
ZNK::Result ComputeMediaWaveform(const BE::MediaInfoRef& inMediaInfo, uint32_t inPoints,
                                 int32_t inChannel, MediaWaveform& outWaveform,
                                 const Pilvart::UTF16String& inPeakFilePath = {});

// The rate of audio stream 0, the rate its peak file is kept at; false when the media has
// no audio of the host's file importers.
bool GetMediaWaveformRate(const BE::MediaInfoRef& inMediaInfo, ZNK::FrameRate& outRate);

}  // namespace ML
