#pragma once
// Sample-rate conversion of planar float audio over libsoxr. A resampler is a stream:
// GetInputFrameCount(n) tells exactly how many input frames the next Resample needs to
// give n output frames, and Resample consumes exactly those and fills exactly n frames.
// Output frame 0 lines up with input frame 0; the filter's look-ahead is taken from the
// input, so a stream fed past its end with silence gives its whole tail.
//
// Types: kResamplerType_ReadThrough (1) converts short pieces for reads of audio that is
// not conformed yet; kResamplerType_Conform (4) converts whole streams at high quality.
//
// Threads: one resampler serves one thread at a time; the factory is safe from any.

#include <cstdint>
#include <vector>

#include "AR/AudioBuffer.h"
#include "AR/AudioResamplerSpecialized.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Object.h"

namespace AR {

inline constexpr int32_t kResamplerType_ReadThrough = 1;
inline constexpr int32_t kResamplerType_Conform = 4;

struct IAudioResampler : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("3C1A8E52-7B0D-4E4B-9A61-2D7F0C5B8E13");
  // Starts a new stream from inInputRate to inOutputRate; a failure for a rate that is not
  // positive or a channel count of 0 or above 16. inFlags must be 0.
  virtual ZNK::Result Initialize(const ZNK::FrameRate& inInputRate,
                                 const ZNK::FrameRate& inOutputRate, uint32_t inChannels,
                                 int32_t inFlags) = 0;
  virtual uint32_t GetInputFrameCount(uint32_t inOutputFrames) = 0;
  // inInputFrames must be what GetInputFrameCount(inOutputFrames) answered. The windows
  // give the channels; channels either lacks are silence in, dropped out.
  virtual ZNK::Result Resample(const AudioSubBuffer& inInput, AudioSubBuffer& ioOutput,
                               uint32_t inInputFrames, uint32_t inOutputFrames) = 0;
  virtual ZNK::Result Resample(const AudioBuffer& inInput, AudioSubBuffer& ioOutput,
                               uint32_t inInputFrames, uint32_t inOutputFrames) = 0;
  virtual ZNK::Result Resample(const AudioBuffer& inInput, AudioBuffer& ioOutput,
                               uint32_t inInputFrames, uint32_t inOutputFrames) = 0;
  // Back to the start of a stream, same rates.
  virtual void Reset() = 0;
};

class AudioResamplerFactory {
 public:
  // Null for an unknown type.
  static ZNK::InterfaceRef<IAudioResampler> CreateAudioResampler(int32_t inType);
  // True for two different rates of kSpecializedResamplerRates (AudioResamplerSpecialized.h).
  static bool IsSpecializedResamplerAvailable(const ZNK::FrameRate& inInputRate,
                                              const ZNK::FrameRate& inOutputRate);
  // Null for a pair without one, or a channel count of 0 or above 16.
  static ZNK::InterfaceRef<IAudioResamplerSpecialized> CreateSpecializedResampler(
      const ZNK::FrameRate& inInputRate, const ZNK::FrameRate& inOutputRate, uint32_t inChannels);
};

}  // namespace AR
