#pragma once
// Pixel aspect ratios as a ratio of two whole numbers.

#include <compare>
#include <cstdint>
#include <string>

namespace MF {

class PixelAspectRatio {
 public:
  constexpr PixelAspectRatio() = default;
  constexpr PixelAspectRatio(uint32_t inNumerator, uint32_t inDenominator)
      : mNumerator(inNumerator), mDenominator(inDenominator) {}

  constexpr uint32_t GetNumerator() const { return mNumerator; }
  constexpr uint32_t GetDenominator() const { return mDenominator; }
  // Width over height of one pixel; 0 when the ratio is unknown.
  constexpr double GetValue() const {
    return mDenominator == 0 ? 0.0 : double(mNumerator) / double(mDenominator);
  }
  // Either part zero: no ratio is known.
  constexpr bool IsUnknown() const { return mNumerator == 0 || mDenominator == 0; }

  // "1.0667" style, four decimals; "unknown" for an unknown ratio.
  std::string GetDisplayText() const;

  friend constexpr bool operator==(const PixelAspectRatio&, const PixelAspectRatio&) = default;
  // Ordered by value (then by the parts, so that equal values of different parts differ).
  friend constexpr std::strong_ordering operator<=>(const PixelAspectRatio& inA,
                                                    const PixelAspectRatio& inB) {
    const auto cross =
        uint64_t(inA.mNumerator) * inB.mDenominator <=> uint64_t(inB.mNumerator) * inA.mDenominator;
    if (cross != 0 && !inA.IsUnknown() && !inB.IsUnknown()) return cross;
    if (inA.mNumerator != inB.mNumerator) return inA.mNumerator <=> inB.mNumerator;
    return inA.mDenominator <=> inB.mDenominator;
  }

 private:
  uint32_t mNumerator = 0;
  uint32_t mDenominator = 0;
};

inline constexpr PixelAspectRatio kPixelAspectRatio_Square(1, 1);
inline constexpr PixelAspectRatio kPixelAspectRatio_Unknown(0, 0);

// The ratio in lowest terms, so that equal ratios compare equal; a ratio with a zero part
// is unknown.
PixelAspectRatio CorrectedPixelAspectRatio(const PixelAspectRatio& inRatio);

}  // namespace MF
