#pragma once
// Mixes the audio of a sequence into blocks at the sequence's rate: every unmuted audio
// track's clip items, each read through its clip's audio source (AR::IAudioSource) from
// the clip's in point on, times the track's and the clip's gain; nested sequences are
// mixed in the same way. A source at another rate is resampled (libsoxr); a mono source
// feeds every channel, other sources feed the channels they share with the sequence.
//
// One thread at a time: the renderer that owns the mixer calls Start and then
// GetNextBuffer until the frames are done.

#include <cstdint>

#include "AR/AudioBuffer.h"
#include "BE/ProjectModel.h"
#include "MF/IAbort.h"
#include "ZNK/ImmutableString.h"
#include "ZNK/InterfaceRef.h"
#include "ZNK/Result.h"
#include "ZNK/Time.h"

namespace ML {

class CompilerMixer {
 public:
  static constexpr uint32_t kBlockFrames = 65536;
  // What GetNextBuffer answers once the abort object says to stop.
  static constexpr ZNK::Result kCancelled = static_cast<ZNK::Result>(0xa00f0007u);

  // The renderable's sequence is mixed (the renderable may wrap another renderable and
  // pass GetSequence on). A null renderable fails the input contract.
  explicit CompilerMixer(BE::AudioRenderableRef inRenderable);

  // Starts over: inFrameCount frames at the renderable's rate from inStart (sequence
  // time) on. The station is where the owner posts progress; the mixer posts nothing.
  ZNK::Result Start(int64_t inFrameCount, ZNK::InterfaceRef<MF::IAbort> inAbort,
                    const ZNK::ImmutableString& inStation, ZNK::Time inStart = {});
  // Reshapes ioBuffer to the channel count x kBlockFrames and fills it with the next
  // block; frames past the count are silence. kCancelled when aborted, a source's failure
  // when a read fails (the buffer is then zeroed), kGenericFailure before Start.
  ZNK::Result GetNextBuffer(AR::AudioBuffer& ioBuffer);

  uint32_t GetChannelCount() const { return mChannelCount; }
  ZNK::FrameRate GetFrameRate() const { return mRate; }
  int64_t GetFramesDone() const { return mFramesDone; }
  int64_t GetFrameCount() const { return mFrameCount; }

 private:
  const BE::AudioRenderableRef mRenderable;
  BE::SequenceRef mSequence;
  ZNK::FrameRate mRate;
  uint32_t mChannelCount = 0;
  ZNK::InterfaceRef<MF::IAbort> mAbort;
  ZNK::ImmutableString mStation;
  bool mStarted = false;
  int64_t mFirstFrame = 0;
  int64_t mFrameCount = 0;
  int64_t mFramesDone = 0;
};

// Channels of a channel type: 0 -> 1, 1 -> 2, 2 -> 6, 3 -> 16, others -> 0.
uint32_t MixerChannelCount(int32_t inChannelType);

}  // namespace ML
