#pragma once
// Windows tick and performance counters over the monotonic clock: they never go back and
// do not follow changes of the wall clock.

#include <cstdint>

namespace Win {

// Milliseconds since an arbitrary start; wraps after about 49.7 days.
uint32_t GetTickCount();
uint64_t GetTickCount64();

// Counter in units of QueryPerformanceFrequency per second (here nanoseconds). Both answer
// true; a null output answers false.
bool QueryPerformanceCounter(int64_t* outCount);
bool QueryPerformanceFrequency(int64_t* outFrequency);

}  // namespace Win
