#pragma once
// Planar float arrays for audio stream reads, pre-filled so that anything a read leaves
// untouched shows. The pointer array has exactly one entry per channel: a write past it is
// caught under ASan.

#include <cstdint>
#include <vector>

#include "Importer/AudioImporterStream.h"

namespace OstravinTest {

class PlanarBuffer {
 public:
  PlanarBuffer(int32_t inChannels, int32_t inFrames, float inFill = 7.0f)
      : mData(size_t(inChannels), std::vector<float>(size_t(inFrames), inFill)),
        mPointers(size_t(inChannels)),
        mFrames(inFrames) {
    for (size_t c = 0; c < mData.size(); ++c) mPointers[c] = mData[c].data();
  }
  ML::AudioBufferView View() { return {mPointers.data(), int32_t(mPointers.size()), mFrames}; }
  const std::vector<std::vector<float>>& Data() const { return mData; }
  float At(int32_t inChannel, int32_t inFrame) const {
    return mData[size_t(inChannel)][size_t(inFrame)];
  }
  bool AllZero() const {
    for (const auto& channel : mData)
      for (float v : channel)
        if (v != 0.0f) return false;
    return true;
  }

 private:
  std::vector<std::vector<float>> mData;
  std::vector<float*> mPointers;
  int32_t mFrames;
};

}  // namespace OstravinTest
