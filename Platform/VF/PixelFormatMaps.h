#pragma once
// Pixel formats of the host and of importer plug-ins. Both sides name a format by the same
// four-character code, so the maps between them keep the code; 'badf' stands for a format
// the other side has no name for.

#include <cstdint>

namespace MF {
using PixelFormat = uint32_t;
}

namespace VF {

inline constexpr uint32_t kSDKPixelFormat_Bad = 0x66646162;  // 'badf'
// The format every importer can deliver.
inline constexpr MF::PixelFormat kPixelFormat_BGRA_4444_8u = 0x61726762;

inline MF::PixelFormat SDKToBEPixelFormat(uint32_t inSDKFormat) { return inSDKFormat; }
inline uint32_t BEToSDKPixelFormat(MF::PixelFormat inFormat) { return inFormat; }

}  // namespace VF
