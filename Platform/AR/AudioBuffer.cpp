/*
 * Keeps planar samples in one contiguous vector, channel after channel, and copies between such
 * buffers with every range clipped and the gaps filled with silence. The window class holds only a
 * pointer and a start frame, and works out what is left from the buffer's current size on each
 * call. The shell likewise stores bare channel pointers. Both depend on the buffer staying alive,
 * and the shell's pointers also go stale when the buffer is reshaped.
 */
#include "AR/AudioBuffer.h"

#include <algorithm>
#include <cstring>

namespace AR {

AudioBuffer::AudioBuffer(uint32_t inDiskBufferSize, bool inOwnsSamples)
    : mDiskBufferSize(inDiskBufferSize), mOwnsSamples(inOwnsSamples) {}

AudioBuffer AudioBuffer::Zeroed(uint32_t inChannels, uint32_t inFrames) {
  AudioBuffer b;
  b.Init(inChannels, inFrames);
  return b;
}

AudioBuffer::~AudioBuffer() = default;

void AudioBuffer::Init(uint32_t inChannels, uint32_t inFrames) {
  mChannels = inChannels;
  mFrames = inFrames;
  // The cast makes the product 64-bit on 64-bit platforms. Assigning may move the storage, so
  // channel pointers taken before Init must be fetched again.
  mSamples.assign(size_t(inChannels) * inFrames, 0.0f);
}

float* AudioBuffer::GetChannel(uint32_t inChannel) {
  return inChannel < mChannels ? mSamples.data() + size_t(inChannel) * mFrames : nullptr;
}

const float* AudioBuffer::GetChannel(uint32_t inChannel) const {
  return inChannel < mChannels ? mSamples.data() + size_t(inChannel) * mFrames : nullptr;
}

void AudioBuffer::Zero() { std::fill(mSamples.begin(), mSamples.end(), 0.0f); }

void AudioBuffer::CopyFrom(const AudioBuffer& inSource, uint32_t inSourceFrame, uint32_t inFrame,
                           uint32_t inFrames) {
  // Besides skipping empty work, this keeps the unsigned subtraction below from wrapping.
  if (inFrame >= mFrames) return;
  uint32_t n = std::min(inFrames, mFrames - inFrame);
  const uint32_t available =
      inSourceFrame < inSource.mFrames ? inSource.mFrames - inSourceFrame : 0;
  // For example, 20 frames asked for at frame 90 of a 100-frame buffer clip to n = 10. If the
  // source has 4 frames left, 4 are copied and 6 are zeroed.
  const uint32_t copied = std::min(n, available);
  for (uint32_t c = 0; c < mChannels; ++c) {
    float* to = GetChannel(c) + inFrame;
    // memcpy needs separate ranges, so this must not shift samples within one buffer where the two
    // runs overlap.
    if (c < inSource.mChannels && copied > 0)
      std::memcpy(to, inSource.GetChannel(c) + inSourceFrame, copied * sizeof(float));
    const uint32_t from = c < inSource.mChannels ? copied : 0;
    std::fill(to + from, to + n, 0.0f);
  }
}

void AudioBuffer::NotifyComplete() { ++mCompletions; }

void AudioSubBuffer::Attach(AudioBuffer* inBuffer, uint32_t inStartFrame) {
  mBuffer = inBuffer;
  mStart = inStartFrame;
}

uint32_t AudioSubBuffer::GetFrameCount() const {
  if (!mBuffer || mStart >= mBuffer->GetFrameCount()) return 0;
  return mBuffer->GetFrameCount() - mStart;
}

void AudioSubBuffer::Advance(uint32_t inFrames) {
  // Added in 64 bits and capped: a start of 4,294,967,290 moved by 10 would otherwise wrap to 4
  // and reopen the window near the front.
  mStart = uint32_t(std::min<uint64_t>(uint64_t(mStart) + inFrames, UINT32_MAX));
}

void AudioSubBuffer::CopyFrom(const AudioBuffer& inSource, uint32_t inSourceFrame,
                              uint32_t inFrames) {
  if (!mBuffer) return;
  const uint32_t n = std::min(inFrames, GetFrameCount());
  const uint32_t available =
      inSourceFrame < inSource.GetFrameCount() ? inSource.GetFrameCount() - inSourceFrame : 0;
  const uint32_t copied = std::min(n, available);
  // Channels of the buffer beyond the window's or the source's get silence.
  for (uint32_t c = 0; c < mBuffer->GetChannelCount(); ++c) {
    float* to = mBuffer->GetChannel(c) + mStart;
    // A window whose Init was not called has 0 channels, so every channel takes the null path and
    // is filled with silence. The start does not move; the caller advances it.
    const float* from = c < mChannels ? inSource.GetChannel(c) : nullptr;
    uint32_t done = 0;
    if (from && copied > 0) {
      std::memcpy(to, from + inSourceFrame, copied * sizeof(float));
      done = copied;
    }
    std::fill(to + done, to + n, 0.0f);
  }
}

void AudioSubBuffer::ZeroRest() {
  if (!mBuffer) return;
  const uint32_t n = GetFrameCount();
  for (uint32_t c = 0; c < mBuffer->GetChannelCount(); ++c)
    std::fill(mBuffer->GetChannel(c) + mStart, mBuffer->GetChannel(c) + mStart + n, 0.0f);
}

void AudioBufferShell::Init(uint32_t inChannels) {
  mChannels.assign(inChannels, nullptr);
  mFrames = 0;
}

bool AudioBufferShell::SetChannel(uint32_t inChannel, float* inSamples) {
  if (inChannel >= mChannels.size()) return false;
  mChannels[inChannel] = inSamples;
  return true;
}

void AudioBufferShell::Assign(AudioBuffer& inBuffer) {
  // The shell keeps the channel count given to Init, and channels that inBuffer lacks become null.
  for (uint32_t c = 0; c < mChannels.size(); ++c) mChannels[c] = inBuffer.GetChannel(c);
  mFrames = inBuffer.GetFrameCount();
}

}  // namespace AR
