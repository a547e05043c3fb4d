#pragma once
// Resamplers for reading audio at another rate straight from its source, block by block in
// any order, for the common rate pairs: every ordered pair of two different rates among
// 22,050, 32,000, 44,100, 48,000, 88,200 and 96,000 Hz. They run libsoxr at high quality,
// the quality of conformed audio.
//
// Positions are output frames. Reset(p) starts a fresh stream whose first input frame is
// the input frame that holds the time of output frame p (the time p / output rate, rounded
// down to an input frame, as a source read at that time starts), and whose output frame 0
// is output frame p. A fresh stream knows nothing before its start, so its first output
// frames are not yet those of one long stream. The latencies bound that:
//
//   GetInputLatency() / input rate == GetOutputLatency() / output rate, exactly;
//
// a stream reset GetOutputLatency() frames before output frame q gives, from its output
// frame GetOutputLatency() on, the frames from q on of one stream started at frame 0 (to
// float rounding). A stream reset at 0 is that stream from its first frame.
//
// GetInputFrameCount(n) tells exactly how many input frames the next Resample needs to give
// n output frames; Resample consumes exactly those and fills exactly n frames. Input frames
// a window lacks read as silence; output beyond a window is dropped.
//
// Threads: one resampler serves one thread at a time; the factory is safe from any.

#include <cstdint>

#include "AR/AudioBuffer.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Object.h"

namespace AR {

struct IAudioResamplerSpecialized : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("9B4F2C61-5D3E-4A87-B0C2-7E1D6F8A9354");

  virtual void Reset(int64_t inOutputFrame) = 0;
  virtual uint32_t GetOutputLatency() = 0;
  virtual uint32_t GetInputLatency() = 0;
  virtual uint32_t GetInputFrameCount(uint32_t inOutputFrames) = 0;
  // Failure when the stream could not give every frame (the rest is silence).
  virtual ZNK::Result Resample(const AudioSubBuffer& inInput, AudioSubBuffer& ioOutput,
                               uint32_t inInputFrames, uint32_t inOutputFrames) = 0;
  virtual ZNK::Result Resample(const AudioSubBuffer& inInput, AudioBuffer& ioOutput,
                               uint32_t inInputFrames, uint32_t inOutputFrames) = 0;
  virtual ZNK::Result Resample(const AudioBuffer& inInput, AudioBuffer& ioOutput,
                               uint32_t inInputFrames, uint32_t inOutputFrames) = 0;
};

// The rates of the specialised pairs, in Hz.
inline constexpr double kSpecializedResamplerRates[] = {22050, 32000, 44100, 48000, 88200, 96000};

}  // namespace AR
