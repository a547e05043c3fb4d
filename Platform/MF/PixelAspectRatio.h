#pragma once
// Pixel aspect ratios as a ratio of two whole numbers.

#include <cstdint>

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

  friend constexpr bool operator==(const PixelAspectRatio&, const PixelAspectRatio&) = default;

 private:
  uint32_t mNumerator = 0;
  uint32_t mDenominator = 0;
};

inline constexpr PixelAspectRatio kPixelAspectRatio_Square(1, 1);
inline constexpr PixelAspectRatio kPixelAspectRatio_Unknown(0, 0);

}  // namespace MF
