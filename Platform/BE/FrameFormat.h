#pragma once
// One acceptable form of a requested frame: pixel format and frame rectangle. 'badf' as
// the format accepts any format, an all-zero rectangle any size, where a request says so.

#include <cstdint>
#include <vector>

#include "VF/PixelFormatMaps.h"
#include "ZNK/ParamRect.h"

namespace BE {

struct FrameFormat {
  MF::PixelFormat mPixelFormat = 0;
  ZNK::CRect mFrameRect;

  friend constexpr bool operator==(const FrameFormat&, const FrameFormat&) = default;
};

using FrameFormatList = std::vector<FrameFormat>;

}  // namespace BE
