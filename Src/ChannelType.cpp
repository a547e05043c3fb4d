/*
 * Two small mappings: type to count is left to AR, and count to type is not its inverse.
 */
#include "ChannelType.h"

#include "AR/IAudioSource.h"

namespace ML {

uint32_t ChannelCountFromChannelType(int32_t inChannelType) {
  return AR::ChannelCountOfType(inChannelType);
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
