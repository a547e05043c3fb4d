#pragma once
// Codes of the project model for how video is to be shown: alpha handling and pulldown.

#include <cstdint>

namespace BE {

enum AlphaType : int32_t {
  kAlphaType_None = 0,
  kAlphaType_Premultiplied = 1,  // straight alpha too, with the stream's straight-alpha flag
  kAlphaType_Ignore = 2,
  kAlphaType_BlackMatte = 3,
  kAlphaType_WhiteMatte = 4,
  kAlphaType_ColorMatte = 5,  // matted against the stream's matte colour
};

enum PulldownCadence : int32_t {
  kPulldownCadence_3_2 = 0,
  kPulldownCadence_2_3_3_2 = 1,
  kPulldownCadence_2_2_2_4 = 2,
};

}  // namespace BE
