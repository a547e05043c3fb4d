#pragma once
// The waveform objects of the audio renderer: a waveform of a source, the generator that
// the renderer drives, the progress message, the gate a retry waits on and the request
// that runs a generation on the waveform queue's thread.

#include <cstdint>

#include "AR/AudioWaveformQueue.h"
#include "ZNK/IThreadedQueueRequest.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/MessageImpl.h"
#include "ZNK/Time.h"

namespace AR {

struct IAudioWaveform : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("4A17E2F8-FA42-4E22-AB65-A975162F60CF");

  // Scales the time axis; not 0.
  virtual void SetSpeed(double inSpeed) = 0;
  // -1: a list per channel; otherwise only that channel, into list 0.
  virtual void SetSingleChannel(int32_t inSingleChannel) = 0;
  virtual void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) = 0;
};

// What a request that failed for want of audio waits on before it tries again.
struct IAudioWaveformWaitableGateHolder : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("B8A61F0E-2C47-4D93-9E15-7A3D0C6B4E82");

  // Blocks until the source has audio up to inTime (true: try again) or the wait is given
  // up (false: the request ends).
  virtual bool WaitUntil(const ZNK::Time& inTime) = 0;
};

using AudioWaveformBufferRef = ZNK::InterfaceRef<IAudioWaveformBuffer>;
using AudioWaveformGateRef = ZNK::InterfaceRef<IAudioWaveformWaitableGateHolder>;

struct IAudioWaveformGenerator : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("17EBC539-D1A4-4AB5-A214-1627638633CA");

  virtual void CreateBuffer(AudioWaveformBufferRef& outBuffer, uint32_t inPointCount,
                            int32_t inCreatorValue) = 0;
  virtual void RequestWaveform(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                               const AudioWaveformBufferRef& inBuffer) = 0;
  virtual void RequestWaveform(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                               const AudioWaveformBufferRef& inBuffer,
                               const AudioWaveformGateRef& inGate) = 0;
  virtual ZNK::Result Generate(const ZNK::Time& inStart, const ZNK::Time& inEnd,
                               uint32_t inPointCount, const AudioWaveformBufferRef& inBuffer,
                               bool inCacheOnly, const AudioWaveformGateRef& inGate,
                               ZNK::Time& outRetryTime) = 0;
  virtual void ReleaseSources() = 0;
};

// Posted to the buffer's update station whenever points of it were filled.
class AudioWaveformUpdate : public ZNK::MessageImpl<AudioWaveformUpdate> {
 public:
  static constexpr char kMessageTypeName[] = "AR::AudioWaveformUpdate";
  explicit AudioWaveformUpdate(int32_t inTag) : mTag(inTag) {}
  int32_t mTag;
};

// The results a generation answers.
inline constexpr ZNK::Result kWaveformResult_Aborted = static_cast<ZNK::Result>(0xa0070001u);
inline constexpr ZNK::Result kWaveformResult_NoSource = static_cast<ZNK::Result>(0xa0070002u);
inline constexpr ZNK::Result kWaveformResult_PeaksPending = static_cast<ZNK::Result>(0xa0070003u);
inline constexpr ZNK::Result kWaveformResult_ReadFailed = static_cast<ZNK::Result>(0xa0070004u);
inline constexpr ZNK::Result kWaveformResult_NotCached = static_cast<ZNK::Result>(0xa0070005u);

class AudioWaveformRequest {
 public:
  // Process calls Generate (cache only = false). After kWaveformResult_ReadFailed it waits
  // on the gate for the retry time and generates again while the gate says so; without a
  // gate the request ends.
  static ZNK::InterfaceRef<ZNK::IThreadedQueueRequest> CreateAudioWaveformRequest(
      const ZNK::InterfaceRef<IAudioWaveformGenerator>& inGenerator, const ZNK::Time& inStart,
      const ZNK::Time& inEnd, uint32_t inPointCount, const AudioWaveformBufferRef& inBuffer,
      const AudioWaveformGateRef& inGate);
};

}  // namespace AR
