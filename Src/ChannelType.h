#pragma once
#include <cstdint>

namespace ML {

// Audio channel type to channel count: 0 mono (1), 1 stereo (2), 2 5.1 (6), 3 16 channels;
// any other type has no channels (0).
uint32_t ChannelCountFromChannelType(int32_t inChannelType);

}  // namespace ML
