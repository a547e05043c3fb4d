#pragma once
// The audio renderer's view of an audio source: its format and reads of planar float
// audio. Asynchronous sources also read from a cache without touching the disk; file
// sources report on and drive the work that fills their files.

#include <cstdint>

#include "AR/AudioBuffer.h"
#include "AR/AudioWaveform.h"
#include "MF/BinaryData.h"
#include "Pilvart/Strings.h"
#include "ZNK/FrameRate.h"
#include "ZNK/ImmutableString.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Time.h"

namespace MF {
struct IAbort;
}

namespace AR {

// Channels of a channel type: 0 -> 1, 1 -> 2, 2 -> 6, 3 -> 16, others -> 0.
constexpr uint32_t ChannelCountOfType(int32_t inChannelType) {
  switch (inChannelType) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 6;
    case 3:
      return 16;
    default:
      return 0;
  }
}

struct IAudioSource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("0D2E0151-F02D-4F33-A9B0-61457EEBDED4");

  virtual ZNK::FrameRate GetFrameRate() = 0;
  // 0 mono, 1 stereo, 2 5.1, 3 sixteen channels.
  virtual int32_t GetChannelType() = 0;
  // kSampleType_Float32 for planar float.
  virtual int32_t GetSampleType() = 0;
  // Fills the buffer with the audio from inStart on (frames at GetFrameRate); what lies
  // outside the source reads as silence. inPrivateData is the importer's instance data for
  // sources that read through an importer; inNoCache asks not to keep what was read.
  virtual ZNK::Result Read(const MF::BinaryData& inPrivateData, AudioBuffer& ioBuffer,
                           const ZNK::Time& inStart, bool inNoCache) = 0;
  // The waveform of this source, made on demand; sources that draw none (an importer's
  // stream read directly) answer an empty reference.
  virtual void CreateWaveform(ZNK::InterfaceRef<IAudioWaveform>& outWaveform) {
    outWaveform = nullptr;
  }
};

// Sources that read best, or only, from the start onwards.
struct ISequentialAudioSource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("08C6F8A6-3A7D-4332-8FBD-F7DF9E923D71");

  // Only reads in order from the start give the right audio.
  virtual bool IsSequential() = 0;
  // Random reads are cheap enough to serve audio that is not conformed yet.
  virtual bool CanReadThrough() = 0;
  // The frames after the last read; inRestart reads from the start.
  virtual ZNK::Result ReadNext(const MF::BinaryData& inPrivateData, AudioBuffer& ioBuffer,
                               bool inRestart) = 0;
};

struct IAsyncAudioSource : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("54EC6E7B-BF92-45D5-B149-CB0C84BEBBB3");

  // Loads the range into the source's cache.
  virtual void PrefetchRange(const ZNK::Time& inStart, uint32_t inFrameCount) = 0;
  // Reads only what is cached; missing frames are silence and the answer says so.
  virtual ZNK::Result ReadCached(const ZNK::Time& inStart, AudioBuffer& ioBuffer) = 0;
  // The same, safe to call from several threads at once.
  virtual ZNK::Result ReadCachedVariant(const ZNK::Time& inStart, AudioBuffer& ioBuffer) = 0;
};

struct IAudioSourceFile : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("5D6F9223-9699-474B-AE37-EBD93D8B3117");

  virtual bool IsFinished(bool inAcceptReadThrough) = 0;
  virtual ZNK::Result GetError() = 0;
  virtual ZNK::Time GetProcessedTime() = 0;
  virtual void RegisterFilesWithBackend(int32_t inValue) = 0;
  virtual void NotifyBackendAboutFiles(int32_t inValue, int32_t inSecondValue) = 0;
  virtual Pilvart::UTF16String GetFilePath() = 0;
  virtual Pilvart::UTF16String GetPeakFilePath() = 0;
  virtual void StartProcessing() = 0;
  virtual void StopProcessing() = 0;
  virtual void PrioritizeProcessing() = 0;
  virtual void MoveToFrontIfPending() = 0;
  virtual ZNK::Result ProcessSynchronously(ZNK::InterfaceRef<MF::IAbort> inAbort,
                                           const ZNK::ImmutableString& inStation) = 0;
  virtual ZNK::Result GetSizeOnDisk(uint64_t& outBytes) = 0;
  virtual ZNK::Result CopyFiles(const Pilvart::UTF16String& inUnused,
                                const Pilvart::UTF16String& inNewPath) = 0;
  virtual void RefreshPeakFileGuid() = 0;
};

}  // namespace AR
