#pragma once
// Rectangles handed through the framework's parameter lists (frame bounds and the like).

#include <cstdint>

namespace ZNK {

// Whole pixels: left and top inside, right and bottom just outside.
struct CRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }

  friend constexpr bool operator==(const CRect&, const CRect&) = default;
};

template <class Rect>
struct ParamRect : Rect {
  constexpr ParamRect() = default;
  constexpr ParamRect(const Rect& inRect) : Rect(inRect) {}
  constexpr ParamRect(int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom)
      : Rect{inLeft, inTop, inRight, inBottom} {}
};

}  // namespace ZNK
