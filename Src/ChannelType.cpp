#include "ChannelType.h"

namespace ML {

uint32_t ChannelCountFromChannelType(int32_t inChannelType) {
  switch (inChannelType) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 6;
    case 3:
      return 16;
    default:
      return 0;
  }
}

int32_t ChannelTypeFromChannelCount(uint32_t inChannelCount) {
  switch (inChannelCount) {
    case 2:
      return 1;
    case 6:
      return 2;
    default:
      return 0;
  }
}

}  // namespace ML
