#include "Source/AudioConformation.h"

#include <atomic>
#include <string>

namespace ML {

namespace {
std::atomic<StepStopwatch::Clock> sClock{nullptr};
}

StepStopwatch::Clock StepStopwatch::SetClockForTesting(Clock inClock) {
  return sClock.exchange(inClock);
}

double StepStopwatch::Now() {
  if (const Clock clock = sClock.load()) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Pilvart::UTF16String MediaCacheKey(const char16_t* inKind, const ZNK::FrameRate& inRate) {
  const auto whole = static_cast<int32_t>(inRate.GetValue());
  return Pilvart::UTF16String(inKind) + Pilvart::UTF8to16(std::to_string(whole));
}

}  // namespace ML
