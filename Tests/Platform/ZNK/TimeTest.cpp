/*
 * Checks times held as whole ticks and frame rates held as whole ticks per frame. Common rates
 * must convert both ways without drift, whether they come from a constant, a floating-point value
 * or a ratio. Looking up the frame of a time rounds down, also below zero, and results too large
 * for the range stop at its end instead of wrapping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZNK/FrameRate.h"
#include "ZNK/Time.h"

namespace {

using ZNK::FrameRate;
using ZNK::kTicksPerSecond;
using ZNK::Time;

// One rate with a span that it divides exactly. A rate such as 30000/1001 has no whole number of
// frames in one second, so its row uses 1001 seconds, the shortest whole-second span that holds a
// whole number of frames.
struct RateCase {
  const char* mName;
  FrameRate mRate;
  int64_t mFrames;   // frames in mSeconds
  int64_t mSeconds;  // a whole number of seconds holding a whole number of frames
  double mValue;
};

const RateCase kRates[] = {
    {"29.97", ZNK::kFrameRate_VideoNTSC, 30000, 1001, 30000.0 / 1001.0},
    {"23.976", ZNK::kFrameRate_23976, 24000, 1001, 24000.0 / 1001.0},
    {"59.94", ZNK::kFrameRate_VideoNTSC_HD, 60000, 1001, 60000.0 / 1001.0},
    {"25", ZNK::kFrameRate_VideoPAL, 25, 1, 25.0},
    {"24", ZNK::kFrameRate_Film24, 24, 1, 24.0},
    {"44.1k", ZNK::kFrameRate_Audio44100, 44100, 1, 44100.0},
    {"48k", ZNK::kFrameRate_Audio48000, 48000, 1, 48000.0},
    {"32k", ZNK::kFrameRate_Audio32000, 32000, 1, 32000.0},
};

TEST(FrameRate, CommonRatesConvertExactly) {
  for (const auto& c : kRates) {
    SCOPED_TRACE(c.mName);
    EXPECT_DOUBLE_EQ(c.mRate.GetValue(), c.mValue);
    const Time span = Time::FromTicks(c.mSeconds * kTicksPerSecond);
    EXPECT_EQ(span.ToFrame64(c.mRate), c.mFrames);
    EXPECT_EQ(Time(c.mFrames, c.mRate), span);
    // A frame starts exactly on its tick and the tick before belongs to the previous frame.
    for (int64_t n : {int64_t(1), int64_t(1000), int64_t(100000000)}) {
      // A frame length wrong by a single tick would put this start n ticks off, so the largest n
      // exposes drift that frame 1 would hide.
      const Time start(n, c.mRate);
      EXPECT_EQ(start.ToFrame64(c.mRate), n);
      EXPECT_EQ((start - Time::FromTicks(1)).ToFrame64(c.mRate), n - 1);
    }
    // The same rate arrives from its value in frames per second and from its ratio.
    EXPECT_EQ(FrameRate(c.mValue), c.mRate);
    EXPECT_EQ(FrameRate::FromRatio(c.mFrames, c.mSeconds), c.mRate);
  }
}

TEST(FrameRate, DerivedRatesStayExact) {
  // A plug-in's 32-bit float sample rate.
  EXPECT_EQ(FrameRate(double(44100.0f)), ZNK::kFrameRate_Audio44100);
  // The pulldown rate: 23.976 x 1.25 is 29.97.
  EXPECT_EQ(FrameRate(ZNK::kFrameRate_23976.GetValue() * 5.0 * 0.25), ZNK::kFrameRate_VideoNTSC);
  // Block rate of 65,536-frame blocks: three whole blocks are three, one frame less is two.
  const FrameRate blocks(ZNK::kFrameRate_Audio44100.GetValue() / 65536.0);
  // At 44100 / 65536, about 0.673 blocks a second, one block lasts as long as 65536 audio frames,
  // so its tick count must be exactly that multiple.
  EXPECT_EQ(blocks.GetTicksPerFrame(), ZNK::kFrameRate_Audio44100.GetTicksPerFrame() * 65536);
  EXPECT_EQ(Time(3 * 65536, ZNK::kFrameRate_Audio44100).ToFrame32(blocks), 3);
  // 196607 audio frames are one short of three blocks, and the unfinished third block does not
  // count.
  EXPECT_EQ(Time(3 * 65536 - 1, ZNK::kFrameRate_Audio44100).ToFrame32(blocks), 2);
}

TEST(FrameRate, OrderAndDegenerateValues) {
  // Order follows frames per second, not the stored frame length, which shrinks as the rate grows.
  // Negative rates sort below zero, and -30 below -25.
  EXPECT_LT(ZNK::kFrameRate_Zero, ZNK::kFrameRate_23976);
  EXPECT_LT(ZNK::kFrameRate_23976, ZNK::kFrameRate_Film24);
  EXPECT_LT(ZNK::kFrameRate_Film24, ZNK::kFrameRate_VideoPAL);
  EXPECT_LT(ZNK::kFrameRate_VideoPAL, ZNK::kFrameRate_VideoNTSC);
  EXPECT_LT(ZNK::kFrameRate_VideoNTSC, ZNK::kFrameRate_Video30);
  EXPECT_LT(ZNK::kFrameRate_Video60, ZNK::kFrameRate_Audio48000);
  EXPECT_LT(FrameRate(-25.0), ZNK::kFrameRate_Zero);
  EXPECT_LT(FrameRate(-30.0), FrameRate(-25.0));
  EXPECT_GT(ZNK::kFrameRate_Audio32000, ZNK::kFrameRate_Zero);

  EXPECT_EQ(ZNK::kFrameRate_Zero.GetValue(), 0.0);
  // None of these values gives a usable frame length, so each becomes the zero rate.
  for (double bad : {0.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_TRUE(FrameRate(bad).IsZero()) << bad;
  EXPECT_TRUE(FrameRate::FromRatio(0, 1).IsZero());
  EXPECT_TRUE(FrameRate::FromRatio(1, 0).IsZero());
  // Extremes clamp to the shortest and the longest representable frame.
  EXPECT_EQ(FrameRate(1e300).GetTicksPerFrame(), 1);
  EXPECT_EQ(FrameRate(1e-300).GetTicksPerFrame(), std::numeric_limits<int64_t>::max());
  // A clamped tiny rate stays positive and is not folded into the zero rate.
  EXPECT_GT(FrameRate(1e-300), ZNK::kFrameRate_Zero);
}

TEST(Time, ToFrameRoundsDownIncludingNegativeTimes) {
  const FrameRate rate = ZNK::kFrameRate_VideoNTSC;
  const int64_t frame = rate.GetTicksPerFrame();
  // The ticks sit on both sides of frame edges. Tick -1 already belongs to frame -1, where plain
  // integer division would give 0. Tick -frame is the first of frame -1, so one tick earlier is
  // frame -2.
  struct {
    int64_t mTicks;
    int64_t mFrame;
  } cases[] = {{0, 0},   {1, 0},       {frame - 1, 0},   {frame, 1},
               {-1, -1}, {-frame, -1}, {-frame - 1, -2}, {-2 * frame, -2}};
  for (const auto& c : cases) {
    EXPECT_EQ(Time::FromTicks(c.mTicks).ToFrame64(rate), c.mFrame) << c.mTicks;
    EXPECT_EQ(Time::FromTicks(c.mTicks).ToFrame32(rate), c.mFrame) << c.mTicks;
  }
  // The frame number does not fit in 32 bits here, so it stops at the limit instead of losing its
  // high bits.
  EXPECT_EQ(ZNK::kTime_Max.ToFrame32(ZNK::kFrameRate_Audio48000),
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ZNK::kTime_Invalid.ToFrame32(ZNK::kFrameRate_Audio48000),
            std::numeric_limits<int32_t>::min());
  // A zero rate has no frame length to divide by or multiply with, so both directions answer zero.
  EXPECT_EQ(Time::FromTicks(12345).ToFrame64(ZNK::kFrameRate_Zero), 0);
  EXPECT_EQ(Time(5, ZNK::kFrameRate_Zero), ZNK::kTime_Zero);
}

TEST(Time, ArithmeticComparisonsAndLimits) {
  const FrameRate pal = ZNK::kFrameRate_VideoPAL;
  Time t(10, pal);
  t.AddFrames(5, pal);
  EXPECT_EQ(t, Time(15, pal));
  // 15 frames less 20 gives frame -5: adding frames may cross zero.
  t.AddFrames(-20, pal);
  EXPECT_EQ(t.ToFrame64(pal), -5);
  EXPECT_EQ(Time(3, pal) + Time(4, pal), Time(7, pal));
  EXPECT_EQ(Time(3, pal) - Time(4, pal), -Time(1, pal));
  EXPECT_EQ(Time(3, pal) * 4, Time(12, pal));
  EXPECT_EQ(Time(12, pal) / 4, Time(3, pal));
  // Division by zero yields the invalid time instead of a fault.
  EXPECT_EQ(Time(12, pal) / 0, ZNK::kTime_Invalid);
  // 75 frames at 25 a second are exactly 3 seconds.
  EXPECT_EQ(Time(75, pal).GetSeconds(), 3.0);
  EXPECT_EQ(Time(75, pal).GetTicks(), 3 * kTicksPerSecond);

  EXPECT_LT(ZNK::kTime_Invalid, ZNK::kTime_Zero);
  EXPECT_LT(ZNK::kTime_Zero, ZNK::kTime_Max);
  EXPECT_FALSE(ZNK::kTime_Invalid >= ZNK::kTime_Zero);
  // Saturation rather than wrap-around (and no overflow for the sanitizer to catch).
  EXPECT_EQ(ZNK::kTime_Max + Time::FromTicks(1), ZNK::kTime_Max);
  EXPECT_EQ(ZNK::kTime_Invalid - Time::FromTicks(1), ZNK::kTime_Invalid);
  // This frame number times the frame length overflows 64 bits, so the constructor saturates too.
  EXPECT_EQ(Time(std::numeric_limits<int64_t>::max(), pal), ZNK::kTime_Max);
  EXPECT_EQ(ZNK::kTime_Max * 2, ZNK::kTime_Max);
}

TEST(Time, FromSeconds) {
  EXPECT_EQ(Time::FromSeconds(0.5).GetTicks(), kTicksPerSecond / 2);
  // Hours, minutes and fractional seconds of a plug-in's time of day.
  EXPECT_EQ(Time::FromSeconds(13 * 3600 + 5 * 60 + 7.25).GetTicks(),
            (13 * 3600 + 5 * 60 + 7) * kTicksPerSecond + kTicksPerSecond / 4);
  // Twelve hours make 1080000 frames. A result even one tick low would round down to 1079999.
  EXPECT_EQ(Time::FromSeconds(43200.0).ToFrame64(ZNK::kFrameRate_VideoPAL), 43200 * 25);
  // NaN lies at neither end of the range, so it becomes the invalid time, while a huge number
  // stops at the maximum.
  EXPECT_EQ(Time::FromSeconds(std::nan("")), ZNK::kTime_Invalid);
  EXPECT_EQ(Time::FromSeconds(1e300), ZNK::kTime_Max);
}

}  // namespace
