#include "Importer/AudioImporterStream.h"

#include <cstdint>

#include "ChannelType.h"
#include "Importer/ResultCodes.h"
#include "MF/MediaTypes.h"
#include "PluginSupport/SDKConversions.h"

namespace ML {

ZNK::InterfaceRef<AudioImporterStream> AudioImporterStream::Create() {
  return ZNK::MakeObject<AudioImporterStream>();
}

void AudioImporterStream::Initialize(const SDKFileInfoRecord& inRecord,
                                     ImporterInstanceRef inInstance, bool inIsLegacy,
                                     bool inSynthetic, const ZNK::FrameRate& inReferenceRate) {
  mInstance = std::move(inInstance);
  mRate = ZNK::FrameRate(double(inRecord.audioSampleRate));
  mMediaKind = inRecord.durationMode != 0 ? MF::kMediaKind_OpenEnded : MF::kMediaKind_Ordinary;

  const auto defaultDuration =
      ZNK::Time::FromTicks((inIsLegacy ? kLegacyDefaultDurationSeconds : kDefaultDurationSeconds) *
                           ZNK::kTicksPerSecond);
  if (inRecord.isStill) {
    mDuration = defaultDuration;
  } else if (inRecord.hasVideo) {
    const ZNK::FrameRate videoRate =
        ConvertTDBToFrameRate({0, inRecord.videoTimeScale, inRecord.videoSampleSize});
    if (inRecord.durationMode == 2) {
      mDuration = defaultDuration;
    } else {
      // A plug-in that gives no sample size has no frames to count.
      const int32_t sampleSize = inRecord.videoSampleSize;
      const int64_t frames = sampleSize > 0 ? inRecord.videoDuration / sampleSize : 0;
      mDuration = ZNK::Time(frames, videoRate);
    }
  } else {
    const int64_t samples = inRecord.audioDuration;
    mDuration = ZNK::Time(samples, mRate);
    if (!inReferenceRate.IsZero()) {
      // Saturates like the time arithmetic: a plug-in may give any 64-bit duration.
      int64_t longer = 0;
      if (__builtin_add_overflow(samples, 10, &longer)) longer = INT64_MAX;
      const ZNK::Time lengthened = ZNK::Time(longer, mRate);
      const int64_t frame = lengthened.ToFrame64(inReferenceRate);
      if (frame > mDuration.ToFrame64(inReferenceRate))
        mDuration = ZNK::Time(frame, inReferenceRate);
    }
  }

  mChannelCount = inRecord.audioChannelCount;
  mChannelType = ChannelTypeFromChannelCount(static_cast<uint32_t>(mChannelCount));
  mIsLegacy = inIsLegacy;
  mSynthetic = inSynthetic;
  mSampleType = SDKToBEAudioSampleType(inRecord.audioSampleType);
  mAudioFlags = static_cast<uint32_t>(inRecord.audioValue);
}

ZNK::Result AudioImporterStream::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

void AudioImporterStream::GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) {
  outSelf = ZNK::InterfaceRef<ZNKUnknown>(GetUnknown());
}

}  // namespace ML
