#pragma once
// A counted handle of an audio buffer, shared by the block cache and its readers: copies
// count atomically and the last one deletes the buffer.

#include <cstdint>
#include <memory>

#include "AR/AudioBuffer.h"

namespace ML {

class AudioBufferHandle {
 public:
  AudioBufferHandle() = default;
  explicit AudioBufferHandle(std::unique_ptr<AR::AudioBuffer> inBuffer)
      : mBuffer(std::move(inBuffer)) {}

  AR::AudioBuffer* Get() const { return mBuffer.get(); }
  AR::AudioBuffer* operator->() const { return mBuffer.get(); }
  explicit operator bool() const { return mBuffer != nullptr; }
  // frames x channels x 4: what the block weighs in the media manager's budget.
  uint64_t GetByteSize() const {
    return mBuffer ? uint64_t(mBuffer->GetFrameCount()) * mBuffer->GetChannelCount() * 4 : 0;
  }
  long GetUseCount() const { return mBuffer.use_count(); }

 private:
  std::shared_ptr<AR::AudioBuffer> mBuffer;
};

}  // namespace ML
