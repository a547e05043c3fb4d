#pragma once
// The audio renderer's playback side: a render context owns the output buffers and asks
// its generators, one buffer after the other, to fill them; a stream renderer is the
// generator that plays an audio source.
//
// Threads: a context calls its generators on its own render thread, one at a time; a
// generator is made and handed to the context on another thread, between the context's
// BeginGeneratorChange and EndGeneratorChange.

#include <cstdint>

#include "AR/AudioBuffer.h"
#include "AR/IAudioSource.h"
#include "ZNK/FrameRate.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Result.h"
#include "ZNK/Time.h"

namespace AR {

// Fills the buffers of a render context.
struct IAudioGenerator : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("B6A3F0E2-58C1-4D7A-9E34-0F2A7C61D5B8");

  // The next frames into ioBuffer, whose shape the context chooses; past the end, silence.
  virtual ZNK::Result Generate(AudioBuffer& ioBuffer) = 0;
  // Where the next Generate starts, in the generator's own time.
  virtual void SetPosition(const ZNK::Time& inPosition) = 0;
  virtual ZNK::Time GetPosition() = 0;
  // Every frame it has to play was played.
  virtual bool IsDone() = 0;
};

// Where generators play to.
struct IAudioRenderContext : ZNKUnknown {
  static constexpr ZNK::Guid kIID = ZNK::Guid::Literal("3E9C7B14-A2D6-4F85-B0C1-6D8E2F4A7B39");

  virtual ZNK::FrameRate GetFrameRate() = 0;
  virtual uint32_t GetChannelCount() = 0;
  // Bracket a change of the context's generators; they nest and must balance.
  virtual void BeginGeneratorChange() = 0;
  virtual void EndGeneratorChange() = 0;
};

namespace AudioRendererFactory {

// Frames of a stream renderer that plays its source to the source's end.
inline constexpr int64_t kPlayWholeSource = -1;

// A generator that plays inSource from its start into inContext's buffers: inFrameCount
// frames at inRate (kPlayWholeSource: up to the source's duration, without end for a
// source that has none), every sample times inGain. A mono source feeds every channel of
// the context, other sources the channels both have. inOwner is kept alive as long as the
// renderer. kGenericFailure (and an empty *outGenerator) for a null context, source or
// out pointer, a rate that is not positive, a source or context at another rate, or a
// frame count below kPlayWholeSource.
ZNK::Result CreateAudioStreamRenderer(const ZNK::InterfaceRef<IAudioRenderContext>& inContext,
                                      const ZNK::FrameRate& inRate,
                                      ZNK::InterfaceRef<IAudioSource> inSource,
                                      int64_t inFrameCount, double inGain,
                                      ZNK::InterfaceRef<ZNKUnknown> inOwner,
                                      ZNK::InterfaceRef<IAudioGenerator>* outGenerator);

}  // namespace AudioRendererFactory

}  // namespace AR
