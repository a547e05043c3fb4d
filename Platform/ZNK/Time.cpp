/*
 * Tick sums, products and quotients are worked out in 128 bits and then clamped to 64. Conversions
 * to and from frames use the ticks per frame that the rate supplies. The lowest 64-bit value
 * doubles as kTime_Invalid, so a result clamped at the bottom compares equal to it.
 */
#include "ZNK/Time.h"

#include <cmath>

namespace ZNK {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t Saturate(__int128 inValue) {
  if (inValue > kMax) return kMax;
  if (inValue < kMin) return kMin;
  return int64_t(inValue);
}

// Division rounding toward minus infinity.
__int128 FloorDivide(__int128 inDividend, __int128 inDivisor) {
  // C++ division truncates toward zero, which is one too high for an inexact quotient of operands
  // with opposite signs: -1 / 10 gives 0 and is lowered to -1, while -10 / 10 is exact and stays
  // -1.
  __int128 q = inDividend / inDivisor;
  if ((inDividend % inDivisor != 0) && ((inDividend < 0) != (inDivisor < 0))) --q;
  return q;
}

}  // namespace

Time::Time(int64_t inFrames, const FrameRate& inRate)
    : mTicks(Saturate(__int128(inFrames) * inRate.GetTicksPerFrame())) {}

Time Time::FromSeconds(double inSeconds) {
  if (std::isnan(inSeconds)) return kTime_Invalid;
  const double ticks = inSeconds * double(kTicksPerSecond);
  // double(kMax) rounds up to 2^63, one past the largest tick, so the comparison must include
  // equality to keep llround within its range.
  if (ticks >= double(kMax)) return kTime_Max;
  if (ticks <= double(kMin)) return FromTicks(kMin);
  return FromTicks(std::llround(ticks));
}

int64_t Time::ToFrame64(const FrameRate& inRate) const {
  const int64_t length = inRate.GetTicksPerFrame();
  if (length == 0) return 0;
  return Saturate(FloorDivide(mTicks, length));
}

int32_t Time::ToFrame32(const FrameRate& inRate) const {
  const int64_t frame = ToFrame64(inRate);
  if (frame > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (frame < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(frame);
}

Time& Time::AddFrames(int64_t inFrames, const FrameRate& inRate) {
  mTicks = Saturate(__int128(mTicks) + __int128(inFrames) * inRate.GetTicksPerFrame());
  return *this;
}

Time& Time::operator+=(const Time& inOther) {
  mTicks = Saturate(__int128(mTicks) + inOther.mTicks);
  return *this;
}

Time& Time::operator-=(const Time& inOther) {
  mTicks = Saturate(__int128(mTicks) - inOther.mTicks);
  return *this;
}

Time& Time::operator*=(int64_t inFactor) {
  mTicks = Saturate(__int128(mTicks) * inFactor);
  return *this;
}

Time& Time::operator/=(int64_t inDivisor) {
  // Widening matters for the lowest value divided by -1: the quotient 2^63 does not fit 64 bits
  // and becomes the maximum.
  mTicks = inDivisor == 0 ? kMin : Saturate(__int128(mTicks) / inDivisor);
  return *this;
}

Time Time::operator-() const { return FromTicks(Saturate(-__int128(mTicks))); }

}  // namespace ZNK
