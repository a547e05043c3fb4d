#pragma once
// Media time in ticks of 1/254,016,000,000 s. Arithmetic saturates at the ends of the
// 64-bit range rather than wrapping.

#include <compare>
#include <cstdint>
#include <limits>

#include "ZNK/FrameRate.h"

namespace ZNK {

class Time {
 public:
  constexpr Time() = default;

  // The start of frame inFrames at inRate; the zero rate gives time zero.
  Time(int64_t inFrames, const FrameRate& inRate);

  static constexpr Time FromTicks(int64_t inTicks) {
    Time t;
    t.mTicks = inTicks;
    return t;
  }
  // Rounded to the nearest tick; a value that is not a number gives kTime_Invalid.
  static Time FromSeconds(double inSeconds);

  constexpr int64_t GetTicks() const { return mTicks; }
  double GetSeconds() const { return double(mTicks) / double(kTicksPerSecond); }

  // The number of the frame this time falls in at inRate, rounded down (toward minus
  // infinity, so that -1 tick is frame -1). The zero rate gives 0. ToFrame32 clamps to
  // the 32-bit range.
  int64_t ToFrame64(const FrameRate& inRate) const;
  int32_t ToFrame32(const FrameRate& inRate) const;

  // Moves this time by inFrames frames of inRate (negative moves back).
  Time& AddFrames(int64_t inFrames, const FrameRate& inRate);

  Time& operator+=(const Time& inOther);
  Time& operator-=(const Time& inOther);
  Time& operator*=(int64_t inFactor);
  // Integer division toward zero; a zero divisor gives kTime_Invalid.
  Time& operator/=(int64_t inDivisor);

  friend Time operator+(Time inA, const Time& inB) { return inA += inB; }
  friend Time operator-(Time inA, const Time& inB) { return inA -= inB; }
  friend Time operator*(Time inA, int64_t inFactor) { return inA *= inFactor; }
  friend Time operator*(int64_t inFactor, Time inA) { return inA *= inFactor; }
  friend Time operator/(Time inA, int64_t inDivisor) { return inA /= inDivisor; }
  Time operator-() const;

  friend constexpr bool operator==(const Time&, const Time&) = default;
  friend constexpr auto operator<=>(const Time&, const Time&) = default;

 private:
  int64_t mTicks = 0;
};

inline constexpr Time kTime_Zero;
inline constexpr Time kTime_Max = Time::FromTicks(std::numeric_limits<int64_t>::max());
// Below every valid time, so "time >= kTime_Zero" rejects it.
inline constexpr Time kTime_Invalid = Time::FromTicks(std::numeric_limits<int64_t>::min());

}  // namespace ZNK
