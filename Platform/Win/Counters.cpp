#include "Win/Counters.h"

#include <chrono>

namespace Win {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

uint64_t GetTickCount64() {
  auto since = Clock::now().time_since_epoch();
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

uint32_t GetTickCount() { return uint32_t(GetTickCount64()); }

bool QueryPerformanceCounter(int64_t* outCount) {
  if (!outCount) return false;
  auto since = Clock::now().time_since_epoch();
  *outCount = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return true;
}

bool QueryPerformanceFrequency(int64_t* outFrequency) {
  if (!outFrequency) return false;
  *outFrequency = 1000000000;
  return true;
}

}  // namespace Win
