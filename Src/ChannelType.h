#pragma once
#include <cstdint>

namespace ML {

// Audio channel type to channel count: 0 mono (1), 1 stereo (2), 2 5.1 (6), 3 16 channels;
// any other type has no channels (0).
uint32_t ChannelCountFromChannelType(int32_t inChannelType);

// The type an audio stream reports for its channel count: 2 give stereo (1), 6 give 5.1
// (2); every other count, 16 included, gives 0.
int32_t ChannelTypeFromChannelCount(uint32_t inChannelCount);

}  // namespace ML
