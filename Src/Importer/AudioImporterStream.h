#pragma once
// The audio stream of one stream group of an importer: its format, taken once from the
// plug-in's file-info record. Reads go to the plug-in through the group's instance.
//
// Threads: reads and peak requests come from any thread. Each declares use of the file
// (an unquiet period) before it takes the instance's lock, then calls the plug-in under
// that lock; in separate-process mode the lock is held only while the request is built.
// The format never changes after Initialize.

#include <cstdint>
#include <vector>

#include "AR/IAudioSource.h"
#include "Importer/IImporterInstance.h"
#include "Importer/SDKFileInfoRecord.h"
#include "MF/ISource.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Object.h"
#include "ZNK/Time.h"

namespace ML {

class UnquietPeriodGuard;

// Planar 32-bit float samples: mChannelCount arrays of mFrameCount samples each. The stream
// writes only these arrays, whatever channel count the plug-in reports. The reads of an
// AR::AudioBuffer go through a view of its channels.
struct AudioBufferView {
  float* const* mChannels = nullptr;
  int32_t mChannelCount = 0;
  int32_t mFrameCount = 0;

  void Zero() const;
};

// One peak: the largest and the smallest sample, 1.0 = 32767.
struct AudioPeak {
  int16_t mMax = 0;
  int16_t mMin = 0;
  friend bool operator==(const AudioPeak&, const AudioPeak&) = default;
};

// The peaks of a request: one list per channel of the stream.
struct AudioPeaks {
  std::vector<std::vector<AudioPeak>> mChannels;
};

class AudioImporterStream final
    : public ZNK::Object<MF::ISource, AR::IAudioSource, AR::ISequentialAudioSource> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("756CD970-5C55-4A2C-B7EF-1B03F458A8D0");
  // Queries for the class ID reach the stream from either of its interfaces.
  static constexpr ZNK::Guid kIID = kClassID;

  // Audio flags of the plug-in.
  static constexpr uint32_t kAudioFlagSequentialOnly = 0x1;
  static constexpr uint32_t kAudioFlagHasSequentialReads = 0x4;

  // More channels than any layout has: the plug-in's count is not believed.
  static constexpr int32_t kMaxChannelCount = 256;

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

  // AR::IAudioSource
  ZNK::FrameRate GetFrameRate() override { return mRate; }
  // 0 mono, 1 stereo, 2 5.1.
  int32_t GetChannelType() override { return mChannelType; }
  // An MF::AudioSampleType: the plug-in's, not the buffer's.
  int32_t GetSampleType() override { return mSampleType; }
  // Read below over the buffer's channels.
  ZNK::Result Read(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                   const ZNK::Time& inStart, bool inNoCache) override;
  // ReadNext below over the buffer's channels.
  ZNK::Result ReadNext(const MF::BinaryData& inPrivateData, AR::AudioBuffer& ioBuffer,
                       bool inRestart) override;

  int32_t GetChannelCount() const { return mChannelCount; }
  uint32_t GetAudioFlags() const { return mAudioFlags; }
  // AR::ISequentialAudioSource
  bool IsSequential() override { return (mAudioFlags & kAudioFlagSequentialOnly) != 0; }
  bool CanReadThrough() override {
    return (mAudioFlags & kAudioFlagHasSequentialReads) &&
           !(mAudioFlags & kAudioFlagSequentialOnly);
  }
  bool IsLegacy() const { return mIsLegacy; }

  // Random access from inStart (selector 25); inStart before zero reads silence up to zero.
  // A failure zeroes the buffer and answers the plug-in's translated error, or the error of
  // declaring use of the file. ZNK::NullInterfaceException without an instance.
  ZNK::Result Read(const MF::BinaryData& inPrivateData, const AudioBufferView& ioBuffer,
                   const ZNK::Time& inStart, int32_t inUnused = 0);
  // The next frames of a sequential read; inRestart reads from the start (selectors 29 and
  // 30, or 25 at "continue" when the plug-in has no sequential reads). Failures as Read.
  ZNK::Result ReadNext(const MF::BinaryData& inPrivateData, const AudioBufferView& ioBuffer,
                       bool inRestart);
  // inPeakCount peaks per channel at inPeakRate from inStart (selector 49); every peak is
  // (0, 0) when the plug-in fails or the file cannot be used. Values outside -1.0 to 1.0
  // are clamped to the 16-bit range.
  AudioPeaks GetPeaks(const MF::BinaryData& inPrivateData, const ZNK::Time& inStart,
                      const ZNK::FrameRate& inPeakRate, uint32_t inPeakCount);
  bool IsSynthetic() const { return mSynthetic; }
  const ImporterInstanceRef& GetInstance() const { return mInstance; }

 private:
  // One audio request with the buffer's arrays, inFrameOffset frames in, as the plug-in's
  // channels; the plug-in's channels that the buffer lacks go to scratch arrays.
  ZNK::Result CallAudioSelector(const MF::BinaryData& inPrivateData, int32_t inSelector,
                                int64_t inPosition, const AudioBufferView& ioBuffer,
                                int32_t inFrameOffset);
  // Why a read cannot go to the plug-in, with the buffer zeroed: the file could not be
  // used, or the plug-in's channel count is not believed. 0 when it can.
  ZNK::Result Refusal(const UnquietPeriodGuard& inPeriod, const AudioBufferView& ioBuffer) const;
  bool HasUsableChannelCount() const {
    return mChannelCount > 0 && mChannelCount <= kMaxChannelCount;
  }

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
