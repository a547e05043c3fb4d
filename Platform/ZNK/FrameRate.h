#pragma once
// Video and audio rates. A rate is held as the length of one frame in time ticks, so that
// the common rates (29.97, 23.976, 44.1 kHz, 48 kHz and the rest) are exact and a time
// converts to frames by integer division.

#include <compare>
#include <cstdint>

namespace ZNK {

// Ticks per second of ZNK::Time; divisible by every common video and audio rate.
inline constexpr int64_t kTicksPerSecond = 254016000000;

class FrameRate {
 public:
  // The zero rate: no frames (a still, or no rate known).
  constexpr FrameRate() = default;

  // From frames per second. The frame length is rounded to whole ticks; a rate that is
  // zero, not a number or infinite gives the zero rate. The magnitude is kept within
  // one tick per frame and the longest frame a 64-bit tick count can hold.
  explicit FrameRate(double inFramesPerSecond);

  // From frames per second as a ratio (for example 30000/1001); exact whenever the frame
  // length is a whole number of ticks. A zero numerator or denominator gives the zero rate.
  static FrameRate FromRatio(int64_t inNumerator, int64_t inDenominator);

  // A negative length is a negative rate; 0 is the zero rate.
  static constexpr FrameRate FromTicksPerFrame(int64_t inTicksPerFrame) {
    FrameRate r;
    r.mTicksPerFrame = inTicksPerFrame;
    return r;
  }

  // 0 for the zero rate.
  constexpr int64_t GetTicksPerFrame() const { return mTicksPerFrame; }

  // Frames per second; 0 for the zero rate.
  double GetValue() const;

  constexpr bool IsZero() const { return mTicksPerFrame == 0; }

  friend constexpr bool operator==(const FrameRate&, const FrameRate&) = default;

  // Ordered by frames per second: negative rates, the zero rate, then positive rates.
  friend constexpr std::strong_ordering operator<=>(const FrameRate& inA, const FrameRate& inB) {
    const int sa = Sign(inA.mTicksPerFrame), sb = Sign(inB.mTicksPerFrame);
    if (sa != sb) return sa <=> sb;
    // Same sign: the shorter frame is the higher rate.
    return inB.mTicksPerFrame <=> inA.mTicksPerFrame;
  }

 private:
  static constexpr int Sign(int64_t inValue) { return (inValue > 0) - (inValue < 0); }

  int64_t mTicksPerFrame = 0;
};

inline constexpr FrameRate kFrameRate_Zero;

// Video rates.
inline constexpr FrameRate kFrameRate_23976 =
    FrameRate::FromTicksPerFrame(10594584000);  // 24000/1001
inline constexpr FrameRate kFrameRate_Film24 = FrameRate::FromTicksPerFrame(10584000000);
inline constexpr FrameRate kFrameRate_VideoPAL = FrameRate::FromTicksPerFrame(10160640000);  // 25
inline constexpr FrameRate kFrameRate_VideoNTSC =
    FrameRate::FromTicksPerFrame(8475667200);  // 30000/1001
inline constexpr FrameRate kFrameRate_Video30 = FrameRate::FromTicksPerFrame(8467200000);
inline constexpr FrameRate kFrameRate_VideoPAL_HD = FrameRate::FromTicksPerFrame(5080320000);  // 50
inline constexpr FrameRate kFrameRate_VideoNTSC_HD =
    FrameRate::FromTicksPerFrame(4237833600);  // 60000/1001
inline constexpr FrameRate kFrameRate_Video60 = FrameRate::FromTicksPerFrame(4233600000);

// Audio rates.
inline constexpr FrameRate kFrameRate_Audio8000 = FrameRate::FromTicksPerFrame(31752000);
inline constexpr FrameRate kFrameRate_Audio11025 = FrameRate::FromTicksPerFrame(23040000);
inline constexpr FrameRate kFrameRate_Audio16000 = FrameRate::FromTicksPerFrame(15876000);
inline constexpr FrameRate kFrameRate_Audio22050 = FrameRate::FromTicksPerFrame(11520000);
inline constexpr FrameRate kFrameRate_Audio24000 = FrameRate::FromTicksPerFrame(10584000);
inline constexpr FrameRate kFrameRate_Audio32000 = FrameRate::FromTicksPerFrame(7938000);
inline constexpr FrameRate kFrameRate_Audio44100 = FrameRate::FromTicksPerFrame(5760000);
inline constexpr FrameRate kFrameRate_Audio48000 = FrameRate::FromTicksPerFrame(5292000);
inline constexpr FrameRate kFrameRate_Audio88200 = FrameRate::FromTicksPerFrame(2880000);
inline constexpr FrameRate kFrameRate_Audio96000 = FrameRate::FromTicksPerFrame(2646000);
inline constexpr FrameRate kFrameRate_Audio176400 = FrameRate::FromTicksPerFrame(1440000);
inline constexpr FrameRate kFrameRate_Audio192000 = FrameRate::FromTicksPerFrame(1323000);

}  // namespace ZNK
