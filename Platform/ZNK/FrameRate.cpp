/*
 * Converts rates given as a double or a ratio into whole ticks per frame, and back into frames per
 * second.
 */
#include "ZNK/FrameRate.h"

#include <cmath>
#include <limits>

namespace ZNK {
namespace {

constexpr int64_t kLongestFrame = std::numeric_limits<int64_t>::max();

// Limits the magnitude to between 1 and kLongestFrame, so a rate too fast for one tick does not
// become the zero rate.
int64_t ClampFrameLength(__int128 inTicks) {
  const bool negative = inTicks < 0;
  __int128 magnitude = negative ? -inTicks : inTicks;
  if (magnitude < 1) magnitude = 1;
  if (magnitude > kLongestFrame) magnitude = kLongestFrame;
  return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

}  // namespace

FrameRate::FrameRate(double inFramesPerSecond) {
  if (!std::isfinite(inFramesPerSecond) || inFramesPerSecond == 0.0) return;
  const double ticks = double(kTicksPerSecond) / inFramesPerSecond;
  // As a double this rounds up to 2^63, so values reaching it are handled before llround could
  // overflow.
  const double limit = double(kLongestFrame);
  if (ticks >= limit) {
    mTicksPerFrame = kLongestFrame;
  } else if (ticks <= -limit) {
    mTicksPerFrame = -kLongestFrame;
  } else {
    mTicksPerFrame = ClampFrameLength(std::llround(ticks));
  }
}

FrameRate FrameRate::FromRatio(int64_t inNumerator, int64_t inDenominator) {
  if (inNumerator == 0 || inDenominator == 0) return FrameRate();
  // Frame length = ticks per second * denominator / numerator, rounded half away from zero.
  __int128 dividend = __int128(kTicksPerSecond) * inDenominator;
  __int128 divisor = inNumerator;
  if (divisor < 0) {
    divisor = -divisor;
    dividend = -dividend;
  }
  const __int128 half = divisor / 2;
  const __int128 rounded =
      dividend >= 0 ? (dividend + half) / divisor : -((-dividend + half) / divisor);
  return FromTicksPerFrame(ClampFrameLength(rounded));
}

double FrameRate::GetValue() const {
  return mTicksPerFrame == 0 ? 0.0 : double(kTicksPerSecond) / double(mTicksPerFrame);
}

}  // namespace ZNK
