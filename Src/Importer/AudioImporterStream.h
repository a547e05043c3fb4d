#pragma once
// The audio stream of one stream group of an importer: its format, taken once from the
// plug-in's file-info record. Reads go to the plug-in through the group's instance.

#include <cstdint>

#include "Importer/IImporterInstance.h"
#include "Importer/SDKFileInfoRecord.h"
#include "MF/ISource.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Object.h"
#include "ZNK/Time.h"

namespace ML {

class AudioImporterStream final : public ZNK::Object<MF::ISource> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("756CD970-5C55-4A2C-B7EF-1B03F458A8D0");

  // Audio flags of the plug-in.
  static constexpr uint32_t kAudioFlagSequentialOnly = 0x1;
  static constexpr uint32_t kAudioFlagHasSequentialReads = 0x4;

  // Duration of media without one of its own.
  static constexpr int64_t kDefaultDurationSeconds = 43200;
  static constexpr int64_t kLegacyDefaultDurationSeconds = 5400;

  static ZNK::InterfaceRef<AudioImporterStream> Create();

  // inReferenceRate: the rate of the importer's first video stream for a group without
  // video, else zero; audio that ends within 10 samples before one of its frame boundaries
  // is lengthened to the boundary.
  void Initialize(const SDKFileInfoRecord& inRecord, ImporterInstanceRef inInstance,
                  bool inIsLegacy, bool inSynthetic, const ZNK::FrameRate& inReferenceRate);

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // MF::ISource
  ZNK::Time GetDuration() override { return mDuration; }
  int32_t GetMediaKind() override { return mMediaKind; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override;

  ZNK::FrameRate GetFrameRate() const { return mRate; }
  // 0 mono, 1 stereo, 2 5.1.
  int32_t GetChannelType() const { return mChannelType; }
  int32_t GetChannelCount() const { return mChannelCount; }
  // An MF::AudioSampleType.
  int32_t GetSampleType() const { return mSampleType; }
  uint32_t GetAudioFlags() const { return mAudioFlags; }
  bool IsSequential() const { return (mAudioFlags & kAudioFlagSequentialOnly) != 0; }
  bool CanReadThrough() const {
    return (mAudioFlags & kAudioFlagHasSequentialReads) &&
           !(mAudioFlags & kAudioFlagSequentialOnly);
  }
  bool IsLegacy() const { return mIsLegacy; }
  bool IsSynthetic() const { return mSynthetic; }
  const ImporterInstanceRef& GetInstance() const { return mInstance; }

 private:
  ImporterInstanceRef mInstance;
  ZNK::FrameRate mRate;
  ZNK::Time mDuration;
  int32_t mChannelType = 0;
  int32_t mSampleType = 3;
  int32_t mChannelCount = 0;
  bool mIsLegacy = false;
  bool mSynthetic = false;
  uint32_t mAudioFlags = 0;
  int32_t mMediaKind = 0;
};

using AudioImporterStreamRef = ZNK::InterfaceRef<AudioImporterStream>;

}  // namespace ML
