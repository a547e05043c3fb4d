#pragma once
// The audio support library's start and stop.

#include <cstdint>

namespace ML::AudioSupport {

// Counted: every Initialize needs its Shutdown. A Shutdown without a matching Initialize
// fails and leaves the count at 0.
int32_t Initialize();
int32_t Shutdown();
int32_t GetInitializeCount();

}  // namespace ML::AudioSupport
