/*
 * Both functions deal with a zero part first, so the formatting and the reduction below them work
 * on nonzero parts.
 */
#include "MF/PixelAspectRatio.h"

#include <cstdio>
#include <numeric>

namespace MF {

std::string PixelAspectRatio::GetDisplayText() const {
  if (IsUnknown()) return "unknown";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", GetValue());
  return text;
}

PixelAspectRatio CorrectedPixelAspectRatio(const PixelAspectRatio& inRatio) {
  if (inRatio.IsUnknown()) return kPixelAspectRatio_Unknown;
  // Neither part is zero here, so the divisor is at least 1; 1920/1080 has divisor 120 and becomes
  // 16/9.
  const uint32_t divisor = std::gcd(inRatio.GetNumerator(), inRatio.GetDenominator());
  return PixelAspectRatio(inRatio.GetNumerator() / divisor, inRatio.GetDenominator() / divisor);
}

}  // namespace MF
