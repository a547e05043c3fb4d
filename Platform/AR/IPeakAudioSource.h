#pragma once
// A source that hands out peak entries of its audio without a peak file of the host's.

#include <cstdint>

#include "AR/AudioWaveformQueue.h"
#include "MF/BinaryData.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace AR {

struct IPeakAudioSource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("6F354D2F-24B4-4292-8DB6-E1974D171BF3");

  // inPeakCount entries per channel at inPeakRate from inStart, one list per channel.
  virtual void GetPeaks(ZNK::InterfaceRef<IAudioWaveformBuffer>& outPeaks,
                        const MF::BinaryData& inPrivateData, const ZNK::Time& inStart,
                        const ZNK::FrameRate& inPeakRate, uint32_t inPeakCount) = 0;
};

}  // namespace AR
