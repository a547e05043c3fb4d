#pragma once
// Planar 32-bit float audio: every channel has its own run of samples. The family's audio
// is always held this way (sample type 6).

#include <cstdint>
#include <vector>

namespace AR {

// The sample-type code of planar 32-bit float audio.
inline constexpr int32_t kSampleType_Float32 = 6;

class AudioBuffer {
 public:
  // inDiskBufferSize is the preferred I/O block size of the volume the samples come from;
  // it is kept for callers that align their reads to it. Without Init the buffer is empty.
  explicit AudioBuffer(uint32_t inDiskBufferSize = 16, bool inOwnsSamples = true);
  // A zeroed buffer of that shape.
  static AudioBuffer Zeroed(uint32_t inChannels, uint32_t inFrames);
  virtual ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = default;
  AudioBuffer& operator=(const AudioBuffer&) = default;

  // Reshapes the buffer and zeroes every sample.
  void Init(uint32_t inChannels, uint32_t inFrames);

  uint32_t GetChannelCount() const { return mChannels; }
  uint32_t GetFrameCount() const { return mFrames; }
  uint32_t GetDiskBufferSize() const { return mDiskBufferSize; }
  // Null for a channel the buffer does not have.
  float* GetChannel(uint32_t inChannel);
  const float* GetChannel(uint32_t inChannel) const;

  void Zero();
  // Copies inFrames frames from inSource (starting at inSourceFrame) into this buffer at
  // inFrame, channel by channel, for the channels both have; the range is clipped to
  // both buffers. Channels this buffer has and the source lacks are zeroed in the range.
  void CopyFrom(const AudioBuffer& inSource, uint32_t inSourceFrame, uint32_t inFrame,
                uint32_t inFrames);
  // The first inFrames frames of inSource to the start of this buffer.
  void CopyFrom(const AudioBuffer& inSource, uint32_t inFrames) {
    CopyFrom(inSource, 0, 0, inFrames);
  }

  // The reader calls it once the buffer holds its samples.
  virtual void NotifyComplete();
  uint32_t GetCompletionCount() const { return mCompletions; }

 private:
  uint32_t mDiskBufferSize;
  bool mOwnsSamples;
  uint32_t mChannels = 0;
  uint32_t mFrames = 0;
  uint32_t mCompletions = 0;
  std::vector<float> mSamples;
};

// A window into a buffer: the frames from a start frame on. Advancing moves the start.
class AudioSubBuffer {
 public:
  AudioSubBuffer() = default;

  // The number of channels the window shows; 0 until Init.
  void Init(uint32_t inChannels) { mChannels = inChannels; }
  uint32_t GetChannelCount() const { return mChannels; }

  // The window over inBuffer from inOffset to its end.
  void Assign(AudioBuffer* inBuffer, uint32_t inOffset) { Attach(inBuffer, inOffset); }
  void Attach(AudioBuffer* inBuffer, uint32_t inStartFrame = 0);
  void Detach() { mBuffer = nullptr; }
  AudioBuffer* GetBuffer() const { return mBuffer; }
  uint32_t GetStartFrame() const { return mStart; }
  // Frames left in the window (0 without a buffer).
  uint32_t GetFrameCount() const;

  // Moves the start by inFrames; past the end the window is empty.
  void Advance(uint32_t inFrames);
  void ShiftOffset(uint32_t inFrames) { Advance(inFrames); }
  // Copies up to inFrames frames from inSource at inSourceFrame to the window's start,
  // clipped to the window, for the channels that the window and the source have; the
  // buffer's other channels are zeroed over the same frames.
  void CopyFrom(const AudioBuffer& inSource, uint32_t inSourceFrame, uint32_t inFrames);
  // Zeroes the window from its start to the end of the buffer.
  void ZeroRest();

 private:
  AudioBuffer* mBuffer = nullptr;
  uint32_t mStart = 0;
  uint32_t mChannels = 0;
};

// Planar audio held elsewhere: channel pointers and a frame count that the owner assigns.
// The shell owns nothing; the samples must outlive it.
class AudioBufferShell {
 public:
  AudioBufferShell() = default;

  // inChannels null channels and no frames.
  void Init(uint32_t inChannels);
  // False (and nothing changed) for a channel the shell does not have.
  bool SetChannel(uint32_t inChannel, float* inSamples);
  void SetFrameCount(uint32_t inFrames) { mFrames = inFrames; }
  // The first channels and frames of inBuffer (as many channels as both have).
  void Assign(AudioBuffer& inBuffer);

  uint32_t GetChannelCount() const { return uint32_t(mChannels.size()); }
  uint32_t GetFrameCount() const { return mFrames; }
  // Null for a channel the shell does not have or that was never set.
  float* GetChannel(uint32_t inChannel) const {
    return inChannel < mChannels.size() ? mChannels[inChannel] : nullptr;
  }

 private:
  std::vector<float*> mChannels;
  uint32_t mFrames = 0;
};

}  // namespace AR
